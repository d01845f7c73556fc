#pragma once

#include "components/calendar/model/wall_time.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <utility>
#include <vector>

namespace zarizo {

// The device's zone, read from the system's tzdata through QTimeZone rather
// than through libc: without TZ set, libc looks at /etc/localtime again for
// every local time it computes, which made reading a few thousand start times
// cost tens of milliseconds. The zone is resolved once and followed when it
// changes while the app runs (TZ changed, or /etc/localtime pointing at
// another zone, looked at no more than once a second).
class DeviceZone {
public:
  static const QTimeZone &zone();
  // Looks at TZ and /etc/localtime now.
  static void refresh();

  // The wall-clock reading of an instant (UTC milliseconds) on the device.
  static WallTime wallClockAt(qint64 utcMsecs);
  // The wall-clock reading of a date-time on the device: a local date-time
  // gives its own fields, any other kind its instant seen on the device.
  static WallTime wallClock(const QDateTime &value);
  // The instant of a device wall-clock reading, at the offset that applies on
  // that date (a reading in the spring gap moves forward).
  static qint64 instantOf(WallTime value);
  // A date-time carrying the device zone with these wall-clock fields.
  static QDateTime toDateTime(WallTime value);
};

// One entry of the table that maps Windows zone names onto tz database ids.
struct WindowsZoneMapping {
  const char *windowsName;
  const char *ianaId;
};
const std::vector<WindowsZoneMapping> &windowsZoneTable();

// The tz database id of a zone name: a Windows name through the table, any
// other name as it stands.
QByteArray windowsZoneToIana(const QString &name);

// A zone by Windows or tz database name; an invalid zone when neither knows it.
QTimeZone calendarZoneNamed(const QString &name);

// Moves a wall-clock value from one zone's clock to another's; an empty name
// is the device's clock. Both empty or equal: unchanged. A name nobody knows
// is read as the device's clock (and reported once), so one bad zone never
// empties the calendar.
WallTime convertTimeToAppointmentTimeZone(WallTime value, const QString &fromZone, const QString &toZone);

} // namespace zarizo

namespace zarizo {

// The time a second zone shows when the calendar's zone shows `label`: the
// two zones' offsets are taken at the label's own instant, so a ruler over a
// week in which one of them changes its clock shows each label right. None
// when either zone is unknown.
std::optional<WallTime> secondaryZoneTime(WallTime label, const QString &calendarZone,
                                          const QString &secondaryZone);

} // namespace zarizo
