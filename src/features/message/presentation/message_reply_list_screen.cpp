#include "features/message/presentation/message_reply_list_screen.h"

#include "components/controls/overlay_host/fixed_overlay_host.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/presentation/chat_icon_button.h"
#include "features/message/presentation/chat_row_actions.h"
#include "features/message/presentation/message_composer.h"
#include "features/message/presentation/message_list_row_widgets.h"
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
  auto *title = new QLabel(QStringLiteral("Thread"), header);
  title->setFont(ThemeContext::titleSmall().toFont());
  row->addWidget(title, 1);
  addChatHostButtons(row, header, options_.tab, options_.host, options_.onCloseHost);
  auto *close = new IconButton(59423, QStringLiteral("Close (Esc)"), header);
  row->addWidget(close);
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (options_.onClose)
      options_.onClose();
  });
  column->addWidget(header);

  list_ = new VirtualListView(this);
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

  const TabType tab = options_.tab;
  std::weak_ptr<int> alive = alive_;
  MessageComposerOptions co;
  co.tab = tab;
  co.forThread = true;
  co.channel = [this] { return std::optional<MessageChannelEntity>(options_.channel); };
  co.threadTs = [this] { return std::optional<QString>(parentTs()); };
  co.send = [tab](SlackMessageFromHtmlArgs args) -> QCoro::Task<bool> {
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
  composer_ = new MessageComposer(std::move(co), this);
  composer_->setOverlayHost(this);
  column->addWidget(composer_);

  if (ProviderContainer *c = currentContainer()) {
    subscriptions_.push_back(
        c->listen(messageReplyListControllerProvider(tab),
                  [this](const MessageListState &previous, const MessageListState &next) {
                    onChanged();
                    onRepliesChanged(previous, next);
                  }));
    subscriptions_.push_back(
        c->listen(messageReplyFileListControllerProvider(tab), [](const auto &, const auto &) {}));
    controller_ = c->read(messageReplyListControllerProvider(tab));
  }
  subscriptions_.push_back(messageLookupsChanged().listen([this](const int &, const int &) { onChanged(); }));
  onChanged();
  composer_->reloadDraft();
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
  // Until the thread loads, its parent stands alone.
  if (messages_.isEmpty())
    messages_.append(options_.parent);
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

QWidget *MessageReplyListScreen::buildRow(int index) {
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
  const int replies = int(messages_.size()) - 1;
  if (replies > 0)
    column->addWidget(new MessageDividerRow(
        QString::number(replies) + (replies == 1 ? QStringLiteral(" reply") : QStringLiteral(" replies")),
        false));
  return box;
}

void MessageReplyListScreen::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && options_.onClose) {
    options_.onClose();
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace zarizo
