/*
 * Checks how a stored reminder, a method plus minutes before the event, is split into the fields
 * of an editor and put together again. The state object does the arithmetic both ways, as an
 * amount with a unit or, for all-day events, as days or weeks before at a time of day. The last
 * test drives the widget on top of that state and collects what its callback receives.
 */
#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"

#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "support/print_qstring.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

using Unit = CalendarReminderIntervalType;
using AllDayUnit = CalendarReminderAllDayIntervalType;

struct TimedCase {
  std::optional<int> minutes;
  int amount;
  Unit unit;
  // Differs from minutes only when no reminder is given: the editor then starts at 10 minutes and
  // reports that.
  int writtenBack;
};

// The largest unit that divides the minutes without a remainder wins: 20160 / 10080 gives 2 weeks,
// while 90 is no multiple of 60 and stays in minutes. Zero divides evenly by each unit, so it
// reads as 0 weeks.
TEST(ReminderEditState, TimedRemindersReadInTheLargestEvenUnit) {
  const TimedCase cases[] = {
      {std::nullopt, 10, Unit::minutes, 10},
      {60, 1, Unit::hours, 60},
      {90, 90, Unit::minutes, 90},
      {1440, 1, Unit::days, 1440},
      {10080, 1, Unit::weeks, 10080},
      {20160, 2, Unit::weeks, 20160},
      {120, 2, Unit::hours, 120},
      {0, 0, Unit::weeks, 0},
  };
  for (const TimedCase &c : cases) {
    SCOPED_TRACE(c.minutes.value_or(-1));
    std::optional<EventReminderEntity> given;
    if (c.minutes)
      given = EventReminderEntity{QStringLiteral("popup"), c.minutes};
    const CalendarReminderEditState s(given, false);
    EXPECT_EQ(s.amount, c.amount);
    EXPECT_EQ(s.unit, c.unit);
    EXPECT_EQ(s.delivery, CalendarReminderPushType::push);
    EXPECT_EQ(s.result(), (EventReminderEntity{QStringLiteral("popup"), c.writtenBack}));
  }
}

struct AllDayCase {
  std::optional<int> minutes;
  int amount;
  AllDayUnit unit;
  QTime time;
};

// Minutes count back from midnight of the event's day, so the time of day is taken off the whole
// days: 7 * 1440 - 540 = 9540 is one week before at 9:00, and 1440 - 1430 = 10 is one day before
// at 23:50. No reminder gives 1440 - 540 = 900.
TEST(ReminderEditState, AllDayRemindersReadAsDaysBeforeAtATime) {
  const AllDayCase cases[] = {
      {std::nullopt, 1, AllDayUnit::days, QTime(9, 0)}, {1440, 1, AllDayUnit::days, QTime(0, 0)},
      {9540, 1, AllDayUnit::weeks, QTime(9, 0)},        {8100, 6, AllDayUnit::days, QTime(9, 0)},
      {10, 1, AllDayUnit::days, QTime(23, 50)},         {0, 0, AllDayUnit::weeks, QTime(0, 0)},
  };
  for (const AllDayCase &c : cases) {
    SCOPED_TRACE(c.minutes.value_or(-1));
    std::optional<EventReminderEntity> given;
    if (c.minutes)
      given = EventReminderEntity{QStringLiteral("popup"), c.minutes};
    const CalendarReminderEditState s(given, true);
    EXPECT_EQ(s.amount, c.amount);
    EXPECT_EQ(s.allDayUnit, c.unit);
    EXPECT_EQ(s.time, c.time);
    // What was read is written back to the same minutes.
    EXPECT_EQ(s.result().minutes, c.minutes.value_or(900));
  }
  // 23:50 is no half hour: it is shown, but no choice matches it.
  const auto &choices = CalendarReminderEditState::timeChoices();
  EXPECT_EQ(choices.size(), 48u);
  EXPECT_EQ(std::count(choices.begin(), choices.end(), QTime(23, 50)), 0);
}

TEST(ReminderEditState, DeliveryAndTheTypedAmount) {
  // The method is normalised on the way through: "app" reads as push, and push is written as
  // "popup".
  CalendarReminderEditState app(EventReminderEntity{QStringLiteral("app"), 30}, false);
  EXPECT_EQ(app.delivery, CalendarReminderPushType::push);
  EXPECT_EQ(app.result().method, QStringLiteral("popup"));
  CalendarReminderEditState mail(EventReminderEntity{QStringLiteral("email"), 30}, false);
  EXPECT_EQ(mail.result().method, QStringLiteral("email"));

  // Empty text counts as 0 and a large amount is not capped. The 30 was read in minutes, so the
  // typed number is the result as it stands.
  mail.setAmountText(QString());
  EXPECT_EQ(mail.result().minutes, 0);
  mail.setAmountText(QStringLiteral("250000"));
  EXPECT_EQ(mail.result().minutes, 250000);
}

TEST(ReminderEditWidget, BothLayoutsShowTheirFieldsAndConfirmOnce) {
  ThemeContext::install();
  std::vector<EventReminderEntity> reported;
  CalendarReminderEditWidget timed(EventReminderEntity{QStringLiteral("popup"), 60}, false,
                                   [&](const EventReminderEntity &r) { reported.push_back(r); });
  ASSERT_NE(timed.amountEdit(), nullptr);
  EXPECT_EQ(timed.amountEdit()->text(), QStringLiteral("1"));
  EXPECT_EQ(timed.unitField()->label(), QStringLiteral("Hours"));
  EXPECT_EQ(timed.timeField(), nullptr);
  // The unit read from 60 stays at hours, so the typed 3 is reported as 3 * 60 = 180.
  timed.amountEdit()->setText(QStringLiteral("3"));
  timed.confirm();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].minutes, 180);

  CalendarReminderEditWidget allDay(std::nullopt, true,
                                    [&](const EventReminderEntity &r) { reported.push_back(r); });
  EXPECT_EQ(allDay.amountEdit(), nullptr);
  EXPECT_EQ(allDay.amountField()->label(), QStringLiteral("1"));
  EXPECT_EQ(allDay.unitField()->label(), QStringLiteral("Days"));
  EXPECT_EQ(allDay.timeField()->label(), QStringLiteral("9:00 AM"));
  EXPECT_EQ(allDay.deliveryField()->label(), QStringLiteral("Push Notification"));
  // Closing without confirm() reports nothing, so the count is still the one from the timed
  // editor.
  allDay.close();
  EXPECT_EQ(reported.size(), 1u);
}

} // namespace
