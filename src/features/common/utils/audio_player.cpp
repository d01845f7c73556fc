/*
 * Plays local sound files through a media engine that is created on the first play, and keeps one
 * shared player for the whole application. A play request first checks the file, then makes sure
 * the engine exists, then hands the path over; what the engine reports back comes out as the
 * player's signals. The shared player and the asset resolver sit in one state object, and the task
 * sound needs initiateAudioplayer to have run, else it only logs a warning.
 */
#include "features/common/utils/audio_player.h"

#include "platform/async/clock.h"
#include "platform/media/media.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <memory>

namespace zarizo {
namespace {

Q_LOGGING_CATEGORY(lcAudio, "zarizo.audio")

constexpr int kTaskDoneSoundMs = 340;
const QString kTaskDoneSound = QStringLiteral("assets/sounds/task_complete.mp3");

struct AudioState {
  // The application object is the player's parent and may delete it first; the QPointer then turns
  // null, so player() never hands out a dangling pointer.
  QPointer<AudioPlayer> player;
  std::function<QString(const QString &)> resolver;
};

AudioState &audioState() {
  static AudioState state;
  return state;
}

QString resolveAsset(const QString &path) {
  if (audioState().resolver)
    return audioState().resolver(path);
  // The root already stands for the "assets" folder, so its seven-character prefix is cut:
  // "assets/sounds/task_complete.mp3" becomes "sounds/task_complete.mp3". Other paths are appended
  // unchanged.
  const QString relative = path.startsWith(QStringLiteral("assets/")) ? path.mid(7) : path;
  QString root = qEnvironmentVariable("ZARIZO_ASSET_DIR");
  if (root.isEmpty() && QCoreApplication::instance())
    root = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
  return root + QLatin1Char('/') + relative;
}

} // namespace

AudioPlayer::AudioPlayer(QObject *parent, const QString &audioOutput)
    : QObject(parent), audioOutput_(audioOutput) {}

AudioPlayer::~AudioPlayer() = default;

bool AudioPlayer::start() {
  if (engine_)
    return true;
  if (startFailed_)
    return false;
  MediaPlayerOptions options;
  options.audioOutput = audioOutput_;
  // The callbacks hold a QPointer, so a report that arrives after the player is gone does nothing.
  QPointer<AudioPlayer> self(this);
  options.onStarted = [self] {
    // A repeated start report is swallowed here until an end, a failure or stop() clears the flag.
    if (self && !self->playing_) {
      self->playing_ = true;
      Q_EMIT self->playbackStarted();
    }
  };
  options.onEnded = [self] {
    if (!self)
      return;
    self->playing_ = false;
    Q_EMIT self->playbackEnded();
  };
  options.onFailed = [self](const QString &reason) {
    if (!self)
      return;
    self->playing_ = false;
    qCWarning(lcAudio) << "sound failed:" << reason;
    Q_EMIT self->playbackFailed(reason);
  };
  QString error;
  engine_ = Media::createPlayer(options, &error);
  if (!engine_) {
    startFailed_ = true;
    qCWarning(lcAudio).noquote() << "the media player did not start:" << error
                                 << "- application sounds are off";
    return false;
  }
  return true;
}

void AudioPlayer::play(const QString &path) {
  // A missing file is caught before the engine is loaded for it.
  if (!QFileInfo::exists(path)) {
    qCWarning(lcAudio) << "sound file is missing:" << path;
    Q_EMIT playbackFailed(QStringLiteral("missing file"));
    return;
  }
  if (!start())
    return;
  QString error;
  if (!engine_->play(path, &error)) {
    qCWarning(lcAudio) << "could not load" << path << error;
    Q_EMIT playbackFailed(error);
  }
}

void AudioPlayer::stop() {
  if (!engine_)
    return;
  engine_->stop();
  // Cleared at once, without waiting for a report from the engine, so that the next start is
  // signalled again.
  playing_ = false;
}

namespace Utils {

AudioPlayer *player() {
  return audioState().player.data();
}

void initiateAudioplayer() {
  AudioState &s = audioState();
  delete s.player.data();
  s.player = new AudioPlayer(QCoreApplication::instance(), qEnvironmentVariable("ZARIZO_AUDIO_OUTPUT"));
}

void playTaskDoneSound() {
  AudioPlayer *audio = player();
  if (!audio) {
    qCWarning(lcAudio) << "playTaskDoneSound before initiateAudioplayer";
    return;
  }
  // One pair of connections per call; whichever fires first ends both.
  auto started = std::make_shared<QMetaObject::Connection>();
  // The handles are on the heap because each lambda is made before connect returns its handle, yet
  // has to reach both.
  auto failed = std::make_shared<QMetaObject::Connection>();
  *started = QObject::connect(audio, &AudioPlayer::playbackStarted, audio, [audio, started, failed] {
    QObject::disconnect(*started);
    QObject::disconnect(*failed);
    Clock::instance().startTimer(kTaskDoneSoundMs, audio, [audio] { audio->stop(); });
  });
  *failed = QObject::connect(audio, &AudioPlayer::playbackFailed, audio, [started, failed] {
    QObject::disconnect(*started);
    QObject::disconnect(*failed);
  });
  // This comes after both connects because play() emits playbackFailed before it returns when the
  // file is missing.
  audio->play(resolveAsset(kTaskDoneSound));
}

void setAssetPathResolver(std::function<QString(const QString &)> resolver) {
  audioState().resolver = std::move(resolver);
}

} // namespace Utils
} // namespace zarizo

#include "moc_audio_player.cpp"
