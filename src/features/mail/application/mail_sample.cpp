#include "features/mail/application/mail_sample.h"

#include "config/core/asset_bundle.h"
#include "features/auth/domain/fake_user.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QRegularExpression>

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

MailEntity gmailMail(const JsonView &item, const QString &host) {
  MailEntityFields fields;
  fields.type = MailEntityType::google;
  fields.hostEmail = host;
  fields.gmailMessage = GmailMessage::fromJson(item);
  return MailEntity(std::move(fields));
}

MailEntity outlookMail(const JsonView &item, const QString &host, bool labelled) {
  OutlookMailMessage message = OutlookMailMessage::fromJson(item);
  if (labelled)
    message = message.copyWith(sampleOutlookLabels(message));
  MailEntityFields fields;
  fields.type = MailEntityType::microsoft;
  fields.hostEmail = host;
  fields.msMessage = std::move(message);
  return MailEntity(std::move(fields));
}

// The last mail of the group listed under the label, with the group as its thread.
std::optional<MailEntity> rowOf(const QList<MailEntity> &group, const QString &labelId,
                                const SampleMailEdits *edits) {
  for (auto it = group.crbegin(); it != group.crend(); ++it)
    if (const QStringList labels = it->labelIds().value_or(QStringList());
        edits ? edits->listedUnder(it->hostEmail(), it->threadId().value_or(QString()), labels, labelId)
              : labels.contains(labelId)) {
      MailEntityChanges changes;
      changes.threads = group;
      return it->copyWith(changes);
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

QList<MailEntity> editedGroup(const SampleMailEdits *edits, const QList<MailEntity> &group) {
  if (!edits || group.isEmpty())
    return group;
  const MailEntity &first = group.first();
  return edits->applied(first.hostEmail(), first.threadId().value_or(QString()), group);
}

} // namespace

const Provider<SampleMailEdits> sampleMailEditsProvider("sampleMailEditsProvider", [](Ref &) {
  return std::make_shared<SampleMailEdits>();
});

void SampleMailEdits::set(const QList<MailEntity> &mails, const QStringList &labels, bool on) {
  for (const MailEntity &mail : mails) {
    if (!mail.threadId())
      continue;
    QHash<QString, bool> &thread = labels_[threadKey(mail.hostEmail(), *mail.threadId())];
    for (const QString &label : labels)
      thread.insert(label, on);
  }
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
}

QList<MailEntity> SampleMailEdits::applied(const QString &hostEmail, const QString &threadId,
                                           const QList<MailEntity> &messages) const {
  const QString key = threadKey(hostEmail, threadId);
  if (removed_.contains(key))
    return {};
  const auto edits = labels_.constFind(key);
  if (edits == labels_.cend())
    return messages;
  QList<MailEntity> out;
  for (const MailEntity &message : messages) {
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

bool SampleMailEdits::listedUnder(const QString &hostEmail, const QString &threadId,
                                  const QStringList &labels, const QString &labelId) const {
  if (!labels.contains(labelId))
    return false;
  const auto edits = labels_.constFind(threadKey(hostEmail, threadId));
  if (edits == labels_.cend())
    return true;
  // A thread this run put in Trash or Spam leaves the other lists, as the
  // accounts' own lists leave those two out.
  for (const QString bin : {QStringLiteral("TRASH"), QStringLiteral("SPAM")})
    if (labelId != bin && edits->value(bin, false) && labels.contains(bin))
      return false;
  return true;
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

  MailPageMap pages;
  MailFetchResultEntity gmailPage;
  gmailPage.messages = gmailRows;
  pages.insert(gmailHost, gmailPage);
  MailFetchResultEntity outlookPage;
  outlookPage.messages = outlookRows;
  pages.insert(outlookHost, outlookPage);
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
