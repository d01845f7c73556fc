#pragma once

#include <QString>

namespace zarizo::StartupTrace {

// Under ZARIZO_STARTUP_TRACE=1, each mark prints to stderr how long the
// process has run (from its start, library loading included) and how long
// since the previous mark, and the same for the CPU time of the thread that
// marks, so a start-up can be read step by step:
//   startup:   212.4 ms  (+  35.1)  cpu    98.2 (+  30.4)  bootstrap: configuration
// Without the switch a mark costs one check.
bool enabled();
void mark(const QString &step);

} // namespace zarizo::StartupTrace
