/*
 * Keeps the list of unsent mails in memory and mirrors it as one JSON text in a store. Each public
 * call first awaits load(), which fills the list once, and the calls that change it then hand the
 * whole list to save(). Nothing suspends between the end of load() and the change, so callers that
 * interleave on one thread each edit the current list. Storage errors stop here: callers get no
 * exception from a failed read or write.
 */
#include "features/mail/application/mail_outbox.h"
#include "features/mail/application/stored_json_list.h"

#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"

namespace zarizo {

OutboxStore OutboxStore::appCache() {
  OutboxStore store;
  store.read = []() -> QCoro::Task<std::optional<QString>> {
    auto reading = appLocalDb().cache().read({QString::fromLatin1(MailOutbox::cacheKey)});
    const std::vector<CacheReadResult> found = co_await std::move(reading);
    // No row for the key means nothing was stored yet, which load() turns into an empty list.
    if (found.empty())
      co_return std::nullopt;
    co_return found.front().value;
  };
  store.write = [](QString text) -> QCoro::Task<void> {
    KeyValueCache &cache = appLocalDb().cache();
    auto writing = cache.write(cache::Entries{{QString::fromLatin1(MailOutbox::cacheKey), std::move(text)}});
    co_await std::move(writing);
    // The write alone does not end the task: the flush is awaited too, since the store promises
    // completion only once the text is on disk.
    auto flushing = cache.flush();
    co_await std::move(flushing);
  };
  return store;
}

std::shared_ptr<MailOutbox> appMailOutbox() {
  static const std::shared_ptr<MailOutbox> outbox = std::make_shared<MailOutbox>(OutboxStore::appCache());
  return outbox;
}

QString MailOutbox::encode(const QList<OutboxEntry> &entries) {
  Json list = Json::array();
  for (const OutboxEntry &entry : entries) {
    Json item = Json::object();
    item["messageId"] = entry.messageId.toStdString();
    item["mail"] = entry.mail.toJson();
    item["mime"] = entry.mime.toBase64().toStdString();
    // Stored as UTC milliseconds, so a due time survives a change of time zone: 5000 is read back
    // as 00:00:05 UTC on 1 January 1970.
    item["due"] = entry.due.toMSecsSinceEpoch();
    item["sending"] = entry.sending;
    list.push_back(std::move(item));
  }
  return QString::fromStdString(list.dump());
}

QList<OutboxEntry> MailOutbox::decode(const QString &text) {
  // A damaged entry cannot be sent; the others still go.
  return decodeStoredJsonList<OutboxEntry>(text, [](const JsonView &view) -> std::optional<OutboxEntry> {
    return OutboxEntry{view.member("messageId").qtext(), MailEntity::fromJson(view.member("mail")),
                       QByteArray::fromBase64(view.member("mime").qtext().toLatin1()),
                       QDateTime::fromMSecsSinceEpoch(view.member("due").integer(), Qt::UTC),
                       view.member("sending").boolean()};
  });
}

QCoro::Task<void> MailOutbox::load() {
  if (loaded_)
    co_return;
  std::optional<QString> text;
  try {
    auto reading = store_.read();
    text = co_await std::move(reading);
  } catch (const std::exception &) {
    // A failed read counts as no stored text, so the list starts empty and loaded_ is still set.
    text.reset();
  }
  if (loaded_) // another caller's read finished first and may have changed the list since
    co_return;
  entries_ = text ? decode(*text) : QList<OutboxEntry>();
  loaded_ = true;
}

QCoro::Task<void> MailOutbox::save() {
  try {
    // The text is built before the first suspension, so this write holds the list as it was when
    // save() was called.
    auto writing = store_.write(encode(entries_));
    co_await std::move(writing);
  } catch (const std::exception &error) {
    // The list in memory still sends; only a quit before the next write
    // can lose it.
    qWarning("The outbox could not be written: %s", error.what());
  }
}

QCoro::Task<QList<OutboxEntry>> MailOutbox::entries() {
  auto loading = load();
  co_await std::move(loading);
  // A copy: QCoro's co_return moves from an lvalue, which would empty the list.
  co_return QList<OutboxEntry>(entries_);
}

QCoro::Task<void> MailOutbox::put(OutboxEntry entry) {
  auto loading = load();
  co_await std::move(loading);
  // Message ids stay unique: putting a known id replaces its entry, sending flag included, and
  // moves it to the end.
  entries_.removeIf([&](const OutboxEntry &e) { return e.messageId == entry.messageId; });
  entries_ << std::move(entry);
  auto saving = save();
  co_await std::move(saving);
}

QCoro::Task<void> MailOutbox::markSending(QString messageId) {
  auto loading = load();
  co_await std::move(loading);
  for (OutboxEntry &entry : entries_)
    if (entry.messageId == messageId)
      entry.sending = true;
  // Awaited so that the flag has been handed to the store before the caller goes on; after a
  // restart it tells a mail already being sent from one still waiting.
  auto saving = save();
  co_await std::move(saving);
}

QCoro::Task<void> MailOutbox::remove(QString messageId) {
  auto loading = load();
  co_await std::move(loading);
  // removeIf returns how many entries went; for an unknown id that is 0 and the store is not
  // rewritten.
  if (entries_.removeIf([&](const OutboxEntry &e) { return e.messageId == messageId; }) == 0)
    co_return;
  auto saving = save();
  co_await std::move(saving);
}

} // namespace zarizo
