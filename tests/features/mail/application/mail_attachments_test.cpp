#include "config/core/global_notifiers.h"
#include "features/mail/application/mail_list_controller.h"
#include "support/await_task.h"
#include "support/print_qstring.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_attachments_test {

const QString ann = QStringLiteral("ann@gmail.com");
using Bytes = QMap<QString, std::optional<QByteArray>>;

// Answers the bytes it holds for the message asked, or refuses.
class Attachments : public MailDatasource {
public:
  bool refuse = false;
  QStringList asked;
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery) override { co_return MailPageMap(); }
  QCoro::Task<Result<QList<MailEntity>>> fetchThreads(std::optional<QString>, std::optional<QString>,
                                                      LocalPrefEntity, QString) override {
    co_return QList<MailEntity>();
  }
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList) override {
    co_return QMap<QString, MailPageMap>();
  }
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString>, QString, MailPageMap) override {
    co_return Unit{};
  }
  QCoro::Task<Result<Bytes>> getAttachments(QStringList ids, QString host, QString messageId,
                                            LocalPrefEntity) override {
    asked << host + u'/' + messageId;
    if (refuse)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("refused"));
    Bytes out;
    for (const QString &id : ids)
      out.insert(id, id == QLatin1String("gone") ? std::nullopt : std::optional<QByteArray>(id.toUtf8()));
    co_return out;
  }
};

struct Case {
  const char *name;
  bool signedIn;
  bool refuse;
  bool preferences;
  // What the list controller answers (nothing: no answer at all) and the
  // thread controller (always a map; empty when there is nothing to show).
  std::optional<Bytes> listAnswer;
  Bytes threadAnswer;
  bool asksTheAccount;
};

class AttachmentFetch : public ::testing::TestWithParam<Case> {};

TEST_P(AttachmentFetch, BothControllersAskTheAccountOnlyWhenSignedIn) {
  const Case &c = GetParam();
  auto source = std::make_shared<Attachments>();
  source->refuse = c.refuse;
  auto repository = std::make_shared<MailRepository>(
      MailRepository::Sources{{DatasourceType::google, source}, {DatasourceType::localStore, source}});
  auto selection = std::make_shared<MailSelectedNotifier>(MailSelectedMap{});
  const bool prefs = c.preferences;
  MailListEnv listEnv;
  listEnv.preferences = [prefs] {
    return prefs ? std::optional<LocalPrefEntity>(LocalPrefEntity()) : std::nullopt;
  };
  const bool signedIn = c.signedIn;
  listEnv.user = [signedIn] {
    UserEntity user;
    user.id = signedIn ? QStringLiteral("user-1") : QString::fromLatin1(UserEntity::fakeUserId);
    return user;
  };
  MailListController list(repository, selection, listEnv);
  MailThreadListEnv threadEnv;
  threadEnv.preferences = listEnv.preferences;
  threadEnv.signedIn = [signedIn] { return signedIn; };
  MailThreadListController thread(repository, TabType::mail, selection, threadEnv);

  const QStringList ids{QStringLiteral("a1"), QStringLiteral("gone")};
  EXPECT_EQ(awaitTask(list.fetchAttachments(ids, ann, QStringLiteral("m1"), MailEntityType::google)),
            c.listAnswer);

  MailEntityFields fields;
  fields.hostEmail = ann;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(Json{{"id", "m1"}, {"threadId", "t1"}}));
  const Result<Bytes> fromThread = awaitTask(thread.fetchAttachments(ids, MailEntity(fields)));
  if (c.preferences) {
    ASSERT_TRUE(fromThread.isRight());
    EXPECT_EQ(fromThread.value(), c.threadAnswer);
  } else {
    EXPECT_TRUE(fromThread.isLeft());
  }
  EXPECT_EQ(source->asked.size(), c.asksTheAccount ? 2 : 0);
  for (const QString &asked : source->asked)
    EXPECT_EQ(asked, ann + QStringLiteral("/m1"));
}

const Bytes both{{QStringLiteral("a1"), QByteArray("a1")}, {QStringLiteral("gone"), std::nullopt}};

INSTANTIATE_TEST_SUITE_P(States, AttachmentFetch,
                         ::testing::Values(Case{"Answered", true, false, true, both, both, true},
                                           Case{"Refused", true, true, true, std::nullopt, Bytes(), true},
                                           Case{"SignedOut", false, false, true, Bytes(), Bytes(), false},
                                           Case{"NoPreferences", true, false, false, std::nullopt, Bytes(),
                                                false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace mail_attachments_test
} // namespace zarizo::test
