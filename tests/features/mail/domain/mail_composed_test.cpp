#include "features/mail/domain/gmail_helper.h"
#include "features/mail/domain/mail_entity.h"
#include "features/mail/domain/outgoing_body.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

MimeMessage composed() {
  mime::OutgoingMail mail;
  mail.from = MimeAddress{QStringLiteral("Ann"), QStringLiteral("ann@x.io")};
  mail.to = {MimeAddress{QStringLiteral(u"B\u00f6b"), QStringLiteral("bob@y.io")}};
  mail.cc = {MimeAddress{std::nullopt, QStringLiteral("cy@y.io")}};
  mail.subject = mime::encodeSubjectRfc2047(QStringLiteral("Plan"));
  mail.html = QStringLiteral("<p>Hi <img src=\"cid:img1\"></p>");
  mail.attachments = {
      {QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QString(), QByteArray("%PDF")}};
  mail.inlineImages = {
      {QStringLiteral("i.png"), QStringLiteral("image/png"), QStringLiteral("img1"), QByteArray("PNG")}};
  return mime::buildMessage(mail);
}

ComposedMail draft(MailEntityType type, std::optional<MimeMessage> mime) {
  return ComposedMail{.draftId = QStringLiteral("d1"),
                      .account =
                          MailUserEntity{QStringLiteral("ann@x.io"), QStringLiteral("Ann"), std::nullopt},
                      .type = type,
                      .messageId = QStringLiteral("m1"),
                      .mime = std::move(mime),
                      .subject = QStringLiteral("Plan typed"),
                      .threadId = QStringLiteral("t1")};
}

TEST(ComposedMail, GmailRecordReadsItsMimeText) {
  const MailEntity mail = MailEntity::fromComposed(draft(MailEntityType::google, composed()));
  EXPECT_EQ(mail.hostEmail(), QStringLiteral("ann@x.io"));
  EXPECT_EQ(mail.draftSubject(), QStringLiteral("Plan typed"));
  EXPECT_EQ(mail.gmailMessage()->payload->headers->size(), 1);
  EXPECT_EQ(mail.subject(), QStringLiteral("Plan")) << "the header's encoded words decoded";
  EXPECT_FALSE(mail.labelIds());
  EXPECT_EQ(mail.from(), (MailUserEntity{QStringLiteral("ann@x.io"), QStringLiteral("Ann"), std::nullopt}));
  EXPECT_EQ(mail.to(),
            (QList<MailUserEntity>{{QStringLiteral("bob@y.io"), QStringLiteral(u"B\u00f6b"), std::nullopt}}));
  EXPECT_EQ(mail.cc(), (QList<MailUserEntity>{{QStringLiteral("cy@y.io"), std::nullopt, std::nullopt}}));
  EXPECT_EQ(mail.html(), QStringLiteral("<p>Hi <img src=\"cid:img1\"></p>"));
  EXPECT_EQ(mail.snippet(), QStringLiteral("Hi  ")) << "a trailing blank run stays, as two spaces";

  const MailEntity bare = MailEntity::fromComposed(draft(MailEntityType::google, std::nullopt));
  EXPECT_EQ(bare.subject(), QStringLiteral("Plan typed"));
  EXPECT_EQ(bare.gmailMessage()->raw, QString());
  EXPECT_EQ(bare.snippet(), std::nullopt) << "no html part and no Gmail snippet";
}

TEST(ComposedMail, GraphRecordListsFilesBeforeInlineImages) {
  const MailEntity mail = MailEntity::fromComposed(draft(MailEntityType::microsoft, composed()));
  const OutlookMailMessage &m = *mail.msMessage();
  EXPECT_EQ(m.subject, QStringLiteral("Plan typed"));
  EXPECT_EQ(m.from->emailAddress->name, QStringLiteral("Ann"));
  ASSERT_EQ(m.toRecipients->size(), 1);
  EXPECT_EQ((*m.toRecipients)[0].emailAddress->address, QStringLiteral("bob@y.io"));
  EXPECT_FALSE((*m.toRecipients)[0].emailAddress->name);
  EXPECT_EQ(m.body->content, QStringLiteral("<p>Hi <img src=\"cid:img1\"></p>"));
  EXPECT_EQ(m.hasAttachments, true);
  ASSERT_EQ(m.attachments->size(), 2);
  EXPECT_EQ((*m.attachments)[0].name, QStringLiteral("a.pdf"));
  EXPECT_EQ((*m.attachments)[0].isInline, false);
  EXPECT_EQ((*m.attachments)[0].id, QStringLiteral("2"));
  EXPECT_EQ((*m.attachments)[0].contentId, QString());
  EXPECT_EQ((*m.attachments)[1].isInline, true);
  EXPECT_EQ((*m.attachments)[1].contentId, QStringLiteral("img1"));
  EXPECT_EQ((*m.attachments)[1].contentBytes, QStringLiteral("UE5H"));

  const OutlookMailMessage empty =
      *MailEntity::fromComposed(draft(MailEntityType::microsoft, std::nullopt)).msMessage();
  EXPECT_EQ(empty.toRecipients->size(), 0);
  EXPECT_EQ(empty.hasAttachments, false);
  EXPECT_FALSE(empty.attachments);
  EXPECT_FALSE(empty.body->content);
}

QByteArray crlf(const char *text) {
  return QByteArray(text).replace("\n", "\r\n");
}

// The copy a thread view shows of a sent mail holds its text in UTF-8, and
// its label says so: read by the old charset "¡" would show as "Â¡".
TEST(GmailPayload, TextInALegacyCharsetReadsBackAsWritten) {
  const std::optional<MimeMessage> message = MimeMessage::parse(
      crlf("From: a@x.io\nContent-Type: multipart/alternative; boundary=b\n\n"
           "--b\nContent-Type: text/plain; charset=\"iso-8859-1\"; format=flowed\n"
           "Content-Transfer-Encoding: quoted-printable\n\n=A1This is ready, se=F1or.\n"
           "--b\nContent-Type: text/html; charset=windows-1252\nContent-Transfer-Encoding: 8bit\n\n"
           "<p>\x93quoted\x94 \x80 5</p>\n--b--\n"));
  ASSERT_TRUE(message);
  const GmailMessagePart root = GmailHelper::gmailPayloadFromMimeMessage(*message);
  const MailEntity shown(MailEntityFields{.gmailMessage = GmailMessage{.payload = root},
                                          .hostEmail = QStringLiteral("me@x.io")});
  EXPECT_EQ(shown.html(), QStringLiteral(u"<p>\u201cquoted\u201d \u20ac 5</p>"));
  const MailEntity plain(MailEntityFields{
      .gmailMessage =
          GmailMessage{.payload = GmailMessagePart{.parts = QList<GmailMessagePart>{root.parts->at(0)}}},
      .hostEmail = QStringLiteral("me@x.io")});
  EXPECT_EQ(plain.html(), QStringLiteral(u"\u00a1This is ready, se\u00f1or."));
  const auto contentType = [](const GmailMessagePart &part) {
    for (const GmailHeader &h : *part.headers)
      if (h.name == QLatin1String("Content-Type"))
        return h.value.value_or(QString());
    return QString();
  };
  EXPECT_EQ(contentType(root.parts->at(0)), QStringLiteral("text/plain; charset=utf-8; format=flowed"));
  EXPECT_EQ(contentType(root.parts->at(1)), QStringLiteral("text/html; charset=utf-8"));
}

TEST(GmailPayload, FromMimeMessage) {
  struct Case {
    const char *label;
    const char *mime;
    QStringList mimeTypes; // root, then children
    QList<QByteArray> contents;
    QStringList fileNames;
  };
  const Case cases[] = {
      {"single plain part",
       "From: a@x.io\nContent-Type: text/plain; charset=iso-8859-1\n\ncaf\xe9",
       {"text/plain"},
       {QByteArray("caf\xc3\xa9")},
       {""}},
      {"alternative",
       "From: a@x.io\nContent-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: "
       "text/plain\n\nhi\n"
       "--b\nContent-Type: text/html\n\n<p>hi</p>\n--b--\n",
       {"multipart/alternative", "text/plain", "text/html"},
       {QByteArray(), QByteArray("hi"), QByteArray("<p>hi</p>")},
       {"", "", ""}},
      {"escaped html becomes markup",
       "From: a@x.io\nContent-Type: text/html\n\n&lt;p&gt;Hi&lt;/p&gt;",
       {"text/html"},
       {QByteArray("<p>Hi</p>")},
       {""}},
      {"html with a raw tag stays",
       "From: a@x.io\nContent-Type: text/html\n\n<b>&lt;p&gt;</b>",
       {"text/html"},
       {QByteArray("<b>&lt;p&gt;</b>")},
       {""}},
      {"encoded file name and empty body",
       "From: a@x.io\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n\n"
       "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; "
       "filename=\"=?UTF-8?Q?R=C3=A9sum=C3=A9.pdf?=\"\n"
       "Content-Transfer-Encoding: base64\n\nJVBERg==\n--b--\n",
       {"multipart/mixed", "text/plain", "application/pdf"},
       {QByteArray(), QByteArray(), QByteArray("%PDF")},
       {"", "", QStringLiteral(u"R\u00e9sum\u00e9.pdf")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<MimeMessage> message = MimeMessage::parse(crlf(c.mime));
    ASSERT_TRUE(message);
    const GmailMessagePart root = GmailHelper::gmailPayloadFromMimeMessage(*message);
    QList<GmailMessagePart> all{root};
    if (root.parts)
      all += *root.parts;
    else
      EXPECT_FALSE(root.parts) << "no empty list";
    ASSERT_EQ(all.size(), c.mimeTypes.size());
    EXPECT_EQ(root.headers->first().name, QStringLiteral("From"));
    for (qsizetype i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].mimeType, c.mimeTypes[i]);
      EXPECT_EQ(all[i].body->size, c.contents[i].size());
      EXPECT_EQ(all[i].body->data,
                c.contents[i].isEmpty()
                    ? std::nullopt
                    : std::optional<QString>(QString::fromLatin1(c.contents[i].toBase64())));
      EXPECT_EQ(all[i].filename, c.fileNames[i]);
      EXPECT_FALSE(all[i].body->attachmentId);
    }
    if (all.size() > 2) {
      EXPECT_NE(all[1].partId, all[2].partId);
    }
  }
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(OutgoingBody, PastedImagesBecomeCidPartsAndTypedMarkupStaysText) {
  int counter = 0;
  const auto ids = [&] { return QStringLiteral("u%1").arg(++counter); };
  const QByteArray known("KNOWN");
  const QList<MailFileEntity> answered{{known, QStringLiteral("k.png"), QStringLiteral("k"),
                                        QStringLiteral("cid-k"), QStringLiteral("image/png")}};
  const QString pasted = QString::fromLatin1(QByteArray("NEW").toBase64());
  const QString html = QStringLiteral("<p>&lt;b&gt;x&lt;/b&gt;&nbsp;y &amp;nbsp;</p>"
                                      "<img src=\"data:image/png;base64,%1\" data-filename=\"a.png\">"
                                      "<img src=\"data:image/png;base64,%1\">"
                                      "<img src=\"data:image/png;base64,%2\"><img src=\"https://x/y.png\">")
                           .arg(pasted, QString::fromLatin1(known.toBase64()));
  const OutgoingBody body = prepareOutgoingBody(html, answered, ids);
  ASSERT_EQ(body.newInlineImages.size(), 2) << "the same picture pasted twice is sent twice";
  EXPECT_EQ(body.newInlineImages[0].name, QStringLiteral("a.png"));
  EXPECT_EQ(body.newInlineImages[0].data, QByteArray("NEW"));
  EXPECT_EQ(body.newInlineImages[0].mimeType, QStringLiteral("image/png"));
  EXPECT_NE(body.newInlineImages[0].cid, body.newInlineImages[1].cid);
  EXPECT_EQ(body.html, QStringLiteral(u"<p>&lt;b&gt;x&lt;/b&gt;\u00a0y &amp;nbsp;</p>") +
                           QStringLiteral("<img src=\"cid:%1\" data-filename=\"a.png\"><img src=\"cid:%2\">"
                                          "<img src=\"cid:cid-k\"><img src=\"https://x/y.png\">")
                               .arg(body.newInlineImages[0].cid, body.newInlineImages[1].cid));
}

} // namespace
} // namespace zarizo
