#pragma once

namespace zarizo {

// Hands the pages the allocator holds free back to the system. A screen
// built for the first time leaves megabytes of freed scratch memory among
// what it keeps; without this the process stays that much bigger for its
// whole life. Costs a walk over the heap: called once a new screen has
// painted, never per frame.
void returnFreedMemory();

} // namespace zarizo
