#include "../infrastructure/chat_source_fixture.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/infrastructure/db_message_datasource.h"

namespace zarizo::test {
namespace {

PickedFile picked(const QString &name) {
  return PickedFile{QStringLiteral("/tmp/") + name, name, 4, QByteArray("data"), std::nullopt};
}

class UploadQueueTest : public ChatSourceTest {
public:
  UploadQueueTest() {
    MessageRepository::Sources sources;
    sources[DatasourceType::slack] = source_;
    repository_ = std::make_shared<MessageRepository>(std::move(sources));
    ws().history[QStringLiteral("C1")] = {};
  }

  std::shared_ptr<MessageFileListController> queue(bool forThread = false) {
    MessageListEnv env;
    env.user = [this] {
      UserEntity u;
      u.id = userId_;
      return u;
    };
    env.preferences = [this] { return prefsAlive_ ? std::optional<LocalPrefEntity>(pref_) : std::nullopt; };
    auto q = std::make_shared<MessageFileListController>(TabType::messages, forThread, repository_, env);
    q->show(channel(),
            forThread ? std::optional<QString>(QStringLiteral("1765000001.000100")) : std::nullopt);
    return q;
  }

  std::shared_ptr<MessageRepository> repository_;
  bool prefsAlive_ = true;
};

TEST_F(UploadQueueTest, UploadsAnsweringInAnyOrderKeepEachOthersResults) {
  // The first file's upload address comes late, so the second finishes first.
  Json slowAnswer{
      {"ok", true},
      {"upload_url", slack_.server().url(QStringLiteral("/upload")).toString().toStdString() + "?file=FSLOW"},
      {"file_id", "FSLOW"}};
  FakeResponse slow = FakeResponse::json(QByteArray::fromStdString(slowAnswer.dump()));
  slow.delayMs = 300;
  slack_.scriptOnce(QStringLiteral("files.getUploadURLExternal"), slow);
  auto q = queue();
  auto first = q->getFileUploadUrl(picked("a.txt"));
  auto second = q->getFileUploadUrl(picked("b.txt"));
  EXPECT_TRUE(q->isUploading());
  ASSERT_EQ(q->entries().size(), 2);
  EXPECT_TRUE(awaitTask(std::move(second)));
  EXPECT_TRUE(q->isUploading());
  EXPECT_TRUE(awaitTask(std::move(first)));
  EXPECT_FALSE(q->isUploading());
  ASSERT_EQ(q->entries().size(), 2);
  EXPECT_EQ(q->entries()[0].file.name, QStringLiteral("a.txt"));
  EXPECT_EQ(q->entries()[0].fileId, QStringLiteral("FSLOW"));
  EXPECT_EQ(q->entries()[0].isSuccess, true);
  EXPECT_EQ(q->entries()[1].file.name, QStringLiteral("b.txt"));
  EXPECT_TRUE(q->entries()[1].fileId);
  EXPECT_EQ(q->entries()[1].isSuccess, true);
}

TEST_F(UploadQueueTest, AFailedUploadStaysMarkedAndTheSameFileIsQueuedOnce) {
  slack_.setUploadStatus(500);
  auto q = queue();
  EXPECT_TRUE(awaitTask(q->getFileUploadUrl(picked("a.txt"))));
  EXPECT_TRUE(awaitTask(q->getFileUploadUrl(picked("a.txt"))));
  ASSERT_EQ(q->entries().size(), 1);
  EXPECT_EQ(q->entries()[0].isSuccess, false);
  EXPECT_FALSE(q->isUploading());
  EXPECT_EQ(slack_.calls(QStringLiteral("files.getUploadURLExternal")).size(), 1u);
  q->removeTemporaryFile(picked("a.txt"));
  EXPECT_TRUE(q->entries().isEmpty());
}

TEST_F(UploadQueueTest, WithoutPreferencesNothingIsQueued) {
  prefsAlive_ = false;
  auto q = queue();
  EXPECT_FALSE(awaitTask(q->getFileUploadUrl(picked("a.txt"))));
  EXPECT_TRUE(q->entries().isEmpty());
}

TEST_F(UploadQueueTest, PostingSharesTheUploadedFilesAndARefusalBringsTheQueueBack) {
  auto q = queue(true);
  awaitTask(q->getFileUploadUrl(picked("a.txt")));
  SlackMessageEntity text;
  text.text = QStringLiteral("here");
  slack_.scriptOnce(QStringLiteral("files.completeUploadExternal"), FakeResponse::text("<html>", 502));
  const auto refused = awaitTask(q->postFilesToChannel(MessageEntity(text)));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused.value());
  ASSERT_EQ(q->entries().size(), 1);

  const auto shared = awaitTask(q->postFilesToChannel(MessageEntity(text)));
  ASSERT_TRUE(shared);
  ASSERT_TRUE(shared.value());
  EXPECT_EQ(shared.value()->size(), 1);
  EXPECT_TRUE(q->entries().isEmpty());
  const FakeRequest done = slack_.calls(QStringLiteral("files.completeUploadExternal")).back();
  EXPECT_EQ(FakeSlack::param(done, QStringLiteral("thread_ts")), QStringLiteral("1765000001.000100"));
  // An empty queue posts nothing.
  const auto none = awaitTask(q->postFilesToChannel(MessageEntity(text)));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value() && none.value()->isEmpty());
  EXPECT_EQ(slack_.calls(QStringLiteral("files.completeUploadExternal")).size(), 2u);
}

TEST_F(UploadQueueTest, AnotherConversationEmptiesTheQueueAndDropsLateAnswers) {
  auto q = queue();
  auto pending = q->getFileUploadUrl(picked("a.txt"));
  q->show(channel("C2"), std::nullopt);
  EXPECT_TRUE(q->entries().isEmpty());
  awaitTask(std::move(pending));
  EXPECT_TRUE(q->entries().isEmpty());
}

} // namespace
} // namespace zarizo::test
