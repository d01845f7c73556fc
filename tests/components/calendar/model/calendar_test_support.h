#pragma once

#include "components/calendar/model/calendar_item.h"
#include "components/calendar/model/wall_time.h"

#include <QByteArray>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

namespace zarizo {

inline void PrintTo(WallTime t, std::ostream *os) {
  *os << t.toCivil().toString();
}

namespace test {

constexpr WallTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return WallTime::fromFields(y, m, d, h, mi, s);
}

inline std::string text(WallTime t) {
  return t.toCivil().toString();
}

// A timed (or all-day) engine record with its display times set as an
// unzoned calendar shows them.
inline CalendarItem item(WallTime start, WallTime end, const char *id = "a", bool allDay = false) {
  CalendarItem i;
  i.startTime = i.actualStartTime = start;
  i.endTime = i.actualEndTime = end;
  i.exactStartTime = start;
  i.exactEndTime = end;
  i.isAllDay = allDay;
  i.id = QString::fromLatin1(id);
  i.subject = i.id;
  return i;
}

// Runs a test on a device in the given zone and puts the previous one back.
class DeviceTimeZone {
public:
  explicit DeviceTimeZone(const char *zone);
  ~DeviceTimeZone();
  DeviceTimeZone(const DeviceTimeZone &) = delete;
  DeviceTimeZone &operator=(const DeviceTimeZone &) = delete;

private:
  bool hadPrevious_ = false;
  QByteArray previous_;
};

} // namespace test
} // namespace zarizo
