#pragma once

namespace zarizo {

// Hands the pages the allocator holds free back to the system. A screen
// built for the first time leaves megabytes of freed scratch memory among
// what it keeps; without this the process stays that much bigger for its
// whole life. Costs a walk over the heap: called once a new screen has
// painted, never per frame.
void returnFreedMemory();

// Makes every block of half a megabyte or more a mapping of its own, given
// back to the system as soon as it is freed. Without it the allocator raises
// that bar to the largest block freed so far, and the drawn buffers (a
// calendar's appointments, a grabbed card) of every screen once shown stay
// among the heap's pages. Called once, before the window is made.
void mapLargeBlocksApart();

} // namespace zarizo
