#pragma once

#include <QWidget>

#include <functional>

namespace zarizo {

// The content of the calendars' "Show / Hide calendars" popup. The settings
// own the list of calendars and register it here, so the calendar screens
// show it without depending on the settings; until a builder is registered
// they offer no such button.
namespace CalendarListPopup {
// isInbox: the home calendar's list (with its task colours) rather than the
// calendar tab's.
using Builder = std::function<QWidget *(bool isInbox, QWidget *parent)>;
// Replaces an earlier builder; an empty one removes it.
void registerBuilder(Builder builder);
bool isRegistered();
// A new list, or null when no builder is registered.
QWidget *build(bool isInbox, QWidget *parent);
} // namespace CalendarListPopup

} // namespace zarizo
