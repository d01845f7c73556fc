#pragma once

#include "platform/media/media_player.h"

namespace zarizo::Media {

// The module that holds the media engine (libmpv); it is loaded by the
// first player, never at start.
inline const QString moduleName = QStringLiteral("ZarizoPlayer");

// Sets the process up for the engine without loading it: numbers are
// formatted the "C" way (the engine refuses to start otherwise). Fails when
// the module is not installed beside the application.
void prepare();

// A new player, loading the module on the first call. Null when the module
// or the engine could not start (the reason is in `error`).
std::unique_ptr<MediaPlayer> createPlayer(const MediaPlayerOptions &options, QString *error = nullptr);

bool isLoaded();

} // namespace zarizo::Media
