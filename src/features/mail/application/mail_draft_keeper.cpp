#include "features/mail/application/mail_draft_keeper.h"

#include "features/mail/application/stored_json_list.h"

#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace zarizo {
namespace {

Json optionalText(const std::optional<QString> &text) {
  return text ? Json(text->toStdString()) : Json(nullptr);
}

std::optional<QString> optionalText(const JsonView &view, const char *key) {
  const JsonView member = view.member(key);
  if (member.isNull())
    return std::nullopt;
  return member.qtext();
}

} // namespace

KeptDraftStore KeptDraftStore::appCache() {
  KeptDraftStore store;
  store.read = []() -> QCoro::Task<std::optional<QString>> {
    auto reading = appLocalDb().cache().read({QString::fromLatin1(MailDraftKeeper::cacheKey)});
    const std::vector<CacheReadResult> found = co_await std::move(reading);
    if (found.empty())
      co_return std::nullopt;
    co_return found.front().value;
  };
  store.write = [](QString text) {
    // The entry is queued before the task first waits; its end does not matter here.
    [](QString text) -> QCoro::Task<void> {
      try {
        auto writing = appLocalDb().cache().write(
            cache::Entries{{QString::fromLatin1(MailDraftKeeper::cacheKey), text}});
        co_await std::move(writing);
      } catch (const std::exception &error) {
        qWarning("The unsaved drafts could not be written: %s", error.what());
      }
    }(std::move(text));
  };
  return store;
}

std::shared_ptr<MailDraftKeeper> appMailDraftKeeper() {
  static const std::shared_ptr<MailDraftKeeper> keeper =
      std::make_shared<MailDraftKeeper>(KeptDraftStore::appCache());
  return keeper;
}

QString MailDraftKeeper::encode(const QList<ComposedMail> &mails) {
  Json list = Json::array();
  for (const ComposedMail &mail : mails) {
    Json item = Json::object();
    item["messageId"] = optionalText(mail.messageId);
    item["draftId"] = optionalText(mail.draftId);
    item["address"] = mail.account.address.toStdString();
    item["name"] = optionalText(mail.account.name);
    item["type"] = mailEntityTypeName(mail.type).toStdString();
    item["mime"] = mail.mime ? Json(mail.mime->bytes().toBase64().toStdString()) : Json(nullptr);
    item["subject"] = mail.subject.toStdString();
    item["threadId"] = optionalText(mail.threadId);
    item["draftHtml"] = optionalText(mail.draftHtml);
    list.push_back(std::move(item));
  }
  return QString::fromStdString(list.dump());
}

QList<ComposedMail> MailDraftKeeper::decode(const QString &text) {
  return decodeStoredJsonList<ComposedMail>(text, [](const JsonView &view) -> std::optional<ComposedMail> {
    ComposedMail mail;
    mail.messageId = optionalText(view, "messageId");
    mail.draftId = optionalText(view, "draftId");
    mail.type = mailEntityTypeFromName(view.member("type").qtext()).value_or(MailEntityType::google);
    mail.account = MailUserEntity{view.member("address").qtext(), optionalText(view, "name"), mail.type};
    if (const std::optional<QString> mime = optionalText(view, "mime"))
      mail.mime = MimeMessage::parse(QByteArray::fromBase64(mime->toLatin1()));
    mail.subject = view.member("subject").qtext();
    mail.threadId = optionalText(view, "threadId");
    mail.draftHtml = optionalText(view, "draftHtml");
    if (!mail.messageId || !mail.mime)
      return std::nullopt; // nothing a provider could take
    return mail;
  });
}

void MailDraftKeeper::keep(const ComposedMail &mail) {
  if (!mail.messageId)
    return;
  entries_.removeIf([&](const ComposedMail &m) { return m.messageId == mail.messageId; });
  entries_ << mail;
  released_.removeAll(*mail.messageId);
  save();
}

bool MailDraftKeeper::claim(const QString &messageId) {
  if (claimed_.contains(messageId))
    return false;
  claimed_ << messageId;
  return true;
}

void MailDraftKeeper::release(const QString &messageId) {
  claimed_.removeAll(messageId);
  const bool had = entries_.removeIf([&](const ComposedMail &m) { return m.messageId == messageId; }) > 0;
  if (!loaded_) {
    released_ << messageId;
    dirty_ = true;
    save();
    return;
  }
  if (had)
    save();
}

void MailDraftKeeper::save() {
  if (!loaded_) {
    // The last run's entries are read first, so that this write keeps them.
    dirty_ = true;
    if (!loading_)
      [](MailDraftKeeper *self) -> QCoro::Task<void> {
        auto loading = self->load();
        co_await std::move(loading);
      }(this);
    return;
  }
  if (store_.write)
    store_.write(encode(entries_));
}

QCoro::Task<void> MailDraftKeeper::load() {
  if (loaded_ || loading_)
    co_return;
  loading_ = true;
  std::optional<QString> text;
  try {
    if (store_.read) {
      auto reading = store_.read();
      text = co_await std::move(reading);
    }
  } catch (const std::exception &) {
    text.reset();
  }
  // Entries of this run win over stored ones of the same mail.
  QList<ComposedMail> merged = text ? decode(*text) : QList<ComposedMail>();
  merged.removeIf([&](const ComposedMail &m) {
    return released_.contains(*m.messageId) ||
           std::any_of(entries_.begin(), entries_.end(),
                       [&](const ComposedMail &e) { return e.messageId == m.messageId; });
  });
  merged << entries_;
  entries_ = std::move(merged);
  released_.clear();
  loaded_ = true;
  loading_ = false;
  if (dirty_) {
    dirty_ = false;
    save();
  }
}

QCoro::Task<QList<ComposedMail>> MailDraftKeeper::kept() {
  if (loading_) {
    // Another caller's read is on its way; wait for it without reading twice.
    while (loading_) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(5);
      co_await timer;
    }
  }
  auto loading = load();
  co_await std::move(loading);
  co_return QList<ComposedMail>(entries_);
}

} // namespace zarizo
