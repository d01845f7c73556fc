#include "config/core/first_frame_holds.h"

#include "platform/host/startup_trace.h"

#include <QCoreApplication>
#include <QTimer>

namespace zarizo::FirstFrameHolds {
namespace {

struct State {
  int out = 0;
  bool closed = false;
  bool limitPassed = false;
  bool limitSet = false;
  // Holds of an earlier start (before a reset) do not count in this one.
  int generation = 0;
  std::unique_ptr<QTimer> limit;
};

State &state() {
  static State s;
  return s;
}

Notifier<int> &changeCount() {
  static Notifier<int> notifier(0);
  return notifier;
}

void changed() {
  changeCount().setValue(changeCount().value() + 1);
}

} // namespace

Hold take() {
  State &s = state();
  if (s.closed)
    return {};
  ++s.out;
  // The hold remembers which start it was taken in.
  return Hold(new int(s.generation), [](void *taken) {
    const int generation = *static_cast<int *>(taken);
    delete static_cast<int *>(taken);
    State &now = state();
    if (now.generation != generation || now.out <= 0)
      return;
    if (--now.out == 0) {
      StartupTrace::mark(QStringLiteral("first frame holds released"));
      changed();
    }
  });
}

bool pending() {
  const State &s = state();
  return s.out > 0 && !s.closed && !s.limitPassed;
}

Notifier<int> &changes() {
  return changeCount();
}

void limitWait(int ms) {
  State &s = state();
  if (s.limitSet || s.closed)
    return;
  s.limitSet = true;
  s.limit = std::make_unique<QTimer>();
  s.limit->setSingleShot(true);
  QObject::connect(s.limit.get(), &QTimer::timeout, [] {
    StartupTrace::mark(QStringLiteral("first frame holds: waited long enough"));
    state().limitPassed = true;
    changed();
  });
  s.limit->start(ms);
}

void close() {
  State &s = state();
  if (s.closed)
    return;
  s.closed = true;
  s.limit.reset();
  changed();
}

bool closed() {
  return state().closed;
}

void reset() {
  State &s = state();
  s.out = 0;
  s.closed = false;
  s.limitPassed = false;
  s.limitSet = false;
  s.limit.reset();
  ++s.generation;
}

} // namespace zarizo::FirstFrameHolds
