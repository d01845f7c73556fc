#include "platform/host/startup_trace.h"

#include <QFile>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace zarizo::StartupTrace {
namespace {

double clockMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double bootClockMs() {
  return clockMs(CLOCK_BOOTTIME);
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
  static double previousCpu = 0;
  const double now = bootClockMs();
  // The calling thread's own CPU time beside the clock: on a busy machine
  // the clock counts the waits for a core too, the CPU time does not.
  const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID);
  std::fprintf(stderr, "startup: %8.1f ms  (+%7.1f)  cpu %7.1f (+%6.1f)  %s\n", now - start, now - previous,
               cpu, cpu - previousCpu, step.toLocal8Bit().constData());
  std::fflush(stderr);
  previous = now;
  previousCpu = cpu;
}

} // namespace zarizo::StartupTrace
