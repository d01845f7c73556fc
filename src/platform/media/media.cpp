#include "platform/media/media.h"

#include "platform/modules/module_loader.h"

#include <clocale>
#include <stdexcept>

namespace zarizo::Media {

void prepare() {
  std::setlocale(LC_NUMERIC, "C");
  if (!Modules::isPresent(moduleName))
    throw std::runtime_error(("media playback: " + Modules::path(moduleName) + " is missing").toStdString());
}

std::unique_ptr<MediaPlayer> createPlayer(const MediaPlayerOptions &options, QString *error) {
  QString reason;
  auto *factory = qobject_cast<MediaPlayerFactory *>(Modules::instance(moduleName, &reason));
  if (!factory) {
    if (error)
      *error = reason.isEmpty() ? QStringLiteral("the media module offers no players") : reason;
    return nullptr;
  }
  // Qt may have put the locale back since start-up (a QApplication made
  // later, a plugin); the engine checks it on every start.
  std::setlocale(LC_NUMERIC, "C");
  return factory->createPlayer(options, error);
}

bool isLoaded() {
  return Modules::isLoaded(moduleName);
}

} // namespace zarizo::Media
