#include "components/calendar/model/calendar_model_report.h"

#include <QDebug>
#include <QSet>

namespace zarizo {
namespace {

CalendarModelReporter &reporter() {
  static CalendarModelReporter r = [](const QString &message) { qWarning().noquote() << message; };
  return r;
}

QSet<QString> &reported() {
  static QSet<QString> set;
  return set;
}

} // namespace

CalendarModelReporter setCalendarModelReporter(CalendarModelReporter next) {
  CalendarModelReporter old = std::move(reporter());
  reporter() = std::move(next);
  return old;
}

void reportCalendarModelOnce(const QString &message) {
  if (reported().contains(message))
    return;
  reported().insert(message);
  if (reporter())
    reporter()(message);
}

void resetCalendarModelReports() {
  reported().clear();
}

} // namespace zarizo
