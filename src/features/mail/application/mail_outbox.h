#pragma once

#include "features/mail/domain/mail_entity.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// A mail handed to send and not yet answered for: its Message-ID header,
// the record and its MIME text, when it goes out, and whether the request
// was already made (then the account may hold it even when no answer came).
struct OutboxEntry {
  QString messageId;
  MailEntity mail;
  QByteArray mime;
  QDateTime due;
  bool sending = false;
};

// Where the outbox text is kept: one key of the key-value cache.
struct OutboxStore {
  std::function<QCoro::Task<std::optional<QString>>()> read;
  // Completes once the text is on disk.
  std::function<QCoro::Task<void>(QString text)> write;
  // The app's local cache.
  static OutboxStore appCache();
};

// The mails waiting out their undo window or their answer, kept on disk so
// that a quit neither loses a mail nor sends it twice. One per process.
class MailOutbox {
public:
  static constexpr const char *cacheKey = "mail_outbox";

  explicit MailOutbox(OutboxStore store) : store_(std::move(store)) {}

  // Read from the store at the first use; later calls see the same list.
  QCoro::Task<QList<OutboxEntry>> entries();
  QCoro::Task<void> put(OutboxEntry entry);
  QCoro::Task<void> markSending(QString messageId);
  QCoro::Task<void> remove(QString messageId);

  static QString encode(const QList<OutboxEntry> &entries);
  // Entries that do not read are dropped.
  static QList<OutboxEntry> decode(const QString &text);

private:
  QCoro::Task<void> load();
  QCoro::Task<void> save();
  OutboxStore store_;
  bool loaded_ = false;
  QList<OutboxEntry> entries_;
};

// The process-wide outbox over the app's local cache.
std::shared_ptr<MailOutbox> appMailOutbox();

} // namespace zarizo
