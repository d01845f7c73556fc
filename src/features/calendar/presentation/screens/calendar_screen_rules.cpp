/*
 * Holds the calendar screen's decisions as free functions: where a week starts, what a drop does
 * to an event's times, which events and calendars count, and where a popup goes. They keep no
 * state, and apart from the zoom factor read by popupWidth their results follow from the arguments
 * alone.
 */
#include "features/calendar/presentation/screens/calendar_screen_rules.h"

#include "components/controls/zoom/zoom_factor.h"

#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace zarizo::calendar_rules {

QDate firstWeekStart(const QDate &today, int startWeekday) {
  const int start = std::clamp(startWeekday, 1, 7);
  // Adding 7 keeps the remainder from going negative. For a Wednesday (3) and a Sunday start (7),
  // (3 - 7 + 7) % 7 goes back 3 days.
  const int back = (today.dayOfWeek() - start + 7) % 7;
  return today.addDays(-back);
}

// Without a start day from 1 to 7 the view begins at the date itself; firstWeekStart would clamp
// such a value instead.
QDate weekViewStart(const QDate &date, std::optional<int> startWeekday) {
  if (!startWeekday || *startWeekday < 1 || *startWeekday > 7)
    return date;
  return firstWeekStart(date, *startWeekday);
}

int allDayLengthDays(const QDate &firstDay, const QDate &endDayExclusive) {
  return static_cast<int>(std::max<qint64>(1, firstDay.daysTo(endDayExclusive)));
}

bool isOpenableJoinLink(const QString &link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  // The host is required, so a bare "https:" is refused.
  if (!url.isValid() || url.host().isEmpty())
    return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

DropTimes droppedTimes(const QDateTime &start, const QDateTime &end, bool wasAllDay,
                       const QDateTime &dropStart, bool dropAllDay) {
  DropTimes out;
  out.isAllDay = dropAllDay;
  if (dropAllDay) {
    const QDate first = dropStart.date();
    // A timed event dropped on the all-day row takes one day, however long it was.
    const int days = wasAllDay ? allDayLengthDays(start.date(), end.date()) : 1;
    out.start = first.startOfDay(dropStart.timeZone());
    out.end = first.addDays(days).startOfDay(dropStart.timeZone());
    return out;
  }
  out.start = dropStart;
  // An all-day event becomes one hour long; a timed one keeps its length, with a negative length
  // cut to zero.
  out.end = wasAllDay ? dropStart.addSecs(3600) : dropStart.addSecs(std::max<qint64>(0, start.secsTo(end)));
  return out;
}

QDateTime snapToQuarterHour(const QDateTime &value) {
  const QTime t = value.time();
  const int minutes = t.hour() * 60 + t.minute() + (t.second() >= 30 ? 1 : 0);
  // Rounds to the nearest quarter: 10:07:29 counts as 607 minutes and gives 10:00, 10:07:30 counts
  // as 608 and gives 10:15. From 23:52:30 on the result is the next day's start.
  const int snapped = (minutes + 7) / 15 * 15;
  const QDate day = value.date();
  QDateTime out = day.startOfDay(value.timeZone());
  if (snapped >= 24 * 60)
    return day.addDays(1).startOfDay(value.timeZone());
  out.setTime(QTime(snapped / 60, snapped % 60));
  return out;
}

bool isShownEvent(const EventEntity &event, const QStringList &excludedCalendarIds,
                  const QList<OAuthEntity> &accounts) {
  if (excludedCalendarIds.contains(event.calendarUniqueId()))
    return false;
  const CalendarEntity &calendar = event.calendar();
  if (!calendar.email)
    return false;
  const CalendarEntityType kind = calendar.type.value_or(event.type());
  return std::any_of(accounts.begin(), accounts.end(), [&](const OAuthEntity &account) {
    const bool sameKind = (account.type == OAuthType::google && kind == CalendarEntityType::google) ||
                          (account.type == OAuthType::microsoft && kind == CalendarEntityType::microsoft);
    return sameKind && account.email == *calendar.email;
  });
}

bool isDuplicateDrop(const LogicalKeyList &held) {
  // Needed because all_of is true for an empty list, which would make every plain drop a
  // duplicate.
  if (held.isEmpty())
    return false;
  return std::all_of(held.begin(), held.end(), [](const LogicalKeyboardKey &k) {
    return k == LogicalKeyboardKey::alt() || k == LogicalKeyboardKey::altLeft() ||
           k == LogicalKeyboardKey::altRight();
  });
}

std::optional<CalendarEntity> calendarForNewEvents(const CalendarListMap &calendars,
                                                   const std::optional<QString> &defaultCalendarId,
                                                   const QStringList &lastUsedCalendarIds) {
  std::optional<CalendarEntity> first;
  const bool hasDefault = defaultCalendarId && !defaultCalendarId->isEmpty();
  // The last used calendar counts only when no default is set. A default that is not found leads
  // to the first calendar, not to the last used one.
  const QString wanted = hasDefault ? *defaultCalendarId : lastUsedCalendarIds.value(0);
  for (const QList<CalendarEntity> &list : calendars)
    for (const CalendarEntity &calendar : list) {
      if (!first)
        first = calendar;
      if (!wanted.isEmpty() && CalendarEntityX::uniqueId(calendar) == wanted)
        return calendar;
    }
  return first;
}

QPoint popupBeside(const QRectF &anchor, double popupWidth, double screenRight, double extraUp) {
  double x = anchor.right() + 10;
  // Flips to the left unless 16 units stay free: 900 + 300 + 26 exceeds a screen edge at 1200.
  if (anchor.right() + popupWidth + 10 + 16 > screenRight)
    x = anchor.left() - popupWidth - 10;
  return QPointF(x, anchor.top() - 2 - extraUp).toPoint();
}

double popupWidth(const QWidget *content, double wanted) {
  // The minimum width is divided by the zoom to match the unit of wanted: 600 at zoom 1.5 counts
  // as 400.
  return std::max(wanted, content->minimumWidth() / appZoomFactor());
}

} // namespace zarizo::calendar_rules
