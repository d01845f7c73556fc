// The usage-event names and properties of task and event creation, by
// source and tab.
#include "features/common/task_domain/task_types.h"

#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using S = CalendarTaskEditSourceType;

TEST(CreateSourceNames, TheSourcesKeepTheirOrder) {
  const char *const names[] = {"drag",       "doubleClick",   "fab",       "message",         "mail",
                               "addTaskTop", "addTaskOnDate", "inboxDrag", "inboxSuggestion", "editOriginal"};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(CalendarTaskEditSourceTypeX::name(static_cast<S>(i)), QString::fromLatin1(names[i]));
  EXPECT_EQ(CalendarTaskEditSourceTypeX::toString(S::inboxDrag),
            QStringLiteral("CalendarTaskEditSourceType.inboxDrag"));
}

struct NameCase {
  S source;
  TabType tab;
  bool isChannel, isEvent, mails, messages;
  const char *name;
};

TEST(CreateSourceNames, EachSourceIsNamedOnItsOwnTabsOnly) {
  const NameCase cases[] = {
      {S::drag, TabType::calendar, false, true, false, false, "calendar_drag_event"},
      {S::drag, TabType::home, false, false, false, false, "home_drag_task"},
      {S::drag, TabType::task, false, false, false, false, ""},
      {S::doubleClick, TabType::home, false, false, false, false, "home_double_click_task"},
      {S::doubleClick, TabType::calendar, false, true, false, false, "calendar_double_click_event"},
      {S::fab, TabType::task, false, false, false, false, "task_add_fab"},
      {S::fab, TabType::home, false, true, false, false, "home_fab_event"},
      {S::fab, TabType::calendar, false, false, false, false, ""},
      {S::message, TabType::messages, true, true, false, false, "chat_channel_create_event"},
      {S::message, TabType::messages, false, false, false, false, "chat_dm_create_task"},
      {S::message, TabType::home, false, false, false, false, ""},
      {S::mail, TabType::mail, false, false, false, false, "mail_create_task"},
      {S::mail, TabType::inbox, false, false, false, false, ""},
      {S::addTaskTop, TabType::task, false, false, false, false, "task_add_top"},
      {S::addTaskOnDate, TabType::task, false, false, false, false, "task_add_date"},
      {S::inboxDrag, TabType::home, false, true, true, false, "inbox_gmail_drag_event"},
      {S::inboxDrag, TabType::inbox, false, false, true, true, "inbox_slack_drag_task"},
      {S::inboxDrag, TabType::inbox, false, false, false, false, ""},
      {S::inboxSuggestion, TabType::inbox, false, false, true, false, "inbox_gmail_suggestion_task"},
      {S::inboxSuggestion, TabType::home, false, false, false, true, "inbox_slack_suggestion_task"},
      {S::editOriginal, TabType::home, false, false, false, false, ""},
      {S::drag, TabType::global, false, false, false, false, ""},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CalendarTaskEditSourceTypeX::getAnalyticsEventTitle(c.source, c.isChannel, c.isEvent, c.mails,
                                                                  c.messages, c.tab),
              QString::fromLatin1(c.name));
  }
}

TEST(CreateSourceNames, PropertiesCarryTheRepeatFlagAndTheDaysAhead) {
  test::ScopedVirtualClock clock(QDateTime(QDate(2025, 12, 8), QTime(15, 0)).toMSecsSinceEpoch());
  const QDateTime inThreeDays(QDate(2025, 12, 11), QTime(9, 0));
  const auto onDate = CalendarTaskEditSourceTypeX::getAnalyticsEventProperties(S::addTaskOnDate, false,
                                                                               inThreeDays, TabType::task);
  ASSERT_TRUE(onDate);
  EXPECT_EQ(onDate->value(QStringLiteral("is_repeat")).toString(), QStringLiteral("false"));
  EXPECT_EQ(onDate->value(QStringLiteral("date_after")).toString(), QStringLiteral("3"));
  const auto yesterday = CalendarTaskEditSourceTypeX::getAnalyticsEventProperties(
      S::addTaskOnDate, true, QDateTime(QDate(2025, 12, 7), QTime(23, 0)), TabType::task);
  EXPECT_EQ(yesterday->value(QStringLiteral("date_after")).toString(), QStringLiteral("-1"));
  const auto drag =
      CalendarTaskEditSourceTypeX::getAnalyticsEventProperties(S::drag, true, inThreeDays, TabType::home);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->size(), 1);
  EXPECT_EQ(drag->value(QStringLiteral("is_repeat")).toString(), QStringLiteral("true"));
  EXPECT_FALSE(
      CalendarTaskEditSourceTypeX::getAnalyticsEventProperties(S::fab, false, inThreeDays, TabType::task));
  EXPECT_FALSE(
      CalendarTaskEditSourceTypeX::getAnalyticsEventProperties(S::mail, false, inThreeDays, TabType::mail));
}

} // namespace
} // namespace zarizo
