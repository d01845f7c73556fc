/*
 * Turns a reminder's minute offset into editable fields and back, and shows those fields as rows
 * of dropdowns. The edit state splits the offset into amount, unit and, for all-day items, a time
 * of day; result() puts them together again. The widget owns that state and its controls write to
 * it directly. A dropdown choice changes the state and queues rebuild(), which makes new rows from
 * it. Confirming hands the result to the callback and pops the route, while closing pops it
 * without calling back.
 */
#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"

#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/common/popups/popup_menu.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarizo {

namespace CalendarReminderPushTypeX {
QString getTitle(CalendarReminderPushType type) {
  return type == CalendarReminderPushType::email ? QStringLiteral("Mail")
                                                 : QStringLiteral("Push Notification");
}
} // namespace CalendarReminderPushTypeX
namespace CalendarReminderIntervalTypeX {
QString getTitle(CalendarReminderIntervalType type) {
  switch (type) {
  case CalendarReminderIntervalType::minutes:
    return QStringLiteral("Minutes");
  case CalendarReminderIntervalType::hours:
    return QStringLiteral("Hours");
  case CalendarReminderIntervalType::days:
    return QStringLiteral("Days");
  // Weeks is left to the return after the switch, so that every path yields a title.
  case CalendarReminderIntervalType::weeks:
    break;
  }
  return QStringLiteral("Weeks");
}
} // namespace CalendarReminderIntervalTypeX
namespace CalendarReminderAllDayIntervalTypeX {
QString getTitle(CalendarReminderAllDayIntervalType type) {
  return type == CalendarReminderAllDayIntervalType::days ? QStringLiteral("Days") : QStringLiteral("Weeks");
}
} // namespace CalendarReminderAllDayIntervalTypeX

// Splits the offset so that result() gives the same number back. A timed offset goes to the
// largest unit that divides it evenly; an all-day offset is counted back from midnight at the
// start of the item's day and may be negative, meaning a time on the day itself.
CalendarReminderEditState::CalendarReminderEditState(const std::optional<EventReminderEntity> &reminder,
                                                     bool isAllDay)
    : isAllDay_(isAllDay) {
  // Any method other than "email" is read as push, and result() then writes it as "popup".
  delivery = reminder && reminder->method == QStringLiteral("email") ? CalendarReminderPushType::email
                                                                     : CalendarReminderPushType::push;
  // The defaults for a missing reminder or missing minutes are 10 minutes before a timed item and
  // 900 for an all-day one, which is 9:00 AM the day before: 1440 - 900 = 540 minutes after
  // midnight.
  const int m = reminder && reminder->minutes ? *reminder->minutes : (isAllDay ? 900 : 10);
  if (!isAllDay) {
    // The tests run from the smallest unit up: 90 stays 90 minutes, 120 becomes 2 hours, 2880
    // becomes 2 days and 10080 becomes 1 week. Zero divides evenly by all of them and ends as 0
    // weeks.
    if (m % 60 != 0) {
      unit = CalendarReminderIntervalType::minutes;
      amount = m;
    } else if (m % 1440 != 0) {
      unit = CalendarReminderIntervalType::hours;
      amount = m / 60;
    } else if (m % 10080 != 0) {
      unit = CalendarReminderIntervalType::days;
      amount = m / 1440;
    } else {
      unit = CalendarReminderIntervalType::weeks;
      amount = m / 10080;
    }
    return;
  }
  // Rounded up, so that a time of day on the day before counts as that day.
  const int days = m > 0 ? (m + 1439) / 1440 : m / 1440;
  // Whole weeks are preferred, so 14 days reads as 2 weeks. Zero days also lands here and reads as
  // 0 weeks.
  if (days % 7 == 0) {
    allDayUnit = CalendarReminderAllDayIntervalType::weeks;
    amount = days / 7;
  } else {
    allDayUnit = CalendarReminderAllDayIntervalType::days;
    amount = days;
  }
  // The remainder is brought into 0 to 1439 first, since % keeps the sign of a negative offset.
  // For -540, 9:00 AM on the day itself, r is 900 and t is 540, giving 9:00. A remainder of 0 is
  // midnight and must stay 0, because 1440 would make hour 24, which is no valid QTime.
  const int r = ((m % 1440) + 1440) % 1440;
  const int t = r == 0 ? 0 : 1440 - r;
  time = QTime(t / 60, t % 60);
}

const std::vector<QTime> &CalendarReminderEditState::timeChoices() {
  // Built once on the first call and shared afterwards. Even steps fall on the hour and odd ones
  // on the half hour, so step 19 is 9:30.
  static const std::vector<QTime> times = [] {
    std::vector<QTime> out;
    for (int i = 0; i < 48; ++i)
      out.push_back(QTime(i / 2, (i % 2) * 30));
    return out;
  }();
  return times;
}

QString CalendarReminderEditState::timeTitle(const QTime &time) {
  // The locale is fixed so that the AM/PM marker does not vary with the system language.
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("h:mm AP"));
}

// Text that toInt cannot read, whether empty or too large for an int, becomes 0 rather than
// keeping the previous amount.
void CalendarReminderEditState::setAmountText(const QString &text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  amount = ok ? value : 0;
}

EventReminderEntity CalendarReminderEditState::result() const {
  EventReminderEntity out;
  out.method =
      delivery == CalendarReminderPushType::email ? QStringLiteral("email") : QStringLiteral("popup");
  if (!isAllDay_) {
    // Minutes per unit, indexed by the enumerator's position, so the order here must match the
    // declaration of CalendarReminderIntervalType.
    static const int factor[] = {1, 60, 1440, 10080};
    out.minutes = amount * factor[static_cast<int>(unit)];
  } else {
    const int perUnit = allDayUnit == CalendarReminderAllDayIntervalType::days ? 1440 : 10080;
    // The time of day is subtracted because it moves the reminder later, towards the item: 1 day
    // at 9:00 AM is 1440 - 540 = 900, and 0 weeks at 9:00 AM is -540.
    out.minutes = amount * perUnit - time.hour() * 60 - time.minute();
  }
  return out;
}

CalendarReminderEditWidget::CalendarReminderEditWidget(
    std::optional<EventReminderEntity> reminder, bool isAllDay,
    std::function<void(const EventReminderEntity &)> onChanged, QWidget *parent)
    : QWidget(parent), state_(reminder, isAllDay), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("CalendarReminderEditWidget"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeEditorTitleBar(
      QStringLiteral("Custom reminder"), [this] { close(); }, [this] { confirm(); }, this));
  column->addWidget(makeEditorDivider(this));
  // The empty widget is a placeholder that the rebuild() call below swaps for the real rows.
  scroll_ = makeEditorScrollArea(new QWidget(), this);
  column->addWidget(scroll_, 1);
  column->addSpacing(zoomedPx(16));
  rebuild();
}

// The callback may be empty, in which case confirming just closes. It runs before the route is
// popped.
void CalendarReminderEditWidget::confirm() {
  if (onChanged_)
    onChanged_(state_.result());
  OverlayRoute::maybePopOf(this);
}

void CalendarReminderEditWidget::close() {
  OverlayRoute::maybePopOf(this);
}

// Makes a complete new body from the state and swaps it into the scroll area at the end. The shape
// depends on isAllDay(): a typed amount for timed items, a number list and an extra time row for
// all-day ones.
void CalendarReminderEditWidget::rebuild() {
  auto *body = new QWidget();
  auto *rows = new QVBoxLayout(body);
  const int pad = zoomedPx(12);
  rows->setContentsMargins(pad, pad, pad, pad + zoomedPx(64));
  rows->setSpacing(pad);
  // Queued so that the rows are replaced after the choice's own handler has returned, not while it
  // is still running inside them. With this widget as context, the call is dropped if the widget
  // is destroyed first.
  const auto later = [this] {
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
  };

  auto *before = editorRowLayout();
  before->addWidget(makeLabelPill(QStringLiteral("Before"), body));
  before->addSpacing(pad);
  // Only one of the two amount controls is made below, so both are reset and the accessor of the
  // other one returns null.
  amountEdit_ = nullptr;
  amountField_ = nullptr;
  if (!state_.isAllDay()) {
    auto *edit = new QLineEdit(QString::number(state_.amount), body);
    edit->setObjectName(QStringLiteral("amount"));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setFixedHeight(zoomedPx(32));
    edit->setFrame(false);
    edit->setFont(ThemeContext::bodyMedium().toFont(edit->font()));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, ThemeContext::scrim());
    pal.setColor(QPalette::Text, ThemeContext::outlineVariant());
    edit->setPalette(pal);
    edit->setTextMargins(zoomedPx(12), 0, zoomedPx(12), 0);
    // Typing updates the state without a rebuild, which would replace the field and lose the
    // cursor in the middle of the input.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { state_.setAmountText(text); });
    before->addWidget(edit, 1);
    amountEdit_ = edit;
    before->addSpacing(zoomedPx(8));
    unit_ = new EditorDropdownField(
        CalendarReminderIntervalTypeX::getTitle(state_.unit),
        [this, later] {
          return editorSelectionOf<CalendarReminderIntervalType>(
              {CalendarReminderIntervalType::minutes, CalendarReminderIntervalType::hours,
               CalendarReminderIntervalType::days, CalendarReminderIntervalType::weeks},
              state_.unit, [](const auto &t) { return CalendarReminderIntervalTypeX::getTitle(t); },
              [this, later](const auto &t) {
                state_.unit = t;
                later();
              });
        },
        std::nullopt, std::nullopt, body);
  } else {
    // The list runs from 1 to 99. An amount outside it, such as the 0 of a reminder on the day
    // itself, appears in the field but has no row of its own.
    std::vector<int> numbers(99);
    for (int i = 0; i < 99; ++i)
      numbers[i] = i + 1;
    amountField_ = new EditorDropdownField(
        QString::number(state_.amount),
        [this, numbers, later] {
          return editorSelectionOf<int>(
              numbers, state_.amount, [](const int &n) { return QString::number(n); },
              [this, later](const int &n) {
                state_.amount = n;
                later();
              });
        },
        std::nullopt, 240.0, body);
    amountField_->setObjectName(QStringLiteral("amount"));
    before->addWidget(amountField_, 1);
    before->addSpacing(zoomedPx(8));
    unit_ = new EditorDropdownField(
        CalendarReminderAllDayIntervalTypeX::getTitle(state_.allDayUnit),
        [this, later] {
          return editorSelectionOf<CalendarReminderAllDayIntervalType>(
              {CalendarReminderAllDayIntervalType::days, CalendarReminderAllDayIntervalType::weeks},
              state_.allDayUnit,
              [](const auto &t) { return CalendarReminderAllDayIntervalTypeX::getTitle(t); },
              [this, later](const auto &t) {
                state_.allDayUnit = t;
                later();
              });
        },
        std::nullopt, std::nullopt, body);
  }
  unit_->setObjectName(QStringLiteral("unit"));
  before->addWidget(unit_, 1);
  rows->addLayout(before);

  time_ = nullptr;
  if (state_.isAllDay()) {
    auto *at = editorRowLayout();
    at->addWidget(makeLabelPill(QStringLiteral("At"), body));
    at->addSpacing(pad);
    time_ = new EditorDropdownField(
        CalendarReminderEditState::timeTitle(state_.time),
        [this, later] {
          // A time off the half-hour grid is shown in the field with no row marked.
          return editorSelectionOf<QTime>(
              CalendarReminderEditState::timeChoices(), state_.time,
              [](const QTime &t) { return CalendarReminderEditState::timeTitle(t); },
              [this, later](const QTime &t) {
                state_.time = t;
                later();
              });
        },
        std::nullopt, 240.0, body);
    time_->setObjectName(QStringLiteral("time"));
    at->addWidget(time_, 1);
    rows->addLayout(at);
  }

  auto *by = editorRowLayout();
  by->addWidget(makeLabelPill(QStringLiteral("By"), body));
  by->addSpacing(pad);
  delivery_ = new EditorDropdownField(
      CalendarReminderPushTypeX::getTitle(state_.delivery),
      [this, later] {
        return editorSelectionOf<CalendarReminderPushType>(
            {CalendarReminderPushType::email, CalendarReminderPushType::push}, state_.delivery,
            [](const auto &t) { return CalendarReminderPushTypeX::getTitle(t); },
            [this, later](const auto &t) {
              state_.delivery = t;
              later();
            });
      },
      std::nullopt, std::nullopt, body);
  delivery_->setObjectName(QStringLiteral("delivery"));
  by->addWidget(delivery_, 1);
  rows->addLayout(by);
  rows->addStretch(1);

  // takeWidget() has to come before setWidget(), which would otherwise delete the old body at
  // once. The old body is released with deleteLater() instead, once control is back in the event
  // loop.
  QWidget *old = scroll_->takeWidget();
  scroll_->setWidget(body);
  // Has to follow setWidget(), which turns the background fill on.
  body->setAutoFillBackground(false);
  if (old)
    old->deleteLater();
}

} // namespace zarizo

#include "moc_calendar_reminder_edit_widget.cpp"
