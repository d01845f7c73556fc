#include "components/calendar/view/interaction_frame.h"

#include "components/calendar/model/calendar_view_ops.h"

#include <cmath>

namespace zarizo {

int PageFrame::columnCount() const {
  if (isMonth())
    return 7;
  return static_cast<int>(dates.size());
}

double PageFrame::columnWidth() const {
  const int n = columnCount();
  return n > 0 ? width / n : 0;
}

double PageFrame::timelineContentWidth() const {
  return slotHeight * (1440.0 / std::max(slotMinutes, 1)) * static_cast<double>(dates.size());
}

int PageFrame::columnAt(double x) const {
  const int n = columnCount();
  const double c = columnWidth();
  if (n == 0 || c <= 0 || x < 0 || x >= width)
    return -1;
  const int col = std::min(static_cast<int>(std::floor(x / c)), n - 1);
  return isRtl ? n - 1 - col : col;
}

std::optional<WallTime> PageFrame::dateAt(double x, double y, int regulationMinutes) const {
  if (dates.empty())
    return std::nullopt;
  if (isMonth()) {
    const int col = columnAt(x);
    const double r = monthRowHeight();
    if (col < 0 || y < 0 || r <= 0)
      return std::nullopt;
    const int index = static_cast<int>(std::floor(y / r)) * 7 + col;
    if (index < 0 || index >= static_cast<int>(dates.size()))
      return std::nullopt;
    return dates[static_cast<std::size_t>(index)];
  }
  if (isTimeline()) {
    const double dayWidth = slotHeight * (1440.0 / slotMinutes);
    const double content = timelineTimeX(x);
    if (dayWidth <= 0 || content < 0)
      return std::nullopt;
    const int index = static_cast<int>(std::floor(content / dayWidth));
    if (index >= static_cast<int>(dates.size()))
      return std::nullopt;
    const double minutes = std::fmod(content, dayWidth) / slotHeight * slotMinutes;
    const int step = std::max(regulationMinutes, 1);
    const int regulated = static_cast<int>(std::floor(minutes / step)) * step;
    return dates[static_cast<std::size_t>(index)].plusSeconds(std::int64_t(regulated) * 60);
  }
  const int col = columnAt(x);
  if (col < 0)
    return std::nullopt;
  const WallTime day = dates[static_cast<std::size_t>(col)];
  if (y < 0)
    return day;
  const double minutes = (y + scrollOffset) / hourHeight() * 60.0;
  const int step = std::max(regulationMinutes, 1);
  int regulated = static_cast<int>(std::floor(minutes / step)) * step;
  regulated = std::clamp(regulated, 0, 1440 - step);
  return day.plusSeconds(std::int64_t(regulated) * 60);
}

WallTime PageFrame::timeFromPosition(WallTime date, double y, bool addScroll) const {
  const double p = y + (addScroll ? scrollOffset : 0);
  if (p < 0)
    return date.midnight();
  const double minutes = std::round(p / hourHeight() * 60.0);
  return date.midnight().plusSeconds(static_cast<std::int64_t>(minutes) * 60);
}

bool PageFrame::inRange(WallTime t) const {
  return CalendarViewOps::isDateTimeWithInDateTimeRange(minDate, maxDate, t, slotMinutes);
}

bool PageFrame::dayInRange(WallTime d) const {
  return isDateWithInDateRange(minDate, maxDate, d);
}

Qt::CursorShape cursorShape(CursorKind kind) {
  switch (kind) {
  case CursorKind::move:
    return Qt::SizeAllCursor;
  case CursorKind::noDrop:
    return Qt::ForbiddenCursor;
  case CursorKind::resizeUp:
  case CursorKind::resizeDown:
    return Qt::SizeVerCursor;
  case CursorKind::resizeLeft:
  case CursorKind::resizeRight:
    return Qt::SizeHorCursor;
  case CursorKind::basic:
    break;
  }
  return Qt::ArrowCursor;
}

void CalendarHaptics::feedback(HapticKind kind) {
  if (sink())
    sink()(kind);
}

std::function<void(HapticKind)> &CalendarHaptics::sink() {
  static std::function<void(HapticKind)> s;
  return s;
}

QString shadowTimeText(WallTime t) {
  const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  const QString ap = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
  if (t.minute() != 0)
    return QStringLiteral("%1:%2 %3").arg(h12).arg(t.minute(), 2, 10, QLatin1Char('0')).arg(ap);
  return QStringLiteral("%1 %2").arg(h12).arg(ap);
}

} // namespace zarizo
