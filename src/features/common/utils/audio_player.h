#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zarizo {

class MediaPlayer;

// Plays short application sounds through the media module, audio only. The
// module (and the engine in it) is loaded by the first sound, not before. A
// player that could not start logs why and stays silent; nothing about it is
// fatal, and it does not try again.
class AudioPlayer : public QObject {
  Q_OBJECT
public:
  // audioOutput names the engine's audio output ("null" in tests); empty
  // for the default.
  explicit AudioPlayer(QObject *parent = nullptr, const QString &audioOutput = {});
  ~AudioPlayer() override;

  // Whether the engine has been started (by a first sound).
  bool isReady() const { return engine_ != nullptr; }
  void play(const QString &path);
  // Stops and unloads the sound, releasing its decoder and output.
  void stop();
  bool isPlaying() const { return playing_; }

Q_SIGNALS:
  void playbackStarted();
  void playbackEnded();
  void playbackFailed(const QString &reason);

private:
  bool start();
  QString audioOutput_;
  std::unique_ptr<MediaPlayer> engine_;
  bool startFailed_ = false;
  bool playing_ = false;
};

namespace Utils {
// The shared player of application sounds; null before initiateAudioplayer.
AudioPlayer *player();
// Creates (or re-creates) the shared player. ZARIZO_AUDIO_OUTPUT picks the
// engine's audio output when set.
void initiateAudioplayer();
// Plays "assets/sounds/task_complete.mp3": from the start of playback it
// sounds for 340 ms, then the player stops.
void playTaskDoneSound();
// Where asset paths ("assets/...") are found; the application sets its
// asset bundle here. Without one, ZARIZO_ASSET_DIR or the "assets" folder
// beside the program is used.
void setAssetPathResolver(std::function<QString(const QString &)> resolver);
} // namespace Utils

} // namespace zarizo
