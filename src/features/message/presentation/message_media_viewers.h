#pragma once

#include "components/controls/keyboard/key_registry.h"
#include "config/core/tab_type.h"
#include "features/common/api/credential_hosts.h"
#include "features/common/api/deployed_endpoints.h"
#include "features/message/domain/entities/message_entity.h"
#include "platform/host/display_wake.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

namespace zarizo {

class IconButton;
class KeyboardShortcut;
class MediaPlayer;

// The largest box of this ratio (width / height) inside width x height.
QSizeF fitMediaRatio(double ratio, double width, double height);

// A picture preview is 200 high and as wide as the picture's ratio gives,
// between 40 and 280.
inline constexpr double kImagePreviewHeight = 200;
double clampImagePreviewWidth(double width);
double imagePreviewWidth(const MessageFileEntity &file);
// A video preview is 280 high; without sizes it takes 16:9.
QSizeF videoPreviewSize(const MessageFileEntity &file);
// What a gallery preview shows: the file's still image, else the file.
QString imagePreviewAddress(const MessageFileEntity &file);

// The image viewer's popup for a gallery (sized once, from the thumbnail
// sizes, so paging never resizes it): a file without sizes takes the ratio
// of the one before it.
QSizeF galleryPopupSize(const QList<MessageFileEntity> &files, QSizeF window);

// Where the viewer stands in its gallery.
struct MediaGalleryPosition {
  QStringList imageIds;
  int currentIndex = -1;
  bool isList = false;
  bool isFirst = false;
  bool isLast = false;
};
MediaGalleryPosition galleryPosition(const QList<MessageFileEntity> &files,
                                     const std::optional<MessageFileEntity> &current);
// The file one step forward or back, nothing at either end.
std::optional<MessageFileEntity> galleryStep(const QList<MessageFileEntity> &files,
                                             const std::optional<MessageFileEntity> &current, bool forward);

// The arrow keys of the video viewer move ten seconds, in whole
// milliseconds, and stop at either end.
double videoSeekTarget(double positionSeconds, double durationSeconds, bool forward);

// Name, extension and address an image viewer saves under.
struct MediaDownload {
  QString address;
  QString name;
  std::optional<QString> extension;
};
MediaDownload imageDownload(const std::optional<MessageFileEntity> &file, const QString &src);

// The image viewer: the picture letterboxed in its box, a Download and a
// Close button at its corner, and paging buttons beside it in a gallery.
// Left and Right page (while its tab is current); a press beside the
// picture closes it.
class MessageImageScreen : public QWidget {
  Q_OBJECT
public:
  MessageImageScreen(std::optional<MessageFileEntity> file, QList<MessageFileEntity> files, bool isGallery,
                     QString src, Credentials credentials, TabType tabType, QSizeF size,
                     QWidget *parent = nullptr);
  ~MessageImageScreen() override;

  const std::optional<MessageFileEntity> &currentFile() const { return current_; }
  MediaGalleryPosition position() const { return galleryPosition(files_, current_); }
  bool hasPrevious() const;
  bool hasNext() const;
  // The arrow rule: exactly one held key besides Escape, Left or Right,
  // is handled (paging when there is somewhere to go).
  bool onKeyDown(const LogicalKeyList &held, bool justReturnResult = false);
  void swipeLeft();
  void swipeRight();
  QRectF imageRect() const;
  QString imageAddress() const;
  bool isDownloading() const { return downloading_; }

  QSize sizeHint() const override { return size_.toSize(); }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  void reload();
  void place();
  void download();
  void close();

  std::optional<MessageFileEntity> current_;
  QList<MessageFileEntity> files_;
  bool isGallery_;
  QString src_;
  Credentials credentials_;
  TabType tabType_;
  QSizeF size_;
  QImage image_;
  int loadGeneration_ = 0;
  bool downloading_ = false;
  IconButton *previous_ = nullptr;
  IconButton *next_ = nullptr;
  IconButton *download_ = nullptr;
  IconButton *close_ = nullptr;
  KeyboardShortcut *keys_ = nullptr;
};

// The video viewer: the file streamed (with the workspace's credentials
// only where the host may have them) into a video output, with controls
// shown while the pointer is over it. It owns its player; closing the
// viewer stops playback.
class MessageVideoScreen : public QWidget {
  Q_OBJECT
public:
  MessageVideoScreen(MessageFileEntity file, QSizeF size, Credentials credentials, TabType tabType,
                     const CredentialHosts &hosts = deployedCredentialHosts(ApiProvider::slack),
                     const QString &audioOutput = {}, QWidget *parent = nullptr,
                     std::shared_ptr<DisplayWakeService> wakeService = {});
  ~MessageVideoScreen() override;

  bool hasPlayer() const { return player_ != nullptr; }
  bool hasVideoOutput() const { return output_ != nullptr; }
  bool isPlaying() const { return playing_; }
  bool isMuted() const { return volume_ == 0; }
  bool isHovered() const { return hovered_; }
  // Held while the video plays, so the display does not dim or lock.
  bool keepsDisplayAwake() const { return wake_.isHeld(); }
  double position() const { return position_; }
  double duration() const { return duration_; }
  void togglePlayback();
  void toggleMute();
  void seekTo(double seconds);
  bool onKeyDown(const KeyEvent &event);
  void onForegroundChanged(bool isForeground);
  void setHovered(bool hovered);

  QSize sizeHint() const override { return size_.toSize(); }

Q_SIGNALS:
  void stateChanged();

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  friend class MessageVideoControls;
  void download();
  void close();

  MessageFileEntity file_;
  QSizeF size_;
  Credentials credentials_;
  TabType tabType_;
  std::unique_ptr<MediaPlayer> player_;
  QPointer<QWidget> output_;
  QWidget *controls_ = nullptr;
  IconButton *downloadButton_ = nullptr;
  IconButton *closeButton_ = nullptr;
  KeyboardShortcut *keys_ = nullptr;
  double position_ = 0;
  double duration_ = 0;
  int volume_ = 100;
  bool playing_ = false;
  bool hovered_ = false;
  bool downloading_ = false;
  DisplayWakeLock wake_;
};

// Opens the viewers over the whole window from a pressed preview.
void openMessageImageViewer(const std::optional<MessageFileEntity> &file,
                            const QList<MessageFileEntity> &files, bool isGallery, const QString &src,
                            QSize srcPixelSize, const Credentials &credentials, TabType tabType);
void openMessageVideoViewer(const MessageFileEntity &file, const Credentials &credentials, TabType tabType);

} // namespace zarizo
