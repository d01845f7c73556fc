#pragma once

// The question a change to a repeating event asks, kept apart from the
// controllers so that they can be tested without a window.

#include "features/common/domain/recurring_edit_type.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zarizo {

// Shows the scope popup over the main window and waits for the choice;
// nothing when it is closed without one (or there is no main window).
QCoro::Task<std::optional<RecurringEventEditType>> askRecurringEventScope();
// Closes every popup and dialog that is open over the main window.
void closeRoutesAboveFirstRoute();

} // namespace zarizo
