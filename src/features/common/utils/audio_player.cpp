#include "features/common/utils/audio_player.h"

#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <mpv/client.h>

#include <clocale>
#include <memory>

namespace zarizo {
namespace {

Q_LOGGING_CATEGORY(lcAudio, "zarizo.audio")

constexpr int kTaskDoneSoundMs = 340;
const QString kTaskDoneSound = QStringLiteral("assets/sounds/task_complete.mp3");

void setOption(mpv_handle *mpv, const char *name, const char *value) {
  if (mpv_set_option_string(mpv, name, value) < 0)
    qCWarning(lcAudio) << "mpv option" << name << "was refused";
}

struct AudioState {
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
  const QString relative = path.startsWith(QStringLiteral("assets/")) ? path.mid(7) : path;
  QString root = qEnvironmentVariable("ZARIZO_ASSET_DIR");
  if (root.isEmpty() && QCoreApplication::instance())
    root = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
  return root + QLatin1Char('/') + relative;
}

} // namespace

AudioPlayer::AudioPlayer(QObject *parent, const QString &audioOutput) : QObject(parent) {
  // mpv refuses to start unless numbers are formatted the "C" way.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle *mpv = mpv_create();
  if (!mpv) {
    qCWarning(lcAudio) << "mpv could not be created; application sounds are off";
    return;
  }
  setOption(mpv, "vo", "null");
  setOption(mpv, "vid", "no");
  setOption(mpv, "audio-display", "no");
  setOption(mpv, "terminal", "no");
  setOption(mpv, "config", "no");
  setOption(mpv, "load-scripts", "no");
  setOption(mpv, "ytdl", "no");
  setOption(mpv, "input-default-bindings", "no");
  setOption(mpv, "idle", "yes");
  setOption(mpv, "audio-client-name", "Zarizo");
  if (!audioOutput.isEmpty())
    setOption(mpv, "ao", audioOutput.toUtf8().constData());
  if (const int error = mpv_initialize(mpv); error < 0) {
    qCWarning(lcAudio) << "mpv did not start:" << mpv_error_string(error) << "- application sounds are off";
    mpv_terminate_destroy(mpv);
    return;
  }
  mpv_ = mpv;
  // mpv calls this from its own thread; the events are read on ours.
  mpv_set_wakeup_callback(
      mpv_,
      [](void *self) {
        QMetaObject::invokeMethod(
            static_cast<AudioPlayer *>(self), [self] { static_cast<AudioPlayer *>(self)->drainEvents(); },
            Qt::QueuedConnection);
      },
      this);
}

AudioPlayer::~AudioPlayer() {
  if (!mpv_)
    return;
  mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
  mpv_terminate_destroy(mpv_);
  mpv_ = nullptr;
}

void AudioPlayer::play(const QString &path) {
  if (!mpv_)
    return;
  if (!QFileInfo::exists(path)) {
    qCWarning(lcAudio) << "sound file is missing:" << path;
    Q_EMIT playbackFailed(QStringLiteral("missing file"));
    return;
  }
  const QByteArray file = path.toUtf8();
  const char *args[] = {"loadfile", file.constData(), "replace", nullptr};
  if (const int error = mpv_command_async(mpv_, 0, args); error < 0) {
    qCWarning(lcAudio) << "mpv could not load" << path << mpv_error_string(error);
    Q_EMIT playbackFailed(QString::fromUtf8(mpv_error_string(error)));
  }
}

void AudioPlayer::stop() {
  if (!mpv_)
    return;
  const char *args[] = {"stop", nullptr};
  mpv_command_async(mpv_, 0, args);
  playing_ = false;
}

void AudioPlayer::drainEvents() {
  if (!mpv_)
    return;
  for (;;) {
    mpv_event *event = mpv_wait_event(mpv_, 0);
    if (!event || event->event_id == MPV_EVENT_NONE)
      return;
    switch (event->event_id) {
    case MPV_EVENT_PLAYBACK_RESTART:
      if (!playing_) {
        playing_ = true;
        Q_EMIT playbackStarted();
      }
      break;
    case MPV_EVENT_END_FILE: {
      playing_ = false;
      const auto *end = static_cast<mpv_event_end_file *>(event->data);
      if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
        qCWarning(lcAudio) << "sound failed:" << mpv_error_string(end->error);
        Q_EMIT playbackFailed(QString::fromUtf8(mpv_error_string(end->error)));
      } else {
        Q_EMIT playbackEnded();
      }
      break;
    }
    case MPV_EVENT_SHUTDOWN:
      return;
    default:
      break;
    }
  }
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
  audio->play(resolveAsset(kTaskDoneSound));
}

void setAssetPathResolver(std::function<QString(const QString &)> resolver) {
  audioState().resolver = std::move(resolver);
}

} // namespace Utils
} // namespace zarizo
