/*
 * Draws the time labels beside a day page or along a timeline, and the line and dot that mark the
 * current time. The ruler makes its label texts afresh for each paint and walks them with a
 * running position that must keep step with the slots. The indicator reads its clock while
 * painting, so the mark moves only when something triggers a repaint. Both work in logical
 * coordinates set up by the paint event.
 */
#include "components/calendar/render/time_ruler.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/text_painter_cache.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zarizo {
namespace {

QFont rulerFont(double size) {
  QFont font(QStringLiteral("Suit"));
  // Pixel sizes are whole numbers, so the fraction is cut off: the secondary size of 10.2 becomes
  // 10.
  font.setPixelSize(static_cast<int>(size));
  font.setWeight(QFont::DemiBold);
  return font;
}

} // namespace

TimeRuler::TimeRuler(QWidget *parent) : QWidget(parent) {}

void TimeRuler::setRuler(WallTime firstDate, double slotCount, double slotSize, int slotMinutes,
                         bool timeline, bool isRtl) {
  // Labels are counted from the start of the day, so any time within firstDate gives the same
  // ruler.
  first_ = firstDate.midnight();
  slotCount_ = slotCount;
  slotSize_ = slotSize;
  slotMinutes_ = CalendarViewOps::getTimeInterval(slotMinutes);
  timeline_ = timeline;
  isRtl_ = isRtl;
  update();
}

void TimeRuler::setZones(const QString &calendarZone, const QString &secondaryZone) {
  calendarZone_ = calendarZone;
  secondaryZone_ = secondaryZone;
  update();
}

void TimeRuler::setColors(const QColor &primary, const QColor &secondary) {
  primary_ = primary;
  secondary_ = secondary;
  update();
}

QString TimeRuler::labelText(WallTime t) {
  const QString en = QStringLiteral("en");
  return CalendarViewOps::getFormattedString(t, QStringLiteral("h"), en) +
         CalendarViewOps::getFormattedString(t, QStringLiteral("a"), en);
}

std::vector<std::pair<QString, QString>> TimeRuler::labels() const {
  std::vector<std::pair<QString, QString>> out;
  double y = slotSize_;
  // A vertical ruler labels the line at the end of each slot, so it starts at 1 and midnight at
  // the top has no label. A timeline labels the start of each slot. With 24 slots that is 1 to 24
  // against 0 to 23.
  const int from = timeline_ ? 0 : 1;
  const int to = timeline_ ? static_cast<int>(slotCount_) - 1 : static_cast<int>(slotCount_);
  for (int i = from; i <= to; ++i) {
    // A label on the bottom edge is dropped, and rounding makes the test hold despite fractions:
    // with slots of 40 and a height of 960, the 24th is left out.
    if (!timeline_ && std::round(y) == std::round(logicalHeight(this)))
      break;
    // Widened to 64 bits before multiplying. With slots of 60 minutes, i = 3 gives 10800 seconds,
    // or 03:00.
    const WallTime label = first_.plusSeconds(static_cast<std::int64_t>(i) * slotMinutes_ * 60);
    QString second;
    // With no time for the second zone the string stays empty, which paintLayer takes as a single
    // label to centre alone.
    if (!timeline_)
      if (const auto s = secondaryZoneTime(label, calendarZone_, secondaryZone_))
        second = labelText(*s);
    out.emplace_back(labelText(label), second);
    y += slotSize_;
  }
  return out;
}

void TimeRuler::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void TimeRuler::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  // Scrolling moves the ruler and copies what it drew; the label kept below
  // the top must be drawn afresh at the new top.
  if (!timeline_)
    update();
}

void TimeRuler::paintLayer(QPainter &painter) {
  painter.save();
  painter.setClipRect(QRectF(QPointF(), logicalSize(this)));
  TextPainterCache &cache = TextPainterCache::instance();
  const QFont primaryFont = rulerFont(12);
  const QFont secondaryFont = rulerFont(12 * 0.85);
  // The ruler scrolls inside a viewport under the day header; a label centred
  // on a line at the viewport's top would be half hidden under that header,
  // so it sits just below the top instead, and the label of a line already
  // scrolled out of view is left out rather than shown cut.
  const double visibleTop = !timeline_ && parentWidget() ? std::max(-this->y() / calendarZoom(), 0.0) : 0.0;
  // A ruler moved up by 100 widget pixels at a zoom of 1.25 has its visible top at 80, so a label
  // that would start at 75 is moved to 80.
  const auto keepBelowTop = [visibleTop](double top) { return std::max(top, visibleTop); };
  // Moved down, a label must still clear the next line's label (a tall pair
  // on short slots does not); one that cannot is left out.
  const auto fitsAtTop = [this, visibleTop](double top, double height) {
    // With the visible top at 80 and slots of 40, a label 14 high meant for 75 stays, as 96 <=
    // 115. A pair 30 high on slots of 20 goes, as 112 > 95.
    return top >= visibleTop || visibleTop + height + 2 <= top + slotSize_;
  };
  double x = timeline_ && isRtl_ ? logicalWidth(this) : 0;
  // Starts at one slot, as labels() does, so that each text meets its own line. Every path that
  // skips a vertical label must still advance y.
  double y = slotSize_;
  for (const auto &[primary, secondary] : labels()) {
    if (timeline_) {
      const auto &text = cache.layout(primary, primaryFont, slotSize_, 1);
      // A label too tall for the timeline is left out, but x moves on below so the later ones keep
      // their places.
      if (text.size.height() <= logicalHeight(this)) {
        const double left = isRtl_ ? x - text.size.width() - 2 : x + 2;
        painter.setPen(primary_);
        cache.draw(painter, text, QPointF(left, (logicalHeight(this) - text.size.height()) / 2));
      }
      x += isRtl_ ? -slotSize_ : slotSize_;
      continue;
    }
    if (y < visibleTop) {
      y += slotSize_;
      continue;
    }
    const auto &first = cache.layout(primary, primaryFont, logicalWidth(this), 1);
    const double firstX = std::max(logicalWidth(this) - first.size.width() - 12, 0.0);
    painter.setPen(primary_);
    if (secondary.isEmpty()) {
      const double centred = y - first.size.height() / 2;
      if (fitsAtTop(centred, first.size.height()))
        cache.draw(painter, first, QPointF(firstX, keepBelowTop(centred)));
    } else {
      const auto &second = cache.layout(secondary, secondaryFont, logicalWidth(this), 1);
      // The pair is centred on the line as one block with a gap of 2. With heights 14 and 12 it is
      // 28 high, so for a line at 100 the first label starts at 86 and the second at 102.
      const double pairHeight = first.size.height() + second.size.height() + 2;
      if (!fitsAtTop(y - pairHeight / 2, pairHeight)) {
        y += slotSize_;
        continue;
      }
      const double top = keepBelowTop(y - pairHeight / 2);
      cache.draw(painter, first, QPointF(firstX, top));
      painter.setPen(secondary_);
      cache.draw(painter, second,
                 QPointF(std::max(logicalWidth(this) - second.size.width() - 12, 0.0),
                         top + first.size.height() + 2));
    }
    y += slotSize_;
  }
  painter.restore();
}

CurrentTimeIndicator::CurrentTimeIndicator(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The default clock reads the device's wall time on each call.
  clock_ = [] { return DeviceZone::wallClockAt(QDateTime::currentMSecsSinceEpoch()); };
}

void CurrentTimeIndicator::setPage(std::vector<WallTime> visibleDates, double slotSize, int slotMinutes,
                                   bool timeline, bool isRtl) {
  dates_ = std::move(visibleDates);
  slotSize_ = slotSize;
  slotMinutes_ = CalendarViewOps::getTimeInterval(slotMinutes);
  timeline_ = timeline;
  isRtl_ = isRtl;
  update();
}

void CurrentTimeIndicator::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void CurrentTimeIndicator::paintLayer(QPainter &painter) {
  if (dates_.empty() || !clock_)
    return;
  const WallTime now = clock_();
  int index = -1;
  for (std::size_t i = 0; i < dates_.size(); ++i) {
    if (isSameDate(dates_[i], now)) {
      index = static_cast<int>(i);
      break;
    }
    // For consecutive dates both tests lead to the same column: with Monday and Tuesday shown and
    // now on Tuesday, Monday's next day matches first and gives index 1.
    if (isSameDate(addDays(dates_[i], 1), now)) {
      index = static_cast<int>(i) + 1;
      break;
    }
  }
  if (index < 0)
    return;
  // Cut to the whole minute, so the mark stays put within a minute.
  const double offset =
      CalendarViewOps::getTimeToPosition(now.secondOfDay() / 60 * 60, slotSize_ / slotMinutes_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color_, 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(color_);
  const double n = static_cast<double>(dates_.size());
  if (timeline_) {
    // The day's start plus the offset within it. With three days across 2880, index 1 and an
    // offset of 380 give 1340, or 1540 right to left.
    double x = index * (logicalWidth(this) / n) + offset;
    if (isRtl_)
      x = logicalWidth(this) - x;
    painter.drawEllipse(QPointF(x, 5), 5, 5);
    painter.drawLine(QPointF(x, 0), QPointF(x, logicalHeight(this)));
  } else {
    const double column = logicalWidth(this) / n;
    double start = index * column;
    double end = start + column;
    if (isRtl_) {
      // The dot sits at start, the edge where reading begins. With three columns of 100, index 0
      // runs from 300 to 200, so the dot is on the right and the line goes left from it.
      start = logicalWidth(this) - start;
      end = logicalWidth(this) - end;
    }
    painter.drawEllipse(QPointF(start, offset), 4.5, 4.5);
    painter.drawLine(QPointF(start, offset), QPointF(end, offset));
  }
  painter.restore();
}

} // namespace zarizo

#include "moc_time_ruler.cpp"
