#pragma once

// Signed out, nothing may leave the machine: every request the process
// makes to a host other than 127.0.0.1 while nobody is signed in is
// recorded here, and the test that made it fails with its address. The
// guard sits under every network access manager and socket of the process
// (the application-wide proxy choice, which Qt asks for every request and
// every connection), so it holds for whatever client the code made. A
// caught request is sent to a closed local port: it fails at once and
// never reaches the address it named.

#include <QStringList>

namespace zarizo::test {

class NetworkGuard {
public:
  // Installs the guard and the test listener that fails a test for each
  // request it caught. Called once by the test entry point.
  static void install();
  // The addresses caught since the last call, oldest first; they no longer
  // fail the running test. For a test of the guard itself.
  static QStringList takeCaught();
  // Whether a target counts as leaving the machine (an empty host, a local
  // scheme and 127.0.0.1 do not).
  static bool leaves(const QString &scheme, const QString &host);
};

} // namespace zarizo::test
