// Mail as it arrives in the wild, each message read the two ways the app
// reads mail (its own MIME parser, and the Gmail API's full-format record of
// the same message) and held against what Python's email package reads of
// it. mime_corpus/generate_expected.py wrote the expected values and the
// Gmail records once; this test needs no Python.

#include "features/mail/domain/gmail_helper.h"
#include "features/mail/domain/mail_entity.h"

#include "config/core/global_notifiers.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"
#include "platform/mime/mime_message.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

QString corpusPath(const QString &relative = QString()) {
  return test::sourcePath(QStringLiteral("tests/features/mail/domain/mime_corpus/") + relative);
}

QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QJsonObject &expectedValues() {
  static const QJsonObject all =
      QJsonDocument::fromJson(readFile(corpusPath(QStringLiteral("expected.json")))).object();
  return all;
}

QStringList corpusFiles() {
  return QDir(corpusPath()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

struct Person {
  QString name;
  QString address;
  bool operator==(const Person &) const = default;
};
struct File {
  QString name;
  QString cid;
  bool operator==(const File &) const = default;
};

void PrintTo(const Person &p, std::ostream *os) {
  *os << '"' << p.name.toStdString() << "\" <" << p.address.toStdString() << '>';
}
void PrintTo(const File &f, std::ostream *os) {
  *os << f.name.toStdString() << " cid:" << f.cid.toStdString();
}

// What a reader of the mail sees; a reader that cannot tell a field leaves
// it out.
struct Reading {
  std::optional<std::optional<QString>> subject;
  std::optional<std::optional<Person>> from;
  std::optional<QList<Person>> to, cc;
  std::optional<QString> text;
  std::optional<QList<File>> files;
};

// Line ends and the blanks a transfer encoding may drop at a line's end
// are not what a reader sees.
QString shown(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  static const QRegularExpression lineEnd(QStringLiteral("[ \\t]+\\n"));
  text.replace(lineEnd, QStringLiteral("\n"));
  while (text.endsWith(u'\n') || text.endsWith(u' ') || text.endsWith(u'\t'))
    text.chop(1);
  return text;
}

Person personOf(const QJsonValue &v) {
  return Person{v[QStringLiteral("name")].toString(), v[QStringLiteral("address")].toString()};
}
QList<Person> peopleOf(const QJsonValue &v) {
  QList<Person> out;
  for (const QJsonValue &e : v.toArray())
    out << personOf(e);
  return out;
}

Reading expectedReading(const QJsonObject &e) {
  Reading r;
  const QJsonValue subject = e[QStringLiteral("subject")];
  r.subject = subject.isNull() ? std::nullopt : std::optional<QString>(subject.toString());
  const QJsonValue from = e[QStringLiteral("from")];
  r.from = from.isNull() ? std::nullopt : std::optional<Person>(personOf(from));
  r.to = peopleOf(e[QStringLiteral("to")]);
  r.cc = peopleOf(e[QStringLiteral("cc")]);
  r.text = shown(e[QStringLiteral("text")].toString());
  QList<File> files;
  for (const QJsonValue &f : e[QStringLiteral("attachments")].toArray())
    files << File{f[QStringLiteral("name")].toString(), f[QStringLiteral("cid")].toString()};
  r.files = files;
  return r;
}

QList<Person> peopleOf(const QList<MimeAddress> &list) {
  QList<Person> out;
  for (const MimeAddress &a : list)
    out << Person{a.name.value_or(QString()), a.address};
  return out;
}
QList<Person> peopleOf(const QList<MailUserEntity> &list) {
  QList<Person> out;
  for (const MailUserEntity &u : list)
    out << Person{u.name.value_or(QString()), u.address};
  return out;
}

Reading headersOf(const MailEntity &mail) {
  Reading r;
  r.subject = mail.subject();
  const std::optional<MailUserEntity> from = mail.from();
  r.from = from ? std::optional<Person>(Person{from->name.value_or(QString()), from->address}) : std::nullopt;
  r.to = peopleOf(mail.to());
  r.cc = peopleOf(mail.cc());
  r.text = shown(mail.html().value_or(QString()));
  return r;
}

// The app's own parser: the message itself, and the thread view's copy of
// it (the payload a sent mail is shown with until the account lists it).
Reading mimeReading(const MimeMessage &message) {
  Reading r;
  r.subject = message.subject();
  r.from = message.from().isEmpty() ? std::nullopt : std::optional<Person>(peopleOf(message.from()).first());
  r.to = peopleOf(message.to());
  r.cc = peopleOf(message.cc());
  QList<File> files;
  for (const MimePart *part : message.attachments())
    files << File{part->fileName, part->contentId};
  r.files = files;
  return r;
}

MailEntity shownCopyOf(const MimeMessage &message) {
  GmailMessage m{.id = QStringLiteral("sent-1"),
                 .payload = GmailHelper::gmailPayloadFromMimeMessage(message),
                 .threadId = QStringLiteral("t-1")};
  return MailEntity(MailEntityFields{.gmailMessage = std::move(m), .hostEmail = QStringLiteral("me@x.io")});
}

Reading gmailReading(const MailEntity &mail) {
  Reading r = headersOf(mail);
  QList<File> files;
  for (const MailFileEntity &f : mail.getAttachments())
    files << File{f.name, f.cid};
  r.files = files;
  return r;
}

void expectAgrees(const Reading &got, const Reading &want) {
  if (got.subject) {
    EXPECT_EQ(*got.subject, *want.subject) << "subject";
  }
  if (got.from) {
    EXPECT_EQ(*got.from, *want.from) << "sender";
  }
  if (got.to) {
    EXPECT_EQ(*got.to, *want.to) << "To";
  }
  if (got.cc) {
    EXPECT_EQ(*got.cc, *want.cc) << "Cc";
  }
  if (got.text) {
    EXPECT_EQ(*got.text, *want.text) << "text";
  }
  if (got.files) {
    EXPECT_EQ(*got.files, *want.files) << "attachments";
  }
}

class MimeCorpus : public ::testing::TestWithParam<QString> {
protected:
  // Signed out, a mail's date moves; nothing here reads dates, but the
  // records are made as the signed-in app makes them.
  void SetUp() override { authStateListenable().setValue(true); }
  void TearDown() override { authStateListenable().setValue(false); }

  Reading expected() const {
    const QJsonValue e = expectedValues()[GetParam()];
    EXPECT_TRUE(e.isObject()) << "no expected values for " << GetParam().toStdString()
                              << ": run mime_corpus/generate_expected.py";
    return expectedReading(e.toObject());
  }
};

TEST_P(MimeCorpus, TheAppsMimeParserReadsWhatPythonReads) {
  const std::optional<MimeMessage> message = MimeMessage::parse(readFile(corpusPath(GetParam())));
  ASSERT_TRUE(message);
  const Reading want = expected();
  {
    SCOPED_TRACE("the parsed message");
    expectAgrees(mimeReading(*message), want);
  }
  {
    SCOPED_TRACE("the thread view's copy of it");
    expectAgrees(headersOf(shownCopyOf(*message)), want);
  }
}

TEST_P(MimeCorpus, TheGmailFullFormatRecordReadsWhatPythonReads) {
  QString stem = GetParam();
  stem.chop(4);
  const Json tree =
      json::parse(readFile(corpusPath(QStringLiteral("gmail/") + stem + QStringLiteral(".json"))));
  const MailEntity mail(MailEntityFields{.gmailMessage = GmailMessage::fromJson(JsonView(tree)),
                                         .hostEmail = QStringLiteral("me@x.io")});
  expectAgrees(gmailReading(mail), expected());
}

std::string caseName(const ::testing::TestParamInfo<QString> &info) {
  QString name = info.param;
  name.chop(4);
  static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9]"));
  return (QStringLiteral("m") + name.replace(other, QStringLiteral("_"))).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Messages, MimeCorpus, ::testing::ValuesIn(corpusFiles()), caseName);

TEST(MimeCorpusFiles, EveryMessageHasItsExpectedValuesAndGmailRecord) {
  const QStringList files = corpusFiles();
  EXPECT_GE(files.size(), 30);
  EXPECT_EQ(expectedValues().size(), files.size()) << "expected.json is older than the messages";
  for (const QString &file : files) {
    QString stem = file;
    stem.chop(4);
    EXPECT_TRUE(expectedValues().contains(file)) << file.toStdString();
    EXPECT_TRUE(QFile::exists(corpusPath(QStringLiteral("gmail/") + stem + QStringLiteral(".json"))))
        << file.toStdString();
  }
}

} // namespace
} // namespace zarizo
