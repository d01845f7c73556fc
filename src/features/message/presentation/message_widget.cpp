#include "features/message/presentation/message_widget.h"

#include "components/controls/button/accessible_control.h"
#include "components/controls/overlay_host/fixed_overlay_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/asset_bundle.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/external_launch.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/domain/emoji/emoji_catalogue.h"
#include "features/message/presentation/chat_media_fetch.h"
#include "features/message/presentation/chat_tour.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_media_viewers.h"
#include "features/message/presentation/message_row_rules.h"
#include "features/preference/application/local_pref_controller.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace zarizo {

QString replyCountText(int replies) {
  return QString::number(replies) + (replies == 1 ? QStringLiteral(" reply") : QStringLiteral(" replies"));
}

namespace {

constexpr int kPad = 12;
constexpr int kAvatar = 36;
constexpr int kGap = 8;
constexpr int kContentLeft = kPad + kAvatar + kGap;
constexpr int kRowTop = 8;
constexpr int kContinuationTop = 2;
constexpr int kRowBottom = 2;
constexpr int kChipHeight = 24;
constexpr int kFileCardW = 260;
constexpr int kFileCardH = 52;

// A preview's box in the row: its own size, scaled down to the text column.
QSize previewBox(const MessageFileEntity &file, int contentW) {
  QSizeF size =
      file.isVideo() ? videoPreviewSize(file) : QSizeF(imagePreviewWidth(file), kImagePreviewHeight);
  if (size.width() > contentW)
    size *= contentW / size.width();
  return size.toSize();
}

QString hhmm(const std::optional<QDateTime> &t) {
  return t ? t->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

std::optional<QDateTime> createdAtOf(const MessageEntity &m) {
  try {
    return m.createdAt();
  } catch (...) {
    return std::nullopt;
  }
}

// A custom emoji's short name stands in until its picture is fetched with
// the account's credentials, which a row does not do on its own.
QString reactionEmoji(const MessageReactionEntity &reaction, const QList<MessageEmojiEntity> &emojis) {
  const QString name = reaction.payload().name.value_or(QString());
  for (const auto &e : emojis)
    if (e.payload().name == name) {
      const QString url = e.payload().url.value_or(QString());
      if (url.startsWith(QLatin1String("alias:")))
        if (const auto std = EmojiCatalogue::standardEmoji(url.mid(6)))
          return std->character;
      return QLatin1Char(':') + name + QLatin1Char(':');
    }
  if (const auto std = EmojiCatalogue::standardEmoji(reaction.displayName().value_or(name)))
    return std->character;
  return {};
}

bool drawsAsPicture(const QString &emoji) {
  return !emoji.isEmpty() && !emoji.startsWith(QLatin1Char(':'));
}

// Measured on the shared picture: measuring a colour glyph decodes it.
int reactionLabelWidth(const QString &emoji, const QString &rest, const QFontMetrics &fm) {
  if (!drawsAsPicture(emoji))
    return fm.horizontalAdvance(emoji + rest);
  const QImage picture = chatEmojiPicture(emoji, ThemeContext::titleSmall().toFont().pixelSize());
  return int(std::ceil(picture.width() / picture.devicePixelRatio())) + fm.horizontalAdvance(rest);
}

QString humanSize(qint64 bytes) {
  if (bytes < 1024)
    return QStringLiteral("%1 B").arg(bytes);
  if (bytes < 1024 * 1024)
    return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

QColor shade(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}

} // namespace

namespace {

// The rows' pictures, handed on from the rows that go to the rows that come.
// Fresh memory costs a page fault per 4 KB the first time it is touched,
// and a row's picture is a few hundred of them: allocated anew for every
// row that came into view, they were a good part of the frame.
class RowPictures {
public:
  // An image of at least `pixels`, its contents undefined.
  static QImage take(QSize pixels) {
    auto &kept = instance();
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->width() >= pixels.width() && it->height() >= pixels.height() &&
          (best == kept.end() || it->sizeInBytes() < best->sizeInBytes()))
        best = it;
    if (best != kept.end()) {
      QImage image = std::move(*best);
      kept.erase(best);
      return image;
    }
    // Taller by a margin, so that rows of nearby heights can pass it on.
    return QImage(pixels.width(), (pixels.height() + 63) / 64 * 64, QImage::Format_ARGB32_Premultiplied);
  }
  static void give(QImage image) {
    auto &kept = instance();
    if (image.isNull() || kept.size() >= kKept)
      return;
    kept.push_back(std::move(image));
  }

private:
  // About a screen of rows.
  static constexpr std::size_t kKept = 16;
  // Never destroyed: rows may go after the statics at exit.
  static std::vector<QImage> &instance() {
    static auto *kept = new std::vector<QImage>();
    return *kept;
  }
};

// `pixels` of `store`, cleared, as an image to paint into.
QImage clearedPart(QImage &store, QSize pixels, qreal dpr) {
  QImage part(store.bits(), pixels.width(), pixels.height(), store.bytesPerLine(),
              QImage::Format_ARGB32_Premultiplied);
  part.fill(0);
  part.setDevicePixelRatio(dpr);
  return part;
}

} // namespace

MessageRowSelection &MessageRowSelection::instance() {
  static MessageRowSelection selection;
  return selection;
}

void MessageRowSelection::select(const QString &id, QWidget *within) {
  if (id_ == id && within_ == within && scoped_ == (within != nullptr))
    return;
  disconnect(scopeGone_);
  id_ = id;
  within_ = within;
  scoped_ = within != nullptr;
  // A list that goes takes its selection along: the rows left repaint
  // without it, none of them takes it over. Told once the list is gone,
  // not while its rows are being taken down with it.
  if (within)
    scopeGone_ = connect(
        within, &QObject::destroyed, this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
  Q_EMIT changed();
}

bool MessageRowSelection::selects(const QString &id, const QWidget *row) const {
  if (id.isEmpty() || id != id_)
    return false;
  if (!scoped_)
    return true;
  return within_ && (within_ == row || within_->isAncestorOf(row));
}

void MessageRowSelection::markScope(QWidget *list) {
  list->setProperty(scopeProperty, true);
}

QWidget *MessageRowSelection::scopeOf(QWidget *row) {
  for (QWidget *w = row ? row->parentWidget() : nullptr; w; w = w->parentWidget())
    if (w->property(scopeProperty).toBool())
      return w;
  return row;
}

MessageWidget::MessageWidget(QWidget *parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The selection moves with the pointer as rows scroll under it: only the
  // rows it leaves or reaches repaint, and only their tint.
  connect(&MessageRowSelection::instance(), &MessageRowSelection::changed, this, [this] {
    syncActionBar();
    if (const bool selected = isSelected(); selected != shownSelected_) {
      shownSelected_ = selected;
      update();
    }
  });
  // The tour's create-task step lights up its sample message, with the bar
  // shown without a pointer over it; checked a second after the row is
  // made (its data is set by then) and on every step.
  guideSub_ = isGuideOn().listen([this](const auto &, const auto &) { checkTour(); });
  // A theme or text size change colours and sizes the body anew.
  ThemeContext::onChanged(this, [this] {
    body_.setHtml(QString(body_.html()));
    forgetLayout();
    updateGeometry();
    invalidate();
  });
  QTimer::singleShot(1000, this, [this] { checkTour(); });
}

MessageWidget::~MessageWidget() {
  releasePicture();
  // In the list's overlay the bar is not a child of the row. Hiding it can
  // move the selection, which a row being destroyed no longer follows.
  disconnect(&MessageRowSelection::instance(), nullptr, this, nullptr);
  dropActionBar();
}

// The bar can be in the middle of one of its own events when the selection
// leaves its row: hiding it, Qt enters the row under the pointer, which takes
// the selection there and then. So it is hidden now and goes once control is
// back in the event loop; its buttons no longer reach this row.
void MessageWidget::dropActionBar() {
  QPointer<MessageActionOptions> bar = std::exchange(bar_, nullptr);
  if (!bar)
    return;
  bar->hide();
  if (bar)
    bar->deleteLater();
}

QWidget *MessageWidget::barHolder() const {
  auto *self = const_cast<MessageWidget *>(this);
  if (overlayKey.isEmpty())
    return self;
  // Only the overlay of the host that holds this row's list.
  OverlayLayer *layer = FixedOverlayHost::getOverlayKey(overlayKey);
  if (!layer || !layer->parentWidget() || !layer->parentWidget()->isAncestorOf(self))
    return self;
  return layer;
}

bool MessageWidget::eventFilter(QObject *watched, QEvent *event) {
  // The list moves the row's box as it scrolls: the bar in the overlay
  // follows.
  if (bar_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    placeActionBar();
  return QWidget::eventFilter(watched, event);
}

void MessageWidget::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // Hidden itself or in its box, the row has left its list (which deletes
  // it soon): its picture goes to the row coming into view meanwhile.
  // Hidden with its page, it keeps the picture for when the page comes back.
  if (isHidden() || (parentWidget() && parentWidget()->isHidden()))
    releasePicture();
  if (bar_ && bar_->parentWidget() != this)
    bar_->hide();
}

void MessageWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A row is made before it joins its list: only now does it know whether
  // the selection (kept by the list) is its own, as a rebuilt row of the
  // selected message is.
  syncActionBar();
}

void MessageWidget::checkTour() {
  const bool on = messageId() == QLatin1String(chat_tour::messageTs) &&
                  isGuideOn().value() == QLatin1String(chat_tour::createTaskStep);
  if (on == tourHighlight_)
    return;
  tourHighlight_ = on;
  if (on) {
    if (!tourPulse_) {
      tourPulse_ = new QVariantAnimation(this);
      tourPulse_->setDuration(1000);
      tourPulse_->setKeyValueAt(0, 0.25);
      tourPulse_->setKeyValueAt(0.5, 1.0);
      tourPulse_->setKeyValueAt(1, 0.25);
      tourPulse_->setLoopCount(-1);
      connect(tourPulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    tourPulse_->start();
  } else if (tourPulse_) {
    tourPulse_->stop();
  }
  syncActionBar();
  invalidate();
}

void MessageWidget::setData(MessageRowData data) {
  data_ = std::move(data);
  forgetLayout();
  continuation_ = isContinuationOf(data_.message, data_.previousMessage ? &*data_.previousMessage : nullptr);
  SlackMarkupContext ctx = data_.context;
  ctx.forEdit = false;
  if (!ctx.standardEmoji)
    ctx.standardEmoji = EmojiCatalogue::standardEmoji;
  // Copies: the lookups outlive this call but read only what the row shows.
  body_.mentionLookup.isKnownMember = [members = data_.context.members](const QString &id) {
    return std::any_of(members.begin(), members.end(),
                       [&](const MessageMemberEntity &m) { return m.payload().id == id; });
  };
  body_.mentionLookup.groupHasMe = [groups = data_.context.groups,
                                    me = data_.channel.meId()](const QString &id) {
    return std::any_of(groups.begin(), groups.end(), [&](const MessageGroupEntity &g) {
      return g.payload().id == id && g.payload().users && g.payload().users->contains(me);
    });
  };
  body_.setHtml(data_.message.toHtml(data_.channel, ctx));
  // The painted message in words: who, what, when.
  AccessibleControl readAs;
  readAs.role = QAccessible::ListItem;
  QStringList words{senderName(data_.message, data_.context.members), body_.plainText().simplified(),
                    hhmm(createdAtOf(data_.message))};
  words.removeAll(QString());
  readAs.name = words.join(QStringLiteral(", "));
  setAccessibleControl(this, std::move(readAs));
  syncAudioPlayers();
  loadPreviews();
  loadBodyPictures();
  loadAvatar();
  // Read at press time, so a host may set its opener after the data.
  body_.setLinkOpener(
      [this](const QString &url) { return linkOpener ? linkOpener(url) : Utils::launchUrlExternal(url); });
  body_.onMention = [this](bool isUser, const QString &id) {
    if (isUser)
      moveToChannel(id, std::nullopt);
    else
      moveToChannel(std::nullopt, id);
  };
  if (const auto user = data_.message.payload().user; user && !user->isEmpty() && onMissingMember) {
    const bool known = std::any_of(data_.context.members.begin(), data_.context.members.end(),
                                   [&](const MessageMemberEntity &m) { return m.payload().id == *user; });
    if (!known)
      onMissingMember(*user);
  }
  dropActionBar();
  syncActionBar();
  updateGeometry();
  invalidate();
}

// The bar lives only on the selected row, so the shortcuts act on that
// message alone.
void MessageWidget::syncActionBar() {
  if (!isSelected() && !tourHighlight_) {
    dropActionBar();
    return;
  }
  if (!bar_) {
    // Over the list (it may reach above the row), in the overlay named by
    // the host; without one, inside the row.
    QWidget *holder = barHolder();
    bar_ = new MessageActionOptions(data_.channel, data_.message, data_.parentMessage.has_value(), holder);
    for (QWidget *w = parentWidget(); w && !bar_->focusAfterQuestion; w = w->parentWidget())
      if (auto *list = qobject_cast<VirtualListView *>(w))
        bar_->focusAfterQuestion = list;
    if (auto *layer = qobject_cast<OverlayLayer *>(holder)) {
      layer->addEntry(bar_);
      for (QWidget *w = parentWidget(); w && w != layer->parentWidget(); w = w->parentWidget())
        w->installEventFilter(this);
    }
    // A dropped bar, waiting to go, acts on nothing.
    const auto whileMine = [self = QPointer<MessageWidget>(this), bar = QPointer<MessageActionOptions>(bar_)](
                               std::function<void(MessageWidget &)> act) {
      return [self, bar, act = std::move(act)] {
        if (self && bar && self->bar_ == bar)
          act(*self);
      };
    };
    const auto forward = [&whileMine](std::function<void()> MessageWidget::*callback) {
      return whileMine([callback](MessageWidget &row) {
        if (row.*callback)
          (row.*callback)();
      });
    };
    bar_->onOpenReactionPicker = whileMine([](MessageWidget &row) { row.openReactionPicker(); });
    bar_->onReplyInThread = forward(&MessageWidget::onOpenThread);
    bar_->onCreateTask = forward(&MessageWidget::onCreateTask);
    bar_->onEdit = forward(&MessageWidget::onEdit);
    bar_->onDelete = forward(&MessageWidget::onDelete);
  }
  // Placing and showing can move the selection (the pointer's row is
  // entered), which may drop the bar meanwhile.
  placeActionBar();
  if (!bar_)
    return;
  if (bar_->parentWidget() == this)
    bar_->show(); // in the overlay, placing shows it while the row is in sight
  if (bar_)
    bar_->raise();
}

void MessageWidget::setAudioPlayerFactory(std::function<QWidget *(const MessageFileEntity &)> factory) {
  audioFactory_ = std::move(factory);
  audioKey_.clear();
  syncAudioPlayers();
}

void MessageWidget::syncAudioPlayers() {
  const QList<MessageFileEntity> files = data_.message.audioFiles();
  QString key = messageId();
  for (const auto &f : files)
    key += QLatin1Char('/') + f.payload().id.value_or(QString());
  // A player lives as long as its file is shown here: scrolling or a
  // repaint never restarts it.
  if (key != audioKey_) {
    audioKey_ = key;
    audioPlayers_.clear();
    if (audioFactory_)
      for (const auto &f : files)
        if (QWidget *player = audioFactory_(f)) {
          player->setParent(this);
          player->show();
          audioPlayers_.emplace_back(player);
        }
  }
  // Without players nothing is placed: a row is given its data before its
  // width, and laying it out at a width it never shows at is wasted.
  if (audioPlayers_.empty())
    return;
  const Layout &l = layout(width());
  for (std::size_t i = 0; i < audioPlayers_.size() && i < std::size_t(l.audios.size()); ++i)
    audioPlayers_[i]->setGeometry(l.audios[int(i)]);
}

QList<MessageFileEntity> MessageWidget::previewFiles() const {
  return data_.message.imageFiles() + data_.message.videoFiles();
}

void MessageWidget::loadPreviews() {
  const QList<MessageFileEntity> files = previewFiles();
  QString key = messageId();
  for (const auto &f : files)
    key += QLatin1Char('/') + imagePreviewAddress(f);
  if (key == previewKey_)
    return;
  previewKey_ = key;
  previews_.clear();
  const Credentials credentials = mediaCredentials ? mediaCredentials() : Credentials();
  QPointer<MessageWidget> self(this);
  for (const MessageFileEntity &file : files) {
    const QString address = imagePreviewAddress(file);
    if (address.isEmpty())
      continue;
    // Decoded at the preview's own size: the row may not have its width yet.
    const QSize box = previewBox(file, 4096);
    const QSize decode = NetworkImageLoader::decodeSize(box.width(), box.height(), devicePixelRatioF());
    auto task = [](QPointer<MessageWidget> self, QString key, QString address, QSize decode,
                   ImageCredentials credentials) -> QCoro::Task<void> {
      const ImageLoadResult result =
          co_await NetworkImageLoader::instance().load(address, decode, ImageFit::cover, credentials);
      if (!self || self->previewKey_ != key || !result.ok())
        co_return;
      self->previews_.insert(address, result.image);
      self->invalidate();
    }(self, key, address, decode, chatImageCredentials(ChatMediaKind::file, credentials));
    Q_UNUSED(task);
  }
}

void MessageWidget::loadBodyPictures() {
  const QStringList addresses = body_.pictureAddresses();
  const QString key = addresses.join(QLatin1Char('\n'));
  if (key == bodyPictureKey_)
    return;
  bodyPictureKey_ = key;
  QPointer<MessageWidget> self(this);
  const QSize box = MessageBody::maxPictureSize;
  const QSize decode = NetworkImageLoader::decodeSize(box.width(), box.height(), devicePixelRatioF());
  for (const QString &address : addresses) {
    // Public pictures of the text: never with the workspace's credentials.
    auto task = [](QPointer<MessageWidget> self, QString key, QString address, QSize decode,
                   ImageCredentials credentials) -> QCoro::Task<void> {
      const ImageLoadResult result =
          co_await NetworkImageLoader::instance().load(address, decode, ImageFit::contain, credentials);
      // A failure keeps the alternative text.
      if (!self || self->bodyPictureKey_ != key || !result.ok())
        co_return;
      self->body_.setPicture(address, result.image);
      self->forgetLayout();
      self->updateGeometry();
      self->invalidate();
    }(self, key, address, decode, chatImageCredentials(ChatMediaKind::inlineImage, Credentials()));
    Q_UNUSED(task);
  }
}

void MessageWidget::loadAvatar() {
  QString address;
  if (const auto user = data_.message.payload().user)
    if (const auto sender = getMemberFromUserId(data_.context.members, *user))
      if (const auto &profile = sender->payload().profile)
        address = profile->image_72.value_or(QString()).trimmed();
  if (address == avatarKey_)
    return;
  avatarKey_ = address;
  avatar_ = QImage();
  if (address.isEmpty())
    return;
  const QSize decode = NetworkImageLoader::decodeSize(kAvatar, kAvatar, devicePixelRatioF());
  const Credentials credentials = mediaCredentials ? mediaCredentials() : Credentials();
  auto task = [](QPointer<MessageWidget> self, QString address, QSize decode,
                 ImageCredentials credentials) -> QCoro::Task<void> {
    // Through the shared picture cache: one sender's rows fetch it once.
    const ImageLoadResult result =
        co_await NetworkImageLoader::instance().load(address, decode, ImageFit::cover, credentials);
    if (!self || self->avatarKey_ != address)
      co_return;
    // A picture that could not be had: the default one, not the initial.
    self->avatar_ = result.ok() ? result.image : defaultAvatar();
    if (self->avatar_.isNull())
      co_return;
    if (!self->avatarFade_) {
      self->avatarFade_ = new QVariantAnimation(self);
      self->avatarFade_->setDuration(200);
      self->avatarFade_->setStartValue(0.0);
      self->avatarFade_->setEndValue(1.0);
      connect(self->avatarFade_, &QVariantAnimation::valueChanged, self,
              [w = self.data()] { w->invalidate(); });
    }
    self->avatarFade_->stop();
    self->avatarFade_->start();
    self->invalidate();
  }(QPointer<MessageWidget>(this), address, decode, chatImageCredentials(ChatMediaKind::avatar, credentials));
  Q_UNUSED(task);
}

void MessageWidget::placeActionBar() {
  if (!bar_)
    return;
  // A row gets its width after it is made, so the bar follows each resize.
  bar_->adjustSize();
  QWidget *holder = bar_->parentWidget();
  if (holder == this) {
    bar_->move(std::max(0, width() - bar_->width() - kPad), 2);
    return;
  }
  // 16 above the row's top, at the row's right, inside the overlay; gone
  // while the row is out of the overlay's sight.
  const QRect row(mapTo(window(), QPoint(0, 0)) - holder->mapTo(window(), QPoint(0, 0)), size());
  if (!isVisible() || !row.intersects(holder->rect())) {
    bar_->hide();
    return;
  }
  const int x = std::max(0, row.right() + 1 - bar_->width() - kPad);
  const int y = std::clamp(row.top() - 16, 0, std::max(0, holder->height() - bar_->height()));
  bar_->move(x, y);
  bar_->show();
}

void MessageWidget::openReactionPicker() {
  auto *popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setAttribute(Qt::WA_TranslucentBackground);
  auto *picker = new MessageAddEmojiWidget(data_.channel, data_.message, data_.context.emojis,
                                           frequentlyUsedEmojiIds(), popup);
  popup->resize(picker->size());
  // The row under the point clicked in the picker is entered as the picker
  // goes, and takes the selection as any row the pointer comes onto.
  picker->onClose = [popup] { popup->close(); };
  picker->onAddReaction = [this](const QString &name) {
    if (onToggleReaction)
      onToggleReaction(name, false);
  };
  const QPoint anchor = bar_ ? bar_->mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(width() - 370, 0));
  const int anchorHeight = bar_ ? bar_->height() : 0;
  // Above the bar when the window has room there, else below it; inside
  // the window's width.
  const QRect frame = window()->geometry();
  int y = anchor.y() - popup->height() - 4;
  if (y < frame.top())
    y = std::min(anchor.y() + anchorHeight + 4, std::max(frame.top(), frame.bottom() - popup->height()));
  const int x = std::clamp(anchor.x() + (bar_ ? bar_->width() : 0) - popup->width(), frame.left(),
                           std::max(frame.left(), frame.right() - popup->width()));
  popup->move(x, y);
  holdPopup(popup, QStringLiteral("emoji"), [popup] { popup->close(); });
  popup->show();
}

void MessageWidget::holdPopup(QWidget *popup, const QString &kind, std::function<void()> close) {
  QPointer<MessageActionOptions> bar = bar_;
  if (!popup || !bar)
    return;
  bar->handleKeepFocus(true, kind);
  bar->onClosePopup = [watched = QPointer<QWidget>(popup), close] {
    if (watched && close)
      close();
  };
  connect(popup, &QObject::destroyed, bar.data(), [bar, kind] {
    if (bar)
      bar->handleKeepFocus(false, kind);
  });
}

void MessageWidget::moveToChannel(const std::optional<QString> &userId,
                                  const std::optional<QString> &channelId) {
  QString shown;
  if (data_.channel.slackChannel())
    shown = data_.channel.slackChannel()->id.value_or(QString());
  // A mention opens only a conversation the member is in (and not an
  // archived one); without the channel list the row's own are used.
  QList<MessageChannelEntity> available = data_.context.channels;
  if (ProviderContainer *c = currentContainer())
    if (auto channels = c->readIfExists(messageChannelListControllerProvider))
      if (const MessageChannelMap *map = channels->state().valueOrNull())
        available = MessageChannelListController::getAvailableChannelsAndDms(*map, channels->chatAccounts());
  if (const auto target = conversationToOpen(userId, channelId, available, shown); target && onMoveToChannel)
    onMoveToChannel(*target);
}

QImage MessageWidget::defaultAvatar() {
  // Read when a picture fails, which is seldom; the bundle keeps the bytes.
  return QImage::fromData(
      AssetBundle::instance().loadBytes(QStringLiteral("assets/place_holder/img_default_profile.png")));
}

QStringList MessageWidget::frequentlyUsedEmojiIds() {
  // The reaction controllers keep the list in the device's preferences;
  // the picker only reads it, once per opening.
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *pref = prefs->current())
        return pref->prefFrequentlyUsedEmojiIds();
  return {};
}

QString MessageWidget::messageId() const {
  return data_.message.payload().ts.value_or(QString());
}

bool MessageWidget::isSelected() const {
  return MessageRowSelection::instance().selects(messageId(), this);
}

const MessageWidget::Layout &MessageWidget::layout(int width) const {
  // Asked for on every measure, resize, paint and pointer move: worked
  // out once per width until what the row shows changes.
  if (layout_ && layoutWidth_ == width)
    return *layout_;
  layout_ = computeLayout(width);
  layoutWidth_ = width;
  return *layout_;
}

void MessageWidget::forgetLayout() {
  layout_.reset();
}

MessageWidget::Layout MessageWidget::computeLayout(int width) const {
  Layout l;
  const int contentW = std::max(80, width - kContentLeft - kPad);
  int y = continuation_ ? kContinuationTop : kRowTop;
  if (!continuation_) {
    l.avatar = QRect(kPad, y, kAvatar, kAvatar);
    const QFontMetrics fm(ThemeContext::titleSmall().textBold().toFont());
    l.header = QRect(kContentLeft, y, contentW, fm.height());
    y += fm.height() + 4;
  }
  const_cast<MessageBody &>(body_).setWidth(contentW);
  if (!body_.isEmpty()) {
    l.body = QRect(kContentLeft, y, contentW, int(std::ceil(body_.height())));
    y = l.body.bottom() + 1;
  }
  const auto flow = [&](int count, QSize size, int spacing, int above, QList<QRect> &out) {
    if (count == 0)
      return;
    y += above;
    int x = kContentLeft;
    for (int i = 0; i < count; ++i) {
      if (x > kContentLeft && x + size.width() > kContentLeft + contentW) {
        x = kContentLeft;
        y += size.height() + spacing;
      }
      out << QRect(QPoint(x, y), size);
      x += size.width() + spacing;
    }
    y += size.height();
  };
  const auto previews = [&](const QList<MessageFileEntity> &files, int spacing, int above) {
    if (files.isEmpty())
      return;
    y += above;
    int x = kContentLeft;
    int rowH = 0;
    for (const MessageFileEntity &f : files) {
      const QSize size = previewBox(f, contentW);
      if (x > kContentLeft && x + size.width() > kContentLeft + contentW) {
        x = kContentLeft;
        y += rowH + spacing;
        rowH = 0;
      }
      l.images << QRect(QPoint(x, y), size);
      x += size.width() + spacing;
      rowH = std::max(rowH, size.height());
    }
    y += rowH;
  };
  previews(data_.message.imageFiles(), 6, 9);
  previews(data_.message.videoFiles(), 12, 12);
  flow(int(data_.message.extraFiles().size()), QSize(kFileCardW, kFileCardH), 12, 12, l.files);
  flow(int(data_.message.audioFiles().size()), QSize(kFileCardW + 60, kFileCardH), 12, 12, l.audios);

  const auto reactions = data_.message.reactions();
  if (!reactions.isEmpty()) {
    y += 8;
    const QFontMetrics fm(ThemeContext::titleSmall().toFont());
    int x = kContentLeft;
    for (const auto &r : reactions) {
      const QString emoji = reactionEmoji(r, data_.context.emojis);
      const QString rest = QLatin1Char(' ') + QString::number(r.payload().count.value_or(0));
      const int w = reactionLabelWidth(emoji, rest, fm) + 16;
      if (x > kContentLeft && x + w > kContentLeft + contentW) {
        x = kContentLeft;
        y += kChipHeight + 4;
      }
      l.reactions << QRect(x, y, w, kChipHeight);
      x += w + 4;
    }
    y += kChipHeight;
  }
  if (!data_.parentMessage && data_.message.payload().replyCount.value_or(0) > 0) {
    y += 6;
    const QFontMetrics fm(ThemeContext::labelLarge().toFont());
    const QString text = replyCountText(data_.message.payload().replyCount.value_or(0));
    l.replies = QRect(kContentLeft, y, fm.horizontalAdvance(text) + 30, fm.height() + 8);
    y = l.replies.bottom() + 1;
  }
  // The row with the header stands further from the row above than a
  // continuation, but keeps as little under it: the texts of a run of
  // messages are evenly spaced.
  l.height = std::max(y + kRowBottom, continuation_ ? 0 : kRowTop + kAvatar + kRowBottom);
  return l;
}

int MessageWidget::heightForWidth(int width) const {
  return layout(width).height;
}

QSize MessageWidget::sizeHint() const {
  const int w = width() > 0 ? width() : 600;
  // A list's layouts ask for the hint as the row joins them, before it has
  // its size, and then for the height at the list's width: a whole layout
  // at the default width would be thrown away. Until it is sized the hint
  // stands on the layout already made, else on the row's least height.
  if (!testAttribute(Qt::WA_Resized) && (!layout_ || layoutWidth_ != w))
    return {w, layout_ ? layout_->height : (continuation_ ? 0 : kRowTop + kAvatar + kRowBottom)};
  return {w, heightForWidth(w)};
}

void MessageWidget::moveEvent(QMoveEvent *) {
  // A row that is itself a list row (the thread's) moves as the list
  // scrolls: the bar in the overlay follows.
  if (bar_ && bar_->parentWidget() != this)
    placeActionBar();
}

void MessageWidget::resizeEvent(QResizeEvent *) {
  cacheValid_ = false;
  placeActionBar();
  syncAudioPlayers();
  updateGeometry();
}

// Scrolling moves rows far more often than they change: the painted row is
// kept and drawn again until something it shows changes. The hover and
// selection tint (and a continuation's time, shown on hover) lie beneath
// it, so the pointer passing over rows repaints no content.
void MessageWidget::paintEvent(QPaintEvent *) {
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (!cacheValid_ || cache_.size() != pixels) {
    cache_ = QImage();
    if (picture_.width() < pixels.width() || picture_.height() < pixels.height()) {
      RowPictures::give(std::exchange(picture_, QImage()));
      picture_ = RowPictures::take(pixels);
    }
    cache_ = clearedPart(picture_, pixels, dpr);
    QPainter into(&cache_);
    paintRow(into);
    cacheValid_ = true;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const bool selected = isSelected();
  shownSelected_ = selected;
  if (selected || hovered_)
    p.fillRect(rect(), shade(ThemeContext::onSurface(), selected ? 0.06 : 0.03));
  if (continuation_ && hovered_) {
    p.setFont(ThemeContext::labelSmall().toFont());
    p.setPen(ThemeContext::shadow());
    p.drawText(QRect(kPad - 6, 6, kAvatar + 6, 16), Qt::AlignRight | Qt::AlignTop,
               hhmm(createdAtOf(data_.message)));
  }
  p.drawImage(QRectF(rect()), cache_, QRectF(QPointF(0, 0), QSizeF(pixels)));
  if (tourHighlight_) {
    // Over the cached row, so the pulse repaints no content.
    QColor glow = ThemeContext::primary();
    glow.setAlphaF(0.25 * (tourPulse_ ? tourPulse_->currentValue().toDouble() : 1.0));
    p.fillRect(rect(), glow);
  }
}

void MessageWidget::releasePicture() {
  cache_ = QImage();
  cacheValid_ = false;
  RowPictures::give(std::exchange(picture_, QImage()));
}

void MessageWidget::invalidate() {
  cacheValid_ = false;
  update();
}

void MessageWidget::paintRow(QPainter &p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Layout &l = layout(width());
  const MessageEntity &m = data_.message;
  const QString name = senderName(m, data_.context.members);

  if (!continuation_) {
    // The sender's picture fades in over the initial on a tint, which
    // stays when there is no picture or it could not be had.
    QPainterPath path;
    path.addRoundedRect(l.avatar, 8, 8);
    const double pictured = avatar_.isNull() ? 0.0
                            : avatarFade_ && avatarFade_->state() == QAbstractAnimation::Running
                                ? avatarFade_->currentValue().toDouble()
                                : 1.0;
    if (pictured < 1.0) {
      p.fillPath(path, shade(ThemeContext::primary(), 0.22));
      p.setFont(ThemeContext::titleMedium().textBold().toFont());
      p.setPen(ThemeContext::primary());
      p.drawText(l.avatar, Qt::AlignCenter, name.left(1).toUpper());
    }
    if (pictured > 0.0) {
      p.save();
      p.setClipPath(path);
      p.setOpacity(pictured);
      p.drawImage(QRectF(l.avatar), avatar_);
      p.restore();
    }

    const QFont bold = ThemeContext::titleSmall().textBold().toFont();
    const QFontMetrics bfm(bold);
    p.setFont(bold);
    p.setPen(ThemeContext::onBackground());
    const QString shown = bfm.elidedText(name, Qt::ElideRight, l.header.width() - 80);
    p.drawText(l.header, Qt::AlignLeft | Qt::AlignBottom, shown);
    int x = l.header.left() + bfm.horizontalAdvance(shown) + 6;
    bool isBot = false;
    for (const auto &member : data_.context.members)
      if (member.payload().id == m.payload().user)
        isBot = member.payload().isBot.value_or(false);
    if (isBot || (m.payload().botId && !m.payload().user)) {
      const QFont small = ThemeContext::labelSmall().textBold().toFont();
      const QFontMetrics sfm(small);
      const QRect badge(x, l.header.bottom() - sfm.height() - 1,
                        sfm.horizontalAdvance(QStringLiteral("APP")) + 8, sfm.height() + 2);
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::surfaceVariant());
      p.drawRoundedRect(badge, 4, 4);
      p.setFont(small);
      p.setPen(ThemeContext::onSurfaceVariant());
      p.drawText(badge, Qt::AlignCenter, QStringLiteral("APP"));
      x = badge.right() + 7;
    }
    p.setFont(ThemeContext::labelMedium().toFont());
    p.setPen(ThemeContext::shadow());
    p.drawText(QRect(x, l.header.top(), 60, l.header.height()), Qt::AlignLeft | Qt::AlignBottom,
               hhmm(createdAtOf(m)));
  }

  body_.paint(p, l.body.topLeft());

  const auto images = previewFiles();
  for (int i = 0; i < l.images.size() && i < images.size(); ++i) {
    const QRect r = l.images[i];
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, ThemeContext::surfaceVariant());
    const QImage picture = previews_.value(imagePreviewAddress(images[i]));
    if (!picture.isNull()) {
      p.save();
      p.setClipPath(path);
      // Cover: the picture fills the box, cut at its longer side.
      const QSizeF own = QSizeF(picture.size()) / picture.devicePixelRatio();
      const QSizeF cover = own.scaled(QSizeF(r.size()), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(QPointF(r.center()) - QPointF(cover.width() / 2, cover.height() / 2), cover),
                  picture);
      p.restore();
    }
    p.setPen(QPen(ThemeContext::outlineVariant(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(ThemeContext::onSurfaceVariant());
    p.setFont(ThemeContext::bodySmall().toFont());
    const bool video = images[i].isVideo();
    if (video) {
      p.setBrush(shade(ThemeContext::inverseSurface(), 0.6));
      p.setPen(Qt::NoPen);
      p.drawEllipse(r.center(), 18, 18);
      p.setBrush(ThemeContext::onInverseSurface());
      const QPoint c = r.center();
      p.drawPolygon(QPolygon({c + QPoint(-6, -9), c + QPoint(-6, 9), c + QPoint(10, 0)}));
      p.setPen(ThemeContext::onSurfaceVariant());
    }
    if (picture.isNull())
      p.drawText(r.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignBottom,
                 images[i].payload().name.value_or(QString()));
  }

  const auto card = [&](const QRect &r, const MessageFileEntity &file, bool audio) {
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, ThemeContext::background());
    p.setPen(QPen(ThemeContext::outlineVariant(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QRect icon(r.left() + 8, r.top() + 8, r.height() - 16, r.height() - 16);
    p.setPen(Qt::NoPen);
    p.setBrush(audio ? ThemeContext::primary() : shade(ThemeContext::primary(), 0.18));
    if (audio) {
      p.drawEllipse(icon);
      p.setBrush(ThemeContext::onPrimary());
      const QPoint c = icon.center();
      p.drawPolygon(QPolygon({c + QPoint(-4, -7), c + QPoint(-4, 7), c + QPoint(8, 0)}));
    } else {
      p.drawRoundedRect(icon, 6, 6);
      p.setPen(ThemeContext::primary());
      p.setFont(ThemeContext::labelSmall().textBold().toFont());
      p.drawText(icon, Qt::AlignCenter,
                 file.payload().filetype.value_or(QStringLiteral("file")).toUpper().left(4));
    }
    const QRect text(icon.right() + 10, r.top() + 7, r.right() - icon.right() - 18, r.height() - 14);
    p.setPen(ThemeContext::onBackground());
    const QFont nameFont = ThemeContext::labelLarge().toFont();
    p.setFont(nameFont);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(nameFont).elidedText(file.payload().name.value_or(QString()), Qt::ElideMiddle,
                                                 text.width()));
    p.setPen(ThemeContext::shadow());
    p.setFont(ThemeContext::bodySmall().toFont());
    const QString sub = audio ? QStringLiteral("0:00") : file.payload().prettyType.value_or(QString());
    const QString size = file.payload().size ? humanSize(*file.payload().size) : QString();
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom,
               sub.isEmpty() ? size : (size.isEmpty() ? sub : sub + QStringLiteral(" · ") + size));
    if (audio) {
      const int barY = r.center().y();
      const int left = text.left() + 120, right = r.right() - 12;
      p.setPen(QPen(ThemeContext::outlineVariant(), 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(left, barY, right, barY);
    }
  };
  const auto extra = m.extraFiles();
  for (int i = 0; i < l.files.size() && i < extra.size(); ++i)
    card(l.files[i], extra[i], false);
  const auto audio = m.audioFiles();
  for (int i = 0; i < l.audios.size() && i < audio.size(); ++i)
    card(l.audios[i], audio[i], true);

  const auto reactions = m.reactions();
  const QString meId = data_.channel.meId();
  const QFont reactionFont = ThemeContext::titleSmall().toFont();
  const QFontMetricsF reactionMetrics(reactionFont);
  p.setFont(reactionFont);
  for (int i = 0; i < l.reactions.size() && i < reactions.size(); ++i) {
    const auto &r = reactions[i];
    const bool mine = r.users().contains(meId);
    const QRect chip = l.reactions[i];
    p.setPen(Qt::NoPen);
    p.setBrush(mine ? ThemeContext::secondaryContainer() : ThemeContext::surfaceVariant());
    p.drawRoundedRect(chip, 6, 6);
    p.setPen(mine ? ThemeContext::primary() : ThemeContext::outlineVariant());
    const QString emoji = reactionEmoji(r, data_.context.emojis);
    const QString count = QString::number(r.payload().count.value_or(0));
    if (!drawsAsPicture(emoji)) {
      p.drawText(chip, Qt::AlignCenter, emoji + QLatin1Char(' ') + count);
      continue;
    }
    // The shared picture, not the glyph: see chatEmojiPicture.
    const QImage picture = chatEmojiPicture(emoji, reactionFont.pixelSize());
    const QSizeF pictureSize = QSizeF(picture.size()) / picture.devicePixelRatio();
    const QString rest = QLatin1Char(' ') + count;
    const qreal total = pictureSize.width() + reactionMetrics.horizontalAdvance(rest);
    const qreal left = chip.center().x() + 1 - total / 2;
    p.drawImage(QPointF(left, chip.center().y() + 1 - pictureSize.height() / 2), picture);
    p.drawText(QRectF(left + pictureSize.width(), chip.top(), total, chip.height()),
               Qt::AlignLeft | Qt::AlignVCenter, rest);
  }

  if (!l.replies.isNull()) {
    p.setPen(Qt::NoPen);
    p.setBrush(shade(ThemeContext::primary(), 0.08));
    p.drawRoundedRect(l.replies, 6, 6);
    p.setPen(ThemeContext::primary());
    p.setFont(ThemeContext::labelLarge().toFont());
    p.drawText(l.replies.adjusted(8, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter,
               replyCountText(m.payload().replyCount.value_or(0)));
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
    if (hasUnreadReplies(m, data_.replyReadSnapshot, now)) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::error());
      p.drawEllipse(QPoint(l.replies.right() - 10, l.replies.center().y()), 4, 4);
    }
  }
}

void MessageWidget::enterEvent(QEnterEvent *) {
  hovered_ = true;
  // A running tour step keeps its own selection.
  if (!isGuideOn().value() && !MessageRowSelection::instance().isHeld())
    MessageRowSelection::instance().select(messageId(), MessageRowSelection::scopeOf(this));
  update();
}

void MessageWidget::leaveEvent(QEvent *) {
  hovered_ = false;
  update();
}

void MessageWidget::mouseMoveEvent(QMouseEvent *e) {
  MessageRowSelection &selection = MessageRowSelection::instance();
  if (selection.isHeld()) {
    selection.release();
    if (!isGuideOn().value())
      selection.select(messageId(), MessageRowSelection::scopeOf(this));
  }
  const Layout l = layout(width());
  const bool overLink =
      l.body.contains(e->position().toPoint()) && !body_.linkAt(e->position() - l.body.topLeft()).isEmpty();
  bool overChip = false;
  for (const auto &r : l.reactions)
    overChip = overChip || r.contains(e->position().toPoint());
  for (const auto &r : l.images)
    overChip = overChip || r.contains(e->position().toPoint());
  setCursor(overLink || overChip || l.replies.contains(e->position().toPoint()) ? Qt::PointingHandCursor
                                                                                : Qt::ArrowCursor);
}

void MessageWidget::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton)
    return;
  const QPoint at = e->position().toPoint();
  const Layout l = layout(width());
  if (l.body.contains(at) && body_.activate(QPointF(at - l.body.topLeft())))
    return;
  const auto user = data_.message.payload().user;
  if ((l.avatar.contains(at) || (l.header.contains(at) && at.x() < l.header.left() + 200)) && user) {
    moveToChannel(user, std::nullopt);
    return;
  }
  const auto reactions = data_.message.reactions();
  for (int i = 0; i < l.reactions.size() && i < reactions.size(); ++i)
    if (l.reactions[i].contains(at)) {
      const auto name = reactions[i].payload().name;
      if (name && onToggleReaction)
        onToggleReaction(*name, reactions[i].users().contains(data_.channel.meId()));
      return;
    }
  const auto previewed = previewFiles();
  for (int i = 0; i < l.images.size() && i < previewed.size(); ++i)
    if (l.images[i].contains(at)) {
      if (onOpenMedia)
        onOpenMedia(previewed[i], data_.message.imageFiles());
      return;
    }
  const auto extra = data_.message.extraFiles();
  for (int i = 0; i < l.files.size() && i < extra.size(); ++i)
    if (l.files[i].contains(at)) {
      if (onDownloadFile)
        onDownloadFile(extra[i]);
      return;
    }
  if (l.replies.contains(at)) {
    if (onOpenThread)
      onOpenThread();
    data_.replyReadSnapshot = now_ ? now_() : QDateTime::currentDateTime();
    invalidate();
  }
}

bool MessageWidget::event(QEvent *e) {
  if (e->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(e);
    const Layout l = layout(width());
    const auto reactions = data_.message.reactions();
    for (int i = 0; i < l.reactions.size() && i < reactions.size(); ++i)
      if (l.reactions[i].contains(help->pos())) {
        const QRect chip = l.reactions[i];
        QToolTip::showText(help->globalPos(),
                           reactionUserNames(reactions[i], data_.channel.meId(), data_.context.members), this,
                           chip);
        // Above the chip, centred on it, rather than below the pointer
        // where it would cover the row's next line.
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) {
            const QPoint top = mapToGlobal(QPoint(chip.center().x(), chip.top()));
            w->move(top.x() - w->width() / 2, top.y() - w->height() - 4);
          }
        return true;
      }
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  return QWidget::event(e);
}

} // namespace zarizo

#include "moc_message_widget.cpp"
