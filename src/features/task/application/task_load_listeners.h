#pragma once

#include "platform/state/notifier.h"

#include <optional>

namespace zarizo {

// Load indicators the task screens watch: unset, true or false.
ValueNotifier<std::optional<bool>> &taskListLoadingListener();
ValueNotifier<std::optional<bool>> &taskListSuccessListener();
ValueNotifier<std::optional<bool>> &homeCalendarTaskLoadingListener();
ValueNotifier<std::optional<bool>> &homeCalendarTaskSuccessListener();
// The inbox list's load indicators, set only by its day and search loads.
ValueNotifier<std::optional<bool>> &inboxListLoadingListener();
ValueNotifier<std::optional<bool>> &inboxListSuccessListener();
// Back to unset (the sign-in wrapper does this when it starts).
void resetTaskLoadListeners();

} // namespace zarizo
