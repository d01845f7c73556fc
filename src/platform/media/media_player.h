#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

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
};

// One player of the media module: audio only for now.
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

#define ZarizoMediaPlayerFactory_iid "org.zarizo.MediaPlayerFactory/1"
Q_DECLARE_INTERFACE(zarizo::MediaPlayerFactory, ZarizoMediaPlayerFactory_iid)
