/*
 * Works out the dates the task editors show and keep: rounded start times, spans moved to another
 * day and the end of a repeating series. The functions hold no state, and the span functions build
 * on the small ones above them.
 */
#include "features/calendar/presentation/widgets/task_editor_dates.h"

namespace zarizo::TaskEditorDates {

QDateTime nextQuarter(const QDateTime &now) {
  const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
  // At 23:50 this adds 60 minutes to 23:00, which carries into midnight of the next day.
  return hour.addSecs(60LL * ((now.time().minute() / 15 + 1) * 15));
}

QDateTime midnightOf(const QDateTime &value) {
  return QDateTime(value.date(), QTime(0, 0));
}

QDateTime atTimeOfDay(const QDateTime &value, const QDateTime &time) {
  return QDateTime(value.date(), QTime(time.time().hour(), time.time().minute()));
}

int wholeDaysFromMidnight(const QDateTime &from, const QDateTime &to) {
  // From 5 May to 3 May 09:00 is -2 by date, which becomes -1 below.
  int days = static_cast<int>(from.date().daysTo(to.date()));
  // A part of a day before the midnight counts for nothing, as a cut
  // toward zero would give.
  if (days < 0 && to.time() > QTime(0, 0))
    ++days;
  return days;
}

Span placeOnSelectedDate(const QDateTime &start, const QDateTime &end, bool isAllDay,
                         const QDateTime &selected) {
  Span out;
  if (isAllDay) {
    const qint64 days = start.date().daysTo(end.date());
    const int extra = start.time().secsTo(end.time());
    out.start = selected;
    out.end = selected.addDays(days).addSecs(extra);
    // The end comes in as an exclusive midnight: two days placed on 10 May reach 12 May and are
    // shown as ending on 11 May.
    if (out.end.date() != out.start.date())
      out.end = out.end.addDays(-1);
    return out;
  }
  const qint64 lengthMinutes = start.secsTo(end) / 60;
  const QDateTime e = selected.addSecs(lengthMinutes * 60);
  out.start = start.addDays(wholeDaysFromMidnight(start, selected));
  out.end = end.addDays(wholeDaysFromMidnight(end, e));
  return out;
}

QDateTime farFuture() {
  return QDateTime(QDate(3000, 1, 1), QTime(0, 0));
}

QDateTime recurrenceEnd(const RecurrenceRule *rule, const QDateTime &start, const QDateTime &endShown) {
  if (!rule)
    return endShown;
  if (rule->until)
    return *rule->until;
  if (rule->count) {
    const QList<QDateTime> all = rule->getAllInstances(start);
    // A counted rule that yields no occurrence falls through to the far future.
    if (!all.isEmpty())
      return all.last();
  }
  return farFuture();
}

Span setDateSpan(const QDateTime &now, bool isAllDay, int minutes) {
  // An all-day task starts at the day's midnight, not at a time of day.
  const QDateTime start = isAllDay ? midnightOf(now) : nextQuarter(now);
  return {start, isAllDay ? start.addDays(1) : start.addSecs(60LL * minutes)};
}

} // namespace zarizo::TaskEditorDates
