/*
 * Checks how linked mail and message records turn into JSON and back in two forms. The local form
 * keeps the texts readable, while the backend form, which is the default, encrypts a mail's title
 * and sender and a message's channel name with a shared passphrase. The helpers build records with
 * fixed values; tests then alter chosen JSON fields or the passphrase before reading back. Format
 * problems and decryption problems surface as different exception types, and the tests keep them
 * apart.
 */
#include "features/common/domain/linked_mail_entity.h"
#include "features/common/domain/linked_message_entity.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Tests also hand this value straight to decryptSaltedAes, which checks the encrypted text without
// going through fromJson.
const QString kPassphrase = QStringLiteral("backend-passphrase");

// QDateTime compares instants, so this UTC value also equals a date held in local time.
QDateTime at(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

// Fills in everything except the page token. The type is microsoft because an unknown or missing
// type reads as google, so a type lost on the way would show up in a round trip. The 123 ms in the
// date do the same for milliseconds.
LinkedMailEntity mail(const QString &title, const QString &fromName) {
  LinkedMailEntity m;
  m.title = title;
  m.hostMail = QStringLiteral("me@zarizo.app");
  m.fromName = fromName;
  m.messageId = QStringLiteral("18c0a1");
  m.threadId = QStringLiteral("18c0a0");
  m.type = MailEntityType::microsoft;
  m.date = at(1'710'497'130'123);
  m.link = QStringLiteral("https://mail.example/18c0a1");
  m.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("IMPORTANT")};
  m.encrypted = true;
  m.timezone = QStringLiteral("Europe/Berlin");
  return m;
}

// Leaves the link, the page token and several flags unset so that absent optionals can be checked.
// isMe is explicitly false, which must stay distinct from unset.
LinkedMessageEntity message(const QString &userName, const QString &channelName) {
  LinkedMessageEntity m;
  m.teamId = QStringLiteral("T1");
  m.channelId = QStringLiteral("C1");
  m.userId = QStringLiteral("U1");
  m.messageId = QStringLiteral("1710497130.000100");
  m.threadId = QStringLiteral("1710497000.000001");
  m.userName = userName;
  m.channelName = channelName;
  m.date = at(1'710'497'130'000);
  m.isChannel = true;
  m.isMe = false;
  return m;
}

// The list keeps the object's iteration order, so comparing it checks the order of the keys as
// well as their presence.
QStringList keysOf(const OrderedJson &json) {
  QStringList keys;
  for (auto it = json.begin(); it != json.end(); ++it)
    keys << QString::fromStdString(it.key());
  return keys;
}

} // namespace

// The passphrase is global state that a test may replace. TearDown also runs after a failed
// assertion, so a changed passphrase does not leak into the next test.
class LinkedRecords : public ::testing::Test {
protected:
  void SetUp() override { Utils::setEncryptionPassphrase(kPassphrase); }
  void TearDown() override { Utils::setEncryptionPassphrase(QString()); }
};

TEST_F(LinkedRecords, BothFormsRoundTripIncludingEmptyTexts) {
  // Empty texts are written as null and have to come back as empty texts without an error. The
  // accented name checks that characters beyond ASCII survive both forms.
  const std::pair<const char *, const char *> texts[] = {
      {"Quarterly numbers", "Zoë Å."}, {"", "Sender"}, {"Subject", ""}, {"", ""}};
  for (const auto &[a, b] : texts) {
    const LinkedMailEntity m = mail(QString::fromUtf8(a), QString::fromUtf8(b));
    const LinkedMessageEntity c = message(QString::fromUtf8(a), QString::fromUtf8(b));
    for (const bool local : {true, false}) {
      const LinkedMailEntity mailBack = LinkedMailEntity::fromJson(m.toJson(local), local);
      EXPECT_EQ(mailBack, m) << a << local;
      // Mail equality ignores the title, so the comparison above would pass with a wrong one; it
      // needs its own check.
      EXPECT_EQ(mailBack.title, m.title) << a << local;
      EXPECT_EQ(LinkedMessageEntity::fromJson(c.toJson(local), local), c) << a << local;
    }
  }
}

TEST_F(LinkedRecords, KeysComeInDeclarationOrderAndOptionalsAreWrittenAsNull) {
  EXPECT_EQ(keysOf(mail(QStringLiteral("t"), QStringLiteral("f")).toJson(true)),
            (QStringList{"title", "host_mail", "from_name", "message_id", "thread_id", "type", "date", "link",
                         "page_token", "label_ids", "encrypted", "timezone"}));
  const OrderedJson json = message(QStringLiteral("u"), QStringLiteral("c")).toJson(true);
  EXPECT_EQ(keysOf(json), (QStringList{"team_id", "channel_id", "user_id", "message_id", "thread_id",
                                       "user_name", "channel_name", "type", "date", "link", "page_token",
                                       "is_dm", "is_group_dm", "is_channel", "is_user_tagged", "is_me"}));
  // Unset optionals are present with a null value, not left out, so the set of keys is the same
  // for every record.
  EXPECT_TRUE(json["link"].is_null());
  EXPECT_TRUE(json["is_dm"].is_null());
  EXPECT_EQ(json["type"], "slack");
  // 1,710,497,130,000 ms is 10:05:30 UTC on that day. A whole second still gets three decimals,
  // and the mail's extra 123 ms appear as .123.
  EXPECT_EQ(json["date"], "2024-03-15T10:05:30.000Z");
  EXPECT_EQ(mail(QString(), QString()).toJson(true)["date"], "2024-03-15T10:05:30.123Z");
}

TEST_F(LinkedRecords, TheBackendFormHidesTheReadableTexts) {
  const LinkedMailEntity m = mail(QStringLiteral("Salary review"), QStringLiteral("Boss"));
  const OrderedJson first = m.toJson();
  const OrderedJson second = m.toJson();
  // Salted encryption gives a different result each time, even for the same record. Encrypted
  // texts therefore cannot be compared with each other; the test decrypts them instead.
  EXPECT_NE(first["title"], second["title"]);
  EXPECT_NE(first["from_name"], second["from_name"]);
  EXPECT_EQ(first["encrypted"], true);
  // The flag is true in the local form as well, although the texts there are readable, so it does
  // not tell the two forms apart.
  EXPECT_EQ(m.toJson(true)["encrypted"], true);
  EXPECT_EQ(Utils::decryptSaltedAes(QString::fromStdString(first["title"].get<std::string>()), kPassphrase),
            QStringLiteral("Salary review"));
  // The host mail and the provider stay readable in the backend form.
  EXPECT_EQ(first["host_mail"], "me@zarizo.app");
  EXPECT_EQ(first["type"], "microsoft");
  const OrderedJson chat = message(QStringLiteral("Ada"), QStringLiteral("#layoffs")).toJson();
  EXPECT_EQ(
      Utils::decryptSaltedAes(QString::fromStdString(chat["channel_name"].get<std::string>()), kPassphrase),
      QStringLiteral("#layoffs"));
  // An empty text is null in both forms.
  for (const bool local : {true, false}) {
    const OrderedJson empty = mail(QString(), QString()).toJson(local);
    EXPECT_TRUE(empty["title"].is_null());
    EXPECT_TRUE(empty["from_name"].is_null());
  }
}

TEST_F(LinkedRecords, AnOlderBackendMailHasAPlainTitleButAnEncryptedSender) {
  // The null entry stands for a missing flag and the other for an explicit false. Both must make
  // the reader take the title as it is.
  for (const OrderedJson &flag : {OrderedJson(), OrderedJson(false)}) {
    OrderedJson json = mail(QStringLiteral("x"), QStringLiteral("Sender")).toJson();
    // Only the title is replaced; from_name keeps the encrypted text that toJson wrote, and the
    // reader must still decrypt it.
    json["title"] = "Plain subject";
    if (flag.is_null())
      json.erase("encrypted");
    else
      json["encrypted"] = flag;
    const LinkedMailEntity read = LinkedMailEntity::fromJson(json);
    EXPECT_EQ(read.title, QStringLiteral("Plain subject"));
    EXPECT_EQ(read.fromName, QStringLiteral("Sender"));
  }
  // A sender stored plain in the backend form cannot be read.
  OrderedJson plainSender = mail(QStringLiteral("x"), QStringLiteral("y")).toJson();
  // The title and the flag stay as toJson wrote them, so the sender alone causes the error.
  plainSender["from_name"] = "Plain Sender";
  EXPECT_THROW(LinkedMailEntity::fromJson(plainSender), CryptoError);
}

TEST_F(LinkedRecords, EqualityIgnoresTheMailTitleOnly) {
  EXPECT_EQ(mail(QStringLiteral("one"), QStringLiteral("f")),
            mail(QStringLiteral("two"), QStringLiteral("f")));
  EXPECT_NE(mail(QStringLiteral("one"), QStringLiteral("f")),
            mail(QStringLiteral("one"), QStringLiteral("g")));
  EXPECT_NE(message(QStringLiteral("u"), QStringLiteral("#a")),
            message(QStringLiteral("u"), QStringLiteral("#b")));
  const LinkedMailEntity m = mail(QStringLiteral("one"), QStringLiteral("f"));
  // An empty list is a value of its own and clears the labels, whereas members left out of the
  // argument keep their old values.
  const LinkedMailEntity changed = m.copyWith({.title = QStringLiteral("new"), .labelIds = QStringList{}});
  EXPECT_EQ(changed.title, QStringLiteral("new"));
  EXPECT_EQ(changed.labelIds, QStringList{});
  EXPECT_EQ(changed.hostMail, m.hostMail);
  EXPECT_EQ(changed.link, m.link);
}

TEST_F(LinkedRecords, UnknownProvidersAndDatesReadAsTheRulesSay) {
  OrderedJson m = mail(QStringLiteral("t"), QStringLiteral("f")).toJson(true);
  m["type"] = "yahoo";
  // 12:05:30 at +02:00 is 10:05:30 UTC, and the microseconds .123456 are cut to 123 ms, which
  // gives the same instant as the helper's date.
  m["date"] = "2024-03-15T12:05:30.123456+02:00";
  const LinkedMailEntity readMail = LinkedMailEntity::fromJson(m, true);
  // An unknown provider is not an error: a mail falls back to google, and a message to slack.
  EXPECT_EQ(readMail.type, MailEntityType::google);
  EXPECT_EQ(readMail.date, at(1'710'497'130'123));
  // Mail dates come back in local time and message dates in UTC. Equality of dates does not reveal
  // this, so the time spec is checked separately.
  EXPECT_EQ(readMail.date.timeSpec(), Qt::LocalTime);

  OrderedJson c = message(QStringLiteral("u"), QStringLiteral("c")).toJson(true);
  c["type"] = "discord";
  const LinkedMessageEntity readMessage = LinkedMessageEntity::fromJson(c, true);
  EXPECT_EQ(readMessage.type, MessageEntityType::slack);
  EXPECT_EQ(readMessage.date, at(1'710'497'130'000));
  EXPECT_EQ(readMessage.date.timeSpec(), Qt::UTC);

  m.erase("type");
  EXPECT_EQ(LinkedMailEntity::fromJson(m, true).type, MailEntityType::google);
  // A number inside the list is turned into text, although a value that is no list at all fails
  // the read.
  m["label_ids"] = OrderedJson::array({"INBOX", 5});
  EXPECT_EQ(LinkedMailEntity::fromJson(m, true).labelIds, (QStringList{"INBOX", "5"}));
}

TEST_F(LinkedRecords, MissingOrMistypedFieldsFailTheRead) {
  struct Case {
    const char *name;
    const char *key;
    OrderedJson value; // null: the key is removed
  };
  // These cases use the local form, where nothing is decrypted, so the only error expected is one
  // about the format.
  const Case mailCases[] = {
      {"no host mail", "host_mail", nullptr},      {"numeric message id", "message_id", 5},
      {"no thread", "thread_id", nullptr},         {"no date", "date", nullptr},
      {"date not ISO", "date", "yesterday"},       {"flag not boolean", "encrypted", "yes"},
      {"labels not a list", "label_ids", "INBOX"},
  };
  for (const Case &c : mailCases) {
    OrderedJson json = mail(QStringLiteral("t"), QStringLiteral("f")).toJson(true);
    // A fresh valid record is changed in a single field, so the named field is what makes the read
    // fail. A null value means the key is erased, not written as null.
    if (c.value.is_null())
      json.erase(c.key);
    else
      json[c.key] = c.value;
    EXPECT_THROW(LinkedMailEntity::fromJson(json, true), RecordFormatError) << c.name;
  }
  // The number 1 is not accepted as a boolean.
  const Case messageCases[] = {
      {"no team", "team_id", nullptr}, {"no user", "user_id", nullptr}, {"flag not boolean", "is_dm", 1}};
  for (const Case &c : messageCases) {
    OrderedJson json = message(QStringLiteral("u"), QStringLiteral("c")).toJson(true);
    if (c.value.is_null())
      json.erase(c.key);
    else
      json[c.key] = c.value;
    EXPECT_THROW(LinkedMessageEntity::fromJson(json, true), RecordFormatError) << c.name;
  }
  // The top level must be an object; even an empty array is refused.
  EXPECT_THROW(LinkedMailEntity::fromJson(OrderedJson::array(), true), RecordFormatError);
}

TEST_F(LinkedRecords, TheBackendFormNeedsThePassphrase) {
  Utils::setEncryptionPassphrase(QString());
  EXPECT_THROW(mail(QStringLiteral("t"), QStringLiteral("f")).toJson(), CryptoError);
  // Nothing to hide, nothing needed; the local form never needs it.
  EXPECT_NO_THROW(mail(QString(), QString()).toJson());
  EXPECT_NO_THROW(message(QStringLiteral("u"), QStringLiteral("c")).toJson(true));
  // A different passphrase cannot read the texts.
  Utils::setEncryptionPassphrase(kPassphrase);
  // The record is written with the right passphrase and the switch comes afterwards, so the error
  // arises from reading, not from writing.
  const OrderedJson json = message(QStringLiteral("Ada"), QStringLiteral("#general")).toJson();
  Utils::setEncryptionPassphrase(QStringLiteral("another"));
  EXPECT_THROW(LinkedMessageEntity::fromJson(json), CryptoError);
}
