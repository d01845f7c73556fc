#include "config/database/local_db.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/sample_state.h"
#include "features/message/application/message_sample_data.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

TEST(MessageSampleMode, EverySampleConversationAndThreadOpensAndNothingIsWritten) {
  const QString folder = freshDir(QStringLiteral("chat-sample"));
  auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
  std::unique_ptr<LocalDb> db = constructDb(folder, false, keyring);
  LocalDb *raw = db.get();
  MessageRepository::Sources sources;
  sources[DatasourceType::localStore] =
      std::make_shared<DbMessageDatasource>([raw]() -> LocalDb & { return *raw; });
  auto repository = std::make_shared<MessageRepository>(std::move(sources));
  MessageListEnv env;
  env.user = [] { return fakeUser(); };
  env.preferences = [] { return std::optional<LocalPrefEntity>(fakeLocalPref()); };

  MessageChannelListEnv listEnv;
  listEnv.user = env.user;
  listEnv.preferences = env.preferences;
  MessageChannelListController channels(repository, listEnv);
  const MessageChannelMap shown = *channels.state().valueOrNull();
  ASSERT_EQ(shown.keys(), QStringList({SampleWorkspace::firstId, SampleWorkspace::secondId}));
  EXPECT_EQ(channels.teams().size(), 2);

  int threads = 0;
  for (const QList<MessageChannelEntity> &list : shown) {
    for (const MessageChannelEntity &channel : list) {
      SCOPED_TRACE(channel.id().toStdString());
      MessageListController conversation(TabType::messages, repository, env);
      conversation.show(channel);
      drainEvents();
      ASSERT_TRUE(conversation.page());
      ASSERT_FALSE(conversation.page()->messages.isEmpty());
      // Newest first, and no replies among the conversation's own messages.
      const auto &messages = conversation.page()->messages;
      for (qsizetype i = 0; i < messages.size(); ++i) {
        EXPECT_FALSE(messages[i].payload().threadTs);
        if (i > 0)
          EXPECT_GT(*messages[i - 1].payload().ts, *messages[i].payload().ts);
      }
      for (const MessageEntity &m : messages) {
        if (m.payload().replyCount.value_or(0) == 0)
          continue;
        MessageListController thread(TabType::messages, repository, env, true);
        thread.showThread(channel, m.payload().ts);
        drainEvents();
        ASSERT_TRUE(thread.page());
        EXPECT_EQ(thread.page()->messages.size(), m.payload().replyCount.value_or(0) + 1);
        EXPECT_EQ(thread.page()->messages.front().payload().ts, m.payload().ts);
        ++threads;
      }
    }
  }
  EXPECT_EQ(threads, 2);
  awaitTask(db->flushCache());
  EXPECT_TRUE(awaitTask(db->getKeysStartingWith(QStringLiteral("message_list"))).isEmpty());
  EXPECT_TRUE(awaitTask(db->getAllMessageChannels()).empty());
}

} // namespace
} // namespace zarizo::test
