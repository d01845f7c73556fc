/*
 * Lets a host load the media player factory as a Qt plugin and create players through the
 * MediaPlayerFactory interface.
 */
#pragma once

#include "platform/media/media_player.h"

#include <QObject>

namespace zarizo {

class MpvPlayerModule : public QObject, public MediaPlayerFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID ZarizoMediaPlayerFactory_iid)
  Q_INTERFACES(zarizo::MediaPlayerFactory)
public:
  std::unique_ptr<MediaPlayer> createPlayer(const MediaPlayerOptions &options, QString *error) override;
};

} // namespace zarizo
