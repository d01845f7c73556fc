/*
 * Splits a wall-clock value into calendar fields; the day is floored, so times before 1970 keep a
 * non-negative time of day.
 */
#include "components/calendar/model/wall_time.h"

namespace zarizo {

CivilDateTime WallTime::toCivil() const {
  const civil::Ymd d = ymd();
  const int sod = secondOfDay();
  return CivilDateTime{static_cast<int>(d.year), d.month, d.day, sod / 3600, sod / 60 % 60, sod % 60, 0};
}

} // namespace zarizo
