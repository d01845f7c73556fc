/*
 * Paints the dates above a timeline, in one of two layouts chosen by the number of dates. The
 * setters store state and schedule a repaint; paintLayer then lays out the date and day texts of
 * the whole page, and only afterwards places them. Up to seven dates get labels that follow
 * scroll_, with positions from timelineStickyLabelStarts; more than seven get a centred label per
 * column, where scroll_ plays no part. Positions are worked out in logical pixels, so paintEvent
 * calls beginLogicalPaint before paintLayer.
 */
#include "components/calendar/render/timeline_header.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/style/calendar_theme_data.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/text_painter_cache.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace zarizo {

// Works left to right only; the caller mirrors the result. Seven groups 80 wide over a width of
// 700 make 100-wide columns. At offset 250 the first label belongs to index 2: 250 + 80 passes
// that day's end at 300, so it slides back to 220. The next starts at 300, the one after at 400.
std::vector<std::optional<double>> timelineStickyLabelStarts(double width, double scrollOffset,
                                                             const std::vector<double> &groupWidths) {
  const std::size_t n = groupWidths.size();
  std::vector<std::optional<double>> out(n);
  // Returning here also keeps the division below from dividing by zero; the caller gets n empty
  // entries.
  if (n == 0 || width <= 0)
    return out;
  const double c = width / static_cast<double>(n);
  // The floor at 0 matters for a negative offset, because converting a negative double to size_t
  // is undefined.
  const auto first = static_cast<std::size_t>(std::max(std::floor(scrollOffset / c), 0.0));
  double x = scrollOffset;
  for (std::size_t i = first; i < n; ++i) {
    const double end = static_cast<double>(i + 1) * c;
    if (x + groupWidths[i] > end)
      x = end - groupWidths[i];
    out[i] = x;
    // Only the first label hangs on the scroll offset. The second starts at its own day's left
    // edge, and later ones advance by one column.
    x = i == first ? end : x + c;
  }
  return out;
}

TimelineHeader::TimelineHeader(QWidget *parent) : QWidget(parent) {
  clock_ = [] { return DeviceZone::wallClockAt(QDateTime::currentMSecsSinceEpoch()); };
}

void TimelineHeader::setHeader(std::vector<WallTime> visibleDates, bool isRtl, const QString &dayFormat,
                               const ViewHeaderLook &look, const QColor &borderColor) {
  dates_ = std::move(visibleDates);
  isRtl_ = isRtl;
  dayFormat_ = dayFormat;
  look_ = look;
  border_ = borderColor;
  update();
}

void TimelineHeader::setDateRange(WallTime minDate, WallTime maxDate) {
  minDate_ = minDate;
  maxDate_ = maxDate;
  update();
}

// An unchanged offset schedules no repaint, so this can be called on every scroll notification.
void TimelineHeader::setScrollOffset(double offset) {
  if (scroll_ == offset)
    return;
  scroll_ = offset;
  update();
}

void TimelineHeader::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void TimelineHeader::paintLayer(QPainter &painter) {
  if (dates_.empty())
    return;
  painter.save();
  painter.setClipRect(QRectF(QPointF(), logicalSize(this)));
  const std::size_t n = dates_.size();
  const bool month = n > 7;
  const double c = logicalWidth(this) / static_cast<double>(n);
  const WallTime now = clock_ ? clock_() : WallTime();
  TextPainterCache &cache = TextPainterCache::instance();
  const QString en = QStringLiteral("en");
  // Outside the day-type header the short "EE" pattern reads as the full
  // weekday name: there is room for it.
  const QString dayPattern =
      !month && dayFormat_ == QStringLiteral("EE") ? QStringLiteral("EEEE") : dayFormat_;
  // Holds pointers to the layouts handed out by the cache, so those must stay alive until the
  // drawing loops below have finished.
  struct Texts {
    const TextPainterCache::Layout *date;
    const TextPainterCache::Layout *day;
    QColor dateColor, dayColor;
  };
  std::vector<Texts> texts;
  std::vector<double> groups;
  for (const WallTime &date : dates_) {
    TextStyle dateStyle = look_.dateStyle;
    TextStyle dayStyle = look_.dayStyle;
    QColor dateColor = dateStyle.color.value_or(look_.dark ? Qt::white : Qt::black);
    QColor dayColor = dayStyle.color.value_or(look_.dark ? Qt::white : Qt::black);
    if (isSameDate(date, now)) {
      // Today's date takes the theme's today style at the date's size, in
      // the highlight colour (or the today style's own when that is clear).
      ZarizoCalendarThemeData theme;
      // A throwaway theme record: getTodayHighlightTextColor reads nothing but its todayTextStyle.
      theme.todayTextStyle = look_.todayTextStyle;
      if (look_.todayTextStyle) {
        TextStyle today = *look_.todayTextStyle;
        today.fontSize = dateStyle.fontSize;
        dateStyle = today;
      }
      dateColor = getTodayHighlightTextColor(look_.todayHighlightColor, theme);
    }
    // Runs after the today branch, so a today that lies out of range is dimmed too. setAlphaF
    // replaces the colour's own alpha rather than scaling it.
    if (!isDateWithInDateRange(minDate_, maxDate_, date)) {
      dateColor.setAlphaF(0.38f);
      dayColor.setAlphaF(0.38f);
    }
    const auto &dateText = cache.layout(QString::number(date.day()), dateStyle.toFont(), c, 1);
    const auto &dayText =
        cache.layout(CalendarViewOps::getFormattedString(date, dayPattern, en), dayStyle.toFont(), c, 1);
    texts.push_back({&dateText, &dayText, dateColor, dayColor});
    // The 12 is the 6-pixel inset before the date plus the 6-pixel gap before the day name. A
    // 20-wide date and a 50-wide name give 82; from x = 100 the date covers 106..126 and the name
    // 132..182, which ends exactly at x + 82. Changing an offset in the draw calls below means
    // changing this sum as well.
    groups.push_back(dateText.size.width() + 12 + dayText.size.width());
  }
  const auto draw = [&](const Texts &t, double dateX, double dayX, double dateY, double dayY) {
    painter.setPen(t.dateColor);
    cache.draw(painter, *t.date, QPointF(dateX, dateY));
    painter.setPen(t.dayColor);
    cache.draw(painter, *t.day, QPointF(dayX, dayY));
  };
  if (!month) {
    const auto starts = timelineStickyLabelStarts(logicalWidth(this), scroll_, groups);
    for (std::size_t i = 0; i < n; ++i) {
      if (!starts[i])
        continue;
      const Texts &t = texts[i];
      const double wd = t.date->size.width();
      const double wy = t.day->size.width();
      const double x = *starts[i];
      const double dateY = (logicalHeight(this) - t.date->size.height()) / 2;
      const double dayY = (logicalHeight(this) - t.day->size.height()) / 2;
      // The starts count from the leading edge, so right-to-left subtracts them from the width,
      // and the text widths too, since draw takes left edges. The name then stands to the left of
      // the date.
      if (isRtl_)
        draw(t, logicalWidth(this) - x - 6 - wd, logicalWidth(this) - x - 12 - wy - wd, dateY, dayY);
      else
        draw(t, x + 6, x + wd + 12, dateY, dayY);
    }
  } else {
    QPen line(border_, 0.5);
    line.setCapStyle(Qt::RoundCap);
    painter.setPen(line);
    painter.drawLine(QPointF(0, 0), QPointF(logicalWidth(this), 0));
    double x = isRtl_ ? logicalWidth(this) - c : 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Texts &t = texts[i];
      const double wd = t.date->size.width();
      const double wy = t.day->size.width();
      // Centres date, 2-pixel gap and name as one block: widths 14 and 24 in a 60-wide column
      // leave 20 pixels, so the block starts 10 pixels in.
      const double start = x + (c - (wd + 2 + wy)) / 2;
      const double y = (logicalHeight(this) - std::max(t.date->size.height(), t.day->size.height())) / 2;
      // The clip keeps a label wider than its column out of the neighbouring ones; the inner save
      // and restore confine it to this column.
      painter.save();
      painter.setClipRect(QRectF(x, 0, c, logicalHeight(this)), Qt::IntersectClip);
      if (isRtl_)
        draw(t, start + wy + 2, start, y, y);
      else
        draw(t, start, start + wd + 2, y, y);
      painter.restore();
      x += isRtl_ ? -c : c;
      painter.setPen(line);
      // x has already moved on to the next column. Left to right that is the right edge of the
      // column just painted; right to left, adding c returns to its left edge.
      const double separator = isRtl_ ? x + c : x;
      painter.drawLine(QPointF(separator, 0), QPointF(separator, logicalHeight(this)));
    }
  }
  painter.restore();
}

} // namespace zarizo

#include "moc_timeline_header.cpp"
