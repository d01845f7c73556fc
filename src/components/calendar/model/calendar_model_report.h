#pragma once

#include <QString>

#include <functional>

namespace zarizo {

// Where the calendar model reports what it had to work around (a rule it
// cannot read, a zone it does not know). Each distinct message is reported
// once per run: the model meets the same item on every repaint.
using CalendarModelReporter = std::function<void(const QString &message)>;

// Replaces the reporter (the default writes a warning); returns the old one.
CalendarModelReporter setCalendarModelReporter(CalendarModelReporter reporter);
void reportCalendarModelOnce(const QString &message);
// Forgets which messages were reported (tests).
void resetCalendarModelReports();

} // namespace zarizo
