#include "components/controls/date_time_picker/inline_date_time_picker.h"

#include "components/controls/calendar_date_picker/month_grid_picker.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/time_picker_spinner/time_wheel_picker.h"
#include "components/controls/zoom/zoom_factor.h"
#include "platform/async/clock.h"

#include <QPainter>
#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

namespace zarizo {

// ---- Calendar ----

QDate Calendar::firstDate() {
  return QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()).toLocalTime().date();
}

QDate Calendar::lastDate() {
  return Clock::instance().now().addSecs(kRangeSeconds).date();
}

Calendar::Calendar(std::optional<QDateTime> value, std::function<void(const QDate &)> onChanged,
                   QWidget *parent)
    : QWidget(parent) {
  const QDateTime now = Clock::instance().now();
  MonthGridPicker::Options o;
  o.firstDate = firstDate();
  o.lastDate = lastDate();
  o.currentDate = now.date();
  o.initialDate = value ? value->date() : now.date();
  o.onDateChanged = std::move(onChanged);
  picker_ = new MonthGridPicker(std::move(o), PickerLocalizations(), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picker_, 0, Qt::AlignHCenter | Qt::AlignTop);
}

QSize Calendar::sizeHint() const {
  return picker_->sizeHint();
}

// ---- body ----

QDateTime InlineDateTimePickerBody::resultForDay(const QDateTime &working, const QDate &day) {
  // The hour and minute as the working value states them, in whatever zone
  // it was given; the result is always local.
  const QTime t = working.time();
  return QDateTime(day, QTime(t.hour(), t.minute()));
}

QDateTime InlineDateTimePickerBody::resultForTime(const QDateTime &working, const QDateTime &spinnerTime) {
  const QTime t = spinnerTime.time();
  return QDateTime(working.date(), QTime(t.hour(), t.minute()));
}

InlineDateTimePickerBody::InlineDateTimePickerBody(std::optional<QDateTime> value,
                                                   std::optional<int> minutesInterval,
                                                   InlineDateTimePickerType type,
                                                   std::function<void(const QDateTime &)> onResult,
                                                   QWidget *parent)
    : QWidget(parent), type_(type), onResult_(std::move(onResult)),
      working_(value.value_or(Clock::instance().now())) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto makeTime = [&]() {
    TimeWheelPicker::Options o;
    if (value)
      o.time = value->toLocalTime();
    o.minutesInterval = minutesInterval.value_or(1);
    const PickerLocalizations l10n;
    o.amText = l10n.anteMeridiemAbbreviation();
    o.pmText = l10n.postMeridiemAbbreviation();
    o.onTimeChange = [this](const QDateTime &t) { onTime(t); };
    return new TimeWheelPicker(std::move(o), this);
  };
  auto makeCalendar = [&]() {
    return new Calendar(
        value, [this](const QDate &day) { onDay(day); }, this);
  };
  switch (type_) {
  case InlineDateTimePickerType::date:
    calendar_ = makeCalendar();
    column->addWidget(calendar_, 0, Qt::AlignTop);
    break;
  case InlineDateTimePickerType::time:
    time_ = makeTime();
    time_->setFixedHeight(zoomedPx(156));
    column->addWidget(time_);
    break;
  case InlineDateTimePickerType::dateAndTime:
    calendar_ = makeCalendar();
    column->addWidget(calendar_, 0, Qt::AlignTop);
    time_ = makeTime();
    time_->setFixedSize(zoomedPx(248), zoomedPx(156));
    column->addWidget(time_, 0, Qt::AlignHCenter);
    break;
  }
  column->addStretch(1);
}

void InlineDateTimePickerBody::onDay(const QDate &day) {
  const QDateTime result = resultForDay(working_, day);
  working_ = result;
  // Find the popup before reporting: the caller may rebuild (and delete) the
  // picker from its callback, and the popup must still close after it.
  QPointer<OverlayRoute> route = type_ == InlineDateTimePickerType::date ? OverlayRoute::of(this) : nullptr;
  if (onResult_) {
    const auto fn = onResult_;
    fn(result);
  }
  if (route && !route->isClosed())
    route->dismiss();
}

void InlineDateTimePickerBody::onTime(const QDateTime &time) {
  const QDateTime result = resultForTime(working_, time);
  working_ = result;
  if (onResult_) {
    const auto fn = onResult_;
    fn(result);
  }
}

// ---- picker ----

InlineDateTimePicker::InlineDateTimePicker(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  build();
}

QSize InlineDateTimePicker::popupSize(InlineDateTimePickerType type) {
  switch (type) {
  case InlineDateTimePickerType::time:
    return {248, 156};
  case InlineDateTimePickerType::dateAndTime:
    return {296, 456};
  case InlineDateTimePickerType::date:
    break;
  }
  return {296, 300};
}

void InlineDateTimePicker::setValue(std::optional<QDateTime> value) {
  options_.value = std::move(value);
  build();
}

void InlineDateTimePicker::build() {
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  QPointer<InlineDateTimePicker> guard(this);
  body_ = new InlineDateTimePickerBody(
      options_.value, options_.minutesInterval, options_.type,
      [guard](const QDateTime &result) {
        if (guard && guard->options_.onChanged) {
          const auto fn = guard->options_.onChanged;
          fn(result);
        }
      },
      this);
  body_->setGeometry(rect());
  body_->show();
  updateGeometry();
}

QSize InlineDateTimePicker::sizeHint() const {
  const QSize s = popupSize(options_.type);
  return {zoomedPx(s.width()), zoomedPx(s.height())};
}

void InlineDateTimePicker::resizeEvent(QResizeEvent *) {
  if (body_)
    body_->setGeometry(rect());
}

void InlineDateTimePicker::paintEvent(QPaintEvent *) {
  if (!options_.backgroundColor)
    return;
  QPainter p(this);
  p.fillRect(rect(), *options_.backgroundColor);
}

} // namespace zarizo

#include "moc_inline_date_time_picker.cpp"
