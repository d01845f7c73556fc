#include "features/mail/application/mail_label_list_controller.h"
#include "support/await_task.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

const QString ann = QStringLiteral("ann@gmail.com");
const QString bob = QStringLiteral("bob@gmail.com");

MailLabelEntity label(const char *id, qint64 total, qint64 unread) {
  GmailLabel l;
  l.id = QString::fromLatin1(id);
  l.messagesTotal = total;
  l.messagesUnread = unread;
  return MailLabelEntity(l, std::nullopt);
}

MailEntity mail(const QString &email, const QStringList &labels) {
  MailEntityFields fields;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage("m", "t", labels)));
  fields.hostEmail = email;
  return MailEntity(fields);
}

// Labels from a cache and from the accounts, each answer after a delay.
class LabelSource : public MailDatasource {
public:
  std::optional<MailLabelMap> answer;
  int delayMs = 0;
  std::vector<MailLabelMap> cached;
  QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (!answer)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("offline"));
    co_return *answer;
  }
  QCoro::Task<Result<Unit>> cacheLabels(MailLabelMap labels) override {
    cached.push_back(labels);
    co_return Unit{};
  }
};

class MailLabelTest : public ::testing::Test {
protected:
  MailLabelTest()
      : remote_(std::make_shared<LabelSource>()), local_(std::make_shared<LabelSource>()),
        repository_(std::make_shared<MailRepository>(MailRepository::Sources{
            {DatasourceType::google, remote_}, {DatasourceType::localStore, local_}})) {
    env_.preferences = [this] { return pref_; };
    env_.signedIn = [this] { return signedIn_; };
    OAuthEntity a;
    a.email = ann;
    OAuthEntity m;
    m.email = QStringLiteral("max@outlook.com");
    m.type = OAuthType::microsoft;
    pref_.mailOAuths = QList<OAuthEntity>{a, m};
  }

  std::unique_ptr<MailLabelListController> loaded(MailLabelMap labels) {
    remote_->answer = std::move(labels);
    auto controller = std::make_unique<MailLabelListController>(repository_, env_);
    for (int i = 0; i < 200 && mailLabelSuccessListener().value() != true; ++i)
      QTest::qWait(5);
    return controller;
  }
  static std::pair<qint64, qint64> counters(const MailLabelListController &c, const QString &email,
                                            const char *id) {
    for (const MailLabelEntity &l : c.labels().value(email))
      if (l.id() == QString::fromLatin1(id))
        return {l.total(), l.unread()};
    return {-999, -999};
  }

  std::shared_ptr<LabelSource> remote_, local_;
  std::shared_ptr<MailRepository> repository_;
  MailLabelListEnv env_;
  LocalPrefEntity pref_;
  bool signedIn_ = true;
};

TEST_F(MailLabelTest, CounterEditsFollowTheirRowsPerAccount) {
  struct Case {
    const char *name;
    std::function<QCoro::Task<void>(MailLabelListController &)> edit;
    const char *label;
    std::pair<qint64, qint64> ann, bob;
  };
  const QList<MailEntity> spamMails{mail(ann, {"INBOX", "UNREAD"}), mail(ann, {"INBOX", "UNREAD"}),
                                    mail(ann, {"INBOX"}), mail(bob, {"INBOX"})};
  const std::vector<Case> cases{
      {"spam", [&](auto &c) { return c.spamLabel(spamMails); }, "SPAM", {13, 7}, {11, 5}},
      {"spamLeavesInbox", [&](auto &c) { return c.spamLabel(spamMails); }, "INBOX", {10, 5}, {10, 5}},
      {"readInboxByCount", [&](auto &c) { return c.readInbox(spamMails, 5); }, "INBOX", {10, 0}, {10, 0}},
      {"readInboxByMails", [&](auto &c) { return c.readInbox(spamMails); }, "INBOX", {10, 3}, {10, 5}},
      {"addLabelsInbox",
       [&](auto &c) { return c.addLabelsLocal({mail(ann, {"UNREAD"})}, {"INBOX"}); },
       "INBOX",
       {11, 5},
       {10, 5}},
      {"addLabelsDraftIgnored",
       [&](auto &c) { return c.addLabelsLocal({mail(ann, {})}, {"DRAFT"}); },
       "DRAFT",
       {0, 0},
       {0, 0}},
      {"removeDraftBelowZero", [&](auto &c) { return c.removeDraft(ann); }, "DRAFT", {-1, 0}, {0, 0}},
      {"clearEverywhere",
       [&](auto &c) { return c.clearLabel(std::nullopt, QStringLiteral("TRASH")); },
       "TRASH",
       {0, 0},
       {0, 0}},
      {"clearOne",
       [&](auto &c) { return c.clearLabel(bob, QStringLiteral("TRASH")); },
       "TRASH",
       {4, 1},
       {0, 0}},
      {"removeMail",
       [&](auto &c) {
         return c.removeMailLocal({{"m", ann, {"TRASH", "UNREAD"}}});
       },
       "TRASH",
       {3, 0},
       {4, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MailLabelMap start;
    for (const QString &email : {ann, bob})
      start.insert(email,
                   {label("INBOX", 10, 5), label("SPAM", 10, 5), label("DRAFT", 0, 0), label("TRASH", 4, 1)});
    auto controller = loaded(start);
    awaitTask(c.edit(*controller));
    EXPECT_EQ(counters(*controller, ann, c.label), c.ann);
    EXPECT_EQ(counters(*controller, bob, c.label), c.bob);
  }
}

TEST_F(MailLabelTest, NegativeCountersRestartFromZeroWhenAMailArrives) {
  auto controller = loaded({{ann, {label("INBOX", -2, -1)}}});
  awaitTask(controller->addMailLocal({mail(ann, {"INBOX", "UNREAD"})}));
  EXPECT_EQ(counters(*controller, ann, "INBOX"), (std::pair<qint64, qint64>{1, 1}));
}

TEST_F(MailLabelTest, BackToBackEditsApplyInOrderAfterARunningLoad) {
  auto controller = loaded({{ann, {label("INBOX", 10, 5), label("SPAM", 0, 0)}}});
  remote_->answer = MailLabelMap{{ann, {label("INBOX", 20, 9), label("SPAM", 1, 0)}}};
  remote_->delayMs = 60;
  auto loading = controller->load();
  // Neither edit is waited for by its caller; both land on the fresh load.
  auto reading = controller->readInbox({mail(ann, {"INBOX", "UNREAD"})});
  auto spamming = controller->spamLabel({mail(ann, {"INBOX", "UNREAD"})});
  EXPECT_TRUE(awaitTask(std::move(loading)).isRight());
  awaitTask(std::move(reading));
  awaitTask(std::move(spamming));
  EXPECT_EQ(counters(*controller, ann, "INBOX"), (std::pair<qint64, qint64>{20, 8}));
  EXPECT_EQ(counters(*controller, ann, "SPAM"), (std::pair<qint64, qint64>{2, 1}));
  EXPECT_EQ(publishedMailLabels(), controller->labels());
}

TEST_F(MailLabelTest, TheCacheShowsNamesWithZeroCountersAndAFailedLoadKeepsThemAndDoesNotStopTheQueue) {
  local_->answer = MailLabelMap{{ann, {label("INBOX", 40, 30)}}};
  remote_->answer.reset();
  MailLabelListController controller(repository_, env_);
  for (int i = 0; i < 200 && mailLabelSuccessListener().value() != false; ++i)
    QTest::qWait(5);
  EXPECT_EQ(counters(controller, ann, "INBOX"), (std::pair<qint64, qint64>{0, 0}));
  awaitTask(controller.unreadInbox({mail(ann, {"UNREAD"})}));
  EXPECT_EQ(counters(controller, ann, "INBOX"), (std::pair<qint64, qint64>{0, 1}));
}

TEST_F(MailLabelTest, SignedOutEveryAccountShowsTheStandardLabelsAtZeroAndNothingIsCached) {
  signedIn_ = false;
  MailLabelListController controller(repository_, env_);
  ASSERT_EQ(controller.labels().keys(), (QStringList{ann, "max@outlook.com"}));
  QStringList ids;
  for (const MailLabelEntity &l : controller.labels().value("max@outlook.com"))
    ids << l.id().value_or(QString());
  EXPECT_EQ(ids, (QStringList{"INBOX", "STARRED", "UNREAD", "DRAFT", "ARCHIVE", "SENT", "SPAM", "TRASH"}));
  EXPECT_TRUE(awaitTask(controller.load()).isRight());
  awaitTask(controller.pinLabel({mail(ann, {})}));
  EXPECT_EQ(counters(controller, ann, "STARRED"), (std::pair<qint64, qint64>{1, 0}));
  EXPECT_TRUE(local_->cached.empty() && remote_->cached.empty());
}

TEST_F(MailLabelTest, ARebuildStartsOverForTheSignInAndTheConnectedAccounts) {
  signedIn_ = false;
  MailLabelListController controller(repository_, env_);
  awaitTask(controller.pinLabel({mail(ann, {})}));
  // Signed out, another account is connected and one goes.
  OAuthEntity b;
  b.email = bob;
  pref_.mailOAuths = QList<OAuthEntity>{b};
  controller.rebuild(false);
  EXPECT_EQ(controller.labels().keys(), QStringList{bob});
  EXPECT_EQ(counters(controller, bob, "STARRED"), (std::pair<qint64, qint64>{0, 0}));
  EXPECT_EQ(publishedMailLabels().keys(), QStringList{bob});
  EXPECT_TRUE(local_->cached.empty() && remote_->cached.empty());
  // Signed in: nothing of the sample stays, and the accounts are asked.
  signedIn_ = true;
  remote_->answer = MailLabelMap{{bob, {label("INBOX", 9, 2)}}};
  mailLabelSuccessListener().setValue(std::nullopt);
  controller.rebuild(true);
  EXPECT_TRUE(controller.labels().isEmpty());
  for (int i = 0; i < 200 && mailLabelSuccessListener().value() != true; ++i)
    QTest::qWait(5);
  EXPECT_EQ(counters(controller, bob, "INBOX"), (std::pair<qint64, qint64>{9, 2}));
  // And back out: the sample labels again, without a load.
  controller.rebuild(false);
  EXPECT_EQ(counters(controller, bob, "INBOX"), (std::pair<qint64, qint64>{0, 0}));
}

} // namespace
} // namespace zarizo::test
