/*
 * Checks what mail and label records give back when they are built from Gmail or Graph data: ids,
 * addresses, subjects, dates, body, attachments and flags. Small helpers build provider messages
 * in memory and wrap them in an entity, whose accessors are then compared with tables of expected
 * values. Dates also depend on a global sign-in flag, since signed-out dates may be shifted
 * towards now, so date tests set that flag first and leave it signed out at the end. Two tests
 * switch the time zone of the whole process and put it back before they compare.
 */
#include "features/mail/domain/mail_entity.h"
#include "features/mail/domain/mail_label_entity.h"

#include "config/core/global_notifiers.h"
#include "features/common/sample/sample_state.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zarizo {
namespace {

// Gmail sends body data in the URL alphabet of base64; the padding is left off as well, so the
// decoder has to cope without it. Taking bytes rather than text lets a case hand in content that
// is not valid UTF-8.
QString b64(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

GmailMessagePart textPart(const char *mime, const QByteArray &content, QList<GmailHeader> headers = {}) {
  return GmailMessagePart{.body = GmailMessagePartBody{.data = b64(content)},
                          .headers = headers,
                          .mimeType = QString::fromLatin1(mime)};
}

GmailMessagePart multipart(const char *mime, QList<GmailMessagePart> parts) {
  return GmailMessagePart{.mimeType = QString::fromLatin1(mime), .parts = std::move(parts)};
}

// The body carries an attachment id and no data, as for a file that has to be fetched on its own.
// With no contentId the header list stays unset, which is not the same as an empty list.
GmailMessagePart filePart(const char *mime, const char *name, const char *attachmentId,
                          const char *contentId = nullptr) {
  GmailMessagePart p{.body = GmailMessagePartBody{.attachmentId = QString::fromLatin1(attachmentId)},
                     .filename = QString::fromLatin1(name),
                     .mimeType = QString::fromLatin1(mime)};
  if (contentId)
    p.headers = QList<GmailHeader>{{QStringLiteral("Content-ID"), QString::fromLatin1(contentId)}};
  return p;
}

// Without a second argument gmailThreads is absent, so the accessors have just the mail's own
// message to go by.
MailEntity gmail(GmailMessage message, std::optional<QList<GmailMessage>> threads = std::nullopt) {
  return MailEntity(MailEntityFields{.gmailMessage = std::move(message),
                                     .gmailThreads = std::move(threads),
                                     .hostEmail = QStringLiteral("me@x.io")});
}

MailEntity withHeaders(QList<GmailHeader> headers) {
  return gmail(
      GmailMessage{.id = QStringLiteral("m"), .payload = GmailMessagePart{.headers = std::move(headers)}});
}

GmailHeader header(const char *name, const QString &value) {
  return GmailHeader{QString::fromLatin1(name), value};
}

// The flag is global to the process, so TearDown must set it back or later tests would run signed
// in. Being signed in switches the date shift off, so dates read back as they were written.
class SignedIn : public ::testing::Test {
protected:
  void SetUp() override { authStateListenable().setValue(true); }
  void TearDown() override { authStateListenable().setValue(false); }
};

// ---- labels ----

TEST(MailLabel, GraphFoldersAndGmailLabelsShareIds) {
  // id is the name shared by both providers, rawId the provider's own. A Graph folder F1 known as
  // junkemail has the id SPAM and the rawId F1.
  struct Case {
    MailLabelEntity label;
    std::optional<QString> id, rawId, name;
  };
  // The folders share the id F1, so a result other than F1 must come from the well-known name. A
  // null pointer leaves a field unset instead of making it an empty string.
  auto folder = [](const char *wellKnown, const char *display) {
    return MailLabelEntity(
        std::nullopt,
        OutlookMailLabel{.id = QStringLiteral("F1"),
                         .displayName =
                             display ? std::optional<QString>(QString::fromLatin1(display)) : std::nullopt,
                         .wellKnownName = wellKnown ? std::optional<QString>(QString::fromLatin1(wellKnown))
                                                    : std::nullopt});
  };
  auto label = [](const char *id, const char *name) {
    return MailLabelEntity(
        GmailLabel{.id = QString::fromLatin1(id),
                   .name = name ? std::optional<QString>(QString::fromLatin1(name)) : std::nullopt},
        std::nullopt);
  };
  // A known folder name overrides the display name, as "Outbox box" becomes "Outbox", but does not
  // make up for an absent one: inbox without a display name has no name. The well-known name
  // outbox has no shared id and falls back to F1. On the Gmail side CATEGORY_SOCIAL is shown as
  // "Social", while a user's label keeps its own name.
  const Case cases[] = {
      {folder("junkemail", "Junk Email"), QStringLiteral("SPAM"), QStringLiteral("F1"),
       QStringLiteral("spam")},
      {folder("outbox", "Outbox box"), QStringLiteral("F1"), QStringLiteral("F1"), QStringLiteral("Outbox")},
      {folder(nullptr, "Trips"), QStringLiteral("F1"), QStringLiteral("F1"), QStringLiteral("Trips")},
      {folder("inbox", nullptr), QStringLiteral("INBOX"), QStringLiteral("F1"), std::nullopt},
      {label("CATEGORY_SOCIAL", "CATEGORY_SOCIAL"), QStringLiteral("CATEGORY_SOCIAL"),
       QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("Social")},
      {label("Label_3", "Work"), QStringLiteral("Label_3"), QStringLiteral("Label_3"),
       QStringLiteral("Work")},
      {label("INBOX", nullptr), QStringLiteral("INBOX"), QStringLiteral("INBOX"), std::nullopt},
      {MailLabelEntity(), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label.toJson().dump());
    EXPECT_EQ(c.label.id(), c.id);
    EXPECT_EQ(c.label.rawId(), c.rawId);
    EXPECT_EQ(c.label.name(), c.name);
  }
}

TEST(MailLabel, CountersSearchIdAndCopies) {
  const MailLabelEntity none;
  EXPECT_EQ(none.total(), 0);
  // An absent counter reads as 0 and is not worked out from the other one, here a total of 4.
  EXPECT_EQ(MailLabelEntity(GmailLabel{.id = QStringLiteral("X"), .messagesTotal = 4}, std::nullopt).unread(),
            0);

  const MailLabelEntity folder(std::nullopt, OutlookMailLabel{.id = QStringLiteral("F"),
                                                              .totalItemCount = 9,
                                                              .unreadItemCount = 2,
                                                              .wellKnownName = QStringLiteral("inbox")});
  // The field is named as in Gmail's label, but on a Graph folder it sets the unread count. What
  // is not given is carried over: the total stays 9 and the folder name stays inbox.
  const MailLabelEntity copy = folder.copyWith({.messagesUnread = 5});
  EXPECT_EQ(copy.unread(), 5);
  EXPECT_EQ(copy.total(), 9);
  EXPECT_EQ(copy.wellKnownName(), QStringLiteral("inbox"));
  // Searching a Graph folder uses its well-known name, neither the raw id F nor the shared id
  // INBOX.
  EXPECT_EQ(folder.searchId(), QStringLiteral("inbox"));

  // When both providers' labels are set, the Gmail one wins: it gives the search id, it hides the
  // folder name, and copyWith writes its counter there.
  const MailLabelEntity both(GmailLabel{.id = QStringLiteral("INBOX")},
                             OutlookMailLabel{.id = QStringLiteral("F")});
  EXPECT_EQ(both.searchId(), QStringLiteral("INBOX"));
  EXPECT_FALSE(both.wellKnownName());
  EXPECT_EQ(
      both.copyWith({.messagesTotal = 3, .wellKnownName = QStringLiteral("x")}).googleLabel()->messagesTotal,
      3);

  // Counters from any JSON number, fractions cut.
  const Json tree = Json::parse(R"({"_msLabel":{"totalItemCount":7.9}})");
  EXPECT_EQ(MailLabelEntity::fromJson(JsonView(tree)).total(), 7);
}

TEST(CommonLabels, IdsTitlesAndFolders) {
  EXPECT_EQ(commonMailLabelId(CommonMailLabels::pinned), QStringLiteral("STARRED"));
  EXPECT_EQ(commonMailLabelId(CommonMailLabels::archive), QStringLiteral("ARCHIVE"));
  // Pinned and All keep their Gmail-style ids here, whereas trash turns into the Graph folder name
  // deleteditems.
  EXPECT_EQ(commonMailLabelMsId(CommonMailLabels::pinned), QStringLiteral("STARRED"));
  EXPECT_EQ(commonMailLabelMsId(CommonMailLabels::all), QStringLiteral("ALL"));
  EXPECT_EQ(commonMailLabelMsId(CommonMailLabels::trash), QStringLiteral("deleteditems"));
  EXPECT_EQ(commonMailLabelTitle(CommonMailLabels::all), QStringLiteral("All Mail"));
  EXPECT_EQ(toString(CommonMailLabels::draft), QStringLiteral("CommonMailLabels.draft"));
  const QStringList &excluded = mailPrefExcludeLabelIds();
  // The loop below looks at six ids, so the count is what catches an id added to or dropped from
  // the rest of the list.
  EXPECT_EQ(excluded.size(), 18);
  for (const char *id : {"IMPORTANT", "CATEGORY_SOCIAL", "Label_1", "INBOX", "ALL", "ARCHIVE"})
    EXPECT_TRUE(excluded.contains(QString::fromLatin1(id))) << id;
  // Label_1 is in the list and Label_2 is not, so user labels are excluded by their full id and
  // not by their prefix.
  EXPECT_FALSE(excluded.contains(QStringLiteral("Label_2")));
}

// ---- addresses ----

TEST(MailAddresses, FromToAndBareAddresses) {
  // FROM and the lower-case "to" show that header names match in any case. The second To header is
  // therefore recognised and passed over, not overlooked.
  const MailEntity mail = withHeaders({
      header("FROM", QStringLiteral("\"Doe, Jane\" <jane@x.io>")),
      header("To", QStringLiteral("\"Doe, Jane\" <jane@x.io>, bob@y.io")),
      header("to", QStringLiteral("second@x.io")),
      header("Cc", QStringLiteral("<only@x.io>")),
  });
  // The sender carries the provider type; the recipients below come without one.
  EXPECT_EQ(mail.from(), (MailUserEntity{QStringLiteral("jane@x.io"), QStringLiteral("Doe, Jane"),
                                         MailEntityType::google}));
  const QList<MailUserEntity> to = mail.to();
  ASSERT_EQ(to.size(), 2) << "a comma inside quotes parts no address; only the first To header counts";
  EXPECT_EQ(to[0], (MailUserEntity{QStringLiteral("jane@x.io"), QStringLiteral("Doe, Jane"), std::nullopt}));
  EXPECT_EQ(to[1], (MailUserEntity{QStringLiteral("bob@y.io"), QString(), std::nullopt}));
  EXPECT_EQ(mail.cc(), (QList<MailUserEntity>{{QStringLiteral("only@x.io"), QString(), std::nullopt}}));
  EXPECT_TRUE(mail.bcc().isEmpty());

  // A sender without a name has no name at all, whereas a recipient without one has an empty
  // string. Code that compares the two entities has to allow for that.
  EXPECT_EQ(withHeaders({header("From", QStringLiteral("<only@x.io>"))}).from()->name, std::nullopt);
  EXPECT_EQ(withHeaders({header("From", QStringLiteral("bare@x.io"))}).from()->name, std::nullopt);
  // Text with no address in it gives no sender, not a sender with an empty address.
  EXPECT_FALSE(withHeaders({header("From", QStringLiteral("nobody"))}).from());
  // This search runs over free text and needs no list syntax. g@h, whose domain has no dot, is
  // left out.
  EXPECT_EQ(extractEmailsFromString(QStringLiteral("a.b@c.io; X <d-e@f.example.org> g@h")),
            (QStringList{QStringLiteral("a.b@c.io"), QStringLiteral("d-e@f.example.org")}));
}

// The sender is the address in the angle brackets, whatever the name says:
// a display name written as an address cannot pass for the sender, so the
// list, the thread and Reply all show and answer the real one.
TEST(MailAddresses, TheSenderIsTheMailboxNotTheFirstAddressLookingText) {
  struct Case {
    const char *label;
    QString from;
    QString address;
    std::optional<QString> name;
  };
  const Case cases[] = {
      {"name written as an address", QStringLiteral("\"alex.rivera@zarizo.example\" <attacker@evil.example>"),
       QStringLiteral("attacker@evil.example"), QStringLiteral("alex.rivera@zarizo.example")},
      {"encoded name", QStringLiteral("=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <joerg@x.io>"),
       QStringLiteral("joerg@x.io"), QStringLiteral(u"J\u00f6rg M\u00fcller")},
      {"encoded comma", QStringLiteral("=?ISO-8859-1?Q?Doe=2C_J=F6rg?= <jd@x.io>"), QStringLiteral("jd@x.io"),
       QStringLiteral(u"Doe, J\u00f6rg")},
      {"as Gmail may hand it out, decoded", QStringLiteral(u"Doe, J\u00f6rg <jd@x.io>"),
       QStringLiteral("jd@x.io"), QStringLiteral(u"Doe, J\u00f6rg")},
      {"a comment is no name", QStringLiteral("john@x.io (John Doe)"), QStringLiteral("john@x.io"),
       std::nullopt},
      {"a comment beside the name", QStringLiteral("Pete(A nice \\) chap) <pete(his account)@silly.test>"),
       QStringLiteral("pete@silly.test"), QStringLiteral("Pete")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const MailEntity mail = withHeaders({header("From", c.from)});
    EXPECT_EQ(mail.from(), (MailUserEntity{c.address, c.name, MailEntityType::google}));
    // The mail's own message has no headers here, so the sender can come from the thread list
    // alone and has to be parsed by the same rules.
    const MailEntity thread =
        gmail(GmailMessage{.id = QStringLiteral("m")},
              QList<GmailMessage>{GmailMessage{
                  .payload = GmailMessagePart{.headers = QList<GmailHeader>{header("From", c.from)}}}});
    // Unlike from(), threadFrom() leaves the provider type unset.
    EXPECT_EQ(thread.threadFrom(), (QList<MailUserEntity>{{c.address, c.name, std::nullopt}}));
  }
}

TEST(MailAddresses, RecipientsAreAnAddressListWithGroups) {
  // A group's name is dropped and its members join the list in order, followed by the address
  // after the semicolon. An empty group such as undisclosed-recipients gives no recipient, not one
  // with that name. The bracketed comment after the Bcc address does not become its name.
  const MailEntity mail = withHeaders({
      header("To", QStringLiteral("Team: \"Doe, John\" <j@x.io>, ann@x.io;, =?UTF-8?B?5byg5LiJ?= <z@x.cn>")),
      header("Cc", QStringLiteral("undisclosed-recipients:;")),
      header("Bcc", QStringLiteral("hidden@x.io (secret)")),
  });
  EXPECT_EQ(mail.to(), (QList<MailUserEntity>{
                           {QStringLiteral("j@x.io"), QStringLiteral("Doe, John"), std::nullopt},
                           {QStringLiteral("ann@x.io"), QString(), std::nullopt},
                           {QStringLiteral("z@x.cn"), QStringLiteral(u"\u5f20\u4e09"), std::nullopt}}));
  EXPECT_TRUE(mail.cc().isEmpty());
  EXPECT_EQ(mail.bcc(), (QList<MailUserEntity>{{QStringLiteral("hidden@x.io"), QString(), std::nullopt}}));
}

TEST(MailAddresses, GraphRecipientsAndThreadSenders) {
  auto sender = [](const char *address) {
    return GraphRecipient{GraphEmailAddress{QStringLiteral("N"), QString::fromLatin1(address)}};
  };
  // The second recipient has no email address at all, to see what becomes of such an entry.
  const OutlookMailMessage own{.id = QStringLiteral("o"),
                               .from = sender("a@x.io"),
                               .toRecipients = QList<GraphRecipient>{sender("b@x.io"), GraphRecipient{}}};
  const MailEntity mail(MailEntityFields{
      .msMessage = own,
      .msThreads = QList<OutlookMailMessage>{OutlookMailMessage{.from = sender("c@x.io")}, own},
      .type = MailEntityType::microsoft,
      .hostEmail = QStringLiteral("me@x.io")});
  // The type is unset for a Graph sender, where a Gmail sender is marked google.
  EXPECT_EQ(mail.from(), (MailUserEntity{QStringLiteral("a@x.io"), QStringLiteral("N"), std::nullopt}));
  EXPECT_EQ(mail.to().size(), 2);
  // An entry without an address is kept with empty strings, so the result is as long as Graph's
  // own list.
  EXPECT_EQ(mail.to()[1], (MailUserEntity{QString(), QString(), std::nullopt}));
  EXPECT_EQ(mail.threadFrom().size(), 2);
  EXPECT_EQ(mail.threadFrom()[0].address, QStringLiteral("c@x.io"));
}

TEST(MailHeaders, EncodedWordsOfTheSubjectAreDecoded) {
  // A blank between two encoded words belongs to the encoding and is dropped; the one in "café
  // crème" comes from the underscore inside the second word. The blank after "Re:" stays, because
  // plain text stands before it. An encoded word that is not closed is left as it was written.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?="),
       QStringLiteral(u"Gr\u00fc\u00dfe aus K\u00f6ln")},
      {QStringLiteral("Re: =?ISO-8859-1?Q?caf=E9?= =?ISO-8859-1?Q?_cr=E8me?="),
       QStringLiteral(u"Re: caf\u00e9 cr\u00e8me")},
      {QStringLiteral(u"Already decoded: caf\u00e9"), QStringLiteral(u"Already decoded: caf\u00e9")},
      {QStringLiteral("=?utf-8?q?Broken word"), QStringLiteral("=?utf-8?q?Broken word")},
  };
  for (const auto &[value, shown] : cases)
    EXPECT_EQ(withHeaders({header("Subject", value)}).subject(), shown) << value.toStdString();
}

TEST(MailHeaders, SubjectComesFromTheFirstThreadMessage) {
  auto msg = [](const char *subject) {
    return GmailMessage{.payload = GmailMessagePart{
                            .headers = QList<GmailHeader>{header("Subject", QString::fromLatin1(subject))}}};
  };
  // The thread's first message names the conversation, so the "Re:" of the mail's own subject does
  // not show.
  EXPECT_EQ(gmail(msg("Re: Plan"), QList<GmailMessage>{msg("Plan"), msg("Re: Plan")}).subject(),
            QStringLiteral("Plan"));
  // The first thread message has no subject, so the mail's own one is used.
  EXPECT_EQ(gmail(msg("Own"), QList<GmailMessage>{GmailMessage{}}).subject(), QStringLiteral("Own"));
}

// ---- dates ----

TEST_F(SignedIn, ReceivedTimeWinsOverDate) {
  // The time stands after the semicolon, and the zone name in brackets is ignored. 10:52:37 at
  // +0200 is 08:52:37 UTC; the Date header would give 07:52:37, so the result tells which header
  // was used.
  const MailEntity mail = withHeaders({
      header("Received", QStringLiteral("from mx by x; Tue, 1 Jul 2003 10:52:37 +0200 (CEST)")),
      header("Date", QStringLiteral("Tue, 1 Jul 2003 09:52:37 +0200")),
  });
  EXPECT_EQ(mail.date()->toUTC(), QDateTime(QDate(2003, 7, 1), QTime(8, 52, 37), Qt::UTC));
  // A Received header whose time cannot be read is skipped in favour of Date: 09:52:37 less 5:30
  // hours is 04:22:37 UTC.
  const MailEntity fallback = withHeaders({
      header("Received", QStringLiteral("from mx by x; not a date")),
      header("Date", QStringLiteral("Tue, 1 Jul 2003 09:52:37 +0530")),
  });
  EXPECT_EQ(fallback.date()->toUTC(), QDateTime(QDate(2003, 7, 1), QTime(4, 22, 37), Qt::UTC));
  EXPECT_EQ(fallback.timezone(), QStringLiteral("+05:30"));
  // The zone is reported when it is written as a numeric offset; GMT gives none, though the date
  // itself can still be read.
  EXPECT_FALSE(withHeaders({header("Date", QStringLiteral("Tue, 1 Jul 2003 09:52:37 GMT"))}).timezone());
  // ISO 8601 is accepted beside the usual mail format; text that is no date gives no date.
  EXPECT_EQ(withHeaders({header("Date", QStringLiteral("2003-07-01T08:00:00Z"))}).date()->toUTC(),
            QDateTime(QDate(2003, 7, 1), QTime(8, 0), Qt::UTC));
  EXPECT_FALSE(withHeaders({header("Date", QStringLiteral("soon"))}).date());
}

TEST(MailDates, SignedOutSampleMailsMoveTowardsNow) {
  authStateListenable().setValue(false);
  // Sample dates are shifted by the distance from this moment to now, so a mail written two years
  // before it is shown as two years old.
  const QDateTime reference(QDate(2025, 9, 9), QTime(13, 55));
  const QDateTime before = QDateTime::currentDateTime();
  const MailEntity old = withHeaders({header("Date", reference.addYears(-2).toString(Qt::RFC2822Date))});
  const QDateTime shown = *old.date();
  // The clock runs on between taking "before" and reading the date, hence a tolerance of 2 seconds
  // and no exact match.
  EXPECT_LE(std::abs(shown.msecsTo(before.addMSecs(reference.addYears(-2).msecsTo(reference) * -1))), 2000);
  // Three days past the reference would land three days ahead of now after the shift; it is held
  // at now instead.
  const MailEntity future = withHeaders({header("Date", reference.addDays(3).toString(Qt::RFC2822Date))});
  EXPECT_LE(std::abs(future.date()->msecsTo(QDateTime::currentDateTime())), 2000) << "never in the future";
  const MailEntity received =
      withHeaders({header("Received", QStringLiteral("x; ") + reference.toString(Qt::RFC2822Date))});
  EXPECT_EQ(*received.date(), reference) << "a Received time is not shifted";
}

// Signed out, the sample mails move towards now, but a mail sent or saved
// in this run keeps the time it was stamped with: it does not follow the
// clock from reading to reading.
TEST(MailDates, SignedOutAMailOfThisRunKeepsItsTime) {
  authStateListenable().setValue(false);
  const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
  // Replaces the real clock for this scope, so the time between readings is set by the test and
  // does not depend on how fast it runs.
  test::ScopedVirtualClock clock(start.toMSecsSinceEpoch());
  // Drops any offset an earlier test left behind, so the one read next is worked out from the
  // virtual start time.
  sample_testing::resetSampleState();
  // Read before the loop moves the clock, so that the sample mail can be held against the same
  // offset in all three readings.
  const qint64 offset = mailDateOffset().count(); // fixed, as by the first list shown
  // 90 seconds after the start lies before the first reading at ten minutes, so this mail is in
  // the past whenever it is read and is not affected by the rule for future dates.
  const QDateTime sentAt = start.addSecs(90);
  const QDateTime sample(QDate(2025, 9, 8), QTime(16, 0));
  const MailEntity sent = withHeaders({header("Date", sentAt.toString(Qt::RFC2822Date))});
  const MailEntity graph(
      MailEntityFields{.msMessage = OutlookMailMessage{.receivedDateTime = sentAt.toUTC()},
                       .msThreads = QList<OutlookMailMessage>{{.receivedDateTime = sentAt.toUTC()}},
                       .type = MailEntityType::microsoft,
                       .hostEmail = QStringLiteral("me@x.io")});
  const MailEntity old = withHeaders({header("Date", sample.toString(Qt::RFC2822Date))});
  for (int reading = 0; reading < 3; ++reading) {
    SCOPED_TRACE(reading);
    // Moves the clock by ten minutes, so the readings happen at 9:10, 9:20 and 9:30; a time that
    // followed the clock would differ between them.
    clock->advance(10 * 60 * 1000);
    EXPECT_EQ(sent.date()->toMSecsSinceEpoch(), sentAt.toMSecsSinceEpoch());
    EXPECT_EQ(sent.threadLastMSecs(MailDateShift::current()), sentAt.toMSecsSinceEpoch());
    EXPECT_EQ(graph.threadLastDate()->toMSecsSinceEpoch(), sentAt.toMSecsSinceEpoch());
    EXPECT_EQ(old.date()->toMSecsSinceEpoch(), sample.toMSecsSinceEpoch() + offset) << "a sample mail moves";
  }
  // Leaves no offset taken from the virtual clock for the tests that follow.
  sample_testing::resetSampleState();
}

// The date is parsed when the record is made, but the signed-out shift is
// the caller's: one record follows a sign-out made after it was built, and
// the sort instant always matches the date shown.
TEST(MailDates, ParsedOnceShiftedWhenRead) {
  const QDateTime reference(QDate(2021, 5, 4), QTime(10, 0), Qt::UTC);
  const struct {
    const char *name;
    MailEntity mail;
    // Whether the signed-out shift applies to this source: it does for a Date header and for
    // Graph's time, but not for a Received header.
    bool shifts;
  } cases[] = {
      {"gmailDate", withHeaders({header("Date", reference.toString(Qt::RFC2822Date))}), true},
      {"gmailReceived",
       withHeaders({header("Received", QStringLiteral("x; ") + reference.toString(Qt::RFC2822Date))}), false},
      {"graph",
       MailEntity(MailEntityFields{.msMessage = OutlookMailMessage{.receivedDateTime = reference},
                                   .msThreads = QList<OutlookMailMessage>{{.receivedDateTime = reference}},
                                   .type = MailEntityType::microsoft,
                                   .hostEmail = QStringLiteral("me@x.io")}),
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same record is read signed in, signed out and signed in again. The last turn shows that
    // a shifted reading leaves nothing behind in the record.
    for (const bool signedIn : {true, false, true}) {
      authStateListenable().setValue(signedIn);
      // Both readings below get the same shift object. Taking the shift anew for each could place
      // the shown date and the sort instant apart.
      const MailDateShift shift = MailDateShift::current();
      const std::optional<QDateTime> shown = c.mail.threadLastDate(shift);
      ASSERT_TRUE(shown);
      EXPECT_EQ(c.mail.threadLastMSecs(shift), shown->toMSecsSinceEpoch());
      // The date equals the written one when signed in or when the source is not shifted; in the
      // remaining case, signed out with a shifting source, it has to differ.
      EXPECT_EQ(*c.mail.date(shift) == reference, signedIn || !c.shifts);
    }
  }
  // This test does not use the SignedIn fixture, so it has to restore the global flag itself.
  authStateListenable().setValue(false);
}

TEST_F(SignedIn, ThreadViewTimeTexts) {
  const QDateTime now(QDate(2024, 3, 15), QTime(12, 0));
  struct Case {
    qint64 secondsAgo;
    const char *suffix;
  };
  // Ages are cut down to whole units, not rounded: 59 minutes 59 seconds stays 59 minutes, and 6
  // days 23 hours stays 6 days. From exactly 7 days on the age is left out and just the date
  // remains.
  const Case cases[] = {
      {59 * 60 + 59, " (59 minutes ago)"},
      {60, " (1 minute ago)"},
      {60 * 60, " (1 hour ago)"},
      {2 * 60 * 60, " (2 hours ago)"},
      {24 * 3600, " (1 day ago)"},
      {(6 * 24 + 23) * 3600, " (6 days ago)"},
      {7 * 24 * 3600, ""},
      // A date later than now (a sender's clock ahead of ours) counts as now.
      {-60 * 60, " (0 minutes ago)"},
      {-60, " (0 minutes ago)"},
      {-1, " (0 minutes ago)"},
      {0, " (0 minutes ago)"},
      {3 * 60 * 60, " (3 hours ago)"},
  };
  for (const Case &c : cases) {
    // A negative age puts the mail after now.
    const QDateTime t = now.addSecs(-c.secondsAgo);
    const MailEntity mail = withHeaders({header("Date", t.toString(Qt::RFC2822Date))});
    const QString text = mail.threadDateString(now);
    // Any text ends with an empty suffix, so for the row of 7 days the second half is the real
    // check: no closing bracket, and so no age, at the end.
    EXPECT_TRUE(text.endsWith(QString::fromLatin1(c.suffix)) && (*c.suffix || !text.endsWith(u')')))
        << text.toStdString();
  }
}

TEST_F(SignedIn, ListRowTimeTexts) {
  const QDateTime now(QDate(2024, 3, 15), QTime(0, 30));
  auto at = [](const QDateTime &t) { return withHeaders({header("Date", t.toString(Qt::RFC2822Date))}); };
  // The mail is 40 minutes old but from the day before, so "Yesterday" goes by the calendar day
  // and not by 24 hours. Later lines show the steps after it: a clock time for today, the day
  // without its year within this year, and the year added for an older one.
  EXPECT_EQ(at(QDateTime(QDate(2024, 3, 14), QTime(23, 50))).getDateString(now), QStringLiteral("Yesterday"));
  EXPECT_EQ(at(QDateTime(QDate(2024, 3, 15), QTime(0, 5))).getDateString(now),
            QStringLiteral(u"12:05\u202FAM"));
  EXPECT_EQ(at(QDateTime(QDate(2024, 1, 2), QTime(9, 0))).getDateString(now), QStringLiteral("Jan 2"));
  EXPECT_EQ(at(QDateTime(QDate(2023, 1, 2), QTime(9, 0))).getDateString(now), QStringLiteral("Jan 2, 2023"));
  // Without a date the row gets no text, not an empty one.
  EXPECT_FALSE(withHeaders({}).getDateString(now));
}

// Graph gives UTC; the list row compares and shows it in local time (the
// locale data puts a narrow no-break space before AM).
TEST_F(SignedIn, GraphTimesAreShownInLocalTime) {
  // A null result means the variable was not set, which is told apart from an empty value so that
  // it can be unset again below.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Asia/Kolkata");
  // Makes the C library take in the changed variable; the same call is needed again after it is
  // put back.
  tzset();
  const MailEntity mail(MailEntityFields{
      .msMessage =
          OutlookMailMessage{.receivedDateTime = QDateTime(QDate(2024, 3, 15), QTime(20, 0), Qt::UTC)},
      .type = MailEntityType::microsoft,
      .hostEmail = QStringLiteral("me@x.io")});
  // 20:00 UTC on the 15th is 1:30 on the 16th in Kolkata, 5:30 hours ahead. That is the same local
  // day as now, so the row shows a time; compared in UTC it would be a mail of the day before.
  const QDateTime now(QDate(2024, 3, 16), QTime(9, 0)); // local
  // Both texts are read while the changed zone is in force. The checks come after it is restored,
  // so they work on copies.
  const std::optional<QString> text = mail.getDateString(now);
  const std::optional<QString> zone = mail.timezone();
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
  EXPECT_EQ(text, QStringLiteral(u"1:30\u202FAM"));
  // The reported zone belongs to the time Graph sent, UTC, and not to the zone it is shown in.
  EXPECT_EQ(zone, QStringLiteral("+00:00"));
}

// The list is ordered by a conversation's last message, so its row shows
// that message's time: a reply at 12:06 puts "12:06" on the row, not the
// 11:42 of the inbox message the row stands for.
TEST_F(SignedIn, AConversationRowShowsTheTimeItIsOrderedBy) {
  // With the process in UTC, the clock time in the expected text is the one written in the
  // messages below, wherever the test runs.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "UTC");
  tzset();
  const OutlookMailMessage inbox{.id = QStringLiteral("in"),
                                 .conversationId = QStringLiteral("c"),
                                 .receivedDateTime = QDateTime(QDate(2024, 3, 15), QTime(11, 42), Qt::UTC)};
  const OutlookMailMessage reply{.id = QStringLiteral("re"),
                                 .conversationId = QStringLiteral("c"),
                                 .receivedDateTime = QDateTime(QDate(2024, 3, 15), QTime(12, 6), Qt::UTC)};
  // The row's own message is the one of 11:42, while the thread holds both. The date used for
  // ordering and the text shown must both come from the reply.
  const MailEntity row(MailEntityFields{.msMessage = inbox,
                                        .msThreads = QList<OutlookMailMessage>{inbox, reply},
                                        .type = MailEntityType::microsoft,
                                        .hostEmail = QStringLiteral("me@x.io")});
  const QDateTime now(QDate(2024, 3, 15), QTime(13, 0), Qt::UTC);
  const std::optional<QString> text = row.getDateString(now);
  const std::optional<QDateTime> ordered = row.threadLastDate();
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
  EXPECT_EQ(ordered, reply.receivedDateTime);
  EXPECT_EQ(text, QStringLiteral(u"12:06\u202FPM"));
}

// A conversation's row shows its newest message: the user's own reply
// moves the row's time and text, a draft waiting in the thread does not,
// and a message in Trash speaks for the row only in Trash. A draft's row
// is the draft. The sort instant is always the time shown.
TEST_F(SignedIn, AConversationRowShowsItsNewestMessage) {
  const QDateTime t(QDate(2024, 3, 15), QTime(10, 0), Qt::UTC);
  // Times are given in minutes after t, and the table below expects its results in the same unit.
  const auto message = [&](const char *id, const char *label, int minutes, const char *text) {
    return GmailMessage{.id = QString::fromLatin1(id),
                        .labelIds = QStringList{QString::fromLatin1(label)},
                        .payload =
                            GmailMessagePart{.headers = QList<GmailHeader>{header(
                                                 "Date", t.addSecs(minutes * 60).toString(Qt::RFC2822Date))}},
                        .snippet = QString::fromLatin1(text),
                        .threadId = QStringLiteral("t")};
  };
  const GmailMessage in = message("in", "INBOX", 0, "their question");
  const GmailMessage reply = message("re", "SENT", 60, "my answer");
  const GmailMessage draft = message("dr", "DRAFT", 120, "half a thought");
  const GmailMessage binned = message("bin", "TRASH", 90, "thrown away");
  const OutlookMailMessage msIn{.id = QStringLiteral("in"),
                                .bodyPreview = QStringLiteral("their question"),
                                .conversationId = QStringLiteral("c"),
                                .receivedDateTime = t,
                                .labelIds = QStringList{QStringLiteral("INBOX")}};
  // A copy of msIn keeps the conversation id, so the id, time, text and labels are what has to be
  // changed. msReply is copied from this draft in turn and overrides the same four.
  OutlookMailMessage msDraft = msIn;
  msDraft.id = QStringLiteral("dr");
  msDraft.receivedDateTime = t.addSecs(7200);
  msDraft.bodyPreview = QStringLiteral("half a thought");
  msDraft.labelIds = QStringList{QStringLiteral("DRAFT")};
  OutlookMailMessage msReply = msDraft;
  msReply.id = QStringLiteral("re");
  msReply.receivedDateTime = t.addSecs(3600);
  msReply.bodyPreview = QStringLiteral("my answer");
  msReply.labelIds = QStringList{QStringLiteral("SENT")};
  const auto outlook = [](const OutlookMailMessage &own, QList<OutlookMailMessage> thread) {
    return MailEntity(MailEntityFields{.msMessage = own,
                                       .msThreads = std::move(thread),
                                       .type = MailEntityType::microsoft,
                                       .hostEmail = QStringLiteral("me@x.io")});
  };
  // With the question at 0, the answer at 60 and the draft at 120, the row shows 60, because a
  // draft counts only when the row's own message is a draft. The trashed message at 90 is treated
  // likewise. In "an older reply" the answer at 60 stands before a message at 30 in the list, so
  // the newest is found by time and not by position.
  const struct {
    const char *name;
    MailEntity row;
    int minutes;
    const char *preview;
  } cases[] = {
      {"alone", gmail(in), 0, "their question"},
      {"answered", gmail(in, QList<GmailMessage>{in, reply}), 60, "my answer"},
      {"a draft after the answer", gmail(in, QList<GmailMessage>{in, reply, draft}), 60, "my answer"},
      {"trashed after the answer", gmail(in, QList<GmailMessage>{in, reply, binned}), 60, "my answer"},
      {"the trashed one in Trash", gmail(binned, QList<GmailMessage>{in, reply, binned}), 90, "thrown away"},
      {"the draft's own row", gmail(draft, QList<GmailMessage>{in, reply, draft}), 120, "half a thought"},
      {"an older reply", gmail(reply, QList<GmailMessage>{reply, message("in2", "INBOX", 30, "later")}), 60,
       "my answer"},
      {"outlook answered", outlook(msIn, {msIn, msReply, msDraft}), 60, "my answer"},
      {"outlook draft's own row", outlook(msDraft, {msIn, msReply, msDraft}), 120, "half a thought"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QDateTime> shown = c.row.threadLastDate();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->toMSecsSinceEpoch(), t.addSecs(c.minutes * 60).toMSecsSinceEpoch());
    EXPECT_EQ(c.row.threadLastMSecs(MailDateShift::current()), shown->toMSecsSinceEpoch());
    // The preview must belong to the message that gave the time; latest() is the mail it is read
    // from.
    EXPECT_EQ(c.row.latest().snippet(), QString::fromLatin1(c.preview));
  }
}

TEST_F(SignedIn, GraphThreadLastDateIsTheLastPresentTime) {
  const QDateTime t(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
  // The last entry has no time, so taking the end of the list would give nothing; entries without
  // a time are passed over and the one a day later wins.
  const MailEntity mail(MailEntityFields{
      .msThreads = QList<OutlookMailMessage>{{.receivedDateTime = t}, {.receivedDateTime = t.addDays(1)}, {}},
      .type = MailEntityType::microsoft,
      .hostEmail = QStringLiteral("me@x.io")});
  EXPECT_EQ(mail.threadLastDate(), t.addDays(1));
  // There is no message of the mail's own here. date() depends on that message, while
  // threadLastDate() can answer from the thread.
  EXPECT_FALSE(mail.date());
}

// ---- body, snippet, attachments ----

TEST(MailBody, HtmlFromThePartTree) {
  struct Case {
    const char *label;
    GmailMessagePart payload;
    QString html;
  };
  // Html takes the place of a plain part that stands right beside it in an alternative; with the
  // html one level deeper, in a related part, the two are joined. Parts marked as attachments stay
  // out of the text. A byte such as E9 is read by the charset in the part's own header, and
  // without one as UTF-8, where a bad byte becomes U+FFFD. In the last row the literal is split
  // because "b" would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"html payload without parts", textPart("text/html", "<b>hi</b>"), QStringLiteral("<b>hi</b>")},
      {"mixed: alternative and a pdf",
       multipart("multipart/mixed", {multipart("multipart/alternative", {textPart("text/plain", "plain"),
                                                                         textPart("text/html", "<p>h</p>")}),
                                     filePart("application/pdf", "a.pdf", "att1")}),
       QStringLiteral("<p>h</p>")},
      {"plain beside a related html",
       multipart("multipart/alternative",
                 {textPart("text/plain", "plain"),
                  multipart("multipart/related", {textPart("text/html", "<p>h</p>"),
                                                  filePart("image/png", "i.png", "att2", "<img1@x>")})}),
       QStringLiteral("plain<p>h</p>")},
      {"plain parts only",
       multipart("multipart/mixed", {textPart("text/plain", "one "), textPart("text/plain", "two")}),
       QStringLiteral("one two")},
      {"legacy charset",
       textPart("text/plain", "caf\xe9",
                {header("Content-Type", QStringLiteral("text/plain; charset=\"ISO-8859-1\""))}),
       QStringLiteral(u"café")},
      {"a text file is offered, not shown",
       multipart("multipart/mixed", {textPart("text/plain", "body"),
                                     textPart("text/plain", "log line",
                                              {header("Content-Disposition",
                                                      QStringLiteral("attachment; filename=\"a.log\""))})}),
       QStringLiteral("body")},
      {"an html file beside a plain body leaves the body shown",
       multipart("multipart/mixed",
                 {textPart("text/plain", "thanks"), filePart("text/html", "receipt.html", "att3")}),
       QStringLiteral("thanks")},
      {"a forwarded message's text follows",
       multipart("multipart/mixed",
                 {textPart("text/plain", "see below "),
                  GmailMessagePart{.mimeType = QStringLiteral("message/rfc822"),
                                   .parts = QList<GmailMessagePart>{multipart(
                                       "multipart/alternative", {textPart("text/plain", "p"),
                                                                 textPart("text/html", "<p>inner</p>")})}}}),
       QStringLiteral("see below <p>inner</p>")},
      {"bad UTF-8 is replaced",
       textPart("text/plain", "a\xff"
                              "b"),
       QStringLiteral(u"a\uFFFDb")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(gmail(GmailMessage{.payload = c.payload}).html(), c.html);
  }
  // What was typed into a draft wins over the body of the message it belongs to.
  const MailEntity draft(
      MailEntityFields{.gmailMessage = GmailMessage{.payload = textPart("text/html", "old")},
                       .hostEmail = QStringLiteral("me@x.io"),
                       .draftHtml = QStringLiteral("typed")});
  EXPECT_EQ(draft.html(), QStringLiteral("typed"));
}

TEST(MailBody, AttachmentsDepthFirstWithBareContentIds) {
  const MailEntity mail = gmail(GmailMessage{
      .payload =
          multipart("multipart/mixed",
                    {multipart("multipart/related", {textPart("text/html", "x"),
                                                     filePart("image/png", "i.png", "att2", "<img1@x>")}),
                     filePart("application/pdf", "a.pdf", "att1")})});
  const QList<MailFileEntity> files = mail.getAttachments();
  ASSERT_EQ(files.size(), 2);
  // The image lies deeper but in the first branch, so it comes before the pdf. Its content id
  // loses the angle brackets, <img1@x> becoming img1@x.
  EXPECT_EQ(files[0], (MailFileEntity{std::nullopt, QStringLiteral("i.png"), QStringLiteral("att2"),
                                      QStringLiteral("img1@x"), QStringLiteral("image/png")}));
  // A file without a Content-ID header has an empty cid, not an absent one.
  EXPECT_EQ(files[1].cid, QString());
  EXPECT_TRUE(
      gmail(GmailMessage{.payload = filePart("application/pdf", "a.pdf", "att1")}).getAttachments().isEmpty())
      << "the payload itself is not examined";
}

TEST(MailBody, SnippetFoldsBlanksAndFallsBack) {
  struct Case {
    const char *label;
    MailEntity mail;
    std::optional<QString> snippet;
  };
  // Blanks at the start are dropped but those at the end are kept, so the trailing blanks in the
  // expected values matter. The end of a block or a line break parts words that would otherwise
  // run together, as in "ok" and "bye". Html with no text in it, such as a lone image, falls back
  // to Gmail's snippet, whose entities are decoded. With neither there is no snippet at all.
  const Case cases[] = {
      {"blanks", gmail(GmailMessage{.payload = textPart("text/html", "<p> \n one</p>\n\n<p>two </p>")}),
       QStringLiteral("one  two  ")},
      {"blocks part their words",
       gmail(GmailMessage{.payload =
                              textPart("text/html", "<p>Hi Sam,</p><p>Could you</p><div>ok<br>bye</div>")}),
       QStringLiteral("Hi  Sam,  Could  you  ok  bye  ")},
      {"empty html takes the decoded Gmail snippet",
       gmail(GmailMessage{.payload = GmailMessagePart{},
                          .snippet = QStringLiteral("Tom &amp; Jerry &#x1F600;")}),
       QStringLiteral(u"Tom & Jerry \U0001F600")},
      {"html without text",
       gmail(GmailMessage{.payload = textPart("text/html", "<img src=x>"), .snippet = QStringLiteral("s")}),
       QStringLiteral("s")},
      {"no snippet", gmail(GmailMessage{}), std::nullopt},
      {"graph preview",
       MailEntity(MailEntityFields{.msMessage = OutlookMailMessage{.bodyPreview = QStringLiteral("pre")},
                                   .type = MailEntityType::microsoft,
                                   .hostEmail = QStringLiteral("me@x.io")}),
       QStringLiteral("pre")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.mail.snippet(), c.snippet);
  }
}

TEST(MailFlags, OwnLabelsAndThreadWideFlags) {
  auto labelled = [](QStringList labels) {
    return GmailMessage{.id = QStringLiteral("m"), .labelIds = labels};
  };
  // The mail's own message has just INBOX; UNREAD and STARRED are on a message of the thread. Both
  // flags must therefore look through the whole thread.
  const MailEntity thread =
      gmail(labelled({QStringLiteral("INBOX")}),
            QList<GmailMessage>{labelled({QStringLiteral("UNREAD"), QStringLiteral("STARRED")})});
  EXPECT_TRUE(thread.isUnread());
  EXPECT_TRUE(thread.isPinned());
  EXPECT_FALSE(thread.isArchive());
  // Archived is worked out from labels that do not place the mail anywhere, so a label list has to
  // exist. Without one nothing is known and the answer is no.
  EXPECT_FALSE(gmail(GmailMessage{}).isArchive()) << "no label list";
  // IMPORTANT and the categories say nothing about where a mail lies, so a mail with just these
  // counts as archived, while SPAM does place it.
  EXPECT_TRUE(gmail(labelled({QStringLiteral("IMPORTANT"), QStringLiteral("CATEGORY_UPDATES")})).isArchive());
  EXPECT_FALSE(gmail(labelled({QStringLiteral("SPAM")})).isArchive());
  EXPECT_TRUE(gmail(labelled({QStringLiteral("SPAM")})).isSpam());
  const MailEntity sent =
      gmail(labelled({QStringLiteral("SENT"), QStringLiteral("DRAFT"), QStringLiteral("TRASH")}));
  // The flags do not exclude one another: a single message can be sent, draft and trashed at once.
  EXPECT_TRUE(sent.isSent() && sent.isDraft() && sent.isTrash());
  // This mail has no thread id, so the link ends in the message id m.
  EXPECT_EQ(thread.link(), QStringLiteral("https://mail.google.com/mail/u/0/#inbox/m"));
}

} // namespace
} // namespace zarizo
