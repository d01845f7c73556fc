#pragma once

namespace zarizo {

// Hands the linked sections of the task and event editors their quick
// views: the tab's mail thread view and the conversation. Done once at
// start; calling it again changes nothing.
void installLinkedQuickViews();

} // namespace zarizo
