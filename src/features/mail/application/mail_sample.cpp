#include "features/mail/application/mail_sample.h"

#include "config/core/asset_bundle.h"
#include "features/auth/domain/fake_user.h"
#include "features/mail/application/mail_display_list.h"
#include "features/mail/domain/gmail_helper.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"
#include "platform/mime/mime_message.h"
#include "platform/web/mail_html.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace zarizo {
namespace {

const QString kRoot = QStringLiteral("assets/mock/mail/");

// Ids come from selections and notification payloads; only plain ids may
// become part of an asset path.
bool isPlainId(const QString &id) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  return plain.match(id).hasMatch();
}

std::optional<Json> loadJson(const QString &path) {
  try {
    return json::parse(AssetBundle::instance().loadBytes(path));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// The objects of a file's "messages" (or the file itself when it is one
// message), read by make; a record that does not read is skipped.
template <class Make> QList<MailEntity> readMessages(const Json &file, bool whole, Make make) {
  QList<MailEntity> out;
  const JsonView view(file);
  const auto one = [&](const JsonView &item) {
    try {
      out << make(item);
    } catch (const std::exception &) {
      // A broken sample record: left out.
    }
  };
  if (whole)
    one(view);
  else
    view.member("messages").forEach(one);
  return out;
}

// A sample draft is its own draft: its message id stands for the draft id
// the account would give it, so it opens in the compose window.
std::optional<QString> draftIdOf(const std::optional<QString> &id, const std::optional<QStringList> &labels) {
  return labels && labels->contains(QStringLiteral("DRAFT")) ? id : std::nullopt;
}

MailEntity gmailMail(const JsonView &item, const QString &host) {
  MailEntityFields fields;
  fields.type = MailEntityType::google;
  fields.hostEmail = host;
  fields.gmailMessage = GmailMessage::fromJson(item);
  fields.draftId = draftIdOf(fields.gmailMessage->id, fields.gmailMessage->labelIds);
  return MailEntity(std::move(fields));
}

MailEntity outlookMail(const JsonView &item, const QString &host, bool labelled) {
  OutlookMailMessage message = OutlookMailMessage::fromJson(item);
  if (labelled)
    message = message.copyWith(sampleOutlookLabels(message));
  MailEntityFields fields;
  fields.type = MailEntityType::microsoft;
  fields.hostEmail = host;
  fields.draftId = draftIdOf(message.id, message.labelIds);
  fields.msMessage = std::move(message);
  return MailEntity(std::move(fields));
}

// Stands for every folder at once, spam and trash too (what a search reads).
const QString kEveryFolder;

// The last mail of the group listed under the label, with the group as its thread.
std::optional<MailEntity> rowOf(const QList<MailEntity> &group, const QString &labelId,
                                const SampleMailEdits *edits) {
  for (auto it = group.crbegin(); it != group.crend(); ++it)
    if (const QStringList labels = it->labelIds().value_or(QStringList());
        labelId == kEveryFolder ||
        (edits ? edits->listedUnder(*it, labels, labelId) : MailDisplayList::listsUnder(labels, labelId))) {
      MailEntityChanges changes;
      changes.threads = group;
      // A copy drops what the compose window saved with a draft (its typed
      // recipients, title, subject and text); the Draft list opens the row
      // with them, so they are put back.
      MailEntityFields fields = it->copyWith(changes).fields();
      fields.draftSubject = it->draftSubject();
      fields.draftHtml = it->draftHtml();
      fields.draftRecipients = it->draftRecipients();
      fields.draftTitle = it->draftTitle();
      return MailEntity(std::move(fields));
    }
  return std::nullopt;
}

QStringList textsOf(const JsonView &list, std::string_view key) {
  QStringList out;
  list.forEach([&](const JsonView &entry) {
    const JsonView value = entry.member(key);
    if (value.isText())
      out << value.qtext();
    else if (value.isList())
      value.forEach([&](const JsonView &id) {
        if (id.isText())
          out << id.qtext();
      });
  });
  return out;
}

QString threadKey(const QString &hostEmail, const QString &threadId) {
  return hostEmail + QChar(0x1f) + threadId;
}

std::optional<QString> sampleMessageKey(const MailEntity &mail) {
  const std::optional<QString> id = mail.id();
  if (!id || id->isEmpty())
    return std::nullopt;
  return mail.hostEmail() + QChar(0x1f) + *id;
}

QList<MailEntity> editedGroup(const SampleMailEdits *edits, const QList<MailEntity> &group) {
  if (!edits || group.isEmpty())
    return group;
  const MailEntity &first = group.first();
  return edits->applied(first.hostEmail(), first.threadId().value_or(QString()), group);
}

std::optional<QString> nonEmpty(const std::optional<QString> &text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}

// A composed draft as a list row: the record the window saves carries its
// MIME text but no date, labels or thread, which a list needs to show it.
// Its own message is filled from the MIME text, dated at the save, filed
// under Drafts and made its own thread.
//
// A sent mail is filed the same way under Sent, in the conversation it
// answers, and no longer opens as a draft. The sample accounts carry no
// name, so the sender is named as the sample user is on the other mails.
MailEntity listedComposed(const MailEntity &draft, const QDateTime &at, bool sent) {
  const QString draftId = draft.draftId().value_or(QString());
  const QString ownId =
      nonEmpty(draft.id()).value_or(sent ? QUuid::createUuid().toString(QUuid::WithoutBraces) : draftId);
  const QString threadId = nonEmpty(draft.threadId()).value_or(sent ? ownId : draftId);
  const QStringList labels{sent ? QStringLiteral("SENT") : QStringLiteral("DRAFT")};
  const QString ownName = QString::fromLatin1(SampleIdentity::userName);
  MailEntityFields fields = draft.fields();
  if (sent) {
    fields.draftId.reset();
    fields.draftHtml.reset();
    fields.draftSubject.reset();
    fields.draftRecipients.reset();
  }
  fields.gmailThreads.reset();
  fields.msThreads.reset();
  if (draft.type() == MailEntityType::google) {
    GmailMessage message = draft.gmailMessage().value_or(GmailMessage());
    std::optional<MimeMessage> mime;
    if (message.raw && !message.raw->isEmpty()) {
      QByteArray ascii = message.raw->toLatin1();
      ascii.replace('-', '+').replace('_', '/');
      mime = MimeMessage::parse(QByteArray::fromBase64(ascii));
    }
    GmailMessagePart payload =
        mime ? GmailHelper::gmailPayloadFromMimeMessage(*mime) : message.payload.value_or(GmailMessagePart());
    QList<GmailHeader> headers = payload.headers.value_or(QList<GmailHeader>());
    const auto has = [&headers](QLatin1String name) {
      return std::any_of(headers.cbegin(), headers.cend(), [name](const GmailHeader &h) {
        return h.name.value_or(QString()).compare(name, Qt::CaseInsensitive) == 0;
      });
    };
    if (!has(QLatin1String("from")))
      headers << GmailHeader{QStringLiteral("From"), draft.hostEmail()};
    for (GmailHeader &header : headers)
      if (header.name.value_or(QString()).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0 &&
          header.value && header.value->trimmed() == draft.hostEmail())
        header.value = ownName + QStringLiteral(" <") + draft.hostEmail() + QLatin1Char('>');
    if (!has(QLatin1String("subject")))
      headers << GmailHeader{QStringLiteral("Subject"), draft.draftSubject().value_or(QString())};
    if (!has(QLatin1String("date")))
      headers << GmailHeader{QStringLiteral("Date"), at.toString(Qt::RFC2822Date)};
    // The account hands its headers out decoded; the MIME text has them as written.
    for (GmailHeader &header : headers)
      if (header.value)
        header.value = mime::decodeHeaderText(*header.value);
    payload.headers = headers;
    message.id = ownId;
    message.threadId = threadId;
    message.labelIds = labels;
    message.raw.reset();
    message.payload = payload;
    message.snippet = HtmlSnippet::extract(mime ? mime->htmlText().value_or(QString())
                                                : draft.draftHtml().value_or(QString()));
    fields.gmailMessage = message;
    fields.gmailThreads = QList<GmailMessage>{message};
  } else {
    OutlookMailMessage message = draft.msMessage().value_or(OutlookMailMessage());
    message.id = ownId;
    message.conversationId = threadId;
    message.labelIds = labels;
    message.parentFolderId = sent ? QStringLiteral("sentitems") : QStringLiteral("drafts");
    message.isRead = true;
    if (!message.from || !message.from->emailAddress || !message.from->emailAddress->address)
      message.from = GraphRecipient{GraphEmailAddress{ownName, draft.hostEmail()}};
    else if (message.from->emailAddress->address == draft.hostEmail() &&
             !nonEmpty(message.from->emailAddress->name))
      message.from->emailAddress->name = ownName;
    message.createdDateTime = message.lastModifiedDateTime = message.receivedDateTime = at;
    if (!nonEmpty(message.subject))
      message.subject = draft.draftSubject();
    message.bodyPreview =
        HtmlSnippet::extract(message.body && message.body->content ? *message.body->content
                                                                   : draft.draftHtml().value_or(QString()));
    fields.msMessage = message;
    fields.msThreads = QList<OutlookMailMessage>{message};
  }
  return MailEntity(std::move(fields));
}

} // namespace

const Provider<SampleMailEdits> sampleMailEditsProvider("sampleMailEditsProvider", [](Ref &) {
  return std::make_shared<SampleMailEdits>();
});

void SampleMailEdits::set(const QList<MailEntity> &mails, const QStringList &labels, bool on) {
  // Only the given messages: the user's own reply in a conversation keeps
  // its folder when the message it answers is archived and brought back.
  for (const MailEntity &mail : mails) {
    const std::optional<QString> key = sampleMessageKey(mail);
    if (!key)
      continue;
    QHash<QString, bool> &message = labels_[*key];
    for (const QString &label : labels)
      message.insert(label, on);
  }
  moves_.setState(moves_.state() + 1);
}

void SampleMailEdits::addLabels(const QList<MailEntity> &mails, const QStringList &labels) {
  set(mails, labels, true);
}

void SampleMailEdits::removeLabels(const QList<MailEntity> &mails, const QStringList &labels) {
  set(mails, labels, false);
}

void SampleMailEdits::removeThreads(const QList<MailEntity> &mails) {
  for (const MailEntity &mail : mails)
    if (mail.threadId())
      removed_.insert(threadKey(mail.hostEmail(), *mail.threadId()));
  moves_.setState(moves_.state() + 1);
}

void SampleMailEdits::discardDraft(const MailEntity &draft) {
  // The window's discard names the draft by its id alone.
  if (!draft.draftId() || draft.draftId()->isEmpty())
    return;
  discarded_.insert(*draft.draftId());
  saved_.removeIf([&](const MailEntity &saved) { return saved.draftId() == draft.draftId(); });
}

void SampleMailEdits::saveDraft(const MailEntity &draft, const QDateTime &at) {
  if (!draft.draftId() || draft.draftId()->isEmpty())
    return;
  saved_.removeIf([&](const MailEntity &saved) { return saved.draftId() == draft.draftId(); });
  saved_.prepend(listedComposed(draft, at, false));
}

QList<MailEntity> SampleMailEdits::savedDrafts(const QString &hostEmail) const {
  QList<MailEntity> out;
  for (const MailEntity &draft : saved_)
    if (draft.hostEmail() == hostEmail)
      out << draft;
  return out;
}

MailEntity SampleMailEdits::recordSent(const MailEntity &mail, const QDateTime &at) {
  const MailEntity listed = listedComposed(mail, at, true);
  sent_ << listed;
  moves_.setState(moves_.state() + 1);
  return listed;
}

QList<MailEntity> SampleMailEdits::sentThreads(const QString &hostEmail) const {
  QList<MailEntity> out;
  for (const MailEntity &mail : sent_)
    if (mail.hostEmail() == hostEmail && mail.threadId() == mail.id())
      out.prepend(mail);
  return out;
}

QList<MailEntity> SampleMailEdits::applied(const QString &hostEmail, const QString &threadId,
                                           const QList<MailEntity> &given) const {
  if (removed_.contains(threadKey(hostEmail, threadId)))
    return {};
  QList<MailEntity> messages = given;
  for (const MailEntity &mail : sent_)
    if (mail.hostEmail() == hostEmail && mail.threadId() == threadId &&
        std::none_of(given.cbegin(), given.cend(), [&](const MailEntity &m) { return m.id() == mail.id(); }))
      messages << mail;
  QList<MailEntity> out;
  for (const MailEntity &message : messages) {
    if (message.draftId() && discarded_.contains(*message.draftId()))
      continue;
    // A sample draft saved again is listed as its saved copy, on its own row.
    if (message.draftId() && std::any_of(saved_.cbegin(), saved_.cend(), [&](const MailEntity &saved) {
          return saved.draftId() == message.draftId();
        }))
      continue;
    const std::optional<QString> key = sampleMessageKey(message);
    const auto edits = key ? labels_.constFind(*key) : labels_.cend();
    if (edits == labels_.cend()) {
      out << message;
      continue;
    }
    QStringList labels = message.labelIds().value_or(QStringList());
    for (auto it = edits->cbegin(); it != edits->cend(); ++it) {
      if (!it.value())
        labels.removeAll(it.key());
      else if (!labels.contains(it.key()))
        labels << it.key();
    }
    MailEntityChanges changes;
    changes.labelIds = labels;
    out << message.copyWith(changes);
  }
  return out;
}

bool SampleMailEdits::listedUnder(const MailEntity &message, const QStringList &labels,
                                  const QString &labelId) const {
  if (!MailDisplayList::listsUnder(labels, labelId))
    return false;
  const std::optional<QString> key = sampleMessageKey(message);
  const auto edits = key ? labels_.constFind(*key) : labels_.cend();
  if (edits == labels_.cend())
    return true;
  // A message this run put in Trash or Spam leaves the other lists, as the
  // accounts' own lists leave those two out.
  for (const QString &bin : {QStringLiteral("TRASH"), QStringLiteral("SPAM")})
    if (labelId != bin && edits->value(bin, false) && labels.contains(bin))
      return false;
  return true;
}

QMap<QString, std::optional<QByteArray>> sampleAttachments(const QStringList &attachmentIds) {
  QMap<QString, std::optional<QByteArray>> out;
  for (const QString &id : attachmentIds) {
    if (!isPlainId(id))
      continue;
    try {
      out.insert(id, AssetBundle::instance().loadBytes(kRoot + QStringLiteral("attachments/") + id));
    } catch (const std::exception &) {
      // No such sample file: the caller says it could not be had.
    }
  }
  return out;
}

QStringList sampleOutlookLabels(const OutlookMailMessage &message) {
  const QString folder = message.parentFolderId.value_or(QString()).toLower();
  if (folder == QLatin1String("drafts"))
    return {QStringLiteral("DRAFT")};
  if (folder == QLatin1String("sentitems"))
    return {QStringLiteral("SENT")};
  if (folder == QLatin1String("junkemail"))
    return {QStringLiteral("SPAM")};
  if (folder == QLatin1String("deleteditems"))
    return {QStringLiteral("TRASH")};
  if (message.isRead == false)
    return {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
  if (message.flag && message.flag->flagStatus == QLatin1String("flagged"))
    return {QStringLiteral("INBOX"), QStringLiteral("STARRED")};
  return {QStringLiteral("INBOX")};
}

MailPageMap sampleMailPages(const QString &labelId, const SampleMailEdits *edits) {
  const QString gmailHost = QString::fromLatin1(SampleIdentity::userEmail);
  const QString outlookHost = QString::fromLatin1(SampleIdentity::microsoftEmail);

  QList<MailEntity> gmailRows;
  if (const std::optional<Json> index = loadJson(kRoot + QStringLiteral("gmail/index.json"))) {
    for (const QString &threadId : textsOf(JsonView(*index), "id")) {
      if (!isPlainId(threadId))
        continue;
      const std::optional<Json> file =
          loadJson(kRoot + QStringLiteral("gmail/threads/") + threadId + ".json");
      if (!file)
        continue;
      const QList<MailEntity> thread =
          editedGroup(edits, readMessages(*file, false,
                                          [&](const JsonView &item) { return gmailMail(item, gmailHost); }));
      if (auto row = rowOf(thread, labelId, edits))
        gmailRows << *row;
    }
  }

  QList<MailEntity> outlookRows;
  if (const std::optional<Json> index = loadJson(kRoot + QStringLiteral("outlook/index.json"))) {
    QList<QString> order;
    QMap<QString, QList<MailEntity>> groups;
    for (const QString &messageId : textsOf(JsonView(*index), "messageIds")) {
      if (!isPlainId(messageId))
        continue;
      const std::optional<Json> file =
          loadJson(kRoot + QStringLiteral("outlook/threads/") + messageId + ".json");
      if (!file)
        continue;
      for (const MailEntity &mail : readMessages(
               *file, true, [&](const JsonView &item) { return outlookMail(item, outlookHost, true); })) {
        const QString key = mail.threadId().value_or(QString());
        if (!groups.contains(key))
          order << key;
        groups[key] << mail;
      }
    }
    for (const QString &key : order)
      if (auto row = rowOf(editedGroup(edits, groups.value(key)), labelId, edits))
        outlookRows << *row;
  }

  // The drafts the run saved, as their accounts would list them, and the
  // new mails it sent.
  if (edits)
    for (auto [host, rows] : {std::pair{gmailHost, &gmailRows}, std::pair{outlookHost, &outlookRows}}) {
      for (const MailEntity &mail : edits->sentThreads(host))
        if (auto row = rowOf(editedGroup(edits, {mail}), labelId, edits))
          rows->prepend(*row);
      qsizetype at = 0;
      for (const MailEntity &draft : edits->savedDrafts(host))
        if (auto row = rowOf({draft}, labelId, edits))
          rows->insert(at++, *row);
    }

  MailPageMap pages;
  MailFetchResultEntity gmailPage;
  gmailPage.messages = gmailRows;
  pages.insert(gmailHost, gmailPage);
  MailFetchResultEntity outlookPage;
  outlookPage.messages = outlookRows;
  pages.insert(outlookHost, outlookPage);
  return pages;
}

QMap<QString, SampleMailCount> sampleMailCounts(const QString &labelId) {
  QMap<QString, SampleMailCount> out;
  const MailPageMap pages = sampleMailPages(labelId);
  for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
    SampleMailCount &count = out[page.key()];
    // Every message carrying the label lies in a thread listed under it.
    for (const MailEntity &row : page.value().messages)
      for (const MailEntity &mail : row.threads().value_or(QList<MailEntity>{row}))
        if (mail.labelIds().value_or(QStringList()).contains(labelId)) {
          ++count.total;
          if (mail.isUnread())
            ++count.unread;
        }
  }
  return out;
}

namespace {
// What a search reads of one sample mail: its subject, its text and every
// name and address on it.
QString searchableText(const MailEntity &mail) {
  QStringList parts{mail.subject().value_or(QString()), mail.snippet().value_or(QString())};
  QList<MailUserEntity> people = mail.to() + mail.cc();
  if (const std::optional<MailUserEntity> from = mail.from())
    people.prepend(*from);
  for (const MailUserEntity &user : people)
    parts << user.name.value_or(QString()) << user.address;
  return parts.join(QLatin1Char(' '));
}
} // namespace

MailPageMap sampleMailSearch(const QString &labelId, const QString &query, const SampleMailEdits *edits) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = query.split(blanks, Qt::SkipEmptyParts);
  if (words.isEmpty())
    return sampleMailPages(labelId, edits);
  // The sample accounts hold little mail: a search reads all of it, what
  // the user sent and what left the inbox too, as a mail client's search of
  // the whole mailbox would.
  MailPageMap pages = sampleMailPages(kEveryFolder, edits);
  for (MailFetchResultEntity &page : pages) {
    QList<MailEntity> hits;
    for (const MailEntity &row : page.messages) {
      // A thread is found when its mails hold every word, in any letter case.
      QString text;
      for (const MailEntity &mail : row.threads().value_or(QList<MailEntity>{row}))
        text += searchableText(mail) + QLatin1Char(' ');
      if (std::all_of(words.cbegin(), words.cend(),
                      [&](const QString &word) { return text.contains(word, Qt::CaseInsensitive); }))
        hits << row;
    }
    page.messages = hits;
  }
  return pages;
}

QList<MailEntity> sampleThread(MailEntityType type, const QString &threadId, const QString &hostEmail,
                               const SampleMailEdits *edits) {
  if (!isPlainId(threadId))
    return {};
  const bool google = type == MailEntityType::google;
  const QString path = kRoot +
                       (google ? QStringLiteral("gmail/threads/") : QStringLiteral("outlook/threads/")) +
                       threadId + ".json";
  const std::optional<Json> file = loadJson(path);
  if (!file)
    return {};
  const QList<MailEntity> messages =
      google ? readMessages(*file, false, [&](const JsonView &item) { return gmailMail(item, hostEmail); })
             : readMessages(*file, false,
                            [&](const JsonView &item) { return outlookMail(item, hostEmail, true); });
  return edits ? edits->applied(hostEmail, threadId, messages) : messages;
}

} // namespace zarizo
