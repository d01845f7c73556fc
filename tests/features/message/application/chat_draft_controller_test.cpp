#include "../infrastructure/chat_source_fixture.h"
#include "config/database/local_db.h"
#include "features/message/application/chat_draft_controller.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "platform/keyring/keyring.h"
#include "support/test_env.h"

namespace zarizo::test {
namespace {

class ChatDraftTest : public ::testing::Test {
public:
  ChatDraftTest() {
    const QString folder = freshDir(QStringLiteral("chat-drafts"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    MessageRepository::Sources sources;
    sources[DatasourceType::localStore] =
        std::make_shared<DbMessageDatasource>([db]() -> LocalDb & { return *db; });
    repository_ = std::make_shared<MessageRepository>(std::move(sources));
  }

  std::optional<ChatDraftEntity> reopened(const ChatDraftKey &key) {
    ChatDraftController controller(key, repository_);
    awaitTask(controller.getDraft());
    return *controller.state().valueOrNull();
  }

  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::shared_ptr<MessageRepository> repository_;
};

TEST_F(ChatDraftTest, AConversationAndItsThreadKeepTheirOwnDrafts) {
  const ChatDraftKey conversation{"T1", "C1", std::nullopt};
  const ChatDraftKey thread{"T1", "C1", QStringLiteral("1765000001.000100")};
  ChatDraftController top(conversation, repository_);
  ChatDraftController reply(thread, repository_);
  EXPECT_FALSE(*top.state().valueOrNull());
  awaitTask(top.saveDraft("<p>top</p>", QStringLiteral("1765000009.000100")));
  awaitTask(reply.saveDraft("<p>in thread</p>", std::nullopt));
  // Saving leaves the state alone.
  EXPECT_FALSE(*top.state().valueOrNull());

  const auto a = reopened(conversation);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, QStringLiteral("T1-C1-null"));
  EXPECT_EQ(a->content, QStringLiteral("<p>top</p>"));
  EXPECT_EQ(a->editingMessageId, QStringLiteral("1765000009.000100"));
  const auto b = reopened(thread);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->id, QStringLiteral("T1-C1-1765000001.000100"));
  EXPECT_EQ(b->content, QStringLiteral("<p>in thread</p>"));
  EXPECT_FALSE(b->editingMessageId);
}

TEST_F(ChatDraftTest, AfterSendingTheInputReopensEmptyAndOutOfEditMode) {
  const ChatDraftKey key{"T1", "C1", std::nullopt};
  ChatDraftController input(key, repository_);
  awaitTask(input.saveDraft("<p>editing</p>", QStringLiteral("1765000009.000100")));
  awaitTask(input.saveDraft(QString(), std::nullopt));
  const auto draft = reopened(key);
  ASSERT_TRUE(draft);
  EXPECT_TRUE(draft->content.isEmpty());
  EXPECT_FALSE(draft->editingMessageId);
}

TEST_F(ChatDraftTest, AFailedReadOpensEmpty) {
  MessageRepository::Sources none;
  ChatDraftController controller({"T1", "C1", std::nullopt},
                                 std::make_shared<MessageRepository>(std::move(none)));
  awaitTask(controller.getDraft());
  EXPECT_FALSE(*controller.state().valueOrNull());
}

} // namespace
} // namespace zarizo::test
