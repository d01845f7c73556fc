#pragma once

#include "components/controls/keyboard/logical_keyboard_key.h"
#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/domain/event_entity.h"
#include "features/preference/domain/o_auth_entity.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>

class QWidget;

namespace zarizo {

// The calendar tab's date and link rules, shared with the home calendar.
namespace calendar_rules {

// The first day of the week on screen: the latest date on or before today
// that falls on startWeekday (1 Monday ... 7 Sunday). Counted in calendar
// days, so a daylight-saving change or the time of day never moves it.
QDate firstWeekStart(const QDate &today, int startWeekday);
// The first day of a week view moved to date: the latest start weekday on
// or before it, or the date itself when no start weekday is chosen.
QDate weekViewStart(const QDate &date, std::optional<int> startWeekday);

// Days an all-day event covers from its first day up to its exclusive end
// day, at least one. Calendar days, not 24-hour steps: a week that loses an
// hour to daylight saving keeps every day.
int allDayLengthDays(const QDate &firstDay, const QDate &endDayExclusive);

// Only web links open from a tile's join button; anything else (file:,
// javascript:, custom schemes) is left alone.
bool isOpenableJoinLink(const QString &link);

// Where a dropped event lands: the same length in seconds for a timed one,
// the same number of calendar days for an all-day one. A timed event dropped
// on the all-day row becomes a one-day event; an all-day one dropped on the
// hours becomes an hour long.
struct DropTimes {
  QDateTime start;
  QDateTime end;
  bool isAllDay = false;
};
DropTimes droppedTimes(const QDateTime &start, const QDateTime &end, bool wasAllDay,
                       const QDateTime &dropStart, bool dropAllDay);

// Fifteen-minute steps for drops and resizes (the nearest one, halves up).
QDateTime snapToQuarterHour(const QDateTime &value);

// Whether a calendar shows an event: its calendar is not among the excluded
// ones and a connected account of the same kind holds its address. A
// disconnected account's cached events thus vanish at once.
bool isShownEvent(const EventEntity &event, const QStringList &excludedCalendarIds,
                  const QList<OAuthEntity> &accounts);

// A drop copies the event instead of moving it when Alt (Option) is the only
// key held: Alt with Shift or Ctrl moves it.
bool isDuplicateDrop(const LogicalKeyList &held);

// The calendar new events go to: the user's default one when it exists,
// else the last used, else the first of all.
std::optional<CalendarEntity> calendarForNewEvents(const CalendarListMap &calendars,
                                                   const std::optional<QString> &defaultCalendarId,
                                                   const QStringList &lastUsedCalendarIds);

// Where a popup of the given width opens beside an anchor rectangle (global
// coordinates): 10 to its right, or 10 to its left when it would come
// closer than 16 to the screen's right edge; its top 2 above the anchor's
// (extraUp more for the event popup's toolbar).
QPoint popupBeside(const QRectF &anchor, double popupWidth, double screenRight, double extraUp = 0);

// A popup's width: `wanted`, never narrower than its content's minimum
// width, which would be cut off.
double popupWidth(const QWidget *content, double wanted);

} // namespace calendar_rules

} // namespace zarizo
