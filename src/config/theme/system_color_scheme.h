#pragma once

#include "config/theme/app_theme.h"

#include <QObject>

class QDBusVariant;
class QDBusPendingCallWatcher;

namespace zarizo {

// The desktop's light or dark preference. Qt 6.4 has no colour-scheme hint,
// so it is read from the desktop portal's "org.freedesktop.appearance
// color-scheme" (and followed while it changes), else from GTK_THEME, else
// from the lightness of the platform's own window colour.
class SystemColorScheme : public QObject {
  Q_OBJECT
public:
  static SystemColorScheme &instance();

  // Starts reading; safe to call more than once.
  void start();
  Brightness current() const { return current_; }

Q_SIGNALS:
  void changed();

private Q_SLOTS:
  void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
  SystemColorScheme() = default;
  void setPortalValue(uint value);
  void setCurrent(Brightness brightness);
  void onPortalReply(QDBusPendingCallWatcher *watcher);

  bool started_ = false;
  Brightness fallback_ = Brightness::light;
  Brightness current_ = Brightness::light;
};

} // namespace zarizo
