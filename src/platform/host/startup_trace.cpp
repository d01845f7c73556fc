#include "platform/host/startup_trace.h"

#include <QFile>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace zarizo::StartupTrace {
namespace {

double bootClockMs() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// When the process started, on the boot clock: field 22 of /proc/self/stat,
// in clock ticks. Read once; the name in field 2 may hold spaces, so the
// fields are counted from its closing parenthesis.
double processStartMs() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly))
    return bootClockMs();
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  // After the name: state is field 3, so start time (22) is index 19.
  bool ok = false;
  const double ticks = fields.size() > 19 ? fields[19].toDouble(&ok) : 0;
  const long perSecond = sysconf(_SC_CLK_TCK);
  return ok && perSecond > 0 ? ticks * 1e3 / double(perSecond) : bootClockMs();
}

} // namespace

bool enabled() {
  static const bool on = qEnvironmentVariableIntValue("ZARIZO_STARTUP_TRACE") != 0;
  return on;
}

void mark(const QString &step) {
  if (!enabled())
    return;
  static const double start = processStartMs();
  static double previous = start;
  const double now = bootClockMs();
  std::fprintf(stderr, "startup: %8.1f ms  (+%7.1f)  %s\n", now - start, now - previous,
               step.toLocal8Bit().constData());
  std::fflush(stderr);
  previous = now;
}

} // namespace zarizo::StartupTrace
