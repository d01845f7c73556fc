#include "config/database/local_db.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/sample_state.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/application/message_sample_data.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "features/preference/domain/fake_local_pref.h"
#include "platform/async/clock.h"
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
        if (i > 0) {
          EXPECT_GT(*messages[i - 1].payload().ts, *messages[i].payload().ts);
        }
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

// Signed out, what the user writes is dated when it was written; only the
// sample conversations are moved towards the present.
TEST(MessageSampleMode, AMessageOrReplySentSignedOutIsDatedNowAndLeavesItsParentRead) {
  const QString folder = freshDir(QStringLiteral("chat-sample-post"));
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

  // The sample conversation with a thread.
  std::optional<MessageChannelEntity> channel;
  std::optional<QString> parentTs;
  auto chat = std::make_shared<MessageListController>(TabType::messages, repository, env);
  for (const QList<MessageChannelEntity> &list : *channels.state().valueOrNull())
    for (const MessageChannelEntity &c : list) {
      if (parentTs)
        break;
      chat->show(c);
      drainEvents();
      for (const MessageEntity &m : chat->page()->messages)
        if (m.payload().replyCount.value_or(0) > 0) {
          channel = c;
          parentTs = m.payload().ts;
        }
    }
  ASSERT_TRUE(channel && parentTs);
  const QDateTime now = Clock::instance().now();
  const auto isNow = [&now](const std::optional<QDateTime> &t) {
    return t && std::llabs(t->secsTo(now)) < 120;
  };
  const MessageEntity sampleParent = chat->page()->messages.front();
  // The sample is moved: it was written more than a year before now.
  ASSERT_TRUE(sampleParent.createdAt());
  EXPECT_LE(*sampleParent.createdAt(), now.addSecs(60));
  EXPECT_GT(*sampleParent.createdAt(), now.addDays(-30));

  SlackMessageFromHtmlArgs args{*channel, QStringLiteral("<p>hello from a new user</p>"), QString()};
  ASSERT_TRUE(awaitTask(chat->postMessage(args, TabType::messages)));
  const MessageEntity sent = chat->page()->messages.front();
  EXPECT_TRUE(isNow(sent.createdAt())) << sent.createdAt()->toString(Qt::ISODate).toStdString();
  EXPECT_TRUE(isNow(sent.createdAtMiliseconds()));

  auto thread = std::make_shared<MessageListController>(TabType::messages, repository, env, true);
  thread->showThread(*channel, parentTs);
  drainEvents();
  ASSERT_TRUE(thread->page());
  const MessageAction::ExistingLists replies = [&](TabType tab) {
    return tab == TabType::messages ? thread : nullptr;
  };
  const MessageAction::ExistingLists lists = [&](TabType tab) {
    return tab == TabType::messages ? chat : nullptr;
  };
  auto replyQueue = std::make_shared<MessageFileListController>(TabType::messages, true, repository, env);
  replyQueue->show(*channel, parentTs);
  const MessageAction::ExistingQueue queues = [&](TabType tab) {
    return tab == TabType::messages ? replyQueue : nullptr;
  };
  SlackMessageFromHtmlArgs reply{*channel, QStringLiteral("<p>a reply</p>"), QString()};
  ASSERT_TRUE(awaitTask(MessageAction::postReply(replies, lists, reply, TabType::messages, queues)));
  EXPECT_TRUE(isNow(thread->page()->messages.back().createdAt()));
  std::optional<MessageEntity> parent;
  for (const MessageEntity &m : chat->page()->messages)
    if (m.payload().ts == parentTs)
      parent = m;
  ASSERT_TRUE(parent);
  // Its latest reply is the one just written, not one dated past now.
  EXPECT_TRUE(isNow(parent->latestReplyAtMiliSeconds()));
}

// Signed out the chat service is asked nothing: what a service would be
// asked lands here, and the test reads that nothing did.
struct ServiceThatMustNotBeAsked : MessageDatasource {
  QStringList asked;
  QCoro::Task<bool> deleteMessage(QString, QString ts, LocalPrefEntity, QString) override {
    asked << QStringLiteral("delete ") + ts;
    co_return true;
  }
  QCoro::Task<bool> addReaction(QString, QString name, QString, LocalPrefEntity, QString) override {
    asked << QStringLiteral("react ") + name;
    co_return true;
  }
  QCoro::Task<MessageEntity> postMessage(MessageChannelEntity, bool, MessageEntity m, LocalPrefEntity,
                                         std::optional<QString>) override {
    asked << QStringLiteral("post");
    co_return m;
  }
};

// Signed out, what the user does in a sample conversation (a message sent,
// one deleted, a reaction) stays for the session: the conversation opened
// again, in this tab or another, shows it; nothing is sent anywhere, and a
// reaction still comes first in the picker next time.
TEST(MessageSampleMode, WhatTheUserDoesSignedOutStaysForTheSessionAndIsSentNowhere) {
  auto service = std::make_shared<ServiceThatMustNotBeAsked>();
  MessageRepository::Sources sources;
  sources[DatasourceType::slack] = service;
  auto repository = std::make_shared<MessageRepository>(std::move(sources));
  QStringList frequent;
  MessageListEnv env;
  env.user = [] { return fakeUser(); };
  env.preferences = [&frequent] {
    LocalPrefEntity pref = fakeLocalPref();
    pref.frequentlyUsedEmojiIds = frequent;
    return std::optional<LocalPrefEntity>(pref);
  };
  env.storeFrequentEmojis = [&frequent](QStringList names) -> QCoro::Task<void> {
    frequent = names;
    co_return;
  };
  env.samplePages = std::make_shared<SignedOutChatPages>();
  MessageChannelListEnv listEnv;
  listEnv.user = env.user;
  listEnv.preferences = env.preferences;
  MessageChannelListController channels(repository, listEnv);
  const MessageChannelMap shown = *channels.state().valueOrNull();
  const MessageChannelEntity first = shown.first().at(0);
  const MessageChannelEntity second = shown.first().at(1);

  auto chat = std::make_shared<MessageListController>(TabType::messages, repository, env);
  chat->show(first);
  drainEvents();
  ASSERT_TRUE(chat->page());
  const MessageEntity sample = chat->page()->messages.back();
  const qsizetype sampleCount = chat->page()->messages.size();
  const MessageAction::ExistingLists lists = [&](TabType tab) {
    return tab == TabType::messages ? chat : nullptr;
  };
  SlackMessageFromHtmlArgs typed{first, QStringLiteral("<p>mine</p>"), QString()};
  ASSERT_TRUE(awaitTask(chat->postMessage(typed, TabType::messages)));
  const MessageEntity mine = chat->page()->messages.front();
  ASSERT_TRUE(awaitTask(MessageAction::deleteMessage(lists, sample, TabType::messages)));
  ASSERT_TRUE(awaitTask(
      MessageAction::addReaction(lists, QStringLiteral("tada"), mine, TabType::messages, first.meId())));
  EXPECT_EQ(frequent, QStringList({"tada"})) << "the picker's first section fills signed out too";
  EXPECT_TRUE(service->asked.isEmpty()) << service->asked.join(QStringLiteral(", ")).toStdString();

  const auto expectKept = [&](MessageListController &list, const char *when) {
    ASSERT_TRUE(list.page()) << when;
    const auto &messages = list.page()->messages;
    EXPECT_EQ(messages.size(), sampleCount) << when; // one more, one fewer
    EXPECT_EQ(messages.front().payload().ts, mine.payload().ts) << when;
    ASSERT_EQ(messages.front().reactions().size(), 1) << when;
    EXPECT_EQ(messages.front().reactions().front().payload().name, QStringLiteral("tada")) << when;
    for (const MessageEntity &m : messages)
      EXPECT_NE(m.payload().ts, sample.payload().ts) << when << ": the deleted message came back";
  };
  // Away and back.
  chat->show(second);
  drainEvents();
  chat->show(first);
  drainEvents();
  expectKept(*chat, "opened again");
  // Another tab's list of the same conversation.
  MessageListController home(TabType::home, repository, env);
  home.show(first);
  drainEvents();
  expectKept(home, "in another tab");
  // A session of its own starts from the samples.
  MessageListEnv fresh = env;
  fresh.samplePages = std::make_shared<SignedOutChatPages>();
  MessageListController next(TabType::messages, repository, fresh);
  next.show(first);
  drainEvents();
  ASSERT_TRUE(next.page());
  EXPECT_EQ(next.page()->messages.back().payload().ts, sample.payload().ts);
  EXPECT_TRUE(service->asked.isEmpty()) << service->asked.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace zarizo::test
