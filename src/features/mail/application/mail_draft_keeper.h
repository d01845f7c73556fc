#pragma once

#include "features/mail/domain/mail_entity.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// Where the kept drafts are written: one key of the key-value cache.
struct KeptDraftStore {
  std::function<QCoro::Task<std::optional<QString>>()> read;
  // Queues the text at once (no waiting), so that the cache's flush at
  // exit writes it even when the call comes in the last moments.
  std::function<void(QString text)> write;
  // The app's local cache.
  static KeptDraftStore appCache();
};

// The compose window's content that no account has confirmed yet: a draft
// save still on its way, or edits not saved yet when the app quits. Kept on
// disk per mail (by its local message id) until a save succeeds, the mail
// is sent or discarded; the next start saves what is left as drafts.
class MailDraftKeeper {
public:
  static constexpr const char *cacheKey = "mail_unsaved_drafts";

  explicit MailDraftKeeper(KeptDraftStore store) : store_(std::move(store)) {}

  // Replaces the kept copy of the same mail. Mails without a message id
  // are not kept.
  void keep(const ComposedMail &mail);
  void release(const QString &messageId);
  // What is kept, the last run's entries included.
  QCoro::Task<QList<ComposedMail>> kept();
  // Marks a kept mail as being saved; false when a save of it already
  // runs (two starts of the mail list must not make two drafts of it).
  bool claim(const QString &messageId);
  void unclaim(const QString &messageId) { claimed_.removeAll(messageId); }

  static QString encode(const QList<ComposedMail> &mails);
  // Entries that do not read are dropped.
  static QList<ComposedMail> decode(const QString &text);

private:
  QCoro::Task<void> load();
  void save();
  KeptDraftStore store_;
  bool loaded_ = false;
  bool loading_ = false;
  bool dirty_ = false;
  QList<ComposedMail> entries_;
  // Released before the stored entries were read: they stay dropped.
  QStringList released_;
  QStringList claimed_;
};

// The process-wide keeper over the app's local cache.
std::shared_ptr<MailDraftKeeper> appMailDraftKeeper();

} // namespace zarizo
