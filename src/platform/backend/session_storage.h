#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace zarizo {

// Where the signed-in session (and a pending PKCE verifier) is kept between
// runs. Secrets only: an implementation must not show or log the texts.
class SessionStorage {
public:
  virtual ~SessionStorage() = default;
  virtual QCoro::Task<std::optional<QString>> getItem(QString key) = 0;
  virtual QCoro::Task<bool> setItem(QString key, QString value) = 0;
  virtual QCoro::Task<bool> removeItem(QString key) = 0;
};

// Keeps the texts in memory only (tests, and runs that must leave nothing behind).
class MemorySessionStorage final : public SessionStorage {
public:
  QCoro::Task<std::optional<QString>> getItem(QString key) override;
  QCoro::Task<bool> setItem(QString key, QString value) override;
  QCoro::Task<bool> removeItem(QString key) override;

  const QMap<QString, QString> &items() const { return items_; }

private:
  QMap<QString, QString> items_;
};

// One file per key in a folder of its own, the folder 0700 and every file 0600,
// replaced atomically. The fallback where no keyring service runs.
class FileSessionStorage final : public SessionStorage {
public:
  explicit FileSessionStorage(QString folder);

  QCoro::Task<std::optional<QString>> getItem(QString key) override;
  QCoro::Task<bool> setItem(QString key, QString value) override;
  QCoro::Task<bool> removeItem(QString key) override;

  QString pathFor(const QString &key) const;

private:
  QString folder_;
};

} // namespace zarizo
