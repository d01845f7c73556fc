#include "components/calendar/model/calendar_item.h"

#include <QHash>

namespace zarizo {

const ExceptionDates &noExceptionDates() {
  static const ExceptionDates empty = std::make_shared<const std::vector<WallTime>>();
  return empty;
}

Appointment::Appointment(WallTime start, WallTime end, bool allDay, QString subject, quint32 color,
                         QString rule, ExceptionDates exceptions, QString recurrenceId, QString id)
    : startTime(start), endTime(end), isAllDay(allDay), subject(std::move(subject)), color(color),
      recurrenceRule(std::move(rule)),
      recurrenceExceptionDates(exceptions ? std::move(exceptions) : noExceptionDates()),
      recurrenceId(std::move(recurrenceId)), id(std::move(id)) {
  if (!this->recurrenceId.isEmpty()) {
    recurrenceRule.clear();
    appointmentType = ItemSeriesRole::changedOccurrence;
  } else if (!recurrenceRule.isEmpty()) {
    appointmentType = ItemSeriesRole::pattern;
  }
}

bool operator==(const Appointment &a, const Appointment &b) {
  return a.startTime == b.startTime && a.endTime == b.endTime && a.isAllDay == b.isAllDay &&
         a.subject == b.subject && a.color == b.color && a.recurrenceId == b.recurrenceId && a.id == b.id &&
         a.appointmentType == b.appointmentType && a.recurrenceExceptionDates == b.recurrenceExceptionDates;
}

Appointment CalendarItem::toCalendarItem() const {
  return Appointment(startTime, endTime, isAllDay, subject, color, recurrenceRule, recurrenceExceptionDates,
                     recurrenceId, id);
}

bool operator==(const CalendarItem &a, const CalendarItem &b) {
  const auto sameMinute = [](WallTime x, WallTime y) { return x.minuteNumber() == y.minuteNumber(); };
  if (!sameMinute(a.startTime, b.startTime) || !sameMinute(a.endTime, b.endTime) ||
      !sameMinute(a.actualStartTime, b.actualStartTime) || !sameMinute(a.actualEndTime, b.actualEndTime))
    return false;
  if (a.isSpanned != b.isSpanned || a.isAllDay != b.isAllDay || a.recurrenceId != b.recurrenceId ||
      a.id != b.id || a.source != b.source || a.sourceIndex != b.sourceIndex || a.subject != b.subject ||
      a.color != b.color || a.recurrenceRule != b.recurrenceRule || a.drawnPastEndSecs != b.drawnPastEndSecs)
    return false;
  const auto &x = *a.recurrenceExceptionDates;
  const auto &y = *b.recurrenceExceptionDates;
  if (x.size() != y.size())
    return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].dayNumber() != y[i].dayNumber())
      return false;
  return true;
}

std::size_t qHash(const CalendarItem &item, std::size_t seed) {
  // Only what equality compares exactly, at the precision it compares.
  QtPrivate::QHashCombine combine;
  std::size_t h = seed;
  h = combine(h, item.recurrenceRule);
  h = combine(h, item.isAllDay);
  h = combine(h, item.recurrenceId);
  h = combine(h, item.id);
  h = combine(h, static_cast<qint64>(item.sourceIndex));
  h = combine(h, static_cast<qint64>(item.startTime.minuteNumber()));
  h = combine(h, static_cast<qint64>(item.endTime.minuteNumber()));
  h = combine(h, item.subject);
  h = combine(h, item.color);
  for (WallTime d : *item.recurrenceExceptionDates)
    h = combine(h, static_cast<qint64>(d.dayNumber()));
  return h;
}

} // namespace zarizo
