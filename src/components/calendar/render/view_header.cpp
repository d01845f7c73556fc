/*
 * Paints the day names and dates above the calendar columns, and the tints behind those columns
 * for today and weekends. ViewHeader and TodayHighlightLayer follow the same path: setters store
 * the look and dates and schedule a repaint, paintEvent sets up logical coordinates, and
 * paintLayer walks the dates in order. Right-to-left pages start at the last column and step left,
 * so the order of the dates themselves does not change. Both ask a clock for today, which setClock
 * can replace; an empty clock falls back to deviceNow.
 */
#include "components/calendar/render/view_header.h"

#include "components/calendar/render/band_fill.h"
#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zarizo {
namespace {

WallTime deviceNow() {
  return DeviceZone::wallClockAt(QDateTime::currentMSecsSinceEpoch());
}

// Replaces the alpha that the colour already has; it does not multiply the two.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

QString format(WallTime d, const QString &pattern) {
  return CalendarViewOps::getLocalizedString(d, CalendarViewOps::getListFromString(pattern),
                                             QStringLiteral("en"));
}

} // namespace

QColor blendWithAlpha(const QColor &top, const QColor &bottom) {
  const double at = top.alphaF();
  const double ab = bottom.alphaF();
  const double alpha = at + ab * (1 - at);
  // Two fully transparent colours would make mix divide by zero.
  if (alpha == 0)
    return QColor(0, 0, 0, 0);
  const auto mix = [&](double ct, double cb) { return (ct * at + cb * ab * (1 - at)) / alpha; };
  const auto byte = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
  return QColor(byte(mix(top.redF(), bottom.redF())), byte(mix(top.greenF(), bottom.greenF())),
                byte(mix(top.blueF(), bottom.blueF())), byte(alpha));
}

ViewHeader::ViewHeader(QWidget *parent) : QWidget(parent) {
  installCalendarAccessibility();
  clock_ = deviceNow;
}

void ViewHeader::setHeader(CalendarView view, std::vector<WallTime> visibleDates, bool isRtl,
                           const QString &dayFormat, const ViewHeaderLook &look) {
  view_ = view;
  dates_ = std::move(visibleDates);
  isRtl_ = isRtl;
  dayFormat_ = dayFormat;
  look_ = look;
  update();
}

void ViewHeader::setDateRange(WallTime minDate, WallTime maxDate) {
  minDate_ = minDate;
  maxDate_ = maxDate;
  update();
}

// An empty position removes the hover mark. The x is compared with paintLayer's logical column
// positions, so it must be given in the same coordinates.
void ViewHeader::setHoverPosition(std::optional<QPointF> position) {
  hover_ = position;
  update();
}

// The cut to one letter comes after upper-casing, so "EE" yields "M" for a Monday.
QString ViewHeader::dayName(WallTime date, const QString &dayFormat) {
  QString name = format(date, dayFormat).toUpper();
  if (dayFormat == QLatin1String("EE"))
    name = name.left(1);
  return name;
}

// The limits are exclusive: a width of exactly 76 gets the one-letter form and exactly 60 only the
// number. The text must begin with the day number, because paintLayer strips that prefix to draw
// the rest in another font.
QString ViewHeader::dateText(WallTime date, const QString &dayFormat, double columnWidth) {
  const QString day = QString::number(date.day());
  if (columnWidth > 76)
    return day + QLatin1Char(' ') + dayName(date, dayFormat);
  if (columnWidth > 60)
    return day + QLatin1Char(' ') + format(date, QStringLiteral("E")).toUpper().left(1);
  return day;
}

void ViewHeader::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void ViewHeader::paintLayer(QPainter &painter) {
  if (dates_.empty())
    return;
  painter.save();
  painter.setClipRect(QRectF(QPointF(), logicalSize(this)));
  painter.setRenderHint(QPainter::Antialiasing);
  const WallTime now = clock_ ? clock_() : deviceNow();
  // Used for out-of-range dates only where the style sets no colour of its own; a styled colour
  // keeps its hue and gets alpha 0.38 instead.
  const QColor dimmed = look_.dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 66);
  // A month page shows weekday names only, taken from the first seven dates. The width is always
  // split by seven, so fewer dates leave columns empty.
  if (view_ == CalendarView::month) {
    const double w = logicalWidth(this) / 7.0;
    double x = isRtl_ ? logicalWidth(this) - w : 0;
    const QFont font = look_.dayStyle.toFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (int i = 0; i < 7 && i < static_cast<int>(dates_.size()); ++i) {
      const QString name = dayName(dates_[static_cast<std::size_t>(i)], dayFormat_);
      const double tw = metrics.horizontalAdvance(name);
      // Centres the line of text vertically; drawText expects a baseline, hence the ascent added
      // below.
      const double y = (logicalHeight(this) - metrics.height()) / 2;
      painter.setPen(look_.dayStyle.color.value_or(look_.dark ? Qt::white : Qt::black));
      painter.drawText(QPointF(x + w / 2 - tw / 2, y + metrics.ascent()), name);
      // Painted after the name, so the faint tint lies over the text as well.
      if (dates_[static_cast<std::size_t>(i)].weekday() >= 6 && !look_.weekendShadingOff)
        painter.fillRect(QRectF(x, 0, w, logicalHeight(this)), withAlpha(look_.tertiary, 0.1));
      x += isRtl_ ? -w : w;
    }
    painter.restore();
    return;
  }
  const double c = logicalWidth(this) / static_cast<double>(dates_.size());
  double x = isRtl_ ? logicalWidth(this) - c : 0;
  for (WallTime date : dates_) {
    const bool outside = !isDateWithInDateRange(minDate_, maxDate_, date);
    QColor dateColor = look_.dateStyle.color.value_or(look_.dark ? Qt::white : Qt::black);
    QColor dayColor = look_.dayStyle.color.value_or(look_.dark ? Qt::white : Qt::black);
    if (outside) {
      dateColor = look_.dateStyle.color ? withAlpha(dateColor, 0.38) : dimmed;
      dayColor = look_.dayStyle.color ? withAlpha(dayColor, 0.38) : dimmed;
    }
    const QFont dateFont = look_.dateStyle.toFont();
    const QFont dayFont = look_.dayStyle.toFont();
    const QString number = QString::number(date.day());
    // The remainder keeps its leading space, as in " MON", which forms the gap between the two
    // fonts. In a narrow column it is empty.
    const QString rest = dateText(date, dayFormat_, c).mid(number.size());
    if (isSameDate(date, now))
      painter.fillRect(QRectF(x, 0, c, 3), look_.todayHighlightColor);
    const QFontMetricsF dateMetrics(dateFont);
    const QFontMetricsF dayMetrics(dayFont);
    const double textWidth = dateMetrics.horizontalAdvance(number) + dayMetrics.horizontalAdvance(rest);
    // Only the horizontal position counts, and it must fall on the text itself. With x = 100 and a
    // text 50 wide, the hit range is 108..158, and the mark reaches 4 pixels further on both
    // sides.
    if (hover_ && hover_->x() >= x + 8 && hover_->x() <= x + 8 + textWidth) {
      const QColor mark = isSameDate(date, now)
                              ? QColor(0, 0, 0, 31)
                              : (look_.dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 10));
      painter.setPen(Qt::NoPen);
      painter.setBrush(mark);
      painter.drawRoundedRect(
          QRectF(QPointF(x + 4, 6 + dayMetrics.height()),
                 QPointF(x + 12 + textWidth, 6 + dayMetrics.height() + dateMetrics.height())),
          6, 6);
    }
    // Number and day name share the baseline of the date font, so the smaller name lines up with
    // the foot of the number.
    const double baseline = 4 + dateMetrics.ascent();
    painter.setFont(dateFont);
    painter.setPen(dateColor);
    painter.drawText(QPointF(x + 8, baseline), number);
    painter.setFont(dayFont);
    painter.setPen(dayColor);
    painter.drawText(QPointF(x + 8 + dateMetrics.horizontalAdvance(number), baseline), rest);
    x += isRtl_ ? -c : c;
  }
  painter.restore();
}

TodayHighlightLayer::TodayHighlightLayer(QWidget *parent) : QWidget(parent) {
  // Mouse events go to whatever lies below, so the tint layer does not block clicks on the page.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  clock_ = deviceNow;
}

void TodayHighlightLayer::setDates(std::vector<WallTime> visibleDates, bool isRtl,
                                   const ViewHeaderLook &look) {
  dates_ = std::move(visibleDates);
  isRtl_ = isRtl;
  look_ = look;
  update();
}

void TodayHighlightLayer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void TodayHighlightLayer::paintLayer(QPainter &painter) {
  if (dates_.empty())
    return;
  const WallTime now = clock_ ? clock_() : deviceNow();
  const double c = logicalWidth(this) / static_cast<double>(dates_.size());
  double x = isRtl_ ? logicalWidth(this) - c : 0;
  for (WallTime date : dates_) {
    const bool weekend = date.weekday() >= 6;
    const QColor weekendTint = withAlpha(look_.tertiary, look_.dark ? 0.05 : 0.08);
    const QColor todayTint = withAlpha(look_.primary, look_.dark ? 0.03 : 0.04);
    // Today is tested first and a weekend today gets one blended colour, so a column is filled at
    // most once. In a light look that blends 0.04 of primary over 0.08 of tertiary.
    if (isSameDate(date, now))
      fillInBands(painter, QRectF(x, 0, c, logicalHeight(this)),
                  weekend ? blendWithAlpha(todayTint, weekendTint) : todayTint);
    else if (weekend)
      fillInBands(painter, QRectF(x, 0, c, logicalHeight(this)), weekendTint);
    x += isRtl_ ? -c : c;
  }
}

} // namespace zarizo

#include "moc_view_header.cpp"
