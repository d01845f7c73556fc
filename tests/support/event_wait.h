#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace zarizo::test {

// Runs the event loop until `done` holds or `timeoutMs` passed, blocking on
// the next event as the application's own loop does. QTest::qWaitFor and
// QTest::qWait sleep 10 ms between passes instead, and the web engine pays
// that sleep on each of the many hops its work makes between its threads
// and the main thread: a page that loads in 40 ms under exec() takes three
// seconds under them.
template <class Done> bool waitUntil(Done done, int timeoutMs = 5000) {
  if (done())
    return true;
  const QDeadlineTimer deadline(timeoutMs);
  // Wakes the blocked loop now and then, so the deadline is seen even when
  // nothing else happens.
  QTimer tick;
  tick.start(10);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Objects deleted later are not deleted inside a nested pass by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (done())
      return true;
  }
  return done();
}

// Runs the event loop for `ms`, as QTest::qWait, without its sleeps.
inline void runFor(int ms) {
  waitUntil([] { return false; }, ms);
}

} // namespace zarizo::test
