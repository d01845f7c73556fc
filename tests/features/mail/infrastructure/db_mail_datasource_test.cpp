#include "config/database/db_fixture.h"
#include "features/mail/infrastructure/db_mail_datasource.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

MailLabelEntity gmailLabelEntity(const char *id) {
  return MailLabelEntity(GmailLabel::fromJson(JsonView(FakeMailProviders::gmailLabel(id, id))), std::nullopt);
}

MailFetchResultEntity pageOf(const QString &email, const QStringList &ids, std::optional<QString> next) {
  MailFetchResultEntity page;
  for (const QString &id : ids) {
    MailEntityFields fields;
    fields.gmailMessage =
        GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(id, "t-" + id, {"INBOX"})));
    fields.hostEmail = email;
    fields.pageToken = next;
    page.messages << MailEntity(fields);
  }
  page.hasMore = next.has_value();
  page.nextPageToken = next;
  return page;
}

QStringList idsIn(const MailFetchResultEntity &page) {
  QStringList out;
  for (const MailEntity &mail : page.messages)
    out << mail.id().value_or(QString());
  return out;
}

class DbMailTest : public ::testing::Test {
protected:
  DbMailTest() : fixture_("db_mail"), source_([this]() -> LocalDb & { return *fixture_.db; }) {}
  // A second source on a new database object over the same file: what a
  // restart reads.
  DbMailDatasource reopened() {
    awaitTask(fixture_.db->flushCache());
    const QString path = fixture_.folder + QStringLiteral("/") + LocalDb::fileName(false);
    fixture_.db.reset();
    fixture_.db = std::make_unique<LocalDb>(path, fixture_.keyring);
    return DbMailDatasource([this]() -> LocalDb & { return *fixture_.db; });
  }
  DbFixture fixture_;
  DbMailDatasource source_;
};

TEST_F(DbMailTest, LabelsOfTwoAccountsReadBackInTheirStoredOrderAfterARestart) {
  MailLabelMap labels;
  labels.insert(QStringLiteral("b@gmail.com"), {gmailLabelEntity("Z"), gmailLabelEntity("A")});
  labels.insert(QStringLiteral("a@gmail.com"), {gmailLabelEntity("INBOX")});
  ASSERT_TRUE(awaitTask(source_.cacheLabels(labels)).isRight());
  DbMailDatasource again = reopened();
  const Result<MailLabelMap> read = awaitTask(again.fetchLabelLists(LocalPrefEntity()));
  ASSERT_TRUE(read.isRight());
  EXPECT_EQ(read.value(), labels);
  EXPECT_EQ(read.value().value(QStringLiteral("b@gmail.com")).first().id(), QStringLiteral("Z"));
}

TEST_F(DbMailTest, AListIsKeptPerLabelAndShownAccountAndAllAccountsIsNotOneAccount) {
  MailPageMap pages;
  pages.insert(QStringLiteral("a@gmail.com"),
               pageOf(QStringLiteral("a@gmail.com"), {"m1", "m2"}, QStringLiteral("7")));
  pages.insert(QStringLiteral("b@gmail.com"), pageOf(QStringLiteral("b@gmail.com"), {}, std::nullopt));
  ASSERT_TRUE(awaitTask(source_.cacheMailLists(std::nullopt, QStringLiteral("INBOX"), pages)).isRight());
  MailListQuery all;
  all.labelId = QStringLiteral("INBOX");
  MailListQuery one = all;
  one.email = QStringLiteral("a@gmail.com");
  DbMailDatasource again = reopened();
  const Result<MailPageMap> read = awaitTask(again.fetchMailLists(all));
  ASSERT_TRUE(read.isRight());
  ASSERT_EQ(read.value().keys(), pages.keys());
  EXPECT_EQ(idsIn(read.value().value(QStringLiteral("a@gmail.com"))), (QStringList{"m1", "m2"}));
  EXPECT_EQ(read.value().value(QStringLiteral("a@gmail.com")).nextPageToken, QStringLiteral("7"));
  EXPECT_TRUE(awaitTask(again.fetchMailLists(one)).value().isEmpty());
  EXPECT_EQ(DbMailDatasource::listKey(std::nullopt, QStringLiteral("INBOX")), QStringLiteral("INBOX_null"));
}

TEST_F(DbMailTest, SeveralListsAreWrittenTogetherAndReadBackOnlyWhereStored) {
  QMap<QString, MailPageMap> lists;
  for (const char *key : {"INBOX_null", "STARRED_a@gmail.com"}) {
    MailPageMap pages;
    pages.insert(QStringLiteral("a@gmail.com"),
                 pageOf(QStringLiteral("a@gmail.com"), {QString::fromLatin1(key)}, {}));
    lists.insert(QString::fromLatin1(key), pages);
  }
  ASSERT_TRUE(awaitTask(source_.cacheMultipleMailListsLocally({})).isRight());
  ASSERT_TRUE(awaitTask(source_.cacheMultipleMailListsLocally(lists)).isRight());
  awaitTask(fixture_.db->flushCache());
  const Result<QMap<QString, MailPageMap>> read =
      awaitTask(source_.fetchMultipleMailListsLocally({"INBOX_null", "SENT_null", "STARRED_a@gmail.com"}));
  ASSERT_TRUE(read.isRight());
  EXPECT_EQ(read.value().keys(), (QStringList{"INBOX_null", "STARRED_a@gmail.com"}));
  EXPECT_EQ(idsIn(read.value().value("STARRED_a@gmail.com").value("a@gmail.com")),
            QStringList{"STARRED_a@gmail.com"});
}

TEST_F(DbMailTest, ATextThatDoesNotDecodeFailsTheReadAndOtherOperationsAreRefused) {
  awaitTask(fixture_.db->computeCacheWithDatabaseWithArg(cache::Entries{
      {QStringLiteral("email_labels"), QStringLiteral("{not json")},
      {QStringLiteral("email_list__INBOX_null"), QStringLiteral(R"({"a": {"messages": 3}})")}}));
  awaitTask(fixture_.db->flushCache());
  EXPECT_TRUE(awaitTask(source_.fetchLabelLists(LocalPrefEntity())).isLeft());
  MailListQuery inbox;
  inbox.labelId = QStringLiteral("INBOX");
  EXPECT_TRUE(awaitTask(source_.fetchMailLists(inbox)).isLeft());
  EXPECT_TRUE(awaitTask(source_.archive({}, LocalPrefEntity())).isLeft());
  EXPECT_TRUE(awaitTask(source_.deleteMails({}, LocalPrefEntity())).isLeft());
}

} // namespace
} // namespace zarizo::test
