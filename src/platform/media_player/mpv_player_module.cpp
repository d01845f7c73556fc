#include "platform/media_player/mpv_player_module.h"

#include <QLoggingCategory>

#include <mpv/client.h>

#include <clocale>

namespace zarizo {
namespace {

Q_LOGGING_CATEGORY(lcMpv, "zarizo.media")

void setOption(mpv_handle *mpv, const char *name, const char *value) {
  if (mpv_set_option_string(mpv, name, value) < 0)
    qCWarning(lcMpv) << "mpv option" << name << "was refused";
}

class MpvPlayer : public QObject, public MediaPlayer {
public:
  MpvPlayer(mpv_handle *mpv, MediaPlayerOptions options) : mpv_(mpv), options_(std::move(options)) {
    // mpv calls this from its own thread; the events are read on ours.
    mpv_set_wakeup_callback(
        mpv_,
        [](void *self) {
          QMetaObject::invokeMethod(
              static_cast<MpvPlayer *>(self), [self] { static_cast<MpvPlayer *>(self)->drainEvents(); },
              Qt::QueuedConnection);
        },
        this);
  }

  ~MpvPlayer() override {
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
  }

  bool play(const QString &path, QString *error) override {
    const QByteArray file = path.toUtf8();
    const char *args[] = {"loadfile", file.constData(), "replace", nullptr};
    if (const int code = mpv_command_async(mpv_, 0, args); code < 0) {
      if (error)
        *error = QString::fromUtf8(mpv_error_string(code));
      return false;
    }
    return true;
  }

  void stop() override {
    const char *args[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, args);
  }

private:
  void drainEvents() {
    for (;;) {
      mpv_event *event = mpv_wait_event(mpv_, 0);
      if (!event || event->event_id == MPV_EVENT_NONE || event->event_id == MPV_EVENT_SHUTDOWN)
        return;
      switch (event->event_id) {
      case MPV_EVENT_PLAYBACK_RESTART:
        if (options_.onStarted)
          options_.onStarted();
        break;
      case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event->data);
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
          if (options_.onFailed)
            options_.onFailed(QString::fromUtf8(mpv_error_string(end->error)));
        } else if (options_.onEnded) {
          options_.onEnded();
        }
        break;
      }
      default:
        break;
      }
    }
  }

  mpv_handle *mpv_;
  MediaPlayerOptions options_;
};

} // namespace

std::unique_ptr<MediaPlayer> MpvPlayerModule::createPlayer(const MediaPlayerOptions &options,
                                                           QString *error) {
  auto fail = [error](QString reason) -> std::unique_ptr<MediaPlayer> {
    if (error)
      *error = std::move(reason);
    return nullptr;
  };
  if (mpv_client_api_version() < MPV_MAKE_VERSION(1, 100))
    return fail(QStringLiteral("libmpv is too old"));
  // mpv refuses to start unless numbers are formatted the "C" way.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle *mpv = mpv_create();
  if (!mpv)
    return fail(QStringLiteral("mpv could not be created"));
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
  if (!options.audioOutput.isEmpty())
    setOption(mpv, "ao", options.audioOutput.toUtf8().constData());
  if (const int code = mpv_initialize(mpv); code < 0) {
    const QString reason = QString::fromUtf8(mpv_error_string(code));
    mpv_terminate_destroy(mpv);
    return fail(QStringLiteral("mpv did not start: ") + reason);
  }
  return std::make_unique<MpvPlayer>(mpv, options);
}

} // namespace zarizo
