#include "features/message/presentation/message_reply_list_screen.h"

#include "components/controls/keyboard/key_registry.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/overlay_host/fixed_overlay_host.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/common/utils/toast_service.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/presentation/chat_icon_button.h"
#include "features/message/presentation/chat_row_actions.h"
#include "features/message/presentation/message_composer.h"
#include "features/message/presentation/message_input_field.h"
#include "features/message/presentation/message_list_row_widgets.h"
#include "features/message/presentation/message_list_rows.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_widget.h"
#include "features/message/presentation/new_message_widget.h"
#include "features/notification/application/notification_tap.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

std::optional<int> threadRowOf(const QList<MessageEntity> &messages, const QString &ts) {
  for (int i = 0; i < messages.size(); ++i)
    if (messages[i].payload().ts == ts)
      return i;
  return std::nullopt;
}

namespace {

// A message's text starts right of its sender's picture.
constexpr int kDeletedParentIndent = 12 + 36 + 8;

class LeftBorder : public QWidget {
public:
  using QWidget::QWidget;
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(QRect(0, 0, 1, height()), ThemeContext::outline());
  }
};

} // namespace

MessageReplyListScreen::MessageReplyListScreen(MessageReplyListScreenOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("MessageReplyListScreen"));
  setMinimumWidth(260);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *header = new QWidget(this);
  header->setFixedHeight(40);
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 8, 0);
  auto *back = new IconButton(59585, QStringLiteral("Back"), header);
  back->setObjectName(QStringLiteral("ThreadBack"));
  back->hide();
  back_ = back;
  row->addWidget(back);
  auto *title = new QLabel(QStringLiteral("Thread"), header);
  title->setFont(ThemeContext::titleSmall().toFont());
  row->addWidget(title, 1);
  addChatHostButtons(row, header, options_.tab, options_.host, options_.onCloseHost);
  auto *close = new IconButton(59423, QStringLiteral("Close (Esc)"), header);
  close->setObjectName(QStringLiteral("ThreadClose"));
  close_ = close;
  row->addWidget(close);
  for (QAbstractButton *b : {static_cast<QAbstractButton *>(back), static_cast<QAbstractButton *>(close)})
    connect(b, &QAbstractButton::clicked, this, [this] {
      if (options_.onClose)
        options_.onClose();
    });
  column->addWidget(header);

  list_ = new VirtualListView(this);
  MessageRowSelection::markScope(list_);
  list_->setObjectName(QStringLiteral("ReplyList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEstimatedRowHeight(64);
  list_->setRowFactory([this](int i) { return buildRow(i); });
  // The thread's own named overlay holds the rows' action bars, so a bar
  // floats above its row inside the pane rather than inside the row.
  overlayHost_ = new FixedOverlayHost(list_, overlayKey(), this);
  column->addWidget(overlayHost_, 1);
  connect(list_, &VirtualListView::scrollOffsetChanged, this, [this] {
    if (nearEnd())
      hideNewMessageIndicator();
  });
  // The list scrolls on the arrows itself; the thread's own keys come first.
  list_->installEventFilter(this);

  const TabType tab = options_.tab;
  std::weak_ptr<int> alive = alive_;
  MessageComposerOptions co;
  co.tab = tab;
  co.forThread = true;
  co.channel = [this] { return std::optional<MessageChannelEntity>(options_.channel); };
  co.threadTs = [this] { return std::optional<QString>(parentTs()); };
  auto post = [tab](SlackMessageFromHtmlArgs args) -> QCoro::Task<bool> {
    ProviderContainer *c = currentContainer();
    if (!c)
      co_return false;
    auto replies = [c](TabType t) { return c->readIfExists(messageReplyListControllerProvider(t)); };
    // Files queued for the thread go out with the reply.
    auto queues = [c](TabType t) { return c->readIfExists(messageReplyFileListControllerProvider(t)); };
    auto posting = MessageAction::postReply(replies, MessageAction::existingIn(*c), std::move(args), tab,
                                            queues, c->readIfExists(messageChannelListControllerProvider));
    co_return co_await std::move(posting);
  };
  co.send = [this, alive, post](SlackMessageFromHtmlArgs args) -> QCoro::Task<bool> {
    // A reply to a deleted message would land where nobody can open it:
    // it is not sent, and the composer keeps the text.
    if (!alive.expired() && parentDeleted_) {
      Utils::showToast(ToastModel::text(QStringLiteral(
          "This message was deleted, so the reply can't be sent. Your text stays in the input.")));
      return []() -> QCoro::Task<bool> { co_return false; }();
    }
    return post(std::move(args));
  };
  co.queue = [tab] {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(messageReplyFileListControllerProvider(tab)) : nullptr;
  };
  co.allChannels = [] { return allChatChannels(); };
  co.onSent = [this, alive] {
    if (alive.expired())
      return;
    // Replies in the chat tab count no usage event; elsewhere they are inbox replies.
    if (options_.tab != TabType::messages)
      logAnalyticsEvent(QStringLiteral("inbox_slack_reply"));
    list_->setScrollOffset(list_->maxScrollOffset());
  };
  co.search = chatMentionSearch([this] { return options_.channel; });
  // Ctrl+Up in the input: the newest reply is selected and the arrows walk
  // on from there.
  co.onFocusLastMessage = [this, alive] {
    if (alive.expired())
      return;
    const QList<MessageEntity> all = replies();
    MessageRowSelection::instance().select(
        all.isEmpty() ? QString() : all.back().payload().ts.value_or(QString()), list_);
    list_->setFocus();
  };
  composer_ = new MessageComposer(std::move(co), this);
  composer_->setOverlayHost(this);
  column->addWidget(composer_);
  if (const QString banner = readOnlyBannerText(options_.channel); !banner.isEmpty()) {
    // Nobody writes here any more: the banner takes the composer's place.
    composer_->hide();
    auto *box = new QLabel(banner, this);
    box->setObjectName(QStringLiteral("ReadOnlyBanner"));
    box->setAlignment(Qt::AlignCenter);
    box->setWordWrap(true);
    box->setFont(ThemeContext::titleSmall().toFont());
    box->setMinimumHeight(48);
    const QString scrim = ThemeContext::scrim().name(QColor::HexArgb);
    box->setStyleSheet(
        QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 8px; padding: 4px; }")
            .arg(scrim));
    auto *wrap = new QWidget(this);
    auto *bannerRow = new QVBoxLayout(wrap);
    bannerRow->setContentsMargins(16, 0, 16, options_.tab == TabType::messages ? 12 : 8);
    bannerRow->addWidget(box);
    column->addWidget(wrap);
    banner_ = box;
  }

  if (ProviderContainer *c = currentContainer()) {
    subscriptions_.push_back(
        c->listen(messageReplyListControllerProvider(tab),
                  [this](const MessageListState &previous, const MessageListState &next) {
                    onChanged();
                    onRepliesChanged(previous, next);
                    followReadCursor(next);
                  }));
    subscriptions_.push_back(
        c->listen(messageReplyFileListControllerProvider(tab), [](const auto &, const auto &) {}));
    controller_ = c->read(messageReplyListControllerProvider(tab));
  }
  subscriptions_.push_back(messageLookupsChanged().listen([this](const int &, const int &) { onChanged(); }));
  onChanged();
  composer_->reloadDraft();
  // Escape is also the Close (or Back) button's key: it reaches the thread
  // wherever the focus is (a lone Escape in an input first leaves the
  // input), while the thread's tab is current and nobody types. Shown in a
  // panel's place, it closes the thread before the panel around it.
  KeyboardShortcutOptions keys;
  keys.tabType = options_.tab;
  keys.onKeyDown = [this](const KeyEvent &event) {
    const LogicalKeyList held = KeyRegistry::instance().heldKeys();
    if (!(event.logicalKey == LogicalKeyboardKey::escape()) || held.size() != 1)
      return false;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    return handleKey(&escape);
  };
  new KeyboardShortcut(this, keys);
  // A thread just opened, and the application back in front, put the
  // cursor in the reply input: the keys (the bar's among them) go on
  // reaching this screen rather than the row that opened it.
  new ForegroundWatcher(this, [this](bool isForeground, bool) {
    if (isForeground)
      QTimer::singleShot(0, this, [this] {
        if (isVisible() && !composer_->isHidden())
          composer_->field()->setFocus();
      });
  });
}

MessageReplyListScreen::~MessageReplyListScreen() {
  alive_.reset();
}

void MessageReplyListScreen::onChanged() {
  messages_.clear();
  if (controller_)
    if (const auto *value = controller_->state().valueOrNull();
        value && *value && controller_->threadTs() == parentTs())
      messages_ = (*value)->messages;
  // The parent heads the thread whatever the page holds: until the thread
  // loads it stands alone, and a thread whose first reply was just written
  // here (a page of that reply only) still shows what it answers.
  const QString parent = parentTs();
  if (messages_.isEmpty() || messages_.front().payload().ts != parent) {
    const MessageEntity head = [&] {
      for (const MessageEntity &m : messages_)
        if (m.payload().ts == parent)
          return m;
      return options_.parent;
    }();
    messages_.removeIf([&](const MessageEntity &m) { return m.payload().ts == parent; });
    messages_.prepend(head);
  }
  list_->setRowCount(int(messages_.size()));
  list_->rebuildRows();
  revealTarget();
}

namespace {
// The newest reply of a state, null when it holds none.
const MessageEntity *newestReply(const MessageListState &state) {
  const auto *value = state.valueOrNull();
  if (!value || !*value || (*value)->messages.isEmpty())
    return nullptr;
  return &(*value)->messages.back();
}
} // namespace

void MessageReplyListScreen::onRepliesChanged(const MessageListState &previous,
                                              const MessageListState &next) {
  const MessageEntity *newest = newestReply(next);
  const MessageEntity *before = newestReply(previous);
  // The thread's first load (or a switch from another thread) announces
  // nothing: it would cover, or scroll away from, a reply being opened.
  const auto ofThisThread = [this](const MessageEntity *m) {
    return m && (m->threadId() == parentTs() || m->payload().ts == parentTs());
  };
  if (!ofThisThread(before) || (newest && !ofThisThread(newest)))
    return;
  if (newest && newest->isMyMessage(options_.channel))
    return;
  const auto id = [](const MessageEntity *m) { return m ? m->payload().ts : std::nullopt; };
  if (id(newest) != id(before))
    showNewMessageIndicator();
}

bool MessageReplyListScreen::nearEnd() const {
  return list_->scrollOffset() > list_->maxScrollOffset() - 10;
}

void MessageReplyListScreen::showNewMessageIndicator() {
  std::weak_ptr<int> alive = alive_;
  if (nearEnd()) {
    // The reader is at the end already: keep them there.
    QTimer::singleShot(0, this, [this, alive] {
      if (!alive.expired())
        list_->setScrollOffset(list_->maxScrollOffset());
    });
    return;
  }
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired())
      return;
    ++newCount_;
    // The new pill is up before the old one goes, so it never blinks.
    auto *pill = new NewMessageWidget(list_->verticalScrollBar(), newCount_, false, this);
    pill->setObjectName(QStringLiteral("NewReplyPill"));
    QPointer<NewMessageWidget> old = pill_;
    pill_ = pill;
    placePill();
    pill->show();
    pill->raise();
    delete old;
  });
}

void MessageReplyListScreen::hideNewMessageIndicator() {
  if (pill_) {
    pill_->deleteLater();
    pill_ = nullptr;
  }
  newCount_ = 0;
}

void MessageReplyListScreen::placePill() {
  if (!pill_)
    return;
  const QSize s = pill_->sizeHint();
  const QPoint composerTop = composer_->mapTo(this, QPoint(0, 0));
  pill_->setGeometry((width() - s.width()) / 2, composerTop.y() - 38, s.width(), s.height());
}

void MessageReplyListScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placePill();
}

void MessageReplyListScreen::showReply(const QString &ts) {
  options_.targetReplyTs = ts;
  revealTarget();
}

void MessageReplyListScreen::revealTarget() {
  if (!options_.targetReplyTs)
    return;
  // The reply's own row, wherever it sits, so it is always brought into view.
  if (const auto row = threadRowOf(messages_, *options_.targetReplyTs)) {
    list_->jumpTo(*row, 0.5);
    MessageRowSelection::instance().select(*options_.targetReplyTs, list_);
    options_.targetReplyTs.reset();
    pendingNotificationPayload().setValue(std::nullopt);
    return;
  }
  // The thread loaded without that reply: nothing more will bring it.
  const bool loaded = controller_ && controller_->threadTs() == parentTs() && controller_->page() &&
                      !messageThreadLoadingListener().value().value_or(false);
  if (loaded) {
    options_.targetReplyTs.reset();
    pendingNotificationPayload().setValue(std::nullopt);
  }
}

QString MessageReplyListScreen::overlayKey() const {
  return TabTypeX::name(options_.tab) + QStringLiteral("-reply-list");
}

QString MessageReplyListScreen::deletedParentText() {
  return QStringLiteral("This message was deleted.");
}

void MessageReplyListScreen::markParentDeleted() {
  if (parentDeleted_)
    return;
  parentDeleted_ = true;
  // The parent's row goes, and with it its bar: nothing is left to act on.
  list_->rebuildRows();
}

QWidget *MessageReplyListScreen::buildRow(int index) {
  const int replies = int(messages_.size()) - 1;
  if (index == 0 && parentDeleted_) {
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("deletedParent"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Where the message's text stood, under where its sender's picture was.
    auto *gone = new QLabel(deletedParentText(), box);
    QFont font = ThemeContext::bodyLarge().toFont(gone->font());
    font.setItalic(true);
    gone->setFont(font);
    QPalette pal = gone->palette();
    pal.setColor(QPalette::WindowText, ThemeContext::onSurfaceVariant());
    gone->setPalette(pal);
    gone->setContentsMargins(kDeletedParentIndent, 10, 12, 10);
    column->addWidget(gone);
    if (replies > 0)
      column->addWidget(new MessageDividerRow(replyCountText(replies), false));
    return box;
  }
  auto *row = new MessageWidget();
  row->overlayKey = overlayKey();
  MessageRowData data;
  data.message = messages_[index];
  if (index > 1)
    data.previousMessage = messages_[index - 1];
  // Every row of the thread, its parent too, stands inside it: none shows
  // the reply summary again.
  data.parentMessage = messages_.front();
  data.channel = options_.channel;
  data.context = chatMarkupContext();
  row->setData(std::move(data));
  std::weak_ptr<int> alive = alive_;
  ChatRowActions actions;
  actions.tab = options_.tab;
  actions.inThread = index > 0;
  actions.onEdit = [this, alive](const MessageEntity &m) {
    if (!alive.expired())
      composer_->editMessage(m, chatMarkupContext());
  };
  actions.onMoveToChannel = options_.onMoveToChannel;
  wireMessageWidget(row, actions);
  if (index != 0)
    return row;
  // The parent, then how many replies follow.
  auto *box = new QWidget();
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(row);
  if (replies > 0)
    column->addWidget(new MessageDividerRow(replyCountText(replies), false));
  return box;
}

void MessageReplyListScreen::setCompact(bool compact) {
  compact_ = compact;
  back_->setVisible(compact);
  close_->setVisible(!compact);
}

// The conversation is read up to the newest message of the thread shown.
std::optional<ThreadReadCursor> threadReadCursor(const MessageListState &next) {
  const auto *value = next.valueOrNull();
  if (!value || !*value || (*value)->messages.isEmpty() || (*value)->isRateLimited.value_or(false))
    return std::nullopt;
  const MessageEntity &newest = (*value)->messages.back();
  try {
    if (const std::optional<QDateTime> at = newest.createdAt())
      return ThreadReadCursor{*at, newest.payload().ts};
  } catch (...) {
  }
  return std::nullopt;
}

void MessageReplyListScreen::followReadCursor(const MessageListState &next) {
  if (!controller_ || controller_->threadTs() != parentTs())
    return;
  const std::optional<ThreadReadCursor> cursor = threadReadCursor(next);
  const auto &slack = options_.channel.slackChannel();
  if (!cursor || !slack || !slack->id)
    return;
  if (ProviderContainer *c = currentContainer())
    if (auto channels = c->readIfExists(messageChannelListControllerProvider))
      channels->setReadCursor(*slack->id, cursor->at, cursor->ts);
}

QList<MessageEntity> MessageReplyListScreen::replies() const {
  // Every reply keeps its place, a hidden one too; the parent is not one.
  QList<MessageEntity> out;
  for (const MessageEntity &m : messages_)
    if (m.payload().ts != parentTs())
      out.append(m);
  return out;
}

void MessageReplyListScreen::selectReply(int index, bool scroll) {
  const QList<MessageEntity> all = replies();
  const QString ts = all[index].payload().ts.value_or(QString());
  MessageRowSelection::instance().select(ts, list_);
  if (!scroll)
    return;
  const std::optional<int> row = threadRowOf(messages_, ts);
  if (!row)
    return;
  const QRect r = list_->rowRect(*row);
  if (r.top() < 0 || r.bottom() > list_->viewport()->height())
    list_->jumpTo(*row, 1);
}

bool MessageReplyListScreen::handleKey(QKeyEvent *event) {
  if (options_.onKeyDown && options_.onKeyDown(event))
    return true;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const QString selected = MessageRowSelection::instance().selectedMessageId();
  const QList<MessageEntity> all = replies();
  int at = -1;
  for (int i = 0; i < all.size(); ++i)
    if (all[i].payload().ts == selected)
      at = i;
  const bool repeat = event->isAutoRepeat();
  const int key = event->key();
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier && !selected.isEmpty()) {
    const int to = key == Qt::Key_Down ? at + 1 : at - 1;
    // Held down, the selection steps on without scrolling.
    if (to >= 0 && to < all.size()) {
      selectReply(to, !repeat);
      return true;
    }
  }
  if (repeat)
    return false;
  if (key == Qt::Key_Down && mods == Qt::ControlModifier && !all.isEmpty() &&
      selected == all.back().payload().ts) {
    MessageRowSelection::instance().select(QString());
    composer_->field()->setFocus();
    return true;
  }
  if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
    if (!selected.isEmpty()) {
      MessageRowSelection::instance().select(QString());
      return true;
    }
    if (options_.onClose) {
      options_.onClose();
      return true;
    }
  }
  if (key == Qt::Key_Tab && mods == Qt::NoModifier && !composer_->isHidden()) {
    composer_->field()->setFocus();
    return true;
  }
  return false;
}

bool MessageReplyListScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (handleKey(key)) {
      key->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MessageReplyListScreen::keyPressEvent(QKeyEvent *event) {
  if (handleKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace zarizo

#include "moc_message_reply_list_screen.cpp"
