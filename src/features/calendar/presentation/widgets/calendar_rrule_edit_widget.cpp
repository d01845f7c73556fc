/*
 * Edits a recurrence rule through dropdowns and weekday buttons. The edit state holds a working
 * copy of the rule along with the start date, which supplies the weekday, month day and month for
 * new choices. Labels and the kind of ending are derived from the rule on demand, so there is no
 * second copy to keep in step. A control calls a setter on the state and queues rebuild(), which
 * decides from the rule which rows to show. Confirming passes the working rule to the callback and
 * pops the route; closing leaves it unreported.
 */
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"

#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "components/recurrence/date_week_ordinal_x.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/common/popups/popup_menu.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {

namespace CalendarEndTypeX {
QString getTitle(CalendarEndType type) {
  switch (type) {
  case CalendarEndType::never:
    return QStringLiteral("Never");
  case CalendarEndType::after:
    return QStringLiteral("Ends after");
  case CalendarEndType::date:
    break;
  }
  return QStringLiteral("Ends on date");
}
} // namespace CalendarEndTypeX

namespace FrequecyX {
QString getTitle(Frequency frequency) {
  switch (frequency) {
  case Frequency::yearly:
    return QStringLiteral("Year");
  case Frequency::monthly:
    return QStringLiteral("Month");
  case Frequency::weekly:
    return QStringLiteral("Week");
  case Frequency::daily:
    return QStringLiteral("Day");
  // Finer frequencies have no title here, and the dropdown in rebuild() does not offer them.
  default:
    break;
  }
  return QString();
}
} // namespace FrequecyX

namespace {
// Month and weekday names are taken from a fixed locale so that they match the English texts
// around them, whatever the system language is.
const QLocale &english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}
QString timesText(int n) {
  return QString::number(n) + QStringLiteral(" times");
}
} // namespace

// Without a rule the editor starts from a default one set to daily; a given rule is copied with
// all its parts.
CalendarRruleEditState::CalendarRruleEditState(QDateTime startDate, std::optional<RecurrenceRule> rule)
    : startDate_(std::move(startDate)), rrule_(rule ? *rule : RecurrenceRule{}) {
  if (!rule)
    rrule_.frequency = Frequency::daily;
}

// The ending is read from which field is set. The until date is tested first, so a rule that
// carries both until and count is reported as ending on a date.
CalendarEndType CalendarRruleEditState::endType() const {
  if (rrule_.until)
    return CalendarEndType::date;
  if (rrule_.count)
    return CalendarEndType::after;
  return CalendarEndType::never;
}

// Derived from the weekday list alone: any entry there means a weekday choice, which is why
// setOnType() empties that list when it switches to a date.
CalendarOnType CalendarRruleEditState::onType() const {
  return rrule_.byWeekDays.empty() ? CalendarOnType::date : CalendarOnType::weekday;
}

QString CalendarRruleEditState::pluralSuffix() const {
  // A missing interval counts as 1 and gives no suffix, so the label reads "Week" for 1 and
  // "Weeks" for 2.
  return rrule_.interval && *rrule_.interval >= 2 ? QStringLiteral("s") : QString();
}

QString CalendarRruleEditState::intervalLabel() const {
  return QString::number(rrule_.interval.value_or(1));
}

QString CalendarRruleEditState::frequencyItemTitle(Frequency frequency) const {
  const QString title = FrequecyX::getTitle(frequency);
  // An empty title is returned as it is, since adding the suffix would leave a lone "s".
  return title.isEmpty() ? title : title + pluralSuffix();
}

QString CalendarRruleEditState::frequencyLabel() const {
  return frequencyItemTitle(rrule_.frequency);
}

QString CalendarRruleEditState::onItemTitle(CalendarOnType type) const {
  // The text comes from the start date, not from the rule's own lists. It agrees with what
  // setFrequency() and setOnType() write, because they take their values from the same date.
  return onString(type == CalendarOnType::weekday, rrule_.frequency == Frequency::yearly, startDate_);
}

QString CalendarRruleEditState::onLabel() const {
  return onItemTitle(onType());
}

bool CalendarRruleEditState::showsEndValue() const {
  return rrule_.until || rrule_.count;
}

bool CalendarRruleEditState::endValueIsCountList() const {
  return rrule_.count.has_value();
}

QDateTime CalendarRruleEditState::untilShown() const {
  // The conversion can move the day: an until of 22:30 UTC on the 3rd shows as the 4th in a zone
  // two hours ahead. Without an until date the start date stands in.
  return rrule_.until ? rrule_.until->toLocalTime() : startDate_;
}

QString CalendarRruleEditState::endValueLabel() const {
  if (rrule_.until)
    return untilShown().toString(QStringLiteral("yyyy/MM/dd"));
  // The fallback of 1 is not reached from rebuild(), which asks for this label only when an until
  // date or a count is set.
  return timesText(rrule_.count.value_or(1));
}

// Weekdays run from 1 for Monday to 7 for Sunday, as in QDate. Only the day is compared, so an
// entry that also has an ordinal, such as a second Tuesday, counts as that weekday.
bool CalendarRruleEditState::isDaySelected(int weekday) const {
  return std::any_of(rrule_.byWeekDays.begin(), rrule_.byWeekDays.end(),
                     [weekday](const WeekdayRuleEntry &e) { return e.day == weekday; });
}

void CalendarRruleEditState::setInterval(int interval) {
  rrule_ = rrule_.copyWith({.interval = interval});
}

// Starts from a fresh rule so that parts belonging to the old frequency, such as a list of months,
// cannot linger. The interval and ending chosen earlier are dropped with it. For a start on 15
// May, monthly gets month day 15, yearly gets month day 15 and month 5, and daily needs no such
// parts.
void CalendarRruleEditState::setFrequency(Frequency frequency) {
  const QDate day = startDate_.date();
  RecurrenceRule rule;
  rule.frequency = frequency;
  switch (frequency) {
  case Frequency::weekly:
    rule.byWeekDays = {WeekdayRuleEntry(day.dayOfWeek())};
    break;
  case Frequency::monthly:
    rule.byMonthDays = {day.day()};
    break;
  case Frequency::yearly:
    rule.byMonthDays = {day.day()};
    rule.byMonths = {day.month()};
    break;
  default:
    break;
  }
  rrule_ = rule;
}

// Works on a copy of the list and puts it back whole. Removal takes out every entry for that
// weekday, while an added day goes to the end, so the order is that of the taps and not of the
// week.
void CalendarRruleEditState::toggleDay(int weekday) {
  std::vector<WeekdayRuleEntry> days = rrule_.byWeekDays;
  if (isDaySelected(weekday))
    days.erase(std::remove_if(days.begin(), days.end(),
                              [weekday](const WeekdayRuleEntry &e) { return e.day == weekday; }),
               days.end());
  else
    days.push_back(WeekdayRuleEntry(weekday));
  rrule_ = rrule_.copyWith({.byWeekDays = days});
}

// The weekday list and the month-day list are always written together, one filled and the other
// empty, so the rule never asks for both at once after a choice here.
void CalendarRruleEditState::setOnType(CalendarOnType type) {
  const QDate day = startDate_.date();
  if (type == CalendarOnType::weekday)
    rrule_ = rrule_.copyWith({.byWeekDays = std::vector<WeekdayRuleEntry>{WeekdayRuleEntry(
                                  day.dayOfWeek(), DateWeekOrdinalX::weekOfMonth(day))},
                              .byMonthDays = std::vector<int>{}});
  else
    rrule_ = rrule_.copyWith(
        {.byWeekDays = std::vector<WeekdayRuleEntry>{}, .byMonthDays = std::vector<int>{day.day()}});
}

// Setting one kind of ending clears the other, so that endType() reads back the type just chosen.
// The new value starts over each time: a count of 1, or the start date as the until date.
void CalendarRruleEditState::setEndType(CalendarEndType type) {
  switch (type) {
  case CalendarEndType::never:
    rrule_ = rrule_.copyWith({.clearUntil = true, .clearCount = true});
    break;
  case CalendarEndType::after:
    rrule_ = rrule_.copyWith({.clearUntil = true, .count = 1});
    break;
  case CalendarEndType::date:
    rrule_ = rrule_.copyWith({.until = startDate_, .clearCount = true});
    break;
  }
}

void CalendarRruleEditState::setCount(int count) {
  rrule_ = rrule_.copyWith({.count = count});
}

void CalendarRruleEditState::setUntil(const QDateTime &picked) {
  rrule_ = rrule_.copyWith({.until = picked});
}

QString CalendarRruleEditState::numberString(int n) {
  // 11, 12 and 13 take "th" despite their last digit, and testing the last two digits also covers
  // 111 to 113. So 12 gives "12th" while 22 goes on to the switch and gives "22nd".
  const int lastTwo = n % 100;
  if (lastTwo >= 11 && lastTwo <= 13)
    return QString::number(n) + QStringLiteral("th");
  switch (n % 10) {
  case 1:
    return QString::number(n) + QStringLiteral("st");
  case 2:
    return QString::number(n) + QStringLiteral("nd");
  case 3:
    return QString::number(n) + QStringLiteral("rd");
  default:
    break;
  }
  return QString::number(n) + QStringLiteral("th");
}

// The month is put in front for yearly rules only. A start on 10 March gives "10th" for a monthly
// date and "Mar 10th" for a yearly one; the weekday form joins the ordinal from weekOfMonth() with
// the short day name, as in "2nd Tue".
QString CalendarRruleEditState::onString(bool isWeekday, bool isYearly, const QDateTime &date) {
  const QDate day = date.date();
  const QString prefix =
      isYearly ? english().toString(day, QStringLiteral("MMM")) + QLatin1Char(' ') : QString();
  if (!isWeekday)
    return prefix + numberString(day.day());
  return prefix + numberString(DateWeekOrdinalX::weekOfMonth(day)) + QLatin1Char(' ') +
         english().toString(day, QStringLiteral("ddd"));
}

// --- widget -----------------------------------------------------------------

CalendarRruleEditWidget::CalendarRruleEditWidget(QDateTime startDate, std::optional<RecurrenceRule> rrule,
                                                 std::function<void(const RecurrenceRule &)> onChanged,
                                                 QWidget *parent)
    : QWidget(parent), state_(std::move(startDate), std::move(rrule)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("CalendarRruleEditWidget"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeEditorTitleBar(
      QStringLiteral("Custom recurrence"), [this] { close(); }, [this] { confirm(); }, this));
  column->addWidget(makeEditorDivider(this));
  // A placeholder body, replaced by the first rebuild() below.
  scroll_ = makeEditorScrollArea(new QWidget(), this);
  column->addWidget(scroll_, 1);
  column->addSpacing(zoomedPx(16));
  rebuild();
}

// The callback receives a reference to the working rule, which lives inside this widget, so a
// receiver that needs it later has to keep a copy. It runs before the route is popped.
void CalendarRruleEditWidget::confirm() {
  if (onChanged_)
    onChanged_(state_.rrule());
  OverlayRoute::maybePopOf(this);
}

void CalendarRruleEditWidget::close() {
  OverlayRoute::maybePopOf(this);
}

// Takes 1 for Monday to 7 for Sunday. The list is empty unless the rule is weekly, so for other
// frequencies every weekday gives null.
ZarizoButton *CalendarRruleEditWidget::dayButton(int weekday) const {
  if (weekday < 1 || weekday > static_cast<int>(days_.size()))
    return nullptr;
  return days_[weekday - 1];
}

// Builds all rows anew from the working rule and swaps them in at the end. The frequency picks the
// middle part: seven day buttons for weekly, a date or weekday choice for monthly and yearly,
// nothing for daily.
void CalendarRruleEditWidget::rebuild() {
  auto *body = new QWidget();
  auto *rows = new QVBoxLayout(body);
  const int pad = zoomedPx(12);
  rows->setContentsMargins(pad, pad, pad, pad + zoomedPx(64));
  rows->setSpacing(0);
  const RecurrenceRule &rule = state_.rrule();
  // Wraps a state setter into a handler that applies the value and then queues a rebuild. The
  // dropdown callbacks capture it by value because they are called after this function has
  // returned.
  const auto changed = [this](auto fn) {
    return [this, fn](const auto &value) {
      fn(state_, value);
      // The choice closes its panel first; the rows are replaced afterwards.
      QMetaObject::invokeMethod(
          this, [this] { rebuild(); }, Qt::QueuedConnection);
    };
  };

  // Every
  auto *every = editorRowLayout();
  every->addWidget(makeLabelPill(QStringLiteral("Every"), body));
  every->addSpacing(pad);
  // The choices 1 to 99, used for the interval and again for the count of repeats further down.
  std::vector<int> numbers(99);
  for (int i = 0; i < 99; ++i)
    numbers[i] = i + 1;
  interval_ = new EditorDropdownField(
      state_.intervalLabel(),
      [this, numbers, changed] {
        return editorSelectionOf<int>(
            numbers, state_.rrule().interval.value_or(1), [](const int &n) { return QString::number(n); },
            changed([](CalendarRruleEditState &s, const int &n) { s.setInterval(n); }));
      },
      std::nullopt, 240.0, body);
  interval_->setObjectName(QStringLiteral("interval"));
  every->addWidget(interval_, 1);
  every->addSpacing(zoomedPx(8));
  frequency_ = new EditorDropdownField(
      state_.frequencyLabel(),
      [this, changed] {
        return editorSelectionOf<Frequency>(
            {Frequency::daily, Frequency::weekly, Frequency::monthly, Frequency::yearly},
            state_.rrule().frequency, [this](const Frequency &f) { return state_.frequencyItemTitle(f); },
            changed([](CalendarRruleEditState &s, const Frequency &f) { s.setFrequency(f); }));
      },
      std::nullopt, std::nullopt, body);
  frequency_->setObjectName(QStringLiteral("frequency"));
  every->addWidget(frequency_, 1);
  rows->addLayout(every);
  // Daily has no middle row, so this gap is left out and the one before the ending row is enough.
  if (rule.frequency != Frequency::daily)
    rows->addSpacing(pad);

  // Reset first because the branches below fill at most one of the two; otherwise the accessors
  // could still hand out controls of the body being replaced.
  days_.clear();
  on_ = nullptr;
  if (rule.frequency == Frequency::weekly) {
    auto *label = editorRowLayout();
    label->addWidget(makeLabelPill(QStringLiteral("On"), body));
    label->addStretch(1);
    rows->addLayout(label);
    rows->addSpacing(zoomedPx(8));
    auto *dayRow = editorRowLayout();
    dayRow->setSpacing(zoomedPx(8));
    // In QDate's weekday order, so that day d finds its name at index d - 1.
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int d = 1; d <= 7; ++d) {
      const bool selected = state_.isDaySelected(d);
      ZarizoButtonStyle style;
      style.height = 28;
      style.borderRadius = CornerRadii::circular(6);
      style.backgroundColor = selected ? ThemeContext::primary() : QColor(Qt::transparent);
      if (!selected)
        style.border = BorderSide{ThemeContext::scrim(), 1};
      auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, body);
      button->setObjectName(QStringLiteral("day%1").arg(d));
      auto *text = makeEditorLabel(QString::fromLatin1(names[d - 1]),
                                   selected ? ThemeContext::onPrimary() : ThemeContext::outlineVariant());
      text->setAlignment(Qt::AlignCenter);
      button->setChild(text);
      button->setSelected(selected);
      // The rebuild is queued because it replaces the very button whose tap handler is running.
      button->setOnTap([this, d] {
        state_.toggleDay(d);
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
      });
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      dayRow->addWidget(button, 1);
      days_.push_back(button);
    }
    rows->addLayout(dayRow);
  } else if (rule.frequency == Frequency::monthly || rule.frequency == Frequency::yearly) {
    auto *onRow = editorRowLayout();
    onRow->addWidget(makeLabelPill(QStringLiteral("On"), body));
    onRow->addSpacing(pad);
    on_ = new EditorDropdownField(
        state_.onLabel(),
        [this, changed] {
          return editorSelectionOf<CalendarOnType>(
              {CalendarOnType::date, CalendarOnType::weekday}, state_.onType(),
              [this](const CalendarOnType &t) { return state_.onItemTitle(t); },
              changed([](CalendarRruleEditState &s, const CalendarOnType &t) { s.setOnType(t); }));
        },
        std::nullopt, std::nullopt, body);
    on_->setObjectName(QStringLiteral("onType"));
    onRow->addWidget(on_, 1);
    rows->addLayout(onRow);
  }
  rows->addSpacing(pad);

  auto *ends = editorRowLayout();
  ends->addWidget(makeLabelPill(QStringLiteral("Ends"), body));
  ends->addSpacing(pad);
  endType_ = new EditorDropdownField(
      CalendarEndTypeX::getTitle(state_.endType()),
      [this, changed] {
        return editorSelectionOf<CalendarEndType>(
            {CalendarEndType::never, CalendarEndType::after, CalendarEndType::date}, state_.endType(),
            [](const CalendarEndType &t) { return CalendarEndTypeX::getTitle(t); },
            changed([](CalendarRruleEditState &s, const CalendarEndType &t) { s.setEndType(t); }));
      },
      std::nullopt, std::nullopt, body);
  endType_->setObjectName(QStringLiteral("endType"));
  ends->addWidget(endType_, 1);
  // Stays null when the rule never ends, as there is then no value to pick.
  endValue_ = nullptr;
  if (state_.showsEndValue()) {
    ends->addSpacing(zoomedPx(8));
    // A count gets a list of numbers; otherwise the until date gets a calendar panel.
    if (state_.endValueIsCountList()) {
      endValue_ = new EditorDropdownField(
          state_.endValueLabel(),
          [this, numbers, changed] {
            return editorSelectionOf<int>(
                numbers, state_.rrule().count.value_or(1), [](const int &n) { return timesText(n); },
                changed([](CalendarRruleEditState &s, const int &n) { s.setCount(n); }));
          },
          std::nullopt, 240.0, body);
    } else {
      endValue_ = new EditorDropdownField(
          state_.endValueLabel(),
          [this] {
            // The panel starts on the until date in local time, and a pick goes to setUntil() as a
            // local date-time too.
            InlineDateTimePicker::Options o;
            o.type = InlineDateTimePickerType::date;
            o.value = state_.untilShown();
            o.onChanged = [this](const QDateTime &picked) {
              state_.setUntil(picked);
              QMetaObject::invokeMethod(
                  this, [this] { rebuild(); }, Qt::QueuedConnection);
            };
            return static_cast<QWidget *>(new InlineDateTimePicker(std::move(o)));
          },
          296.0, 300.0, body);
    }
    endValue_->setObjectName(QStringLiteral("endValue"));
    ends->addWidget(endValue_, 1);
  }
  rows->addLayout(ends);
  rows->addStretch(1);

  // The old body is taken out first because setWidget() deletes the widget it replaces
  // immediately; deleteLater() leaves that to the event loop.
  QWidget *old = scroll_->takeWidget();
  scroll_->setWidget(body);
  // Comes after setWidget(), which switches the background fill on.
  body->setAutoFillBackground(false);
  body_ = body;
  if (old)
    old->deleteLater();
}

} // namespace zarizo

#include "moc_calendar_rrule_edit_widget.cpp"
