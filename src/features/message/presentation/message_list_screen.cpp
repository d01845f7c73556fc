#include "features/message/presentation/message_list_screen.h"

#include "components/controls/overlay_host/fixed_overlay_host.h"
#include "features/common/sample/sample_state.h"
#include "features/message/presentation/chat_tour.h"

#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/utils/picked_file.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/presentation/chat_row_actions.h"
#include "features/message/presentation/message_composer.h"
#include "features/message/presentation/message_input_field.h"
#include "features/message/presentation/message_list_row_widgets.h"
#include "features/message/presentation/message_payload.h"
#include "features/message/presentation/message_reply_list_screen.h"
#include "features/message/presentation/message_widget.h"
#include "features/message/presentation/new_message_widget.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zarizo {

QList<MessageChannelEntity> allChatChannels() {
  QList<MessageChannelEntity> out;
  // Read, not looked up: the conversations are there before the chat tab
  // was ever shown (an inbox row opens its conversation from the start).
  if (ProviderContainer *c = currentContainer(); c && !c->isDisposed()) {
    auto channels = c->read(messageChannelListControllerProvider);
    if (const MessageChannelMap *map = channels->state().valueOrNull())
      for (const auto &list : MessageChannelListController::inAccountOrder(*map, channels->chatAccounts()))
        out.append(list);
  }
  return out;
}

QList<MessageChannelEntity> availableChatChannels(bool withDms) {
  if (ProviderContainer *c = currentContainer())
    if (auto channels = c->readIfExists(messageChannelListControllerProvider))
      if (const MessageChannelMap *map = channels->state().valueOrNull())
        return withDms
                   ? MessageChannelListController::getAvailableChannelsAndDms(*map, channels->chatAccounts())
                   : MessageChannelListController::getAvailableChannels(*map, channels->chatAccounts());
  return {};
}

SlackMarkupContext chatMarkupContext() {
  SlackMarkupContext ctx;
  const MessageLookups &l = messageLookups();
  ctx.members = l.members;
  ctx.groups = l.groups;
  ctx.emojis = l.emojis;
  ctx.channels = allChatChannels();
  return ctx;
}

MentionSuggestionEngine::Search chatMentionSearch(std::function<MessageChannelEntity()> channel) {
  return [channel](QString query) -> QCoro::Task<MentionSearchResult> {
    MentionSearchResult found;
    const MessageChannelEntity shown = channel();
    const QString team = shown.teamId();
    found.inChannel = shown.isChannel();
    for (const MessageChannelEntity &c : availableChatChannels(false))
      if (c.teamId() == team)
        found.channels.append(c);
    // The members the chat already knows, then the store's matches.
    auto ofTeam = [&team](const MessageMemberEntity &m) {
      const auto &profile = m.payload().profile;
      return !profile || !profile->team || *profile->team == team;
    };
    for (const MessageMemberEntity &m : messageLookups().members)
      if (ofTeam(m))
        found.members.append(m);
    found.groups = messageLookups().groups;
    ProviderContainer *c = currentContainer();
    auto repo = c ? c->readIfExists(messageRepositoryProvider) : nullptr;
    if (repo && !query.isEmpty()) {
      auto members = co_await repo->searchMembers(query, team);
      if (members)
        for (const MessageMemberEntity &m : members.value())
          if (!getMemberFromUserId(found.members, m.payload().id.value_or(QString())))
            found.members.append(m);
      auto groups = co_await repo->searchGroups(query, team);
      if (groups)
        for (const MessageGroupEntity &g : groups.value())
          if (!found.groups.contains(g))
            found.groups.append(g);
    }
    co_return found;
  };
}

namespace {

// A message with the divider above it, as one row of the list.
class MessageRowBox : public QWidget {
public:
  explicit MessageRowBox(QWidget *parent = nullptr) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }
  void add(QWidget *w) { static_cast<QVBoxLayout *>(layout())->addWidget(w); }
};

std::optional<QDateTime> createdAtOf(const MessageEntity &m) {
  try {
    return m.createdAt();
  } catch (...) {
    return std::nullopt;
  }
}

} // namespace

MessageListScreen::MessageListScreen(MessageListScreenOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("MessageListScreen"));
  setFocusPolicy(Qt::StrongFocus);
  // The Tab key stops at the open conversation: a reader names it.
  setAccessibleName(options_.channel.customName().value_or(QString()));
  hadUnreadAtOpen_ = options_.channel.hasUnreadMessage();
  initialReadCursor_ = options_.channel.lastReadAt();

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("MessageListHeader"));
  header->setFixedHeight(48);
  auto *headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 0, 16, 0);
  title_ = new QLabel(header);
  title_->setFont(ThemeContext::titleMedium().toFont());
  headerRow->addWidget(title_, 1);
  addChatHostButtons(headerRow, header, options_.tab, options_.host, options_.onClose,
                     {QStringLiteral("inbox_slack_go_tab"), QStringLiteral("inbox_Slack_app_open")});
  column->addWidget(header);
  auto *line = new QWidget(this);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  const auto paintLine = [line] {
    QPalette lp = line->palette();
    lp.setColor(QPalette::Window, ThemeContext::outline());
    line->setPalette(lp);
  };
  paintLine();
  ThemeContext::onChanged(line, paintLine);
  column->addWidget(line);

  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setChildrenCollapsible(false);
  split_->setHandleWidth(1);
  connect(split_, &QSplitter::splitterMoved, this, [this] {
    if (thread_)
      onThreadResized();
  });
  column_ = new QWidget(split_);
  auto *listColumn = new QVBoxLayout(column_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  list_ = new VirtualListView(column_);
  MessageRowSelection::markScope(list_);
  list_->setAccessibleName(QStringLiteral("Messages"));
  list_->setObjectName(QStringLiteral("MessageList"));
  list_->setReverse(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEstimatedRowHeight(64);
  list_->setLeadingSpace(8);
  list_->setRowFactory([this](int i) { return buildRow(i); });
  list_->installEventFilter(this);
  // The list's own overlay, named after the tab, holds the new-message
  // pill over the list.
  overlayHost_ = new FixedOverlayHost(list_, overlayKey(), column_);
  listColumn->addWidget(overlayHost_, 1);
  split_->addWidget(column_);
  column->addWidget(split_, 1);

  std::weak_ptr<int> alive = alive_;
  const TabType tab = options_.tab;
  MessageComposerOptions co;
  co.tab = tab;
  co.channel = [this] { return std::optional<MessageChannelEntity>(options_.channel); };
  co.send = [tab](SlackMessageFromHtmlArgs args) -> QCoro::Task<bool> {
    ProviderContainer *c = currentContainer();
    if (!c)
      co_return false;
    auto queue = [c](TabType t) { return c->readIfExists(messageFileListControllerProvider(t)); };
    co_return co_await MessageAction::postMessage(MessageAction::existingIn(*c), queue, std::move(args), tab);
  };
  co.queue = [tab] {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(messageFileListControllerProvider(tab)) : nullptr;
  };
  co.allChannels = [] { return allChatChannels(); };
  co.onSent = [this, alive] {
    if (alive.expired())
      return;
    const bool isChannel = options_.channel.isChannel();
    logAnalyticsEvent(options_.tab != TabType::messages ? QStringLiteral("inbox_slack_reply")
                      : isChannel                       ? QStringLiteral("chat_channel_send")
                                                        : QStringLiteral("chat_dm_send"));
    list_->setScrollOffset(0);
  };
  co.onFocusLastMessage = [this, alive] {
    if (!alive.expired())
      focusLastMessage();
  };
  co.onEditingChanged = [this, alive] {
    if (!alive.expired())
      list_->rebuildRows();
  };
  co.search = chatMentionSearch([this] { return options_.channel; });
  composer_ = new MessageComposer(std::move(co), column_);
  composer_->setOverlayHost(this);
  listColumn->addWidget(composer_);
  if (const QString banner = readOnlyBannerText(options_.channel); !banner.isEmpty()) {
    composer_->hide();
    auto *box = new QLabel(banner, column_);
    box->setObjectName(QStringLiteral("ReadOnlyBanner"));
    box->setAlignment(Qt::AlignCenter);
    box->setFont(ThemeContext::titleSmall().toFont());
    box->setMinimumHeight(48);
    const QString scrim = ThemeContext::scrim().name(QColor::HexArgb);
    box->setStyleSheet(
        QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 8px; }").arg(scrim));
    auto *wrap = new QWidget(column_);
    auto *row = new QVBoxLayout(wrap);
    row->setContentsMargins(16, 0, 16, options_.tab == TabType::messages ? 12 : 8);
    row->addWidget(box);
    listColumn->addWidget(wrap);
  }
  // Files dropped on the list join the upload queue, only while this tab is
  // the current one and no message is being edited.
  list_->viewport()->setAcceptDrops(true);
  list_->viewport()->installEventFilter(this);

  // Outside the chat tab the host names the conversation: the tab's
  // controllers follow it, and the linked message is where the list opens.
  if (ProviderContainer *c = currentContainer(); c && tab != TabType::messages) {
    const auto linked = options_.host.linkedMessage;
    const MessageSelectedEntity entry{options_.channel, std::nullopt,
                                      linked ? std::optional<QString>(linked->messageId) : std::nullopt};
    auto selection = c->read(messageSelectedProvider);
    if (const auto shown = selection->of(tab); !shown || !(*shown == entry))
      selection->select(tab, entry);
    if (linked)
      pendingNotificationPayload().setValue(linkedMessagePayload(*linked, true));
  }
  if (ProviderContainer *c = currentContainer()) {
    subscriptions_.push_back(
        c->listen(messageListControllerProvider(tab),
                  [this](const MessageListState &a, const MessageListState &b) { onListChanged(a, b); }));
    subscriptions_.push_back(
        c->listen(messageFileListControllerProvider(tab), [](const auto &, const auto &) {}));
    controller_ = c->read(messageListControllerProvider(tab));
    if (const auto *value = controller_->state().valueOrNull(); value && *value)
      onListChanged(MessageListState::data(std::nullopt), controller_->state());
  }
  subscriptions_.push_back(
      messageListSuccessListener().listen([this](const auto &, const auto &) { rebuild(); }));
  subscriptions_.push_back(
      messageListLoadingListener().listen([this](const auto &, const auto &) { rebuild(); }));
  subscriptions_.push_back(messageLookupsChanged().listen([this](const int &, const int &) { rebuild(); }));
  connect(list_, &VirtualListView::reachedEnd, this, [this] { loadOlder(); });
  connect(list_, &VirtualListView::scrollOffsetChanged, this, [this](int offset) {
    if (offset < 10)
      hideNewMessageIndicator();
  });
  subscriptions_.push_back(pendingNotificationPayload().listen([this, alive](const auto &, const auto &) {
    if (!alive.expired())
      checkPayloadThenAction();
  }));
  subscriptions_.push_back(isGuideOn().listen([this, alive](const auto &, const auto &) {
    if (!alive.expired())
      onGuideOnListener();
  }));
  refreshHeader();
  rebuild();
  composer_->reloadDraft();
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired())
      return;
    checkPayloadThenAction();
    onGuideOnListener();
    // The chat tab opens here next time.
    const auto &p = options_.channel.slackChannel();
    if (options_.tab == TabType::messages && p && p->id)
      if (ProviderContainer *c = currentContainer())
        if (auto prefs = c->readIfExists(localPrefControllerProvider))
          [](std::shared_ptr<LocalPrefController> prefs, QString id) -> QCoro::Task<void> {
            auto setting = prefs->set({.lastOpenedChatChannelId = id});
            co_await setting;
          }(prefs, *p->id);
  });
  logAnalyticsEvent(tab != TabType::messages       ? QStringLiteral("inbox_slack")
                    : options_.channel.isChannel() ? QStringLiteral("chat_channel")
                                                   : QStringLiteral("chat_dm"));
}

MessageListScreen::~MessageListScreen() {
  alive_.reset();
  // The pill lives in the list's overlay, which may outlast this screen.
  delete pill_.data();
  if (widthTimer_)
    Clock::instance().cancelTimer(*widthTimer_);
}

void MessageListScreen::refreshHeader() {
  const QString name = options_.channel.customName().value_or(QString());
  title_->setText(options_.channel.isChannel() ? QStringLiteral("# ") + name : name);
}

void MessageListScreen::checkPayloadThenAction() {
  const auto &pending = pendingNotificationPayload().value();
  if (!pending)
    return;
  // A new payload starts its own count of page requests.
  const QString key = QStringList(pending->values()).join(QLatin1Char('|'));
  if (key != payloadSeen_) {
    payloadSeen_ = key;
    payloadTries_ = 0;
  }
  const auto &p = options_.channel.slackChannel();
  const PayloadStep step =
      decidePayload(*pending, options_.tab == TabType::messages, p && p->id ? *p->id : QString(),
                    page_ ? page_->messages.toList() : QList<MessageEntity>(),
                    // No page yet counts as loading: the first page is still to come.
                    !page_ || messageListLoadingListener().value().value_or(false), payloadTries_);
  if (step.kind == PayloadStep::Kind::none)
    return;
  if (step.closeThread && thread_)
    closeThread();
  std::weak_ptr<int> alive = alive_;
  switch (step.kind) {
  case PayloadStep::Kind::none:
    return;
  case PayloadStep::Kind::giveUp:
    pendingNotificationPayload().setValue(std::nullopt);
    return;
  case PayloadStep::Kind::loadRecent:
    ++payloadTries_;
    if (controller_)
      [](MessageListScreen *self, std::weak_ptr<int> alive,
         std::shared_ptr<MessageListController> controller) -> QCoro::Task<void> {
        co_await controller->loadRecent();
        if (!alive.expired())
          self->checkPayloadThenAction();
      }(this, alive, controller_);
    return;
  case PayloadStep::Kind::showMessage: {
    const QString ts = step.messageId;
    pendingNotificationPayload().setValue(std::nullopt);
    MessageRowSelection::instance().select(ts, list_);
    if (step.index > 0)
      Clock::instance().startTimer(1000, this, [this, alive, ts] {
        if (alive.expired())
          return;
        if (const int row = rowOfMessage(ts); row >= 0)
          list_->animateTo(row, 0.5, 100);
      });
    return;
  }
  case PayloadStep::Kind::openThread: {
    const MessageEntity parent = page_->messages[step.index];
    openThread(parent, step.messageId);
    if (step.index > 0) {
      const QString ts = step.threadId;
      Clock::instance().startTimer(1000, this, [this, alive, ts] {
        if (alive.expired())
          return;
        if (const int row = rowOfMessage(ts); row >= 0)
          list_->animateTo(row, 0.5, 100);
      });
    }
    return;
  }
  }
}

void MessageListScreen::onListChanged(const MessageListState &previous, const MessageListState &next) {
  const auto *value = next.valueOrNull();
  page_ = value && *value ? std::optional<MessageFetchResultEntity>(**value) : std::nullopt;
  // The tab's controller moves on before this screen is replaced: a page
  // of another conversation is not this one's.
  const auto &mine = options_.channel.slackChannel();
  if (page_ && page_->channel && page_->channel->slackChannel() && mine &&
      page_->channel->slackChannel()->id != mine->id)
    page_.reset();
  rebuild();
  closeThreadOfDeletedParent(previous);
  checkPayloadThenAction();
  // The tour's message arrives with the page.
  onGuideOnListener();
  if (!page_ || page_->messages.isEmpty())
    return;
  if (page_->isRateLimited.value_or(false))
    return;
  const MessageEntity &newest = page_->messages.front();
  const auto at = createdAtOf(newest);
  if (!at)
    return;
  if (ProviderContainer *c = currentContainer())
    if (auto channels = c->readIfExists(messageChannelListControllerProvider))
      if (const auto &p = options_.channel.slackChannel(); p && p->id)
        channels->setReadCursor(*p->id, *at, newest.payload().ts);
  if (newest.isMyMessage(options_.channel))
    return;
  const auto *before = previous.valueOrNull();
  const std::optional<QString> beforeTs = before && *before && !(*before)->messages.isEmpty()
                                              ? (*before)->messages.front().payload().ts
                                              : std::nullopt;
  if (beforeTs != newest.payload().ts && beforeTs)
    showNewMessageIndicator();
}

// The open thread's message left the conversation (deleted here, in
// another tab or in Slack): its thread goes with it, as any row that
// leaves a list takes its details along. Left open, it took replies that
// nobody could open again.
void MessageListScreen::closeThreadOfDeletedParent(const MessageListState &previous) {
  if (!thread_ || !page_)
    return;
  const QString parent = thread_->parentTs();
  const auto holds = [&parent](const QList<MessageEntity> &messages) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const MessageEntity &m) { return m.payload().ts == parent; });
  };
  const auto *before = previous.valueOrNull();
  if (!before || !*before || !holds((*before)->messages) || holds(page_->messages))
    return;
  // The delete may have come from the thread's own rows: the pane goes
  // once their event is over.
  std::weak_ptr<int> alive = alive_;
  QTimer::singleShot(0, this, [this, alive, parent] {
    if (alive.expired() || !thread_ || thread_->parentTs() != parent)
      return;
    // A reply being written stays, for the user to keep elsewhere.
    if (!thread_->composer()->field()->isBlank())
      thread_->markParentDeleted();
    else
      closeThread();
  });
}

void MessageListScreen::rebuild() {
  MessageListRowsInput in;
  in.page = page_ ? &*page_ : nullptr;
  in.inChatTab = options_.tab == TabType::messages;
  in.lastLoadSucceeded = messageListSuccessListener().value().value_or(false) || (page_ && !page_->hasMore);
  in.loading = messageListLoadingListener().value().value_or(false);
  in.members = &messageLookups().members;
  rows_ = messageListRows(in);
  list_->setRowCount(int(rows_.size()));
  list_->rebuildRows();
}

const MessageEntity *MessageListScreen::messageAt(int row) const {
  if (!page_ || row < 0 || row >= rows_.size() || rows_[row].kind != MessageListRowKind::message)
    return nullptr;
  return &page_->messages[rows_[row].messageIndex];
}

int MessageListScreen::rowOfMessage(const QString &ts) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == MessageListRowKind::message && rows_[i].id == ts)
      return i;
  return -1;
}

MessageWidget *MessageListScreen::messageWidgetAt(int row) const {
  QWidget *w = list_->rowWidget(row);
  return w ? w->findChild<MessageWidget *>() : nullptr;
}

QWidget *MessageListScreen::buildRow(int index) {
  const MessageListRow &r = rows_[index];
  switch (r.kind) {
  case MessageListRowKind::emptyMessages:
    return new MessageSpecialRow(MessageSpecialRow::Kind::skeleton, QString(), QString());
  case MessageListRowKind::loadMore: {
    const auto at = page_ && !page_->messages.isEmpty() ? createdAtOf(page_->messages.front()) : std::nullopt;
    return new MessageSpecialRow(MessageSpecialRow::Kind::loadMore, QString(), loadedUntilText(at));
  }
  case MessageListRowKind::veryFirst:
    return new MessageSpecialRow(MessageSpecialRow::Kind::veryFirst,
                                 QStringLiteral("#") + options_.channel.customName().value_or(QString()),
                                 veryFirstText(options_.channel));
  case MessageListRowKind::message:
    break;
  }
  const MessageEntity &message = page_->messages[r.messageIndex];
  const MessageEntity *older = messageAt(index + 1);
  auto *box = new MessageRowBox();
  const bool day = showDateDivider(message, older);
  const bool fresh = showReadCursorLine(message, older, initialReadCursor_, hadUnreadAtOpen_);
  if (day || fresh) {
    const auto at = createdAtOf(message);
    box->add(new MessageDividerRow(
        day && at ? dateDividerLabel(*at, Clock::instance().now().date()) : QString(), fresh));
  }
  auto *row = new MessageWidget();
  row->overlayKey = overlayKey();
  MessageRowData data;
  data.message = message;
  if (older)
    data.previousMessage = *older;
  data.channel = options_.channel;
  data.context = chatMarkupContext();
  row->setData(std::move(data));
  std::weak_ptr<int> alive = alive_;
  ChatRowActions actions;
  actions.tab = options_.tab;
  actions.onOpenThread = [this, alive](const MessageEntity &m) {
    if (!alive.expired())
      openThread(m);
  };
  actions.onEdit = [this, alive](const MessageEntity &m) {
    if (!alive.expired())
      composer_->editMessage(m, chatMarkupContext());
  };
  actions.onMoveToChannel = options_.onMoveToChannel;
  wireMessageWidget(row, actions);
  if (composer_ && composer_->field()->controller().editingMessageId == message.payload().ts) {
    QColor tint = ThemeContext::primary();
    tint.setAlphaF(0.1);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, tint);
    box->setPalette(p);
    box->setAutoFillBackground(true);
  }
  box->add(row);
  return box;
}

void MessageListScreen::loadOlder() {
  if (loadingOlder_ || !controller_ || !page_ || !page_->hasMore)
    return;
  loadingOlder_ = true;
  std::weak_ptr<int> alive = alive_;
  [](MessageListScreen *self, std::weak_ptr<int> alive,
     std::shared_ptr<MessageListController> controller) -> QCoro::Task<void> {
    auto result = co_await controller->getMoreMessages();
    if (alive.expired())
      co_return;
    self->loadingOlder_ = false;
    if (result && result.value() && result.value()->channel)
      if (ProviderContainer *c = currentContainer())
        if (auto channels = c->readIfExists(messageChannelListControllerProvider))
          channels->updateChannelLocally(result.value()->channel);
  }(this, alive, controller_);
}

void MessageListScreen::showNewMessageIndicator() {
  std::weak_ptr<int> alive = alive_;
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired() || list_->scrollOffset() < 10)
      return;
    ++newCount_;
    // The list's bar runs the other way when reversed: its end is the
    // newest message, which is where the pill takes the reader.
    auto *pill = new NewMessageWidget(list_->verticalScrollBar(), newCount_, false);
    pill->setObjectName(QStringLiteral("NewMessagePill"));
    FixedOverlayHost::insert(overlayKey(), pill);
    if (!pill->parentWidget())
      pill->setParent(this); // no overlay for the name: over the screen itself
    delete pill_;
    pill_ = pill;
    placePill();
    pill->show();
    pill->raise();
  });
}

void MessageListScreen::hideNewMessageIndicator() {
  if (pill_) {
    pill_->deleteLater();
    pill_ = nullptr;
  }
  newCount_ = 0;
}

QString MessageListScreen::overlayKey() const {
  return TabTypeX::name(options_.tab) + QStringLiteral("-message");
}

void MessageListScreen::placePill() {
  if (!pill_)
    return;
  // Centred over the list, 38 above the input, in the coordinates of
  // whatever holds the pill.
  QWidget *holder = pill_->parentWidget();
  if (!holder)
    return;
  const QSize s = pill_->sizeHint();
  const QPoint composerTop = composer_->mapTo(window(), QPoint(0, 0)) - holder->mapTo(window(), QPoint(0, 0));
  const int centre =
      (column_->mapTo(window(), QPoint(column_->width() / 2, 0)) - holder->mapTo(window(), QPoint(0, 0))).x();
  pill_->setGeometry(centre - s.width() / 2, composerTop.y() - 38, s.width(), s.height());
}

void MessageListScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeThread();
  placePill();
}

void MessageListScreen::openThread(const MessageEntity &parent, std::optional<QString> targetReply) {
  const auto ts = parent.payload().ts;
  if (!ts)
    return;
  if (ProviderContainer *c = currentContainer()) {
    MessageSelectedEntity entry{options_.channel, ts, std::nullopt};
    c->read(messageSelectedProvider)->select(options_.tab, entry);
  }
  if (thread_ && thread_->parentTs() == *ts) {
    if (targetReply)
      thread_->showReply(*targetReply);
    return;
  }
  delete thread_;
  MessageReplyListScreenOptions o;
  o.tab = options_.tab;
  o.channel = options_.channel;
  o.parent = parent;
  o.onMoveToChannel = options_.onMoveToChannel;
  o.targetReplyTs = std::move(targetReply);
  o.host = options_.host;
  o.onCloseHost = options_.onClose;
  o.onKeyDown = options_.onKeyDown;
  std::weak_ptr<int> alive = alive_;
  o.onClose = [this, alive] {
    if (!alive.expired())
      QTimer::singleShot(0, this, [this, alive] {
        if (!alive.expired())
          closeThread();
      });
  };
  thread_ = new MessageReplyListScreen(std::move(o), split_);
  split_->addWidget(thread_);
  const int total = split_->width();
  const std::optional<double> stored = []() -> std::optional<double> {
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider))
        if (const LocalPrefEntity *p = prefs->current())
          return p->messageReplyWidth;
    return std::nullopt;
  }();
  const double width = threadPaneWidth(stored, total, options_.tab == TabType::messages);
  if (width != stored.value_or(-1) && options_.tab == TabType::messages)
    storeThreadWidth(width);
  const int threadWidth = int(std::lround(width));
  split_->setSizes({std::max(200, total - threadWidth), threadWidth});
  placeThread();
}

bool MessageListScreen::threadBesideList() const {
  return options_.tab == TabType::messages && width() >= sideBySideWidth;
}

// Outside the chat tab, and in a narrow chat tab, the thread takes the
// list's place; back from it, the list returns.
void MessageListScreen::placeThread() {
  const bool beside = threadBesideList();
  column_->setVisible(!thread_ || beside);
  if (thread_)
    thread_->setCompact(!beside);
}

double threadPaneWidth(std::optional<double> stored, int available, bool chatTab) {
  const double width = stored.value_or(260);
  if (!chatTab)
    return width;
  return std::clamp(width, 260.0, std::max(260.0, available / 2.0));
}

void MessageListScreen::storeThreadWidth(double width) {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
        auto setting = prefs->set({.messageReplyWidth = width});
        co_await setting;
      }(prefs, width);
}

void MessageListScreen::onThreadResized() {
  // A drag moves the handle many times a second; only where it comes to
  // rest is stored.
  if (widthTimer_)
    Clock::instance().cancelTimer(*widthTimer_);
  widthTimer_ = Clock::instance().startTimer(threadWidthSaveMs, this, [this] {
    widthTimer_.reset();
    // A pane not laid out yet has no width worth keeping.
    if (thread_ && isVisible() && thread_->width() > 0)
      storeThreadWidth(thread_->width());
  });
}

void MessageListScreen::closeThread() {
  if (ProviderContainer *c = currentContainer()) {
    MessageSelectedEntity entry{options_.channel, std::nullopt, std::nullopt};
    c->read(messageSelectedProvider)->select(options_.tab, entry);
  }
  const bool hadThread = thread_;
  const bool inPlace = thread_ && thread_->isCompact();
  const QString parentTs = thread_ ? thread_->parentTs() : QString();
  delete thread_;
  thread_ = nullptr;
  // Back from the thread, its parent is the selected row, so the bar's keys
  // act on the message the thread was about; the list shown again in the
  // thread's place lies under a pointer that has not moved.
  if (hadThread && !parentTs.isEmpty()) {
    if (inPlace)
      MessageRowSelection::instance().holdUntilPointerMoves();
    MessageRowSelection::instance().select(parentTs, list_);
  }
  placeThread();
  // Back from the thread, the input has the keyboard.
  if (hadThread && isVisible())
    focusInput();
}

// The create-task step of the tour points at the sample message, which
// is the newest of the sample conversation: it is selected (its bar shows)
// and the list is at its newest end.
void MessageListScreen::onGuideOnListener() {
  const auto &p = options_.channel.slackChannel();
  if (isGuideOn().value() != QLatin1String(chat_tour::createTaskStep) || !p ||
      p->id != QLatin1String(chat_tour::channelId))
    return;
  MessageRowSelection::instance().select(QLatin1String(chat_tour::messageTs), list_);
  list_->setScrollOffset(0);
}

void MessageListScreen::focusLastMessage() {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == MessageListRowKind::message) {
      MessageRowSelection::instance().select(rows_[i].id, list_);
      list_->jumpTo(i, 1);
      list_->setFocus();
      return;
    }
}

bool MessageListScreen::moveSelection(bool older) {
  const QString selected = MessageRowSelection::instance().selectedMessageId();
  // Nothing selected: the arrows are the host's (Ctrl+Up enters the list).
  if (selected.isEmpty())
    return false;
  const int at = rowOfMessage(selected);
  if (at < 0) {
    // The selected message is gone from the page: Up starts again at the
    // newest.
    if (older && newestMessageRow() >= 0) {
      focusLastMessage();
      return true;
    }
    return false;
  }
  for (int i = at + (older ? 1 : -1); i >= 0 && i < rows_.size(); i += older ? 1 : -1)
    if (rows_[i].kind == MessageListRowKind::message) {
      MessageRowSelection::instance().select(rows_[i].id, list_);
      const QRect r = list_->rowRect(i);
      if (r.top() < 0 || r.bottom() > list_->viewport()->height())
        list_->jumpTo(i, older ? 1 : 0);
      return true;
    }
  // The oldest or the newest: left to the host.
  return false;
}

int MessageListScreen::newestMessageRow() const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == MessageListRowKind::message)
      return i;
  return -1;
}

void MessageListScreen::focusInput() {
  if (!composer_->isHidden())
    composer_->field()->setFocus();
}

bool MessageListScreen::handleKey(QKeyEvent *event) {
  // The thread pane has the keyboard: its own keys.
  if (thread_ && thread_->isAncestorOf(QApplication::focusWidget()))
    return false;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const QString selected = MessageRowSelection::instance().selectedMessageId();
  const int key = event->key();
  if (mods == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down))
    return moveSelection(key == Qt::Key_Up);
  if (mods == Qt::ControlModifier && key == Qt::Key_Down) {
    const int newest = newestMessageRow();
    if (newest < 0 || selected.isEmpty() || rows_[newest].id != selected)
      return false;
    MessageRowSelection::instance().select(QString());
    focusInput();
    return true;
  }
  if (mods == Qt::NoModifier && key == Qt::Key_Escape && !selected.isEmpty()) {
    MessageRowSelection::instance().select(QString());
    return true;
  }
  if (mods == Qt::NoModifier && key == Qt::Key_Tab) {
    focusInput();
    return true;
  }
  return false;
}

bool MessageListScreen::acceptsDrops() const {
  return tabNotifier().value() == options_.tab && !composer_->isEditing() && !composer_->isHidden();
}

void MessageListScreen::dropFiles(const QList<QUrl> &urls) {
  if (!acceptsDrops())
    return;
  QList<PickedFile> files;
  for (const QUrl &u : urls)
    if (u.isLocalFile()) {
      const QFileInfo info(u.toLocalFile());
      if (info.isFile())
        files.append({info.filePath(), info.fileName(), info.size(), std::nullopt, info.filePath()});
    }
  if (!files.isEmpty())
    composer_->uploadFiles(files);
}

bool MessageListScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list_->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto *drag = static_cast<QDragMoveEvent *>(event);
      if (drag->mimeData()->hasUrls() && acceptsDrops()) {
        drag->acceptProposedAction();
        return true;
      }
      drag->ignore();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto *drop = static_cast<QDropEvent *>(event);
      if (drop->mimeData()->hasUrls() && acceptsDrops()) {
        dropFiles(drop->mimeData()->urls());
        drop->acceptProposedAction();
      }
      return true;
    }
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent *>(event));
    return event->isAccepted();
  }
  return QWidget::eventFilter(watched, event);
}

void MessageListScreen::keyPressEvent(QKeyEvent *event) {
  if (options_.onKeyDown && options_.onKeyDown(event)) {
    event->accept();
    return;
  }
  if (handleKey(event)) {
    event->accept();
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier && event->key() == Qt::Key_Escape && thread_) {
    closeThread();
    event->accept();
    return;
  }
  event->ignore();
}

} // namespace zarizo

#include "moc_message_list_screen.cpp"
