#pragma once

// Rows the Home and Calendar pages share: choices that write one field of
// the user's record, the default calendar, the secondary time zone and the
// note on event reminders.

#include "features/auth/domain/user_entity.h"
#include "features/calendar/domain/calendar_datasource.h"
#include "features/common/popups/popup_menu.h"
#include "shell/settings/settings_widgets.h"

#include <QString>
#include <QStringList>

#include <utility>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// What a row that changes the user's own record says while nobody is
// signed in.
inline constexpr const char *kSignedInOnlyText = "Sign in to change this setting";

// Copies the signed-in user's record, lets change replace one field, and
// saves the copy; the event (when named) is logged first, before the save.
// Signed out it only shows kSignedInOnlyText in a toast.
void updateUserField(const std::function<void(UserEntity &)> &change, const QString &event = QString(),
                     const Json &properties = Json::object());
// The user's record now (the placeholder user when nobody is signed in).
UserEntity currentUserRecord();

// "Sunday" (7), "Monday" (1), else empty.
QString firstDayTitle(int weekday);
// "Today" (0), "Monday" (1), "Sunday" (7), else empty.
QString weekStartTitle(int weekday);
inline constexpr int kDurationChoices[] = {15, 30, 45, 60, 90, 120};

// The calendars a default may be: writable ones, the first of each
// unique id, in the map's order.
std::vector<CalendarEntity> defaultCalendarChoices(const CalendarListMap &calendars);
// The stored default among every connected calendar, writable or not.
std::optional<CalendarEntity> findCalendar(const CalendarListMap &calendars,
                                           const std::optional<QString> &uniqueId);
// The calendar lists now; empty while they have no value.
CalendarListMap currentCalendarLists();

// The calendar list preference: an account's calendars in the order shown
// (its primary calendar, then owned, then writable ones, then by name).
QList<CalendarEntity> calendarsInListOrder(const QString &email, QList<CalendarEntity> calendars);
// The hidden task colours after a tap on hex, and whether tasks still show
// (false once every listed colour is hidden).
std::pair<QStringList, bool> toggledTaskColor(const QStringList &hidden, const QString &hex,
                                              const QStringList &allColors);
// The excluded calendar ids after a tap on one calendar.
QStringList toggledCalendar(QStringList excluded, const QString &uniqueId);
// An account header's "Select all" (show every calendar of it) and
// "Deselect all" (hide every one not hidden yet).
QStringList withAccountShown(const QStringList &excluded, const QList<CalendarEntity> &calendars);
QStringList withAccountHidden(const QStringList &excluded, const QList<CalendarEntity> &calendars);
// "Red", "Deep orange": a task colour's name in sentence case; the hex text
// for a colour without a name.
QString taskColorLabel(const QString &hex);

namespace SettingsUi {
// A row that changes the user's own record: signed out its control takes
// no input and the row says, under its label, that it needs sign-in.
QWidget *userRecordRow(QWidget *row);
// The same for a control that stands alone in the page (the signature
// chooser): the control takes no input, and the note to put under it is
// given, or null while someone is signed in.
QWidget *userRecordNote(QWidget *control, QWidget *parent);

// A drop-down row over typed options: the current one marked, the title of
// each from title; choosing runs onSelect.
template <typename T>
QWidget *choiceRow(const QString &label, const QString &objectName, std::vector<T> options,
                   std::optional<T> current, std::function<QString(const T &)> title,
                   std::function<void(const T &)> onSelect, QWidget *parent) {
  const QString face = current ? title(*current) : QString();
  PopupMenu *menu = dropDown(
      face,
      [options, current, title, onSelect] {
        typename SelectionWidget::template Of<T> s;
        s.items = options;
        s.current = current;
        s.getTitle = title;
        s.onSelect = onSelect;
        return s.build();
      },
      parent, objectName);
  return userRecordRow(row(label, menu, parent, QStringLiteral("row_") + objectName));
}

// The default-calendar row; stored is the record's current choice.
QWidget *defaultCalendarRow(const QString &objectName, const std::optional<QString> &stored,
                            std::function<void(const QString &uniqueIdOrEmpty)> onSelect, QWidget *parent);
// The secondary time-zone row over a stored zone; onSelect gets none for "None".
QWidget *secondaryTimezoneRow(const QString &objectName, const std::optional<QString> &stored,
                              std::function<void(const std::optional<QString> &)> onSelect, QWidget *parent);
// "Default event reminders" with its link to Google Calendar's settings.
QWidget *eventRemindersNote(QWidget *parent);
} // namespace SettingsUi

} // namespace zarizo
