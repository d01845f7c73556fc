#include "platform/host/device_info.h"

#include "platform/host/preferences_store.h"

#include <QUuid>

namespace zarizo {

QString deviceIdentifier(PreferencesStore &store) {
  const QString key = QStringLiteral("deviceId");
  if (auto id = store.getString(key); id && !id->isEmpty())
    return *id;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  store.setString(key, id);
  store.sync();
  return id;
}

} // namespace zarizo
