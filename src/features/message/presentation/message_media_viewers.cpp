#include "features/message/presentation/message_media_viewers.h"
#include "features/common/api/deployed_endpoints.h"

#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/network_image/network_image_loader.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/popup_dialog.h"
#include "features/message/presentation/chat_icon_button.h"
#include "features/message/presentation/chat_media_fetch.h"
#include "platform/media/media.h"

#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <chrono>
#include <cmath>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcChatVideo, "zarizo.chat.video")

constexpr char32_t kPreviousGlyph = 0xe8bc;
constexpr char32_t kNextGlyph = 0xe8bd;
constexpr char32_t kDownloadGlyph = 0xe827;
constexpr char32_t kCloseGlyph = 0xe81f;
constexpr char32_t kPlayGlyph = 0xe893;
constexpr char32_t kPauseGlyph = 0xe88b;
constexpr char32_t kMutedGlyph = 0xe8b5;
constexpr char32_t kAudibleGlyph = 0xe8b6;

constexpr double kDefaultRatio = 16.0 / 9.0;
// The room a viewer leaves around its media inside the window.
constexpr double kWindowMarginW = 160;
constexpr double kWindowMarginH = 104;
constexpr int kPagingColumn = 80;
constexpr int kControlsBand = 100;

std::optional<double> thumbRatio(const MessageFileEntity &file) {
  const auto &p = file.payload();
  if (p.thumb_360_w && p.thumb_360_h && *p.thumb_360_h > 0)
    return double(*p.thumb_360_w) / double(*p.thumb_360_h);
  return std::nullopt;
}

QString afterLastDot(const QString &text) {
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : text.mid(dot + 1);
}

QSizeF windowSize() {
  if (QWidget *w = Utils::mainContext())
    return QSizeF(w->size());
  return QSizeF(1280, 800);
}

QString viewerClock(double seconds) {
  return Utils::durtaionFormatter(std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000)));
}

} // namespace

QSizeF fitMediaRatio(double ratio, double width, double height) {
  if (height <= 0 || ratio <= 0)
    return {std::max(0.0, width), std::max(0.0, height)};
  if (ratio > width / height)
    return {width, width / ratio};
  return {ratio * height, height};
}

double clampImagePreviewWidth(double width) {
  return std::clamp(width, 40.0, 280.0);
}

double imagePreviewWidth(const MessageFileEntity &file) {
  const auto &p = file.payload();
  const auto w = p.original_w ? p.original_w : p.thumb_video_w;
  const auto h = p.original_h ? p.original_h : p.thumb_video_h;
  if (!w || !h || *h <= 0)
    return kImagePreviewHeight;
  return clampImagePreviewWidth(double(*w) / double(*h) * kImagePreviewHeight);
}

QSizeF videoPreviewSize(const MessageFileEntity &file) {
  const auto &p = file.payload();
  const double w = p.original_w      ? double(*p.original_w)
                   : p.thumb_video_w ? double(*p.thumb_video_w)
                                     : 280 * kDefaultRatio;
  const double h = p.original_h ? double(*p.original_h) : p.thumb_video_h ? double(*p.thumb_video_h) : 280;
  return {h > 0 ? 280 * w / h : 280 * kDefaultRatio, 280};
}

QString imagePreviewAddress(const MessageFileEntity &file) {
  const auto &p = file.payload();
  return p.thumb_video.value_or(p.urlPrivateDownload.value_or(QString()));
}

QSizeF galleryPopupSize(const QList<MessageFileEntity> &files, QSizeF window) {
  const double W = window.width() - kWindowMarginW;
  const double H = window.height() - kWindowMarginH;
  double ratio = kDefaultRatio;
  QSizeF largest(0, 0);
  for (const MessageFileEntity &file : files) {
    ratio = thumbRatio(file).value_or(ratio);
    const QSizeF fitted = fitMediaRatio(ratio, W, H);
    largest = largest.expandedTo(fitted);
  }
  return {largest.width() + kWindowMarginW, largest.height()};
}

MediaGalleryPosition galleryPosition(const QList<MessageFileEntity> &files,
                                     const std::optional<MessageFileEntity> &current) {
  MediaGalleryPosition out;
  for (const MessageFileEntity &f : files)
    if (f.payload().id)
      out.imageIds << *f.payload().id;
  const std::optional<QString> id = current ? current->payload().id : std::nullopt;
  out.currentIndex = id ? int(out.imageIds.indexOf(*id)) : -1;
  out.isList = files.size() >= 2;
  out.isFirst = out.isList && id && !out.imageIds.isEmpty() && out.imageIds.first() == *id;
  out.isLast = out.isList && id && !out.imageIds.isEmpty() && out.imageIds.last() == *id;
  return out;
}

std::optional<MessageFileEntity> galleryStep(const QList<MessageFileEntity> &files,
                                             const std::optional<MessageFileEntity> &current, bool forward) {
  const MediaGalleryPosition at = galleryPosition(files, current);
  if (forward) {
    if (!at.isLast && at.currentIndex >= 0 && at.currentIndex + 1 < files.size())
      return files[at.currentIndex + 1];
  } else if (!at.isFirst && at.currentIndex > 0 && at.currentIndex - 1 < files.size()) {
    return files[at.currentIndex - 1];
  }
  return std::nullopt;
}

double videoSeekTarget(double positionSeconds, double durationSeconds, bool forward) {
  const qint64 position = std::llround(positionSeconds * 1000);
  const qint64 duration = std::llround(durationSeconds * 1000);
  const qint64 target =
      forward ? std::min(duration, position + 10000) : std::max<qint64>(0, position - 10000);
  return double(target) / 1000.0;
}

MediaDownload imageDownload(const std::optional<MessageFileEntity> &file, const QString &src) {
  MediaDownload out;
  const auto *p = file ? &file->payload() : nullptr;
  out.address = p && p->urlPrivateDownload ? *p->urlPrivateDownload : src;
  out.name = p && p->name ? *p->name : src.section(QLatin1Char('/'), -1);
  if (p && p->filetype && !p->filetype->isEmpty())
    out.extension = *p->filetype;
  else if (p && p->name && !afterLastDot(*p->name).isEmpty())
    out.extension = afterLastDot(*p->name);
  else if (!afterLastDot(src).isEmpty())
    out.extension = afterLastDot(src);
  return out;
}

// ---------------------------------------------------------------- image viewer

MessageImageScreen::MessageImageScreen(std::optional<MessageFileEntity> file, QList<MessageFileEntity> files,
                                       bool isGallery, QString src, Credentials credentials, TabType tabType,
                                       QSizeF size, QWidget *parent)
    : QWidget(parent), current_(std::move(file)), files_(std::move(files)), isGallery_(isGallery),
      src_(std::move(src)), credentials_(std::move(credentials)), tabType_(tabType), size_(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  previous_ = new IconButton(kPreviousGlyph, QString(), this, 40);
  next_ = new IconButton(kNextGlyph, QString(), this, 40);
  download_ = new IconButton(kDownloadGlyph, QStringLiteral("Download"), this, 32);
  close_ = new IconButton(kCloseGlyph, QStringLiteral("Close"), this, 32);
  for (IconButton *b : {previous_, next_, download_, close_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setColor(QColor(Qt::white));
  }
  connect(previous_, &QAbstractButton::clicked, this, &MessageImageScreen::swipeLeft);
  connect(next_, &QAbstractButton::clicked, this, &MessageImageScreen::swipeRight);
  connect(download_, &QAbstractButton::clicked, this, &MessageImageScreen::download);
  connect(close_, &QAbstractButton::clicked, this, &MessageImageScreen::close);

  KeyboardShortcutOptions keys;
  keys.tabType = tabType_;
  keys.onKeyDown = [this](const KeyEvent &event) {
    if (event.logicalKey == LogicalKeyboardKey::escape()) {
      close();
      return true;
    }
    return onKeyDown(KeyRegistry::instance().heldKeys());
  };
  keys_ = new KeyboardShortcut(this, keys);
  reload();
}

MessageImageScreen::~MessageImageScreen() = default;

bool MessageImageScreen::hasPrevious() const {
  const MediaGalleryPosition at = position();
  return at.isList && !at.isFirst;
}

bool MessageImageScreen::hasNext() const {
  const MediaGalleryPosition at = position();
  return at.isList && !at.isLast;
}

bool MessageImageScreen::onKeyDown(const LogicalKeyList &held, bool justReturnResult) {
  LogicalKeyList keys;
  for (const LogicalKeyboardKey &k : held)
    if (k != LogicalKeyboardKey::escape())
      keys << k;
  if (keys.size() != 1)
    return false;
  const bool left = keys.first() == LogicalKeyboardKey::arrowLeft();
  const bool right = keys.first() == LogicalKeyboardKey::arrowRight();
  if (!left && !right)
    return false;
  if (!justReturnResult)
    left ? swipeLeft() : swipeRight();
  return true;
}

void MessageImageScreen::swipeLeft() {
  if (auto file = galleryStep(files_, current_, false)) {
    current_ = std::move(file);
    reload();
  }
}

void MessageImageScreen::swipeRight() {
  if (auto file = galleryStep(files_, current_, true)) {
    current_ = std::move(file);
    reload();
  }
}

QString MessageImageScreen::imageAddress() const {
  if (!isGallery_)
    return src_;
  return current_ ? current_->payload().urlPrivateDownload.value_or(QString()) : QString();
}

QRectF MessageImageScreen::imageRect() const {
  QSizeF box;
  if (isGallery_) {
    const double ratio = current_ ? thumbRatio(*current_).value_or(kDefaultRatio) : kDefaultRatio;
    box = fitMediaRatio(ratio, width() - 2.0 * kPagingColumn - 32, height() - kWindowMarginH);
  } else {
    box = QSizeF(std::max(0.0, size_.width() - 2.0 * kPagingColumn - 32), size_.height());
    box = box.boundedTo(QSizeF(width(), height()));
  }
  return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
}

void MessageImageScreen::reload() {
  image_ = QImage();
  const int generation = ++loadGeneration_;
  previous_->setVisible(hasPrevious());
  next_->setVisible(hasNext());
  place();
  update();
  const QString address = imageAddress();
  if (address.isEmpty())
    return;
  const QRectF r = imageRect();
  const QSize decode = NetworkImageLoader::decodeSize(r.width(), r.height(), devicePixelRatioF());
  // Inline pictures are public; a Slack file goes with the credentials.
  const ImageCredentials credentials =
      chatImageCredentials(isGallery_ ? ChatMediaKind::file : ChatMediaKind::inlineImage, credentials_,
                           deployedCredentialHosts(ApiProvider::slack));
  QPointer<MessageImageScreen> self(this);
  auto task = [](QPointer<MessageImageScreen> self, int generation, QString address, QSize decode,
                 ImageCredentials credentials) -> QCoro::Task<void> {
    const ImageLoadResult result =
        co_await NetworkImageLoader::instance().load(address, decode, ImageFit::contain, credentials);
    if (!self || self->loadGeneration_ != generation)
      co_return;
    self->image_ = result.image;
    self->update();
  }(self, generation, address, decode, credentials);
  Q_UNUSED(task);
}

void MessageImageScreen::place() {
  const QRectF r = imageRect();
  previous_->move(int(r.left() - kPagingColumn / 2 - previous_->width() / 2),
                  int(r.center().y() - previous_->height() / 2));
  next_->move(int(r.right() + kPagingColumn / 2 - next_->width() / 2),
              int(r.center().y() - next_->height() / 2));
  close_->move(int(r.right() - close_->width() - 8), int(r.top() + 8));
  download_->move(close_->x() - download_->width() - 4, close_->y());
}

void MessageImageScreen::resizeEvent(QResizeEvent *) {
  place();
}

void MessageImageScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = imageRect();
  if (image_.isNull()) {
    p.fillRect(box, QColor(0, 0, 0, 90));
    return;
  }
  const QSizeF picture = QSizeF(image_.size()) / image_.devicePixelRatio();
  const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
  p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
  // The corner buttons stay readable over a light picture.
  QLinearGradient shade(box.topLeft(), box.topLeft() + QPointF(0, 48));
  shade.setColorAt(0, QColor(0, 0, 0, 110));
  shade.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(QRectF(box.topLeft(), QSizeF(box.width(), 48)), shade);
}

void MessageImageScreen::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && !imageRect().contains(event->position()))
    close();
}

void MessageImageScreen::download() {
  if (downloading_)
    return;
  downloading_ = true;
  download_->setBusy(true);
  const MediaDownload what = imageDownload(current_, src_);
  QPointer<MessageImageScreen> self(this);
  auto task = [](QPointer<MessageImageScreen> self, MediaDownload what,
                 Credentials credentials) -> QCoro::Task<void> {
    co_await proxyDownload(what.extension, what.name, credentials, QUrl(what.address));
    if (!self)
      co_return;
    self->downloading_ = false;
    self->download_->setBusy(false);
  }(self, what, credentials_);
  Q_UNUSED(task);
}

void MessageImageScreen::close() {
  OverlayRoute::maybePopOf(this);
}

// ---------------------------------------------------------------- video viewer

// The layer over the video: a press plays or pauses, the bottom bar seeks,
// and the whole layer shows only while the pointer is over it (the
// transparent controls still take presses).
class MessageVideoControls : public QWidget {
public:
  explicit MessageVideoControls(MessageVideoScreen *screen) : QWidget(screen), screen_(screen) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    play_ = new IconButton(kPlayGlyph, QStringLiteral("Play"), this, 32);
    mute_ = new IconButton(kAudibleGlyph, QStringLiteral("Mute"), this, 32);
    for (IconButton *b : {play_, mute_}) {
      b->setFocusPolicy(Qt::NoFocus);
      b->setColor(QColor(Qt::white));
    }
    connect(play_, &QAbstractButton::clicked, screen_, &MessageVideoScreen::togglePlayback);
    connect(mute_, &QAbstractButton::clicked, screen_, &MessageVideoScreen::toggleMute);
    connect(screen_, &MessageVideoScreen::stateChanged, this, &MessageVideoControls::sync);
    sync();
  }

  QRect seekBar() const { return QRect(16, height() - 58, width() - 32, 10); }

  void sync() {
    play_->setGlyph(screen_->isPlaying() ? kPauseGlyph : kPlayGlyph);
    play_->setToolTip(screen_->isPlaying() ? QStringLiteral("Pause (Space)")
                                           : QStringLiteral("Play (Space)"));
    mute_->setGlyph(screen_->isMuted() ? kMutedGlyph : kAudibleGlyph);
    mute_->setToolTip(screen_->isMuted() ? QStringLiteral("Unmute (M)") : QStringLiteral("Mute (M)"));
    for (IconButton *b : {play_, mute_})
      b->setColor(QColor(255, 255, 255, screen_->isHovered() ? 255 : 0));
    update();
  }

protected:
  void resizeEvent(QResizeEvent *) override {
    play_->move(12, height() - 42);
    mute_->move(play_->geometry().right() + 6, height() - 42);
  }
  void enterEvent(QEnterEvent *) override { screen_->setHovered(true); }
  void leaveEvent(QEvent *) override { screen_->setHovered(false); }
  void mousePressEvent(QMouseEvent *event) override {
    if (inSeekBar(event->position()))
      seekAt(event->position().x());
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if ((event->buttons() & Qt::LeftButton) && dragging_)
      seekAt(event->position().x());
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton)
      return;
    if (dragging_) {
      dragging_ = false;
      return;
    }
    if (event->position().y() < height() - kControlsBand + 20)
      screen_->togglePlayback();
  }
  void paintEvent(QPaintEvent *) override {
    if (!screen_->isHovered())
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(QPointF(0, height()), QPointF(0, height() - kControlsBand));
    band.setColorAt(0, QColor(0, 0, 0, 128));
    band.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, height() - kControlsBand, width(), kControlsBand), band);
    const QRectF bar = QRectF(seekBar()).adjusted(0, 3, 0, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(bar, 2, 2);
    const double progress =
        screen_->duration() > 0 ? std::clamp(screen_->position() / screen_->duration(), 0.0, 1.0) : 0;
    p.setBrush(QColor(Qt::white));
    p.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * progress, bar.height())), 2, 2);
    p.setPen(QColor(Qt::white));
    p.setFont(ThemeContext::bodySmall().toFont());
    p.drawText(QRect(mute_->geometry().right() + 10, height() - 42, 200, 32),
               Qt::AlignLeft | Qt::AlignVCenter,
               viewerClock(screen_->position()) + QStringLiteral(" / ") + viewerClock(screen_->duration()));
  }

private:
  bool inSeekBar(const QPointF &at) const { return seekBar().adjusted(0, -6, 0, 6).contains(at.toPoint()); }
  void seekAt(double x) {
    dragging_ = true;
    const QRect bar = seekBar();
    const double fraction = bar.width() > 0 ? std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0) : 0;
    screen_->seekTo(fraction * screen_->duration());
  }

  MessageVideoScreen *screen_;
  IconButton *play_;
  IconButton *mute_;
  bool dragging_ = false;
};

MessageVideoScreen::MessageVideoScreen(MessageFileEntity file, QSizeF size, Credentials credentials,
                                       TabType tabType, const CredentialHosts &hosts,
                                       const QString &audioOutput, QWidget *parent,
                                       std::shared_ptr<DisplayWakeService> wakeService)
    : QWidget(parent), file_(std::move(file)), size_(size), credentials_(std::move(credentials)),
      tabType_(tabType), wake_(QStringLiteral("Playing a video"), std::move(wakeService)) {
  connect(this, &MessageVideoScreen::stateChanged, this, [this] { wake_.setHeld(playing_); });
  new ForegroundWatcher(this, [this](bool isForeground, bool) { onForegroundChanged(isForeground); });

  MediaPlayerOptions options;
  options.video = true;
  options.audioOutput = audioOutput;
  options.onProgress = [this](double position, double duration, bool paused) {
    position_ = position;
    duration_ = duration;
    playing_ = !paused;
    Q_EMIT stateChanged();
  };
  options.onVolume = [this](int volume) {
    volume_ = volume;
    Q_EMIT stateChanged();
  };
  options.onEnded = [this] {
    playing_ = false;
    Q_EMIT stateChanged();
  };
  options.onFailed = [](const QString &reason) {
    qCInfo(lcChatVideo) << "video could not be played:" << reason;
  };
  QString error;
  player_ = Media::createPlayer(options, &error);
  if (!player_) {
    qCInfo(lcChatVideo) << "no media player:" << error;
  } else {
    output_ = player_->createVideoOutput(this);
    const QUrl url(file_.payload().urlPrivateDownload.value_or(QString()));
    player_->setVolume(100);
    // Opening leaves the player paused; the viewer starts it.
    if (!url.isEmpty() &&
        player_->open(url.toString(), chatMediaHeaders(url, ChatMediaKind::file, credentials_, hosts),
                      &error)) {
      player_->setPaused(false);
    } else if (!url.isEmpty()) {
      qCInfo(lcChatVideo) << "video could not be opened:" << error;
    }
  }
  controls_ = new MessageVideoControls(this);
  downloadButton_ = new IconButton(kDownloadGlyph, QStringLiteral("Download"), this, 32);
  closeButton_ = new IconButton(kCloseGlyph, QStringLiteral("Close"), this, 32);
  for (IconButton *b : {downloadButton_, closeButton_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setColor(QColor(Qt::white));
  }
  connect(downloadButton_, &QAbstractButton::clicked, this, &MessageVideoScreen::download);
  connect(closeButton_, &QAbstractButton::clicked, this, &MessageVideoScreen::close);

  KeyboardShortcutOptions keys;
  keys.tabType = tabType_;
  keys.onKeyDown = [this](const KeyEvent &event) { return onKeyDown(event); };
  keys_ = new KeyboardShortcut(this, keys);
}

MessageVideoScreen::~MessageVideoScreen() {
  // Its callbacks point at this viewer, and its output draws from it.
  delete output_.data();
  player_.reset();
}

void MessageVideoScreen::togglePlayback() {
  if (!player_)
    return;
  player_->setPaused(playing_);
}

void MessageVideoScreen::toggleMute() {
  if (!player_)
    return;
  player_->setVolume(isMuted() ? 100 : 0);
}

void MessageVideoScreen::seekTo(double seconds) {
  if (player_)
    player_->seek(seconds);
}

bool MessageVideoScreen::onKeyDown(const KeyEvent &event) {
  const LogicalKeyboardKey key = event.logicalKey;
  if (key == LogicalKeyboardKey::arrowRight() || key == LogicalKeyboardKey::arrowLeft()) {
    seekTo(videoSeekTarget(position_, duration_, key == LogicalKeyboardKey::arrowRight()));
    return true;
  }
  if (key == LogicalKeyboardKey::space()) {
    togglePlayback();
    return true;
  }
  if (key == LogicalKeyboardKey::character(QLatin1Char('m'))) {
    toggleMute();
    return true;
  }
  if (key == LogicalKeyboardKey::escape()) {
    close();
    return true;
  }
  return false;
}

void MessageVideoScreen::onForegroundChanged(bool isForeground) {
  // Coming back does not resume: the user presses play again.
  if (!isForeground && player_ && playing_)
    player_->setPaused(true);
}

void MessageVideoScreen::setHovered(bool hovered) {
  if (hovered_ == hovered)
    return;
  hovered_ = hovered;
  for (IconButton *b : {downloadButton_, closeButton_})
    b->setColor(QColor(255, 255, 255, hovered ? 255 : 0));
  Q_EMIT stateChanged();
}

void MessageVideoScreen::resizeEvent(QResizeEvent *) {
  const QSizeF box = size_.boundedTo(QSizeF(size()));
  const QRect r(QPoint(int((width() - box.width()) / 2), int((height() - box.height()) / 2)), box.toSize());
  if (output_)
    output_->setGeometry(r);
  controls_->setGeometry(r);
  closeButton_->move(r.right() - 12 - closeButton_->width(), r.top() + 12);
  downloadButton_->move(closeButton_->x() - 4 - downloadButton_->width(), r.top() + 12);
  closeButton_->raise();
  downloadButton_->raise();
}

// Painted here rather than by a style sheet, which would reach the layer of
// controls too and cover the video with black.
void MessageVideoScreen::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(), Qt::black);
}

void MessageVideoScreen::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && !controls_->geometry().contains(event->position().toPoint()))
    close();
}

void MessageVideoScreen::download() {
  if (downloading_)
    return;
  downloading_ = true;
  downloadButton_->setBusy(true);
  const auto &p = file_.payload();
  QPointer<MessageVideoScreen> self(this);
  auto task = [](QPointer<MessageVideoScreen> self, std::optional<QString> extension, QString name,
                 Credentials credentials, QUrl url) -> QCoro::Task<void> {
    co_await proxyDownload(std::move(extension), std::move(name), std::move(credentials), std::move(url));
    if (!self)
      co_return;
    self->downloading_ = false;
    self->downloadButton_->setBusy(false);
  }(self, p.filetype, p.name.value_or(QString()), credentials_,
                                                    QUrl(p.urlPrivateDownload.value_or(QString())));
  Q_UNUSED(task);
}

void MessageVideoScreen::close() {
  OverlayRoute::maybePopOf(this);
}

// ---------------------------------------------------------------- opening

void openMessageImageViewer(const std::optional<MessageFileEntity> &file,
                            const QList<MessageFileEntity> &files, bool isGallery, const QString &src,
                            QSize srcPixelSize, const Credentials &credentials, TabType tabType) {
  const QSizeF window = windowSize();
  QSizeF popup;
  if (isGallery) {
    popup = galleryPopupSize(files, window);
  } else {
    // Without the inline picture's size there is nothing to fit.
    if (srcPixelSize.isEmpty())
      return;
    const QSizeF fitted = fitMediaRatio(double(srcPixelSize.width()) / srcPixelSize.height(),
                                        window.width() - kWindowMarginW, window.height() - kWindowMarginH);
    popup = QSizeF(fitted.width() + kWindowMarginW, fitted.height());
  }
  PopupOptions options;
  options.isMedia = true;
  options.size = popup;
  options.disableEscapeClose = true;
  Utils::showPopupDialog(
      [=](PopupDialog *) -> QWidget * {
        return new MessageImageScreen(file, files, isGallery, src, credentials, tabType, popup);
      },
      options);
}

void openMessageVideoViewer(const MessageFileEntity &file, const Credentials &credentials, TabType tabType) {
  const QSizeF window = windowSize();
  const QSizeF preview = videoPreviewSize(file);
  const QSizeF fitted =
      fitMediaRatio(preview.width() / 280, window.width() - kWindowMarginW, window.height() - kWindowMarginH);
  PopupOptions options;
  options.isMedia = true;
  options.size = fitted;
  options.disableEscapeClose = true;
  Utils::showPopupDialog(
      [=](PopupDialog *) -> QWidget * { return new MessageVideoScreen(file, fitted, credentials, tabType); },
      options);
}

} // namespace zarizo

#include "moc_message_media_viewers.cpp"
