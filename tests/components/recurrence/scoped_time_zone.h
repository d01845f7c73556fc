#pragma once

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace zarizo::test {

// Runs a test in the given local time zone (a tz database name) and puts the
// previous one back afterwards.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char *zone) {
    const char *previous = std::getenv("TZ");
    hadPrevious_ = previous != nullptr;
    if (previous)
      previous_ = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadPrevious_)
      setenv("TZ", previous_.constData(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone &) = delete;
  ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
  bool hadPrevious_ = false;
  QByteArray previous_;
};

} // namespace zarizo::test
