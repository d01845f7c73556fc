#include "features/common/utils/mail_compose.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

MailComposeUser user(const char *name, const char *address) {
  return {QString::fromLatin1(address), QString::fromLatin1(name)};
}

const MailComposeUser me = user("Me", "me@zarizo.test");

MailComposeSource strangerMail() {
  MailComposeSource mail;
  mail.hostEmail = me.address;
  mail.from = user("Ann", "ann@x.test");
  mail.to = {me, user("Bo", "bo@x.test"), user("Cy", "cy@x.test")};
  mail.cc = {me, user("Di", "di@x.test")};
  mail.bcc = {user("Ed", "ed@x.test")};
  mail.subject = QStringLiteral("Plans");
  mail.html = QStringLiteral("<p>Hi</p>");
  mail.date = QDateTime(QDate(2024, 3, 14), QTime(15, 5));
  mail.messageId = QStringLiteral("m1");
  mail.threadId = QStringLiteral("t1");
  mail.draftId = QStringLiteral("d1");
  return mail;
}

QStringList addresses(const std::vector<MailComposeUser> &users) {
  QStringList out;
  for (const auto &u : users)
    out << u.address;
  return out;
}

TEST(MailCompose, ReplyToAStranger) {
  const MailEditValues v = Utils::replyMailValues(strangerMail(), me);
  EXPECT_EQ(v.viewTitle, QStringLiteral("Reply to Ann"));
  EXPECT_EQ(v.from, me);
  EXPECT_EQ(addresses(v.to), QStringList{QStringLiteral("ann@x.test")});
  EXPECT_TRUE(v.cc.empty());
  EXPECT_TRUE(v.bcc.empty());
  EXPECT_EQ(v.subject, QStringLiteral("Re: Plans"));
  EXPECT_EQ(v.prevMessageId, QStringLiteral("m1"));
  EXPECT_EQ(v.threadId, QStringLiteral("t1"));
  EXPECT_EQ(v.draftId, QStringLiteral("d1"));
}

TEST(MailCompose, ReplyToOwnMailKeepsItsRecipients) {
  MailComposeSource mail = strangerMail();
  mail.from = me;
  const MailEditValues v = Utils::replyMailValues(mail, me);
  EXPECT_EQ(v.viewTitle, QStringLiteral("Reply to Bo, Cy"));
  EXPECT_EQ(addresses(v.to), addresses(mail.to));
  EXPECT_EQ(addresses(v.cc), addresses(mail.cc));
  EXPECT_EQ(addresses(v.bcc), addresses(mail.bcc));
  mail.from.reset();
  EXPECT_TRUE(Utils::replyMailValues(mail, me).to.empty()) << "no sender, nobody to answer";
}

// A reply to the account's own mail is titled by whom it goes to: the To
// names (an address where no name is known), else Cc, else Bcc, leaving
// the account out; the account's own name only when it wrote to itself.
TEST(MailCompose, AReplyToOwnMailIsTitledByItsRecipients) {
  const struct {
    std::vector<MailComposeUser> to, cc, bcc;
    const char *title;
  } cases[] = {
      {{user("Dana Wolf", "dana@x.test")}, {}, {}, "Reply to Dana Wolf"},
      {{user("", "kim@x.test"), user("Bo", "bo@x.test")}, {}, {}, "Reply to kim@x.test, Bo"},
      {{me}, {user("Di", "di@x.test")}, {}, "Reply to Di"},
      {{}, {}, {user("Ed", "ed@x.test")}, "Reply to Ed"},
      {{me}, {}, {}, "Reply to Me"},
  };
  for (const auto &c : cases) {
    MailComposeSource mail = strangerMail();
    mail.from = me;
    mail.to = c.to;
    mail.cc = c.cc;
    mail.bcc = c.bcc;
    EXPECT_EQ(Utils::replyMailValues(mail, me).viewTitle, QString::fromLatin1(c.title));
    EXPECT_EQ(Utils::replyAllMailValues(mail, me).viewTitle, QString::fromLatin1(c.title)) << "reply all";
  }
  EXPECT_EQ(Utils::replyMailValues(strangerMail(), me).viewTitle, QStringLiteral("Reply to Ann"))
      << "another's mail names its sender";
}

TEST(MailCompose, ReplyAllLeavesTheAccountOut) {
  const MailEditValues v = Utils::replyAllMailValues(strangerMail(), me);
  EXPECT_EQ(addresses(v.to), (QStringList{QStringLiteral("ann@x.test"), QStringLiteral("bo@x.test"),
                                          QStringLiteral("cy@x.test")}));
  EXPECT_EQ(addresses(v.cc), QStringList{QStringLiteral("di@x.test")});
  EXPECT_TRUE(v.bcc.empty());
  EXPECT_EQ(v.subject, QStringLiteral("Re: Plans"));

  MailComposeSource caseOnly = strangerMail();
  caseOnly.from = user("Me", "Me@Zarizo.test");
  EXPECT_EQ(addresses(Utils::replyAllMailValues(caseOnly, me).to).first(), QStringLiteral("Me@Zarizo.test"))
      << "the comparison is exact";
}

TEST(MailCompose, ReplyCarriesInlinePicturesForwardCarriesAll) {
  MailComposeSource mail = strangerMail();
  mail.html = QStringLiteral("<p>Look</p><img src=\"cid:pic1\">");
  mail.attachments = {
      {QStringLiteral("a1"),
       QStringLiteral("pic.png"),
       QStringLiteral("pic1"),
       QStringLiteral("image/png"),
       {}},
      {QStringLiteral("a2"), QStringLiteral("report.pdf"), QString(), QStringLiteral("application/pdf"), {}}};
  const MailEditValues reply = Utils::replyMailValues(mail, me);
  ASSERT_EQ(reply.attachments.size(), 1u);
  EXPECT_EQ(reply.attachments[0].name, QStringLiteral("pic.png"));
  EXPECT_EQ(Utils::forwardMailValues(mail, me).attachments.size(), 2u);
}

// A subject that is already a reply keeps its one prefix (not "Re: Re:").
TEST(MailCompose, Subjects) {
  const struct {
    std::optional<QString> subject;
    const char *reply;
    const char *forward;
  } cases[] = {
      {QStringLiteral("Plans"), "Re: Plans", "Fwd: Plans"},
      {QStringLiteral("Re: Plans"), "Re: Plans", "Fwd: Re: Plans"},
      {QStringLiteral("RE:Plans"), "RE:Plans", "Fwd: RE:Plans"},
      {QStringLiteral("Fwd: Plans"), "Re: Fwd: Plans", "Fwd: Fwd: Plans"},
      {QStringLiteral("Regarding plans"), "Re: Regarding plans", "Fwd: Regarding plans"},
      {std::nullopt, "Re: ", "Fwd: "},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Utils::replySubject(c.subject), QString::fromLatin1(c.reply));
    EXPECT_EQ(Utils::forwardSubject(c.subject), QString::fromLatin1(c.forward));
  }
}

TEST(MailCompose, ReplyQuote) {
  EXPECT_EQ(
      Utils::replyQuoteHtml(strangerMail()),
      QStringLiteral(
          "        <br><br>\n      <div class=\"gmail_quote\">\n      <div dir=\"ltr\" "
          "class=\"gmail_attr\">On Thu, Mar 14, 2024 15:05, Ann &lt;ann@x.test&gt; wrote:<br></div>\n"
          "      <blockquote class=\"gmail_quote\" style=\"margin: 0px 0px 0px 0.8ex; border-left: "
          "1px solid rgb(204, 204, 204); padding-left: 1ex;\">\n      <div style=\"margin: 0px; "
          "padding: 0px;\">\n      <p>Hi</p>\n      </div>\n      </blockquote>\n      </div>\n      "));
  MailComposeSource undated = strangerMail();
  undated.date.reset();
  EXPECT_TRUE(Utils::replyQuoteHtml(undated).contains(
      QStringLiteral("class=\"gmail_attr\">Ann &lt;ann@x.test&gt; wrote:<br></div>")));
}

TEST(MailCompose, ForwardQuote) {
  EXPECT_EQ(Utils::forwardQuoteHtml(strangerMail()),
            QStringLiteral(
                "            <br><br>\n          <div class=\"gmail_quote\">\n              <div>---------- "
                "Forwarded message ---------</div>\n              <div>From: Ann &lt;ann@x.test&gt;</div>\n"
                "              <div>Date: Thu, Mar 14, 2024 15:05</div>\n              <div>Subject: "
                "Plans</div>\n              <div>To: Me &lt;me@zarizo.test&gt;, Bo &lt;bo@x.test&gt;, Cy "
                "&lt;cy@x.test&gt;</div>\n              <br><br>\n              <p>Hi</p>\n          "
                "</div>\n      "));
  MailComposeSource noRecipients = strangerMail();
  noRecipients.to.clear();
  EXPECT_TRUE(Utils::forwardQuoteHtml(noRecipients).contains(QStringLiteral("<div>To: </div>")));
}

TEST(MailCompose, QuotesEscapeEveryValueAndSanitizeTheBody) {
  MailComposeSource mail = strangerMail();
  mail.from = MailComposeUser{QStringLiteral("x\"><script>a()</script>@evil"),
                              QStringLiteral("<b onclick=x>Ann</b>")};
  mail.subject = QStringLiteral("<img src=x onerror=alert(1)>");
  mail.to = {MailComposeUser{QStringLiteral("<i>"), QStringLiteral("Bo & 'Co'")}};
  mail.html =
      QStringLiteral("<p onclick=\"steal()\">Hi<script>steal()</script><a href=\"javascript:x\">l</a></p>");
  for (const QString &quote : {Utils::replyQuoteHtml(mail), Utils::forwardQuoteHtml(mail)}) {
    EXPECT_FALSE(quote.contains(QStringLiteral("<script"))) << quote.toStdString();
    EXPECT_FALSE(quote.contains(QStringLiteral("onclick=\"steal"))) << quote.toStdString();
    EXPECT_FALSE(quote.contains(QStringLiteral("<b "))) << quote.toStdString();
    EXPECT_FALSE(quote.contains(QStringLiteral("javascript:"))) << quote.toStdString();
    EXPECT_TRUE(quote.contains(QStringLiteral("&lt;b onclick=x&gt;Ann&lt;/b&gt;")));
    EXPECT_TRUE(quote.contains(QStringLiteral("<p>Hi<a>l</a></p>")));
  }
  const QString forward = Utils::forwardQuoteHtml(mail);
  EXPECT_TRUE(forward.contains(QStringLiteral("Subject: &lt;img src=x onerror=alert(1)&gt;</div>")));
  EXPECT_TRUE(forward.contains(QStringLiteral("To: Bo &amp; &#39;Co&#39; &lt;&lt;i&gt;&gt;</div>")));
}

TEST(MailCompose, ShortcutsOpenTheRegisteredComposer) {
  std::vector<MailEditValues> shown;
  int closed = 0;
  Utils::showMailEditScreen({}); // nothing registered yet: only logged
  Utils::setMailEditScreenHost([&](const MailEditValues &v) { shown.push_back(v); }, [&] { ++closed; });
  Utils::replyMail(strangerMail(), me);
  Utils::forwardMail(strangerMail(), me);
  Utils::replyAllMail(strangerMail(), me);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].viewTitle, QStringLiteral("Forward"));
  EXPECT_EQ(shown[1].subject, QStringLiteral("Fwd: Plans"));
  EXPECT_TRUE(shown[1].to.empty());
  EXPECT_EQ(shown[2].to.size(), 3u);
  Utils::closeMailEditScreen();
  EXPECT_EQ(closed, 1);
  Utils::setMailEditScreenHost(nullptr, nullptr);
}

} // namespace

namespace {

TEST(MailCompose, AnswersCarryTheThreadingHeadersOfTheAnsweredMail) {
  MailComposeSource mail = strangerMail();
  mail.headerMessageId = QStringLiteral("<m1@x.test>");
  mail.references = {QStringLiteral("<m0@x.test>")};
  for (const MailEditValues &v : {Utils::replyMailValues(mail, me), Utils::replyAllMailValues(mail, me),
                                  Utils::forwardMailValues(mail, me)}) {
    EXPECT_EQ(v.inReplyTo, QStringLiteral("<m1@x.test>"));
    EXPECT_EQ(v.references, (QStringList{QStringLiteral("<m0@x.test>"), QStringLiteral("<m1@x.test>")}));
  }
  const MailEditValues none = Utils::replyMailValues(strangerMail(), me);
  EXPECT_FALSE(none.inReplyTo);
  EXPECT_TRUE(none.references.isEmpty());
}

} // namespace
