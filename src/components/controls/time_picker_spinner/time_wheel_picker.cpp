#include "components/controls/time_picker_spinner/time_wheel_picker.h"

#include "components/controls/gestures/physics_scroller.h"
#include "components/controls/time_picker_spinner/wheel_snap_physics.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace TimeWheel {

int minuteCount(int minutesInterval) {
  return 60 / std::clamp(minutesInterval, 1, 60);
}

bool isLoop(int count) {
  return count > 10;
}

int rowCount(int count) {
  return isLoop(count) ? 3 * count : count + 2;
}

int valueBase(int count) {
  return isLoop(count) ? count : 1;
}

QString hourLabel(int row) {
  const int h = ((row % kHourCount) + kHourCount) % kHourCount;
  return h == 0 ? QStringLiteral("12") : QString::number(h);
}

QString minuteLabel(int row, int minutesInterval) {
  const int step = std::clamp(minutesInterval, 1, 60);
  const int count = minuteCount(step);
  if (isLoop(count))
    return QString::number((row % count) * step);
  if (row <= 0 || row > count)
    return {};
  return QString::number((row - 1) * step);
}

QString apLabel(int row, const QString &am, const QString &pm) {
  return row == 1 ? am : row == 2 ? pm : QString();
}

int initialHourIndex(const QTime &time) {
  return time.hour() % 12 + 12;
}

int initialMinuteIndex(const QTime &time, int minutesInterval) {
  const int step = std::clamp(minutesInterval, 1, 60);
  const int count = minuteCount(step);
  // A minute between two steps shows as the lower one (and past the last step
  // of an uneven step, as the last).
  return std::min(time.minute() / step, count - 1) + valueBase(count);
}

int initialApIndex(const QTime &time) {
  return time.hour() < 12 ? 1 : 2;
}

double offsetForIndex(int index) {
  return (index - 1) * kRowHeight;
}

int indexForOffset(double offset) {
  return int(std::round(offset / kRowHeight)) + 1; // halves away from zero
}

double maxOffset(int rows) {
  return std::max(0.0, rows * kRowHeight + 2 * kBlank - kColumnHeight);
}

int recenterShift(int index, int count) {
  if (!isLoop(count) || count <= 0)
    return 0;
  const int copy = int(std::floor(double(index) / count));
  if (copy <= 0)
    return count;
  if (copy >= 2)
    return -count;
  return 0;
}

int hourFor(int hourIndex, int apIndex) {
  // Read modulo the wheel, so that a column still moving in another copy
  // (two columns scrolled at once) gives a real hour.
  const int h = ((hourIndex - kHourCount) % kHourCount + kHourCount) % kHourCount;
  return h + (apIndex == 2 ? 12 : 0);
}

int minuteFor(int minuteIndex, int minutesInterval) {
  const int step = std::clamp(minutesInterval, 1, 60);
  const int count = minuteCount(step);
  int i = minuteIndex - valueBase(count);
  i = isLoop(count) ? ((i % count) + count) % count : std::clamp(i, 0, count - 1);
  return i * step;
}

} // namespace TimeWheel

// ---- column ----

TimeWheelColumn::TimeWheelColumn(int rows, std::function<QString(int)> label, QWidget *parent)
    : QWidget(parent), rows_(rows), label_(std::move(label)),
      scroller_(std::make_unique<PhysicsScroller>(
          this, std::make_shared<WheelSnapPhysics>(TimeWheel::kRowHeight, TimeWheel::kFlingRows))) {
  scroller_->setExtents(0, TimeWheel::maxOffset(rows_), TimeWheel::kColumnHeight);
  scroller_->setOnScroll([this](double pixels) {
    const int index = TimeWheel::indexForOffset(pixels);
    update();
    if (index != selected_) {
      selected_ = index;
      if (onSelected_)
        onSelected_(index);
    }
  });
  scroller_->setOnUserScrollEnd([this] {
    if (onRest_)
      onRest_();
  });
  setMinimumHeight(zoomedPx(TimeWheel::kColumnHeight));
}

TimeWheelColumn::~TimeWheelColumn() = default;

QString TimeWheelColumn::labelAt(int row) const {
  return row >= 0 && row < rows_ && label_ ? label_(row) : QString();
}

double TimeWheelColumn::offset() const {
  return scroller_->pixels();
}

void TimeWheelColumn::jumpTo(double offset) {
  scroller_->jumpTo(offset);
  selected_ = TimeWheel::indexForOffset(offset);
  update();
}

QSize TimeWheelColumn::sizeHint() const {
  return {zoomedPx(TimeWheel::kRowWidth), zoomedPx(TimeWheel::kColumnHeight)};
}

void TimeWheelColumn::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double z = appZoomFactor();
  const TextStyle style = ThemeContext::titleSmall().textColor(ThemeContext::outlineVariant()).appFont();
  p.setFont(style.toFont(font()));
  p.setPen(*style.color);
  const double offset = scroller_->pixels();
  const int first = std::max(0, int(std::floor((offset - TimeWheel::kBlank) / TimeWheel::kRowHeight)));
  const double boxW = TimeWheel::kRowWidth * z;
  for (int row = first; row < rows_; ++row) {
    const double top = (TimeWheel::kBlank + row * TimeWheel::kRowHeight - offset) * z;
    if (top > height())
      break;
    const QRectF box((width() - boxW) / 2, top, boxW, TimeWheel::kRowHeight * z);
    // Rows in the blank bands above and below the three rows show faintly,
    // so that a half-cut label reads as "more this way" rather than as a glitch.
    const double windowTop = TimeWheel::kBlank * z,
                 windowBottom = (TimeWheel::kColumnHeight - TimeWheel::kBlank) * z;
    const double inside = std::clamp(
        (std::min(box.bottom(), windowBottom) - std::max(box.top(), windowTop)) / box.height(), 0.0, 1.0);
    p.setOpacity(0.3 + 0.7 * inside);
    p.drawText(box, Qt::AlignCenter, labelAt(row));
  }
}

void TimeWheelColumn::sample(double y) {
  const qint64 now = Clock::instance().nowMs();
  samples_.push_back({now, y});
  while (samples_.size() > 2 && now - samples_.front().ms > 100)
    samples_.erase(samples_.begin());
}

double TimeWheelColumn::releaseVelocity() const {
  if (samples_.size() < 2)
    return 0;
  const qint64 now = Clock::instance().nowMs();
  const Sample &a = samples_.front(), &b = samples_.back();
  if (now - b.ms > 100 || b.ms == a.ms)
    return 0;
  return (b.y - a.y) / double(b.ms - a.ms) * 1000.0;
}

void TimeWheelColumn::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  dragging_ = true;
  lastY_ = event->position().y() / appZoomFactor();
  samples_.clear();
  sample(lastY_);
  scroller_->beginDrag();
  event->accept();
}

void TimeWheelColumn::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_)
    return;
  const double y = event->position().y() / appZoomFactor();
  // The rows follow the pointer: dragging down shows earlier rows.
  scroller_->dragBy(lastY_ - y);
  lastY_ = y;
  sample(y);
  event->accept();
}

void TimeWheelColumn::mouseReleaseEvent(QMouseEvent *event) {
  if (!dragging_)
    return;
  dragging_ = false;
  sample(event->position().y() / appZoomFactor());
  scroller_->endDrag(-releaseVelocity());
  event->accept();
}

void TimeWheelColumn::wheelEvent(QWheelEvent *event) {
  double dy = 0;
  if (!event->pixelDelta().isNull())
    dy = event->pixelDelta().y() / appZoomFactor();
  else
    dy = event->angleDelta().y() / 120.0 * TimeWheel::kRowHeight;
  if (dy == 0) {
    event->ignore();
    return;
  }
  scroller_->pointerScroll(-dy);
  event->accept();
}

// ---- spinner ----

TimeWheelPicker::TimeWheelPicker(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  step_ = std::clamp(options_.minutesInterval, 1, 60);
  minuteCount_ = TimeWheel::minuteCount(step_);
  currentTime_ = options_.time.value_or(Clock::instance().now());
  const QTime t = currentTime_.time();
  hourIndex_ = TimeWheel::initialHourIndex(t);
  minuteIndex_ = TimeWheel::initialMinuteIndex(t, step_);
  secondsIndex_ = t.second() + 60;
  apIndex_ = TimeWheel::initialApIndex(t);

  hour_ = new TimeWheelColumn(TimeWheel::rowCount(TimeWheel::kHourCount), &TimeWheel::hourLabel, this);
  const int step = step_;
  minute_ = new TimeWheelColumn(
      TimeWheel::rowCount(minuteCount_), [step](int row) { return TimeWheel::minuteLabel(row, step); }, this);
  const QString am = options_.amText, pm = options_.pmText;
  ap_ = new TimeWheelColumn(
      4, [am, pm](int row) { return TimeWheel::apLabel(row, am, pm); }, this);

  hour_->jumpTo(TimeWheel::offsetForIndex(hourIndex_));
  minute_->jumpTo(TimeWheel::offsetForIndex(minuteIndex_));
  ap_->jumpTo(TimeWheel::offsetForIndex(apIndex_));

  hour_->setOnSelectedChanged([this](int i) { hourIndex_ = i; });
  minute_->setOnSelectedChanged([this](int i) { minuteIndex_ = i; });
  ap_->setOnSelectedChanged([this](int i) { apIndex_ = i; });
  hour_->setOnRest([this] { onLoopRest(hour_, hourIndex_, TimeWheel::kHourCount); });
  minute_->setOnRest([this] { onLoopRest(minute_, minuteIndex_, minuteCount_); });
  ap_->setOnRest([this] { report(); });
}

QSize TimeWheelPicker::sizeHint() const {
  return {zoomedPx(3 * TimeWheel::kRowWidth + 8), zoomedPx(TimeWheel::kColumnHeight)};
}

QDateTime TimeWheelPicker::getDateTime() const {
  const QTime time(TimeWheel::hourFor(hourIndex_, apIndex_), TimeWheel::minuteFor(minuteIndex_, step_),
                   secondsIndex_ - 60);
  return QDateTime(currentTime_.date(), time);
}

void TimeWheelPicker::onLoopRest(TimeWheelColumn *column, int &index, int count) {
  if (const int shift = TimeWheel::recenterShift(index, count)) {
    // The same labels stay under the middle, so the jump does not show.
    column->jumpTo(column->offset() + shift * TimeWheel::kRowHeight);
    index = column->selectedIndex();
  }
  report();
}

void TimeWheelPicker::report() {
  if (options_.onTimeChange)
    options_.onTimeChange(getDateTime());
}

void TimeWheelPicker::resizeEvent(QResizeEvent *) {
  const double z = appZoomFactor();
  const int inset = qRound(4 * z);
  const int w = std::max(0, width() - 2 * inset);
  const int colW = w / 3;
  const int h = qRound(TimeWheel::kColumnHeight * z);
  const int top = (height() - h) / 2;
  hour_->setGeometry(inset, top, colW, h);
  minute_->setGeometry(inset + colW, top, colW, h);
  ap_->setGeometry(inset + 2 * colW, top, w - 2 * colW, h);
}

void TimeWheelPicker::mousePressEvent(QMouseEvent *event) {
  // Drags that start beside the columns are absorbed, not passed to the host.
  event->accept();
}

} // namespace zarizo

#include "moc_time_wheel_picker.cpp"
