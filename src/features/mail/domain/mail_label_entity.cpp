#include "features/mail/domain/mail_label_entity.h"

#include <QHash>

namespace zarizo {

using namespace mail_json;

namespace {

struct CommonRow {
  const char *name;
  const char *id;
  const char *title;
  const char *msId;
};

constexpr CommonRow kCommon[] = {
    {"inbox", "INBOX", "Inbox", "inbox"},
    {"pinned", "STARRED", "Pinned", "STARRED"},
    {"unread", "UNREAD", "Unread", "UNREAD"},
    {"draft", "DRAFT", "Draft", "drafts"},
    {"archive", "ARCHIVE", "Archive", "archive"},
    {"sent", "SENT", "Sent", "sentitems"},
    {"spam", "SPAM", "Spam", "junkemail"},
    {"trash", "TRASH", "Trash", "deleteditems"},
    {"all", "ALL", "All Mail", "ALL"},
};

const CommonRow &row(CommonMailLabels label) {
  return kCommon[static_cast<int>(label)];
}

// Graph well-known folders that stand for a common label.
std::optional<QString> commonIdOfFolder(const QString &wellKnownName) {
  static const QHash<QString, QString> ids = {
      {QStringLiteral("inbox"), QStringLiteral("INBOX")},
      {QStringLiteral("archive"), QStringLiteral("ARCHIVE")},
      {QStringLiteral("deleteditems"), QStringLiteral("TRASH")},
      {QStringLiteral("drafts"), QStringLiteral("DRAFT")},
      {QStringLiteral("sentitems"), QStringLiteral("SENT")},
      {QStringLiteral("junkemail"), QStringLiteral("SPAM")},
  };
  auto it = ids.constFind(wellKnownName);
  if (it == ids.constEnd())
    return std::nullopt;
  return *it;
}

} // namespace

const std::array<CommonMailLabels, 9> &allCommonMailLabels() {
  static const std::array<CommonMailLabels, 9> all = {
      CommonMailLabels::inbox, CommonMailLabels::pinned,  CommonMailLabels::unread,
      CommonMailLabels::draft, CommonMailLabels::archive, CommonMailLabels::sent,
      CommonMailLabels::spam,  CommonMailLabels::trash,   CommonMailLabels::all};
  return all;
}

QString commonMailLabelId(CommonMailLabels label) {
  return QString::fromLatin1(row(label).id);
}
QString commonMailLabelTitle(CommonMailLabels label) {
  return QString::fromLatin1(row(label).title);
}
QString commonMailLabelMsId(CommonMailLabels label) {
  return QString::fromLatin1(row(label).msId);
}
QString toString(CommonMailLabels label) {
  return QStringLiteral("CommonMailLabels.") + QString::fromLatin1(row(label).name);
}

const QStringList &mailPrefExcludeLabelIds() {
  static const QStringList ids = [] {
    QStringList out;
    for (CommonMailLabels label : allCommonMailLabels())
      out.append(commonMailLabelId(label));
    out << QStringLiteral("CHAT") << QStringLiteral("IMPORTANT") << QStringLiteral("FORUMS")
        << QStringLiteral("CATEGORY_FORUMS") << QStringLiteral("CATEGORY_UPDATES")
        << QStringLiteral("CATEGORY_PERSONAL") << QStringLiteral("CATEGORY_PROMOTIONS")
        << QStringLiteral("CATEGORY_SOCIAL") << QStringLiteral("Label_1");
    return out;
  }();
  return ids;
}

Json OutlookMailLabel::toJson() const {
  Json out = Json::object();
  putText(out, "id", id);
  putText(out, "displayName", displayName);
  putInt(out, "childFolderCount", childFolderCount);
  putInt(out, "totalItemCount", totalItemCount);
  putInt(out, "unreadItemCount", unreadItemCount);
  putText(out, "parentFolderId", parentFolderId);
  putText(out, "wellKnownName", wellKnownName);
  return out;
}

OutlookMailLabel OutlookMailLabel::fromJson(const JsonView &json) {
  requireObject(json, "a Graph mail folder");
  OutlookMailLabel l;
  l.id = optText(json, "id");
  l.displayName = optText(json, "displayName");
  l.childFolderCount = optInt(json, "childFolderCount");
  l.totalItemCount = optInt(json, "totalItemCount");
  l.unreadItemCount = optInt(json, "unreadItemCount");
  l.parentFolderId = optText(json, "parentFolderId");
  l.wellKnownName = optText(json, "wellKnownName");
  return l;
}

OutlookMailLabel OutlookMailLabel::copyWith(std::optional<qint64> total, std::optional<qint64> unread,
                                            std::optional<QString> knownName) const {
  OutlookMailLabel copy = *this;
  if (total)
    copy.totalItemCount = total;
  if (unread)
    copy.unreadItemCount = unread;
  if (knownName)
    copy.wellKnownName = std::move(knownName);
  return copy;
}

std::optional<QString> MailLabelEntity::id() const {
  if (googleLabel_)
    return googleLabel_->id;
  if (msLabel_) {
    if (msLabel_->wellKnownName)
      if (auto common = commonIdOfFolder(*msLabel_->wellKnownName))
        return common;
    return msLabel_->id;
  }
  return std::nullopt;
}

std::optional<QString> MailLabelEntity::rawId() const {
  if (googleLabel_)
    return googleLabel_->id;
  if (msLabel_)
    return msLabel_->id;
  return std::nullopt;
}

std::optional<QString> MailLabelEntity::searchId() const {
  if (googleLabel_)
    return googleLabel_->id;
  if (msLabel_)
    return msLabel_->wellKnownName ? msLabel_->wellKnownName : msLabel_->id;
  return std::nullopt;
}

std::optional<QString> MailLabelEntity::wellKnownName() const {
  if (googleLabel_)
    return std::nullopt;
  return msLabel_ ? msLabel_->wellKnownName : std::nullopt;
}

std::optional<QString> MailLabelEntity::name() const {
  if (googleLabel_ && googleLabel_->name) {
    static const QHash<QString, QString> gmailNames = {
        {QStringLiteral("INBOX"), QStringLiteral("Inbox")},
        {QStringLiteral("STARRED"), QStringLiteral("Starred")},
        {QStringLiteral("UNREAD"), QStringLiteral("Unread")},
        {QStringLiteral("DRAFT"), QStringLiteral("Draft")},
        {QStringLiteral("SENT"), QStringLiteral("Sent")},
        {QStringLiteral("SPAM"), QStringLiteral("Spam")},
        {QStringLiteral("TRASH"), QStringLiteral("Trash")},
        {QStringLiteral("CHAT"), QStringLiteral("Chat")},
        {QStringLiteral("IMPORTANT"), QStringLiteral("Important")},
        {QStringLiteral("CATEGORY_FORUMS"), QStringLiteral("Forums")},
        {QStringLiteral("CATEGORY_UPDATES"), QStringLiteral("Updates")},
        {QStringLiteral("CATEGORY_PROMOTIONS"), QStringLiteral("Promotions")},
        {QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("Social")},
        {QStringLiteral("CATEGORY_PERSONAL"), QStringLiteral("Personal")},
    };
    auto it = gmailNames.constFind(googleLabel_->id.value_or(QString()));
    return it != gmailNames.constEnd() ? *it : *googleLabel_->name;
  }
  if (msLabel_ && msLabel_->displayName) {
    static const QHash<QString, QString> folderNames = {
        {QStringLiteral("inbox"), QStringLiteral("inbox")},
        {QStringLiteral("archive"), QStringLiteral("archive")},
        {QStringLiteral("deleteditems"), QStringLiteral("trash")},
        {QStringLiteral("drafts"), QStringLiteral("draft")},
        {QStringLiteral("sentitems"), QStringLiteral("sent")},
        {QStringLiteral("junkemail"), QStringLiteral("spam")},
        {QStringLiteral("clutter"), QStringLiteral("Clutter")},
        {QStringLiteral("conflicts"), QStringLiteral("Conflicts")},
        {QStringLiteral("conversationhistory"), QStringLiteral("Conversation History")},
        {QStringLiteral("localfailures"), QStringLiteral("Local Failures")},
        {QStringLiteral("msgfolderroot"), QStringLiteral("Msg Folder Root")},
        {QStringLiteral("outbox"), QStringLiteral("Outbox")},
        {QStringLiteral("recoverableitemsdeletions"), QStringLiteral("Recoverable Items Deletions")},
        {QStringLiteral("scheduled"), QStringLiteral("Scheduled")},
        {QStringLiteral("searchfolders"), QStringLiteral("Search Folders")},
        {QStringLiteral("serverfailures"), QStringLiteral("Server Failures")},
        {QStringLiteral("syncissues"), QStringLiteral("Sync Issues")},
    };
    if (msLabel_->wellKnownName) {
      auto it = folderNames.constFind(*msLabel_->wellKnownName);
      if (it != folderNames.constEnd())
        return *it;
    }
    return *msLabel_->displayName;
  }
  return std::nullopt;
}

qint64 MailLabelEntity::unread() const {
  if (googleLabel_)
    return googleLabel_->messagesUnread.value_or(0);
  if (msLabel_)
    return msLabel_->unreadItemCount.value_or(0);
  return 0;
}

qint64 MailLabelEntity::total() const {
  if (googleLabel_)
    return googleLabel_->messagesTotal.value_or(0);
  if (msLabel_)
    return msLabel_->totalItemCount.value_or(0);
  return 0;
}

MailLabelEntity MailLabelEntity::copyWith(const MailLabelCounters &changes) const {
  MailLabelEntity copy = *this;
  if (copy.googleLabel_)
    copy.googleLabel_ = googleLabel_->copyWith(changes.messagesTotal, changes.messagesUnread);
  if (copy.msLabel_)
    copy.msLabel_ = msLabel_->copyWith(changes.messagesTotal, changes.messagesUnread, changes.wellKnownName);
  return copy;
}

Json MailLabelEntity::toJson() const {
  Json out = Json::object();
  out["_googleLabel"] = googleLabel_ ? googleLabel_->toMap() : Json(nullptr);
  out["_msLabel"] = msLabel_ ? msLabel_->toJson() : Json(nullptr);
  return out;
}

MailLabelEntity MailLabelEntity::fromJson(const JsonView &json) {
  requireObject(json, "a mail label");
  MailLabelEntity label;
  if (const JsonView g = json.member("_googleLabel"); !g.isNull())
    label.googleLabel_ = GmailLabel::fromJson(g);
  if (const JsonView m = json.member("_msLabel"); !m.isNull())
    label.msLabel_ = OutlookMailLabel::fromJson(m);
  return label;
}

} // namespace zarizo
