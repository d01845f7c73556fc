#include "app/window_frame.h"

#include "platform/host/method_channel.h"

#include <QVariantMap>

namespace zarizo {

WindowFrame getMacWindowFrame() {
  const MethodResult answer =
      MethodChannel(QStringLiteral("window_info")).invokeMethod(QStringLiteral("getFrame"));
  if (!answer.isSuccess())
    throw WindowFrameError(("getFrame failed: " + answer.code + " " + answer.message).toStdString());
  const QVariantMap map = answer.value.toMap();
  auto read = [&](const char *key) {
    const QVariant v = map.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    const auto type = v.metaType().id();
    const bool numeric = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                         type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (!v.isValid() || !numeric || !ok)
      throw WindowFrameError(std::string("getFrame: key \"") + key + "\" is missing or not a number");
    return d;
  };
  WindowFrame f;
  f.x = read("x");
  f.yTopLeft = read("yTopLeft");
  f.yTopLeftWorking = read("yTopLeftWorking");
  f.menuBarHeight = read("menuBarHeight");
  f.width = read("width");
  f.height = read("height");
  f.scale = read("scale");
  f.contentWidth = read("contentWidth");
  f.contentHeight = read("contentHeight");
  return f;
}

} // namespace zarizo
