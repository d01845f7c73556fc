#include "config/core/global_notifiers.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_list_controller.h"
#include "features/notification/application/notification_tap.h"
#include "shell/main_screen/auth_wrapper.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// Whoever signed out (or is about to sign in as someone else) leaves no
// chat names looked up and no load flags behind.
TEST(AuthWrapper, StartsTheSignedOutSessionWithAFreshChatSession) {
  messageLookups().asked.insert(QStringLiteral("userU1"));
  messageLookups().members.append(MessageMemberEntity(SlackMessageMemberEntity{}));
  messageChannelSuccessListener().setValue(true);
  messageListLoadingListener().setValue(false);
  tabNotifier().setValue(TabType::messages);

  AuthWrapper wrapper([](QWidget *parent) { return new QWidget(parent); });

  EXPECT_TRUE(messageLookups().asked.isEmpty());
  EXPECT_TRUE(messageLookups().members.isEmpty());
  EXPECT_EQ(messageChannelSuccessListener().value(), std::nullopt);
  EXPECT_EQ(messageListLoadingListener().value(), std::nullopt);
  EXPECT_EQ(tabNotifier().value(), TabType::home);
  EXPECT_EQ(wrapper.mainScreen()->objectName(), QStringLiteral("no_auth"));
}

} // namespace
} // namespace zarizo::test
