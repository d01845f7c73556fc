/*
 * Switches the process to a test's time zone through TZ and later restores it; after each change
 * the C library and DeviceZone must both reread the setting.
 */
#include "calendar_test_support.h"

#include "components/calendar/model/calendar_time_zone.h"

namespace zarizo::test {

DeviceTimeZone::DeviceTimeZone(const char *zone) {
  const char *previous = std::getenv("TZ");
  hadPrevious_ = previous != nullptr;
  // Copied, because setenv may invalidate the pointer getenv returned.
  if (previous)
    previous_ = previous;
  setenv("TZ", zone, 1);
  tzset();
  DeviceZone::refresh();
}

DeviceTimeZone::~DeviceTimeZone() {
  if (hadPrevious_)
    setenv("TZ", previous_.constData(), 1);
  else
    unsetenv("TZ");
  tzset();
  DeviceZone::refresh();
}

} // namespace zarizo::test
