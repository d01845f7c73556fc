#include "features/common/utils/mail_compose.h"

#include "features/common/utils/date_format.h"
#include "l10n/app_localizations.h"
#include "platform/web/html_dom.h"
#include "platform/web/html_sanitizer.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

namespace zarizo::Utils {
namespace {

Q_LOGGING_CATEGORY(lcCompose, "zarizo.compose")

struct ComposeHost {
  std::function<void(const MailEditValues &)> show;
  std::function<void()> close;
};

ComposeHost &composeHost() {
  static ComposeHost host;
  return host;
}

QString quoteDate(const std::optional<QDateTime> &date) {
  if (!date || !date->isValid())
    return {};
  return formatDateSkeleton(*date, QStringLiteral("yMMMEd")) + QLatin1Char(' ') +
         formatDatePattern(*date, QStringLiteral("HH:mm"));
}

// "Name &lt;address&gt;" with both parts escaped.
QString quotedPerson(const MailComposeUser &user) {
  return htmlEscape(user.name) + QStringLiteral(" &lt;") + htmlEscape(user.address) + QStringLiteral("&gt;");
}

MailComposeUser senderOf(const MailComposeSource &mail) {
  return mail.from.value_or(MailComposeUser{});
}

bool isOwnMail(const MailComposeSource &mail) {
  return mail.from && mail.from->address == mail.hostEmail;
}

QString quotedBody(const MailComposeSource &mail) {
  return HtmlSanitizer::sanitize(mail.html.value_or(QString()));
}

// Inline pictures: attachments whose content id the HTML refers to.
std::vector<MailComposeFile> inlineAttachments(const MailComposeSource &mail) {
  std::vector<MailComposeFile> out;
  const QString html = mail.html.value_or(QString());
  for (const MailComposeFile &file : mail.attachments)
    if (!file.cid.isEmpty() && html.contains(QStringLiteral("cid:") + file.cid))
      out.push_back(file);
  return out;
}

void setIds(MailEditValues &values, const MailComposeSource &mail) {
  values.prevMessageId = mail.messageId;
  values.threadId = mail.threadId;
  values.draftId = mail.draftId;
  // The answer continues the answered mail's thread for every client.
  if (mail.headerMessageId && !mail.headerMessageId->isEmpty()) {
    values.inReplyTo = mail.headerMessageId;
    values.references = mail.references;
    values.references << *mail.headerMessageId;
  }
}

} // namespace

QString replySubject(const std::optional<QString> &subject) {
  const QString text = subject.value_or(QString());
  static const QRegularExpression replyPrefix(QStringLiteral("^\\s*re\\s*:"),
                                              QRegularExpression::CaseInsensitiveOption);
  if (replyPrefix.match(text).hasMatch())
    return text;
  return QStringLiteral("Re: ") + text;
}

QString forwardSubject(const std::optional<QString> &subject) {
  return QStringLiteral("Fwd: ") + subject.value_or(QString());
}

QString replyQuoteHtml(const MailComposeSource &mail) {
  const QString date = quoteDate(mail.date);
  QString out = QStringLiteral("        <br><br>\n      <div class=\"gmail_quote\">\n      <div dir=\"ltr\" "
                               "class=\"gmail_attr\">");
  if (!date.isEmpty())
    out += QStringLiteral("On ") + htmlEscape(date) + QStringLiteral(", ");
  out += quotedPerson(senderOf(mail));
  out +=
      QStringLiteral(" wrote:<br></div>\n      <blockquote class=\"gmail_quote\" style=\"margin: 0px 0px 0px "
                     "0.8ex; border-left: 1px solid rgb(204, 204, 204); padding-left: 1ex;\">\n      <div "
                     "style=\"margin: 0px; padding: 0px;\">\n      ");
  out += quotedBody(mail);
  out += QStringLiteral("\n      </div>\n      </blockquote>\n      </div>\n      ");
  return out;
}

QString forwardQuoteHtml(const MailComposeSource &mail) {
  QStringList recipients;
  for (const MailComposeUser &user : mail.to)
    recipients << quotedPerson(user);
  QString out =
      QStringLiteral("            <br><br>\n          <div class=\"gmail_quote\">\n              "
                     "<div>---------- Forwarded message ---------</div>\n              <div>From: ");
  out += quotedPerson(senderOf(mail));
  out += QStringLiteral("</div>\n              <div>Date: ") + htmlEscape(quoteDate(mail.date));
  out +=
      QStringLiteral("</div>\n              <div>Subject: ") + htmlEscape(mail.subject.value_or(QString()));
  out += QStringLiteral("</div>\n              <div>To: ") + recipients.join(QStringLiteral(", "));
  out += QStringLiteral("</div>\n              <br><br>\n              ");
  out += quotedBody(mail);
  out += QStringLiteral("\n          </div>\n      ");
  return out;
}

// Whom a reply to the account's own mail goes to, by name: its recipients,
// the account itself left out unless it wrote only to itself.
QString ownMailAddressees(const MailComposeSource &mail) {
  QStringList names;
  for (const std::vector<MailComposeUser> *list : {&mail.to, &mail.cc, &mail.bcc}) {
    for (const MailComposeUser &u : *list)
      if (u.address != mail.hostEmail)
        names << (u.name.trimmed().isEmpty() ? u.address : u.name.trimmed());
    if (!names.isEmpty())
      break;
  }
  return names.isEmpty() ? senderOf(mail).name : names.join(QStringLiteral(", "));
}

MailEditValues replyMailValues(const MailComposeSource &mail, const MailComposeUser &me) {
  MailEditValues v;
  v.viewTitle = zarizo::tr().mail_reply_to(senderOf(mail).name);
  v.from = me;
  if (isOwnMail(mail)) {
    v.to = mail.to;
    v.cc = mail.cc;
    v.bcc = mail.bcc;
    // The title names whom the reply goes to, as with any other mail.
    v.viewTitle = zarizo::tr().mail_reply_to(ownMailAddressees(mail));
  } else if (mail.from) {
    v.to = {*mail.from};
  }
  v.subject = replySubject(mail.subject);
  v.bodyHtml = replyQuoteHtml(mail);
  v.attachments = inlineAttachments(mail);
  setIds(v, mail);
  v.answerKind = MailAnswerKind::reply;
  return v;
}

MailEditValues replyAllMailValues(const MailComposeSource &mail, const MailComposeUser &me) {
  MailEditValues v = replyMailValues(mail, me);
  v.answerKind = MailAnswerKind::replyAll;
  v.to.clear();
  v.cc.clear();
  v.bcc.clear();
  if (mail.from && !isOwnMail(mail))
    v.to.push_back(*mail.from);
  for (const MailComposeUser &user : mail.to)
    if (user.address != me.address)
      v.to.push_back(user);
  for (const MailComposeUser &user : mail.cc)
    if (user.address != me.address)
      v.cc.push_back(user);
  return v;
}

MailEditValues forwardMailValues(const MailComposeSource &mail, const MailComposeUser &me) {
  MailEditValues v;
  v.viewTitle = zarizo::tr().mail_forward();
  v.from = me;
  v.subject = forwardSubject(mail.subject);
  v.bodyHtml = forwardQuoteHtml(mail);
  v.attachments = mail.attachments;
  setIds(v, mail);
  v.answerKind = MailAnswerKind::forward;
  return v;
}

void replyMail(const MailComposeSource &mail, const MailComposeUser &me) {
  showMailEditScreen(replyMailValues(mail, me));
}

void replyAllMail(const MailComposeSource &mail, const MailComposeUser &me) {
  showMailEditScreen(replyAllMailValues(mail, me));
}

void forwardMail(const MailComposeSource &mail, const MailComposeUser &me) {
  showMailEditScreen(forwardMailValues(mail, me));
}

void showMailEditScreen(const MailEditValues &values) {
  if (!composeHost().show) {
    qCWarning(lcCompose) << "no compose window is registered";
    return;
  }
  composeHost().show(values);
}

void closeMailEditScreen() {
  if (composeHost().close)
    composeHost().close();
}

void setMailEditScreenHost(std::function<void(const MailEditValues &)> show, std::function<void()> close) {
  composeHost() = {std::move(show), std::move(close)};
}

} // namespace zarizo::Utils
