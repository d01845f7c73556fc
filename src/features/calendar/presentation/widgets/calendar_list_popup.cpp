/*
 * Keeps one builder in a function-local static that starts empty; registering overwrites it, and
 * building calls it or yields null while it is empty.
 */
#include "features/calendar/presentation/widgets/calendar_list_popup.h"

namespace zarizo::CalendarListPopup {

namespace {
Builder &builder() {
  static Builder registered;
  return registered;
}
} // namespace

void registerBuilder(Builder b) {
  builder() = std::move(b);
}

bool isRegistered() {
  return static_cast<bool>(builder());
}

QWidget *build(bool isInbox, QWidget *parent) {
  return builder() ? builder()(isInbox, parent) : nullptr;
}

} // namespace zarizo::CalendarListPopup
