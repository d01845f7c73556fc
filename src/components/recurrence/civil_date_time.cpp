#include "components/recurrence/civil_date_time.h"

#include <QDateTime>

#include <cstdio>

namespace zarizo {

std::string CivilDateTime::toString() const {
  char buffer[64];
  if (microsecond != 0)
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06d", year, month, day, hour, minute,
                  second, microsecond);
  else
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                  second);
  return buffer;
}

CivilDateTime CivilDateTime::fromWallClock(const QDateTime &dateTime) {
  if (!dateTime.isValid())
    return CivilDateTime{};
  // Through the Julian day, so that QDate's missing year 0 never shifts a date.
  const civil::Ymd ymd = civil::civilFromDays(dateTime.date().toJulianDay() - civil::kJulianDayOfEpoch);
  const QTime time = dateTime.time();
  return CivilDateTime{
      static_cast<int>(ymd.year), ymd.month, ymd.day, time.hour(), time.minute(), time.second(),
      time.msec() * 1000};
}

QDateTime CivilDateTime::toLocalDateTime() const {
  const QDate date = QDate::fromJulianDay(civil::daysFromCivil(year, month, day) + civil::kJulianDayOfEpoch);
  const QTime time(hour, minute, second, microsecond / 1000);
  QDateTime local(date, time, Qt::LocalTime);
  if (local.isValid() || !date.isValid() || !time.isValid())
    return local;
  // A wall time the clocks skip (02:30 on a spring-forward night) is read
  // with the offset from before the change, as calendars do: the
  // occurrence falls that long after the jump (03:30) rather than vanishing.
  const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
  const int before = QDateTime::fromMSecsSinceEpoch(wall - 86400000, Qt::LocalTime).offsetFromUtc();
  return QDateTime::fromMSecsSinceEpoch(wall - qint64(before) * 1000, Qt::LocalTime);
}

} // namespace zarizo
