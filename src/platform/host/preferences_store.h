#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace zarizo {

// The platform preferences store: small typed values under text keys,
// persisted in an INI file in the user's config folder. An unreadable file is
// put aside and the store starts from defaults, so a damaged file never stops
// the app from starting.
class PreferencesStore {
public:
  // The process-wide store (the user's config folder).
  static PreferencesStore &instance();
  // A store over a file of its own (tests).
  explicit PreferencesStore(const QString &filePath);
  ~PreferencesStore();

  std::optional<double> getDouble(const QString &key) const;
  std::optional<bool> getBool(const QString &key) const;
  std::optional<QString> getString(const QString &key) const;
  void setDouble(const QString &key, double value);
  void setBool(const QString &key, bool value);
  void setString(const QString &key, const QString &value);
  void remove(const QString &key);
  bool contains(const QString &key) const;
  // The keys directly under "group/".
  QStringList childKeys(const QString &group) const;
  void sync();

  QString filePath() const { return path_; }

private:
  QString path_;
  std::unique_ptr<QSettings> settings_;
};

} // namespace zarizo
