#pragma once

#include "features/common/api/credential_hosts.h"
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/message_member_entity.h"
#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_body.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "platform/state/notifier.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace zarizo {

// "1 reply", "2 replies": how many answers a thread holds.
QString replyCountText(int replies);

// The one selected message of the whole application: the row under the
// pointer or picked by keyboard stays selected after the pointer leaves.
class MessageRowSelection : public QObject {
  Q_OBJECT
public:
  static MessageRowSelection &instance();
  const QString &selectedMessageId() const { return id_; }
  // `within` is the row or the list that picked the message: a message
  // shown twice (in the channel and atop its thread) is selected in that
  // one place only. Null: wherever it is shown.
  void select(const QString &id, QWidget *within = nullptr);
  // Whether `row`, showing message `id`, is the selected one. A selection
  // whose list has gone selects nothing.
  bool selects(const QString &id, const QWidget *row) const;
  // A list of message rows: a row picked by the pointer is selected within
  // it, so the selection outlives the row (a list rebuilds its rows on
  // every change of its page) and stays out of every other list.
  static void markScope(QWidget *list);
  // The marked list around a row, else the row itself.
  static QWidget *scopeOf(QWidget *row);
  // A list that comes back under a still pointer (a thread closed in its
  // place) must not hand the selection to the row that happens to be
  // there: until the pointer moves, entering a row only hovers it.
  void holdUntilPointerMoves() { held_ = true; }
  bool isHeld() const { return held_; }
  void release() { held_ = false; }

Q_SIGNALS:
  void changed();

private:
  static constexpr const char *scopeProperty = "messageRowScope";
  QString id_;
  QPointer<QWidget> within_;
  bool scoped_ = false;
  bool held_ = false;
  QMetaObject::Connection scopeGone_;
};

struct MessageRowData {
  MessageEntity message{SlackMessageEntity{}};
  std::optional<MessageEntity> previousMessage;
  std::optional<MessageEntity> parentMessage; // set for a row of the thread view
  MessageChannelEntity channel{std::nullopt, QString(), QString()};
  SlackMarkupContext context; // members, groups, emojis, conversations
  std::optional<QDateTime> replyReadSnapshot;
};

// One chat message as a row of the message list, painted in one layer.
class MessageWidget : public QWidget {
  Q_OBJECT
public:
  explicit MessageWidget(QWidget *parent = nullptr);
  ~MessageWidget() override;

  void setData(MessageRowData data);
  const MessageRowData &data() const { return data_; }
  bool isContinuation() const { return continuation_; }
  const MessageBody &body() const { return body_; }
  void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // Actions the row hands to its host.
  // Opens another conversation by its Slack id (a sender's or mentioned
  // member's direct messages, a mentioned conversation).
  std::function<void(const QString &channelId)> onMoveToChannel;
  void moveToChannel(const std::optional<QString> &userId, const std::optional<QString> &channelId);
  std::function<void(const QString &reaction, bool remove)> onToggleReaction;
  std::function<void()> onOpenThread;
  std::function<void()> onEdit;
  std::function<void()> onDelete;
  // The bar's create-task action: the host opens its popup under the
  // bar's button (and hands it to holdPopup).
  std::function<void()> onCreateTask;
  // A popup opened from the action bar: the bar hears that it opened and,
  // when it goes, that it closed (kind "emoji", "task" or "more"), and may
  // close it with close.
  void holdPopup(QWidget *popup, const QString &kind, std::function<void()> close);
  // A press on a file card: the host saves the file.
  std::function<void(const MessageFileEntity &)> onDownloadFile;
  // Makes the in-place player of each audio file (the host holds the
  // workspace's credentials); the row lays them over its audio cards and
  // keeps them while it shows the same files.
  void setAudioPlayerFactory(std::function<QWidget *(const MessageFileEntity &)> factory);
  int audioPlayerCount() const { return int(audioPlayers_.size()); }
  // The workspace's credentials for the row's file pictures (they go only
  // to the Slack file hosts); read when the pictures load.
  std::function<Credentials()> mediaCredentials;
  // A press on a picture or video preview: the host opens its viewer.
  std::function<void(const MessageFileEntity &file, const QList<MessageFileEntity> &gallery)> onOpenMedia;
  int loadedPreviewCount() const { return int(previews_.size()); }
  // The sender's profile picture once it arrived, the default picture
  // after a failed load (null meanwhile and without one: the initial shows).
  const QImage &avatar() const { return avatar_; }
  static QImage defaultAvatar();
  // Asked once per message whose sender is not among the members yet, so
  // the host can fetch that member; the row shows the id meanwhile.
  std::function<void(const QString &userId)> onMissingMember;
  // The member's frequently used reactions, for the picker's first section
  // (none while the preferences are not loaded).
  static QStringList frequentlyUsedEmojiIds();
  MessageActionOptions *actionBar() const { return bar_; }
  // The name of the overlay the action bar floats in (the list's host);
  // empty, or no such overlay around the row: the bar sits in the row.
  QString overlayKey;
  // Lit while the tour's create-task step points at this (sample) message.
  bool isTourHighlighted() const { return tourHighlight_; }
  void checkTour();
  MessageBody::LinkOpener linkOpener;

  // The chip rectangles, in row coordinates, for the current width.
  QList<QRect> reactionRects() const { return layout(width()).reactions; }
  // Where the body is drawn, in row coordinates, for the current width.
  QRect bodyRect() const { return layout(width()).body; }

protected:
  void paintEvent(QPaintEvent *) override;
  void moveEvent(QMoveEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void enterEvent(QEnterEvent *) override;
  void leaveEvent(QEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;
  bool event(QEvent *) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  struct Layout {
    QRect avatar, header, body;
    QList<QRect> images, files, audios, reactions;
    QRect replies;
    int height = 0;
  };
  const Layout &layout(int width) const;
  Layout computeLayout(int width) const;
  void forgetLayout();
  QString messageId() const;
  bool isSelected() const;
  void syncActionBar();
  void dropActionBar();
  QWidget *barHolder() const;
  void paintRow(QPainter &painter);
  void invalidate();
  void releasePicture();
  void placeActionBar();
  void syncAudioPlayers();
  void loadPreviews();
  void loadBodyPictures();
  void loadAvatar();
  QList<MessageFileEntity> previewFiles() const;
  void openReactionPicker();

  MessageRowData data_;
  std::function<QWidget *(const MessageFileEntity &)> audioFactory_;
  std::vector<std::unique_ptr<QWidget>> audioPlayers_;
  QString audioKey_;
  // Decoded previews by address, kept while the row shows the same files.
  QHash<QString, QImage> previews_;
  QString previewKey_;
  QString bodyPictureKey_;
  QString avatarKey_;
  QImage avatar_;
  QVariantAnimation *avatarFade_ = nullptr;
  MessageBody body_;
  bool continuation_ = false;
  bool hovered_ = false;
  // Whether the last paint showed the row selected.
  bool shownSelected_ = false;
  mutable std::optional<Layout> layout_;
  mutable int layoutWidth_ = -1;
  std::function<QDateTime()> now_;
  QPointer<MessageActionOptions> bar_;
  // The row's own picture (passed on when the row goes) and the painted
  // row in it.
  QImage picture_;
  QImage cache_;
  bool cacheValid_ = false;
  bool tourHighlight_ = false;
  QVariantAnimation *tourPulse_ = nullptr;
  Subscription guideSub_;
};

} // namespace zarizo
