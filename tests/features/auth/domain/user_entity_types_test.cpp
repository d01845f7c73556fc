#include "features/auth/domain/user_entity_types.h"
#include "features/common/task_domain/task_reminder_option_type.h"
#include "print_user.h"

#include <gtest/gtest.h>

using namespace zarizo;

TEST(UserEnums, WireNamesRoundTripAndRefuseOthers) {
  for (auto v : allMailPrefSwipeActionTypes)
    EXPECT_EQ(MailPrefSwipeActionTypeX::fromName(MailPrefSwipeActionTypeX::name(v)), v);
  for (auto v : allUserTutorialTypes)
    EXPECT_EQ(UserTutorialTypeX::fromName(UserTutorialTypeX::name(v)), v);
  for (auto v : allTaskReminderOptionTypes)
    EXPECT_EQ(TaskReminderOptionTypeX::fromName(TaskReminderOptionTypeX::name(v)), v);
  EXPECT_EQ(CompletedTaskOptionTypeX::name(CompletedTaskOptionType::delete_), QStringLiteral("delete"));
  EXPECT_EQ(MailPrefSwipeActionTypeX::name(MailPrefSwipeActionType::delete_), QStringLiteral("delete"));
  EXPECT_EQ(MailInboxFilterTypeX::fromName(QStringLiteral("withSpecificLabels")), std::nullopt);
}

TEST(MailPrefSwipeActionType, ButtonLines) {
  struct Case {
    MailPrefSwipeActionType action;
    bool unread, pinned;
    const char *title;
    const char *subtitle; // null: one line
  };
  const Case cases[] = {
      {MailPrefSwipeActionType::readUnread, true, false, "Read", nullptr},
      {MailPrefSwipeActionType::readUnread, false, false, "Unread", nullptr},
      {MailPrefSwipeActionType::pinUnpin, false, true, "Unpin", nullptr},
      {MailPrefSwipeActionType::pinUnpin, false, false, "Pin", nullptr},
      {MailPrefSwipeActionType::createTask, false, false, "Create", "task"},
      {MailPrefSwipeActionType::reportSpam, false, false, "Report", "spam"},
      {MailPrefSwipeActionType::archive, false, false, "Archive", nullptr},
      {MailPrefSwipeActionType::none, false, false, "None", nullptr},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MailPrefSwipeActionTypeX::getSwipeButtonTitle(c.action, c.unread, c.pinned),
              QString::fromLatin1(c.title));
    const auto subtitle = MailPrefSwipeActionTypeX::getSwipeButtonSubtitle(c.action, c.unread, c.pinned);
    if (c.subtitle)
      EXPECT_EQ(subtitle, QString::fromLatin1(c.subtitle));
    else
      EXPECT_EQ(subtitle, std::nullopt);
  }
  EXPECT_EQ(MailPrefSwipeActionTypeX::getButtonTitle(MailPrefSwipeActionType::createTask, false, false),
            QStringLiteral("Create task"));
  EXPECT_EQ(MailPrefSwipeActionTypeX::getColor(MailPrefSwipeActionType::archive, Qt::red, Qt::green),
            QColor(Qt::green));
  EXPECT_EQ(MailPrefSwipeActionTypeX::getColor(MailPrefSwipeActionType::delete_, Qt::red, Qt::green),
            QColor(0xF4, 0x43, 0x36));
  EXPECT_EQ(MailPrefSwipeActionTypeX::getColor(MailPrefSwipeActionType::none, Qt::red, Qt::green).alpha(), 0);
}
