#include "platform/media_player/mpv_player_module.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointer>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zarizo {
namespace {

Q_LOGGING_CATEGORY(lcMpv, "zarizo.media")

// Whether a GL widget can be shown at all: without OpenGL, or on a platform
// that composes no GL into its windows (offscreen, minimal), Qt warns at
// the widget's construction and crashes when it is first flushed.
bool canDrawVideo() {
  static const bool can = [] {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
      return false;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    return context.create() && context.makeCurrent(&surface);
  }();
  return can;
}

void setOption(mpv_handle *mpv, const char *name, const char *value) {
  if (mpv_set_option_string(mpv, name, value) < 0)
    qCWarning(lcMpv) << "mpv option" << name << "was refused";
}

// The picture of one player. The render context lives with the widget's GL
// context: it is freed before that context goes (a move to another window
// replaces it, and the next one gets a render context of its own), and
// before the widget or the player goes, whichever is first, because the
// engine must not draw into a context that is gone.
class MpvVideoOutput : public QOpenGLWidget {
public:
  MpvVideoOutput(mpv_handle *mpv, QWidget *parent) : QOpenGLWidget(parent), mpv_(mpv) {}
  ~MpvVideoOutput() override {
    release();
    // QOpenGLWidget's own destructor deletes the context after this one ran.
    if (QOpenGLContext *gl = context())
      disconnect(gl, nullptr, this, nullptr);
  }

  // The engine only takes frames through a render context that exists when
  // a file starts; one started before gets no picture for good. Until the
  // widget has had its first go at GL, files wait (`onSettled` is called
  // once that go is over, with or without a picture).
  bool isSettled() const { return settled_; }
  void setOnSettled(std::function<void()> onSettled) { onSettled_ = std::move(onSettled); }

  // Stops drawing for good: the player is going.
  void release() {
    freeRenderContext();
    mpv_ = nullptr;
    onSettled_ = nullptr;
  }

protected:
  bool event(QEvent *event) override {
    const bool handled = QOpenGLWidget::event(event);
    // Qt makes the GL context on show or resize; when it could not, there
    // is no initializeGL to wait for.
    if (!settled_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize) && isVisible() &&
        !size().isEmpty() && window()->windowHandle() && !isValid()) {
      qCInfo(lcMpv) << "no video output: no OpenGL context";
      settle();
    }
    return handled;
  }

  void initializeGL() override {
    // The context of this widget is replaced when it moves to another
    // window; the engine's objects in it go first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvVideoOutput::freeRenderContext,
            Qt::UniqueConnection);
    if (mpv_ && !render_) {
      mpv_opengl_init_params gl{&MpvVideoOutput::procAddress, nullptr};
      mpv_render_param params[] = {
          {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
          {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
          {MPV_RENDER_PARAM_INVALID, nullptr},
      };
      if (const int code = mpv_render_context_create(&render_, mpv_, params); code < 0) {
        qCInfo(lcMpv) << "no video output:" << mpv_error_string(code);
        render_ = nullptr;
      } else {
        // Called on one of the engine's threads, under the engine's lock
        // that clearing the callback also takes: the frame is drawn on ours.
        mpv_render_context_set_update_callback(
            render_,
            [](void *self) {
              QMetaObject::invokeMethod(
                  static_cast<MpvVideoOutput *>(self),
                  [self] { static_cast<MpvVideoOutput *>(self)->update(); }, Qt::QueuedConnection);
            },
            this);
      }
    }
    settle();
  }

  void paintGL() override {
    if (!render_) {
      QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
      QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
      return;
    }
    const qreal dpr = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * dpr), int(height() * dpr), 0};
    int flip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render_, params);
  }

private:
  static void *procAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
  }

  void freeRenderContext() {
    if (!render_)
      return;
    makeCurrent();
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
    render_ = nullptr;
    doneCurrent();
  }

  void settle() {
    if (settled_)
      return;
    settled_ = true;
    if (auto onSettled = std::move(onSettled_))
      onSettled();
  }

  mpv_handle *mpv_;
  mpv_render_context *render_ = nullptr;
  bool settled_ = false;
  std::function<void()> onSettled_;
};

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
    mpv_observe_property(mpv_, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, 0, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, 0, "volume", MPV_FORMAT_DOUBLE);
  }

  ~MpvPlayer() override {
    if (output_)
      output_->release();
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
  }

  bool play(const QString &path, QString *error) override {
    if (output_ && !output_->isSettled()) {
      pending_ = path;
      return true;
    }
    pending_.reset();
    const QByteArray file = path.toUtf8();
    const char *args[] = {"loadfile", file.constData(), "replace", nullptr};
    if (const int code = mpv_command_async(mpv_, 0, args); code < 0) {
      if (error)
        *error = QString::fromUtf8(mpv_error_string(code));
      return false;
    }
    return true;
  }

  bool open(const QString &source, const QList<QPair<QByteArray, QByteArray>> &headers,
            QString *error) override {
    // Set before the load so the file's own requests carry them, and
    // replaced on every open so one file's headers never reach another's
    // host.
    QList<QByteArray> lines;
    for (const auto &[name, value] : headers)
      lines.append(name + ": " + value);
    std::vector<mpv_node> items(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      items[size_t(i)].format = MPV_FORMAT_STRING;
      items[size_t(i)].u.string = lines[i].data();
    }
    mpv_node_list list{int(items.size()), items.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    if (const int code = mpv_set_property(mpv_, "http-header-fields", MPV_FORMAT_NODE, &node); code < 0) {
      if (error)
        *error = QString::fromUtf8(mpv_error_string(code));
      return false;
    }
    setPaused(true);
    return play(source, error);
  }

  void setPaused(bool paused) override {
    int flag = paused ? 1 : 0;
    mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
  }

  bool isPaused() const override {
    int flag = 0;
    mpv_get_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
    return flag != 0;
  }

  void seek(double seconds) override {
    const QByteArray at = QByteArray::number(seconds, 'f', 3);
    const char *args[] = {"seek", at.constData(), "absolute", nullptr};
    mpv_command_async(mpv_, 0, args);
  }

  void setVolume(int volume) override {
    double value = std::clamp(volume, 0, 100);
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &value);
  }

  QWidget *createVideoOutput(QWidget *parent) override {
    if (!options_.video || output_)
      return nullptr;
    if (!canDrawVideo()) {
      qCInfo(lcMpv) << "no video output: no OpenGL on this display";
      return nullptr;
    }
    output_ = new MpvVideoOutput(mpv_, parent);
    output_->setOnSettled([this] { playPending(); });
    // Gone before it could draw: what waited for it plays without it.
    connect(output_, &QObject::destroyed, this, [this] {
      output_ = nullptr; // a widget's guards may still point at it here
      playPending();
    });
    return output_;
  }

  void stop() override {
    pending_.reset();
    const char *args[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, args);
  }

private:
  void playPending() {
    if (!pending_)
      return;
    const QString path = *std::exchange(pending_, std::nullopt);
    QString error;
    if (!play(path, &error) && options_.onFailed)
      options_.onFailed(error);
  }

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
      case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<mpv_event_property *>(event->data);
        if (property->format == MPV_FORMAT_DOUBLE) {
          const double value = *static_cast<double *>(property->data);
          if (qstrcmp(property->name, "volume") == 0) {
            if (options_.onVolume)
              options_.onVolume(int(std::lround(value)));
            break;
          }
          (qstrcmp(property->name, "time-pos") == 0 ? position_ : duration_) = value;
        } else if (property->format == MPV_FORMAT_FLAG) {
          paused_ = *static_cast<int *>(property->data) != 0;
        } else if (property->format == MPV_FORMAT_NONE && qstrcmp(property->name, "time-pos") == 0) {
          position_ = 0; // nothing loaded
        }
        if (options_.onProgress)
          options_.onProgress(position_, duration_, paused_);
        break;
      }
      default:
        break;
      }
    }
  }

  mpv_handle *mpv_;
  MediaPlayerOptions options_;
  QPointer<MpvVideoOutput> output_;
  // The file that waits for the output's first go at GL.
  std::optional<QString> pending_;
  double position_ = 0;
  double duration_ = 0;
  bool paused_ = false;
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
  if (options.video) {
    // Frames go only to the render interface, never to a window of mpv's.
    setOption(mpv, "vo", "libmpv");
  } else {
    setOption(mpv, "vo", "null");
    setOption(mpv, "vid", "no");
  }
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

#include "moc_mpv_player_module.cpp"
