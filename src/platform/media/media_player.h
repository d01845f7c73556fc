#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zarizo {

struct MediaPlayerOptions {
  // The engine's audio output ("null" plays into nothing); empty for the
  // default one.
  QString audioOutput;
  // Called on the UI thread. `onStarted` once playback of a file has begun,
  // `onEnded` when it ran out or was stopped, `onFailed` when it could not
  // be played.
  std::function<void()> onStarted;
  std::function<void()> onEnded;
  std::function<void(const QString &reason)> onFailed;
  // Called on the UI thread whenever the engine reports a new position,
  // duration (both in seconds) or pause state of the open file.
  std::function<void(double position, double duration, bool paused)> onProgress;
  // A player that decodes pictures too; its frames reach the output that
  // createVideoOutput makes. Audio-only players decode no video at all.
  bool video = false;
  // Called on the UI thread when the engine reports a new volume (0 to 100).
  std::function<void(int volume)> onVolume;
};

// One player of the media module.
class MediaPlayer {
public:
  virtual ~MediaPlayer() = default;
  // Replaces whatever plays with `path`; answers false (with the reason)
  // when the engine refused the file at once.
  virtual bool play(const QString &path, QString *error) = 0;
  // Opens `source` (a path or an address) paused. `headers` go with this
  // file's HTTP requests only and are replaced by the next open; they are
  // never logged.
  virtual bool open(const QString &source, const QList<QPair<QByteArray, QByteArray>> &headers,
                    QString *error) = 0;
  virtual void setPaused(bool paused) = 0;
  virtual bool isPaused() const = 0;
  virtual void seek(double seconds) = 0;
  // 0 (silent) to 100.
  virtual void setVolume(int volume) = 0;
  // The widget the frames of a video player are drawn into (GL through the
  // engine's render interface); null for an audio-only player, and where
  // there is no OpenGL to draw with (the video then plays its sound). The
  // output belongs to its parent, and the player stops drawing into it when
  // either of the two goes. Once it exists, files wait to be loaded until it
  // has been shown (they play without a picture when it has no GL), or
  // until it goes. Moved into another window, the output gets a new GL
  // context: the file that plays loses its picture (reported through
  // onFailed when it has nothing else to play), the next one draws there.
  virtual QWidget *createVideoOutput(QWidget *parent) = 0;
  // Stops and unloads the file, releasing its decoder and output.
  virtual void stop() = 0;
};

// The media module's entry point (the plugin's interface).
class MediaPlayerFactory {
public:
  virtual ~MediaPlayerFactory() = default;
  // Null, with the reason in `error`, when the engine would not start.
  virtual std::unique_ptr<MediaPlayer> createPlayer(const MediaPlayerOptions &options, QString *error) = 0;
};

} // namespace zarizo

#define ZarizoMediaPlayerFactory_iid "org.zarizo.MediaPlayerFactory/2"
Q_DECLARE_INTERFACE(zarizo::MediaPlayerFactory, ZarizoMediaPlayerFactory_iid)
