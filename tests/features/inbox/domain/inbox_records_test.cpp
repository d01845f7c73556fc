#include "features/inbox/domain/inbox_entity.h"
#include "support/print_qstring.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

const QDateTime kAt(QDate(2026, 12, 15), QTime(9, 30), Qt::LocalTime);

LinkedMailEntity mail(std::optional<QStringList> labels) {
  LinkedMailEntity m;
  m.title = QStringLiteral("Hi");
  m.hostMail = QStringLiteral("ada@example.com");
  m.fromName = QStringLiteral("Bob");
  m.messageId = QStringLiteral("m1");
  m.threadId = QStringLiteral("t1");
  m.date = kAt;
  m.labelIds = std::move(labels);
  return m;
}

LinkedMessageEntity message(const QString &ts, const QString &thread) {
  LinkedMessageEntity m;
  m.teamId = QStringLiteral("T1");
  m.channelId = QStringLiteral("C1");
  m.userId = QStringLiteral("U1");
  m.messageId = ts;
  m.threadId = thread;
  m.userName = QStringLiteral("bob");
  m.channelName = QStringLiteral("general");
  m.date = kAt;
  return m;
}

struct UnreadCase {
  const char *name;
  std::optional<bool> configRead;
  bool isMail;
  std::optional<QStringList> labels;
  std::optional<bool> channelUnread; // nullopt: channel not known
  bool unread;
};

class UnreadTest : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadTest, FirstRuleThatApplies) {
  const UnreadCase &c = GetParam();
  InboxEntity item;
  item.id = QStringLiteral("x");
  if (c.isMail)
    item.linkedMail = mail(c.labels);
  else
    item.linkedMessage = message(QStringLiteral("1.1"), {});
  if (c.configRead) {
    InboxConfigEntity config;
    config.id = QStringLiteral("u_x");
    config.userId = QStringLiteral("u");
    config.dateTime = kAt;
    config.isRead = c.configRead;
    item.config = config;
  }
  EXPECT_EQ(item.getIsUnread([&](const QString &) { return c.channelUnread; }), c.unread);
}

INSTANTIATE_TEST_SUITE_P(
    Inbox, UnreadTest,
    ::testing::Values(UnreadCase{"config_unread_beats_missing_label", false, true, QStringList{}, {}, true},
                      UnreadCase{"config_read_beats_label", true, true, QStringList{"UNREAD"}, {}, false},
                      UnreadCase{"mail_label", {}, true, QStringList{"INBOX", "UNREAD"}, {}, true},
                      UnreadCase{"mail_without_labels_is_read", {}, true, std::nullopt, {}, false},
                      UnreadCase{"chat_channel_unread", {}, false, {}, true, true},
                      UnreadCase{"chat_channel_unknown_is_read", {}, false, {}, std::nullopt, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InboxIds, RowAndStateIdentities) {
  struct Case {
    QString got;
    QString expected;
  } cases[] = {
      {inbox_ids::mailRowId(MailEntityType::microsoft, QStringLiteral("a@x"), QStringLiteral("m1")),
       QStringLiteral("mail_microsoft_a@x_m1")},
      {inbox_ids::messageRowId(QStringLiteral("T1"), QStringLiteral("C1"), QStringLiteral("1.2")),
       QStringLiteral("message_slack_T1_C1_1.2")},
      {inbox_ids::mailConfigId(QStringLiteral("u"), MailEntityType::google, QStringLiteral("m1")),
       QStringLiteral("u_mail_google_m1")},
      {inbox_ids::messageConfigId(QStringLiteral("u"), QStringLiteral("T1"), QStringLiteral("C1"),
                                  QStringLiteral("1.2")),
       QStringLiteral("u_message_slack_T1_C1_1.2")},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.expected);
}

TEST(InboxEntityGetters, TitlesThreadsAndSuggestionIds) {
  InboxEntity item;
  item.title = QString(120, QLatin1Char('a'));
  EXPECT_EQ(item.shortTitle(), item.title);
  item.title = QString(121, QLatin1Char('a'));
  EXPECT_EQ(item.shortTitle(), QString(120, QLatin1Char('a')) + QStringLiteral("..."));
  item.linkedMessage = message(QStringLiteral("1.2"), QStringLiteral("1.1"));
  EXPECT_TRUE(item.isThread());
  item.linkedMessage = message(QStringLiteral("1.2"), QStringLiteral("1.2"));
  EXPECT_FALSE(item.isThread());
  item.isSuggestion = true;
  EXPECT_EQ(item.inboxIdWithCheckSuggestion(), QStringLiteral("suggestion_1.2"));
  EXPECT_EQ(item.inboxGroupIdWithCheckSuggestion(), QStringLiteral("suggestion_C1"));
}

struct SuggestionCase {
  const char *name;
  const char *json;
  bool reads;
  std::optional<QDateTime> target;
};

class SuggestionReadTest : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(SuggestionReadTest, Reads) {
  const SuggestionCase &c = GetParam();
  const OrderedJson json = OrderedJson::parse(c.json);
  if (!c.reads) {
    EXPECT_THROW(InboxSuggestionEntity::fromJson(json), RecordFormatError);
    return;
  }
  const InboxSuggestionEntity s = InboxSuggestionEntity::fromJson(json);
  EXPECT_EQ(s.target_date, c.target);
  // Written and read again it keeps its target (date-only included).
  EXPECT_EQ(InboxSuggestionEntity::fromJson(s.toJson()).target_date, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Inbox, SuggestionReadTest,
    ::testing::Values(
        SuggestionCase{
            "date_only",
            R"({"id":"a","reason":"urgent","date_type":"task","target_date":"2024-03-15","is_date_only":true})",
            true, QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::LocalTime)},
        SuggestionCase{
            "offset_instant",
            R"({"id":"a","reason":"none","date_type":"event","target_date":"2024-03-15T14:30:00+09:00"})",
            true, QDateTime(QDate(2024, 3, 15), QTime(5, 30), QTimeZone::utc()).toLocalTime()},
        SuggestionCase{
            "asap", R"({"id":"a","reason":"urgent","date_type":"task","target_date":"ASAP","is_asap":false})",
            true, inboxAsapDate()},
        SuggestionCase{"unparseable_date_kept_without",
                       R"({"id":"a","reason":"urgent","date_type":"task","target_date":"soon"})", true,
                       std::nullopt},
        SuggestionCase{"null_date_type", R"({"id":"a","reason":"urgent","date_type":null})", true,
                       std::nullopt},
        SuggestionCase{"unknown_reason", R"({"id":"a","reason":"later","date_type":"task"})", false,
                       std::nullopt},
        SuggestionCase{"unknown_date_type", R"({"id":"a","reason":"urgent","date_type":"meeting"})", false,
                       std::nullopt},
        SuggestionCase{"no_id", R"({"reason":"urgent","date_type":"task"})", false, std::nullopt},
        SuggestionCase{"duration_as_text",
                       R"({"id":"a","reason":"urgent","date_type":"event","duration":"30"})", false,
                       std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InboxJson, ItemAndConfigRoundTrip) {
  InboxConfigEntity config;
  config.id = QStringLiteral("u_mail_google_m1");
  config.userId = QStringLiteral("u");
  config.dateTime = kAt;
  config.isRead = true;
  config.updatedAt = kAt.addSecs(60);
  const OrderedJson cj = config.toJson();
  EXPECT_EQ(cj.at("date_time"), record_json::isoUtc(kAt).toStdString());
  EXPECT_EQ(InboxConfigEntity::fromJson(cj), config);

  InboxEntity item;
  item.id =
      inbox_ids::mailRowId(MailEntityType::google, QStringLiteral("ada@example.com"), QStringLiteral("m1"));
  item.title = QStringLiteral("Hi");
  item.linkedMail = mail(QStringList{"UNREAD"});
  item.linkedMail->encrypted = true; // what every written linked mail says
  item.config = config;
  item.isPinned = true;
  InboxEntity back = InboxEntity::fromJson(item.toJson(true));
  EXPECT_EQ(back.linkedMail, item.linkedMail);
  EXPECT_EQ(back.config, item.config);
  EXPECT_EQ(back, item);
  // Equality ignores the texts but not the very suggestion held.
  back.title = QStringLiteral("changed");
  EXPECT_EQ(back, item);
  back.suggestion = std::make_shared<InboxSuggestionEntity>();
  EXPECT_NE(back, item);
}

} // namespace
} // namespace zarizo
