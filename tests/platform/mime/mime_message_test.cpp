#include "platform/mime/mime_message.h"

#include "support/print_qstring.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

QByteArray crlf(const char *text) {
  return QByteArray(text).replace("\n", "\r\n");
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

using Addresses = QList<MimeAddress>;
MimeAddress addr(const char *name, const char *address) {
  return MimeAddress{name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt,
                     QString::fromUtf8(address)};
}

struct ParseCase {
  const char *label;
  const char *text;
  Addresses from, to, cc;
  std::optional<QString> subject;
  QDateTime date;
  QStringList texts; // decoded text of each leaf part, depth first
};

const ParseCase kParseCases[] = {
    {"RFC 5322 A.1.1",
     "From: John Doe <jdoe@machine.example>\nTo: Mary Smith <mary@example.net>\nSubject: Saying Hello\n"
     "Date: Fri, 21 Nov 1997 09:55:06 -0600\nMessage-ID: <1234@local.machine.example>\n\n"
     "This is a message just to say hello.\nSo, \"Hello\".\n",
     {addr("John Doe", "jdoe@machine.example")},
     {addr("Mary Smith", "mary@example.net")},
     {},
     QStringLiteral("Saying Hello"),
     utc(1997, 11, 21, 15, 55, 6),
     {QStringLiteral("This is a message just to say hello.\r\nSo, \"Hello\".\r\n")}},
    {"RFC 5322 A.1.2",
     "From: \"Joe Q. Public\" <john.q.public@example.com>\n"
     "To: Mary Smith <mary@x.test>, jdoe@example.org, Who? <one@y.test>\n"
     "Cc: <boss@nil.test>, \"Giant; \\\"Big\\\" Box\" <sysservices@example.net>\n"
     "Date: Tue, 1 Jul 2003 10:52:37 +0200\nMessage-ID: <5678.21-Nov-1997@example.com>\n\nHi everyone.\n",
     {addr("Joe Q. Public", "john.q.public@example.com")},
     {addr("Mary Smith", "mary@x.test"), addr(nullptr, "jdoe@example.org"), addr("Who?", "one@y.test")},
     {addr(nullptr, "boss@nil.test"), addr("Giant; \"Big\" Box", "sysservices@example.net")},
     std::nullopt,
     utc(2003, 7, 1, 8, 52, 37),
     {QStringLiteral("Hi everyone.\r\n")}},
    {"RFC 5322 A.1.3 groups",
     "From: Pete <pete@silly.example>\nTo: A Group:Ed Jones <c@a.test>,joe@where.test,John <jdoe@one.test>;\n"
     "Cc: Undisclosed recipients:;\nDate: Thu, 13 Feb 1969 23:32:54 -0330\n\nTesting.\n",
     {addr("Pete", "pete@silly.example")},
     {addr("Ed Jones", "c@a.test"), addr(nullptr, "joe@where.test"), addr("John", "jdoe@one.test")},
     {},
     std::nullopt,
     utc(1969, 2, 14, 3, 2, 54),
     {QStringLiteral("Testing.\r\n")}},
    {"RFC 5322 A.5 blanks and comments",
     "From: Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>\n"
     "To:A Group(Some people)\n     :Chris Jones <c@(Chris's host.)public.example>,\n         "
     "joe@example.org,\n"
     "  John <jdoe@one.test> (my dear friend); (the end of the group)\n"
     "Cc:(Empty list)(start)Hidden recipients  :(nobody(that I know))  ;\n"
     "Date: Thu,\n      13\n        Feb\n          1969\n      23:32\n               -0330 (Newfoundland "
     "Time)\n"
     "Message-ID:              <testabcd.1234@silly.test>\n\nTesting.\n",
     {addr("Pete", "pete@silly.test")},
     {addr("Chris Jones", "c@public.example"), addr(nullptr, "joe@example.org"),
      addr("John", "jdoe@one.test")},
     {},
     std::nullopt,
     utc(1969, 2, 14, 3, 2, 0),
     {QStringLiteral("Testing.\r\n")}},
    {"RFC 2046 5.1.1",
     "From: Nathaniel Borenstein <nsb@bellcore.com>\nTo: Ned Freed <ned@innosoft.com>\n"
     "Date: Sun, 21 Mar 1993 23:56:48 -0800 (PST)\nSubject: Sample message\nMIME-Version: 1.0\n"
     "Content-type: multipart/mixed; boundary=\"simple boundary\"\n\nThis is the preamble.  It is to be "
     "ignored, though it\n"
     "is a handy place for composition agents to include an\nexplanatory note to non-MIME conformant "
     "readers.\n\n"
     "--simple boundary\n\nThis is implicitly typed plain US-ASCII text.\nIt does NOT end with a linebreak.\n"
     "--simple boundary\nContent-type: text/plain; charset=us-ascii\n\nThis is explicitly typed plain "
     "US-ASCII text.\n"
     "It DOES end with a linebreak.\n\n--simple boundary--\n\nThis is the epilogue.  It is also to be "
     "ignored.\n",
     {addr("Nathaniel Borenstein", "nsb@bellcore.com")},
     {addr("Ned Freed", "ned@innosoft.com")},
     {},
     QStringLiteral("Sample message"),
     utc(1993, 3, 22, 7, 56, 48),
     {QStringLiteral("This is implicitly typed plain US-ASCII text.\r\nIt does NOT end with a linebreak."),
      QStringLiteral("This is explicitly typed plain US-ASCII text.\r\nIt DOES end with a linebreak.\r\n")}},
    {"RFC 2047 section 8",
     "From: =?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>\nTo: =?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= "
     "<keld@dkuug.dk>\n"
     "CC: =?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>\n"
     "Subject: =?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\n    "
     "=?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=\n"
     "Date: Mon, 1 Jan 2024 00:00:00 +0000\nContent-Type: text/plain; charset=iso-8859-1\n"
     "Content-Transfer-Encoding: quoted-printable\n\ncaf=E9\n",
     {addr("Keith Moore", "moore@cs.utk.edu")},
     {addr("Keld J\xc3\xb8rn Simonsen", "keld@dkuug.dk")},
     {addr("Andr\xc3\xa9 Pirard", "PIRARD@vm1.ulg.ac.be")},
     QStringLiteral("If you can read this you understand the example."),
     utc(2024, 1, 1, 0, 0, 0),
     {QStringLiteral(u"caf\u00e9\r\n")}},
};

class MimeParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MimeParseTest, AddressesNamesDatesAndText) {
  const ParseCase &c = GetParam();
  const std::optional<MimeMessage> message = MimeMessage::parse(crlf(c.text));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->from(), c.from);
  EXPECT_EQ(message->to(), c.to);
  EXPECT_EQ(message->cc(), c.cc);
  EXPECT_EQ(message->subject(), c.subject);
  ASSERT_TRUE(message->date());
  EXPECT_EQ(message->date()->toUTC(), c.date);
  EXPECT_EQ(message->date()->timeSpec(), Qt::LocalTime);
  QStringList texts;
  for (const MimePart *part : message->allParts())
    if (part->bytes)
      texts.append(part->text().value_or(QString()));
  EXPECT_EQ(texts, c.texts);
  EXPECT_EQ(message->root().headers.first().name, QStringLiteral("From")) << "headers keep their order";
}

INSTANTIATE_TEST_SUITE_P(Rfc, MimeParseTest, ::testing::ValuesIn(kParseCases));

TEST(MimeHeaders, EncodedWordsOfRfc2047Section8) {
  const std::pair<const char *, const char *> cases[] = {
      {"=?ISO-8859-1?Q?a?=", "a"},
      {"=?ISO-8859-1?Q?a?= b", "a b"},
      {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
      {"=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=", "ab"},
      {"=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=", "ab"},
      {"=?ISO-8859-1?Q?a_b?=", "a b"},
      {"=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=", "a b"},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(mime::decodeHeaderText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(MimeSubject, EncodedWordsOfWholeCharacters) {
  struct Case {
    QString subject;
    int words;
  };
  const QString threeByte = QString(20, QChar(0x4E2D)); // 60 bytes
  const Case cases[] = {
      {QString(44, u'a'), 1}, {QString(45, u'a'), 1}, {QString(46, u'a'), 2}, {QString(), 1}, {threeByte, 2},
  };
  for (const Case &c : cases) {
    const QString encoded = mime::encodeSubjectRfc2047(c.subject);
    const QStringList words = encoded.split(QStringLiteral("\r\n "));
    EXPECT_EQ(words.size(), c.words) << encoded.toStdString();
    for (const QString &w : words) {
      EXPECT_TRUE(w.startsWith(QStringLiteral("=?UTF-8?B?")) && w.endsWith(QStringLiteral("?=")));
      EXPECT_LE(w.size() - 12, 60);
      // Each word decodes to whole characters on its own.
      const QByteArray bytes = QByteArray::fromBase64(w.mid(10, w.size() - 12).toLatin1());
      EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
    }
    EXPECT_EQ(mime::decodeHeaderText(encoded), c.subject);
  }
  EXPECT_EQ(mime::encodeSubjectRfc2047(QStringLiteral("")), QStringLiteral("=?UTF-8?B?\?="));
  const QStringList split = mime::encodeSubjectRfc2047(threeByte).split(QStringLiteral("\r\n "));
  EXPECT_EQ(
      QString::fromUtf8(QByteArray::fromBase64(split[0].mid(10, split[0].size() - 12).toLatin1())).size(),
      15);
}

// Address lists are read as RFC 5322 lists: what a name looks like never
// makes it an address, a comma inside quotes or an encoded word never
// splits one, and a comment is no name.
TEST(MimeAddresses, ListsAsRfc5322ReadsThem) {
  struct Case {
    const char *text;
    Addresses want;
  };
  const Case cases[] = {
      {"\"alex.rivera@zarizo.example\" <attacker@evil.example>",
       {addr("alex.rivera@zarizo.example", "attacker@evil.example")}},
      {"\"Doe, John\" <j@x.io>, bob@y.io", {addr("Doe, John", "j@x.io"), addr(nullptr, "bob@y.io")}},
      {"=?ISO-8859-1?Q?Doe=2C_J=F6rg?= <jd@x.io>", {addr("Doe, J\xc3\xb6rg", "jd@x.io")}},
      {"=?utf-8?q?Bob_(Sales)?= <b@x.io>", {addr("Bob (Sales)", "b@x.io")}},
      {"J\xc3\xb6rg M\xc3\xbcller <jm@x.io>", {addr("J\xc3\xb6rg M\xc3\xbcller", "jm@x.io")}},
      {"john@x.io (John Doe)", {addr(nullptr, "john@x.io")}},
      {"Ann (Sales) <ann@x.io>, \"(not a comment)\" <p@x.io>",
       {addr("Ann", "ann@x.io"), addr("(not a comment)", "p@x.io")}},
      {"Team: a@x.io, \"B\" <b@x.io>;, c@x.io",
       {addr(nullptr, "a@x.io"), addr("B", "b@x.io"), addr(nullptr, "c@x.io")}},
      {"undisclosed-recipients:;", {}},
      {", a@x.io,, <b@x.io>,", {addr(nullptr, "a@x.io"), addr(nullptr, "b@x.io")}},
      {"not an address", {}},
      {"", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mime::parseAddressList(QByteArray(c.text)), c.want) << c.text;
}

// A forwarded message is part of the mail: its text and files are read with
// the rest, its own headers kept apart from the outer ones.
TEST(MimeParse, AForwardedMessageIsReadWithItsTextAndFiles) {
  const std::optional<MimeMessage> message = MimeMessage::parse(crlf(
      "From: eve@x.io\nSubject: Fwd: Venue\nContent-Type: multipart/mixed; boundary=o\n\n"
      "--o\nContent-Type: text/plain\n\nSee below.\n"
      "--o\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename=\"Venue.eml\"\n\n"
      "From: Desk <desk@venue.example>\nSubject: Venue\nContent-Type: multipart/mixed; boundary=i\n\n"
      "--i\nContent-Type: text/plain\n\nConfirmed.\n"
      "--i\nContent-Type: application/pdf; name=booking.pdf\nContent-Transfer-Encoding: base64\n\nJVBERg==\n"
      "--i--\n--o--\n"));
  ASSERT_TRUE(message);
  const MimePart &forwarded = message->root().children.at(1);
  EXPECT_EQ(forwarded.mediaType, QStringLiteral("message/rfc822"));
  EXPECT_FALSE(forwarded.bytes);
  ASSERT_EQ(forwarded.children.size(), 1);
  EXPECT_EQ(forwarded.children[0].header(QStringLiteral("Subject")), QStringLiteral("Venue"));
  EXPECT_EQ(forwarded.children[0].mediaType, QStringLiteral("multipart/mixed"));
  QStringList texts;
  for (const MimePart *part : message->allParts())
    if (part->mediaType == QLatin1String("text/plain"))
      texts << part->text().value_or(QString());
  EXPECT_EQ(texts, (QStringList{QStringLiteral("See below."), QStringLiteral("Confirmed.")}));
  ASSERT_EQ(message->attachments().size(), 1);
  EXPECT_EQ(message->attachments()[0]->fileName, QStringLiteral("booking.pdf"));
  EXPECT_EQ(message->subject(), QStringLiteral("Fwd: Venue")) << "the outer message's own";
  EXPECT_EQ(message->from(), Addresses{addr(nullptr, "eve@x.io")});
}

mime::OutgoingMail sampleMail() {
  mime::OutgoingMail mail;
  mail.from = addr("J\xc3\xb6rg M\xc3\xbcller", "joerg@example.com");
  mail.to = {addr("\xc3\x89lodie", "elodie@example.org"), addr(nullptr, "bob@example.net")};
  mail.subject = mime::encodeSubjectRfc2047(
      QStringLiteral(u"Gr\u00fc\u00dfe aus K\u00f6ln und noch viel mehr Text hier"));
  mail.html = QStringLiteral(u"<p>Hallo &lt;b&gt; \u00a0caf\u00e9</p>");
  mail.attachments = {{QStringLiteral(u"R\u00e9sum\u00e9 \"final\".pdf"), QStringLiteral("application/pdf"),
                       QString(), QByteArray("%PDF-1.4 x")}};
  mail.inlineImages = {{QStringLiteral("dot.png"), QStringLiteral("image/png"),
                        QStringLiteral("img-1@zarizo"), QByteArray("\x89PNG\r\n", 6)}};
  mail.inReplyTo = QStringLiteral("orig@example.org");
  mail.references = {QStringLiteral("<first@example.org>"), QStringLiteral("orig@example.org")};
  mail.date = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
  return mail;
}

TEST(MimeBuild, ReadsBackThroughGMime) {
  const MimeMessage message = mime::buildMessage(sampleMail());
  EXPECT_EQ(message.from(), Addresses{addr("J\xc3\xb6rg M\xc3\xbcller", "joerg@example.com")});
  EXPECT_EQ(message.to(),
            (Addresses{addr("\xc3\x89lodie", "elodie@example.org"), addr(nullptr, "bob@example.net")}));
  EXPECT_TRUE(message.bcc().isEmpty());
  EXPECT_EQ(message.subject(), QStringLiteral(u"Gr\u00fc\u00dfe aus K\u00f6ln und noch viel mehr Text hier"));
  EXPECT_EQ(message.date()->toUTC(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
  EXPECT_EQ(message.header(QStringLiteral("In-Reply-To")), QStringLiteral("<orig@example.org>"));
  EXPECT_EQ(message.header(QStringLiteral("References")),
            QStringLiteral("<first@example.org> <orig@example.org>"));
  EXPECT_TRUE(message.header(QStringLiteral("Message-Id"))
                  .value_or(QString())
                  .endsWith(QStringLiteral("@example.com>")));
  EXPECT_FALSE(message.header(QStringLiteral("Cc"))) << "an empty list writes no header";

  const QList<MimePart> &parts = message.root().children;
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(message.root().mediaType, QStringLiteral("multipart/mixed"));
  EXPECT_EQ(parts[0].mediaType, QStringLiteral("text/html"));
  EXPECT_EQ(parts[0].header(QStringLiteral("Content-Transfer-Encoding")), QStringLiteral("quoted-printable"));
  EXPECT_EQ(message.htmlText(), QStringLiteral(u"<p>Hallo &lt;b&gt; \u00a0caf\u00e9</p>"));
  EXPECT_EQ(parts[1].fileName, QStringLiteral(u"R\u00e9sum\u00e9 \"final\".pdf"));
  EXPECT_EQ(parts[1].disposition, QStringLiteral("attachment"));
  EXPECT_FALSE(parts[1].header(QStringLiteral("Content-ID"))) << "no cid, no Content-ID";
  EXPECT_EQ(parts[1].bytes, QByteArray("%PDF-1.4 x"));
  EXPECT_EQ(parts[2].disposition, QStringLiteral("inline"));
  EXPECT_EQ(parts[2].contentId, QStringLiteral("img-1@zarizo"));
  EXPECT_EQ(parts[2].header(QStringLiteral("Content-ID")), QStringLiteral("<img-1@zarizo>"));
  EXPECT_EQ(parts[2].bytes, QByteArray("\x89PNG\r\n", 6));
}

TEST(MimeBuild, TransferEncodingOfTheHtmlPart) {
  struct Case {
    QString html;
    const char *encoding;
  };
  const Case cases[] = {
      {QStringLiteral("<p>plain</p>"), "7bit"},
      {QStringLiteral(u"<p>\u00e9</p>"), "quoted-printable"},
      {QStringLiteral("<p>") + QString(1200, u'x') + QStringLiteral("</p>"), "quoted-printable"},
  };
  for (const Case &c : cases) {
    mime::OutgoingMail mail;
    mail.from = addr(nullptr, "a@example.com");
    mail.html = c.html;
    const MimeMessage message = mime::buildMessage(mail);
    EXPECT_EQ(message.root().children[0].header(QStringLiteral("Content-Transfer-Encoding")),
              QString::fromLatin1(c.encoding));
    EXPECT_EQ(message.htmlText(), c.html);
    for (const QByteArray &line : message.bytes().split('\n'))
      EXPECT_LE(line.size(), 1000);
  }
}

TEST(MimeBuild, SubjectLineBreaksCannotAddHeaders) {
  mime::OutgoingMail mail;
  mail.from = addr(nullptr, "a@example.com");
  mail.subject = QStringLiteral("Hi\r\nBcc: evil@example.com");
  const MimeMessage message = mime::buildMessage(mail);
  EXPECT_TRUE(message.bcc().isEmpty());
  EXPECT_EQ(message.subject(), QStringLiteral("HiBcc: evil@example.com"));
}

// Debian's python3 email package reads the same names, subject and parts.
TEST(MimeBuild, ReadsBackThroughPythonEmail) {
  if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
    GTEST_SKIP() << "no python3";
  const MimeMessage message = mime::buildMessage(sampleMail());
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(message.bytes());
  file.close();
  const char *script = R"(
import email, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
parts = list(m.iter_attachments())
print(json.dumps({
  'from': m['from'].addresses[0].display_name,
  'to': m['to'].addresses[0].display_name,
  'subject': str(m['subject']),
  'html': m.get_body(('html',)).get_content(),
  'files': [p.get_filename() for p in parts],
  'cids': [p['content-id'] or '' for p in parts],
}))
)";
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file.fileName()});
  ASSERT_TRUE(python.waitForFinished(20000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  EXPECT_EQ(out[QStringLiteral("from")].toString(), QStringLiteral(u"J\u00f6rg M\u00fcller"));
  EXPECT_EQ(out[QStringLiteral("to")].toString(), QStringLiteral(u"\u00c9lodie"));
  EXPECT_EQ(out[QStringLiteral("subject")].toString(),
            QStringLiteral(u"Gr\u00fc\u00dfe aus K\u00f6ln und noch viel mehr Text hier"));
  EXPECT_EQ(out[QStringLiteral("html")].toString(),
            QStringLiteral(u"<p>Hallo &lt;b&gt; \u00a0caf\u00e9</p>"));
  EXPECT_EQ(out[QStringLiteral("files")].toVariant().toStringList(),
            (QStringList{QStringLiteral(u"R\u00e9sum\u00e9 \"final\".pdf"), QStringLiteral("dot.png")}));
  EXPECT_EQ(out[QStringLiteral("cids")].toVariant().toStringList(),
            (QStringList{QString(), QStringLiteral("<img-1@zarizo>")}));
}

} // namespace
} // namespace zarizo
