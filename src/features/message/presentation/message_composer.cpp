/*
 * Runs the input box under a conversation or thread: it builds the widgets, then turns typing,
 * picks, pastes and button presses into draft saves, mention searches, uploads and posts. A text
 * change passes through onTextChanged, which updates the buttons, feeds the mention engine and
 * queues a delayed draft save under the key draftKey gives at that moment. Sending and editing
 * share the input field, whose controller holds the edit target and picked mentions; text
 * displaced by an edit waits in setAside_. Work that resumes later checks a weak copy of alive_
 * before touching the composer.
 */
#include "features/message/presentation/message_composer.h"

#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/picked_file.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/domain/emoji/emoji_catalogue.h"
#include "features/message/presentation/chat_icon_button.h"
#include "features/message/presentation/mention_popup.h"
#include "features/message/presentation/message_input_field.h"
#include "features/message/presentation/message_temporary_file_list.h"
#include "platform/async/throttle.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// Keeps the order of both lists and also drops repeats inside the second, because each value is
// checked against the growing result: {a, b} with {b, c, c} gives {a, b, c}.
template <typename T> void appendNew(QList<T> &to, const QList<T> &from) {
  for (const T &v : from)
    if (!to.contains(v))
      to.append(v);
}

// The box's border, which turns to the focus colour while the input has it.
class ComposerFrame : public QWidget {
public:
  ComposerFrame(MessageInputField *field, QWidget *parent) : QWidget(parent), field_(field) {}
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = field_->hasFocus();
    const QColor border = focused ? (ThemeContext::isDarkMode() ? ThemeContext::inverseSurface()
                                                                : ThemeContext::inversePrimary())
                                  : ThemeContext::outline();
    p.setPen(QPen(border, 1));
    p.setBrush(ThemeContext::background());
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the border sharp and
    // inside the widget: at width 100 the path runs from 0.5 to 99.5 and the line fills the first
    // and last pixel columns.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

protected:
  // A press anywhere in the box writes in the input.
  void mousePressEvent(QMouseEvent *) override { field_->setFocus(); }

private:
  // Borrowed for its focus state; the frame's layout makes the field a child of the frame.
  MessageInputField *field_;
};

} // namespace

// Saving and cancelling must build the same tag, or a cancel would miss the waiting save. Team T1
// and channel C1 give "onChangeContent:T1/C1/" without a thread, and the thread's value follows
// the last slash when there is one.
QString draftDebounceTag(const ChatDraftKey &key) {
  return QStringLiteral("onChangeContent:") + key.teamId + QLatin1Char('/') + key.channelId +
         QLatin1Char('/') + key.threadId.value_or(QString());
}

// The search is read from options_ and not from the parameter, which has been moved from by then.
// This relies on options_ being declared before mentions_ in the class.
MessageComposer::MessageComposer(MessageComposerOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), mentions_(options_.search) {
  setObjectName(options_.forThread ? QStringLiteral("ThreadComposer") : QStringLiteral("MessageComposer"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 0, 16, options_.tab == TabType::messages ? 12 : 8);
  outer->setSpacing(0);

  // Created without a parent because the frame needs its pointer first; adding it to the column
  // below gives it to the frame.
  field_ = new MessageInputField();
  // In the chat tab a conversation or thread opened is one to write in.
  field_->autoFocus = options_.tab == TabType::messages;
  auto *frame = new ComposerFrame(field_, this);
  auto *column = new QVBoxLayout(frame);
  column->setContentsMargins(12, 10, 6, 4);
  column->setSpacing(2);
  files_ = new MessageTemporaryFileList(frame);
  files_->hide();
  column->addWidget(files_);
  toolbar_ = new MessageFormatToolbar(field_, frame);
  column->addWidget(toolbar_);
  column->addWidget(field_);
  auto *row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  attach_ = new IconButton(59401, QStringLiteral("Attach (Drag & drop)"), frame);
  cancel_ = new IconButton(59416, QStringLiteral("Cancel (Esc)"), frame);
  cancel_->setColor(&ThemeContext::error);
  send_ = new IconButton(59562, QStringLiteral("Send (Enter)"), frame);
  row->addWidget(attach_);
  row->addStretch(1);
  row->addWidget(cancel_);
  row->addWidget(send_);
  column->addLayout(row);
  outer->addWidget(frame);

  popup_ = new MentionPopup(mentions_, this);
  // Expires when the destructor resets alive_, so a mention result that comes in late returns
  // before it uses the popup.
  std::weak_ptr<int> alive = alive_;
  mentions_.onChanged = [this, alive] {
    if (alive.expired())
      return;
    popup_->refresh();
    placePopup();
  };
  popup_->onPick = [this] { enterTag(); };

  field_->onSend = [this] {
    auto t = postMessage();
    Q_UNUSED(t);
  };
  field_->onEscape = [this] { return onEscape(); };
  field_->onHighlightNextTag = [this] { mentions_.highlightNext(); };
  field_->onHighlightPreviousTag = [this] { mentions_.highlightPrevious(); };
  field_->onEnterTag = [this] { enterTag(); };
  field_->onFocusLastMessage = [this] {
    if (options_.onFocusLastMessage)
      options_.onFocusLastMessage();
  };
  field_->onPasteFiles = [this](const QList<PickedFile> &files) { uploadFiles(files); };
  connect(field_, &QTextEdit::textChanged, this, [this] { onTextChanged(); });
  // The border depends on the field's focus, which changes without a repaint of the frame. With
  // the frame as context, the connection ends when the frame does.
  connect(qApp, &QApplication::focusChanged, frame, [frame] { frame->update(); });
  connect(attach_, &QAbstractButton::clicked, this, [this] { pickFiles(); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { cancelEdit(); });
  connect(send_, &QAbstractButton::clicked, this, [this] {
    auto t = postMessage();
    Q_UNUSED(t);
  });
  files_->onRemove = [this](const PickedFile &f) {
    if (auto q = options_.queue ? options_.queue() : nullptr)
      q->removeTemporaryFile(f);
  };
  if (auto q = options_.queue ? options_.queue() : nullptr)
    subscriptions_.push_back(q->listen([this](const auto &, const auto &) { refreshButtons(); }));
  refreshButtons();
  // Send's colour is worked out from the composer's state and handed over as a plain value, so a
  // theme change has to compute it again.
  ThemeContext::onChanged(send_, [this] { send_->setColor(sendColor()); });
}

MessageComposer::~MessageComposer() {
  // Leaving in the middle of an edit: the text set aside for it is the
  // draft that stays, not the edit.
  storeSetAsideAsDraft();
  alive_.reset();
  if (failTimer_)
    Clock::instance().cancelTimer(*failTimer_);
}

QWidget *MessageComposer::sendButton() const {
  return send_;
}
QWidget *MessageComposer::cancelButton() const {
  return cancel_;
}

// The edit target in the field's controller is the only record of edit mode; there is no separate
// flag to keep in step.
bool MessageComposer::isEditing() const {
  return field_->controller().editingMessageId.has_value();
}

// Text alone is enough, even during an upload; postMessage holds that case back itself. With a
// blank input, two finished files can be sent, but not while the queue is still uploading.
bool MessageComposer::isSendable() const {
  if (!field_->isBlank())
    return true;
  auto q = options_.queue ? options_.queue() : nullptr;
  return q && !q->entries().isEmpty() && !q->isUploading();
}

// The failure colour needs something to send, so emptying the input within the failed second
// returns Send to its idle colour at once.
QColor MessageComposer::sendColor() const {
  const bool sendable = isSendable();
  if (sendable && sendFailed_)
    return ThemeContext::error();
  if (sendable)
    return ThemeContext::primary();
  return options_.tab == TabType::messages ? ThemeContext::scrim() : ThemeContext::inverseSurface();
}

// Changing the parent loses the popup's place, so it stays hidden until placePopup positions it in
// the new host. The host must be an ancestor of the input, since placePopup maps the caret into it
// with mapTo.
void MessageComposer::setOverlayHost(QWidget *host) {
  overlayHost_ = host;
  popup_->setParent(host ? host : this);
  popup_->hide();
}

// Empty while no conversation is known or a thread composer has no thread; callers then neither
// load nor save. A conversation's composer leaves the thread out of the key even if threadTs gives
// one.
std::optional<ChatDraftKey> MessageComposer::draftKey() const {
  const auto channel = options_.channel ? options_.channel() : std::nullopt;
  if (!channel || !channel->slackChannel() || !channel->slackChannel()->id)
    return std::nullopt;
  std::optional<QString> thread = options_.threadTs ? options_.threadTs() : std::nullopt;
  if (options_.forThread && !thread)
    return std::nullopt;
  return ChatDraftKey{channel->teamId(), *channel->slackChannel()->id,
                      options_.forThread ? thread : std::nullopt};
}

void MessageComposer::reloadDraft() {
  // With signals on, the clear would reach onTextChanged and queue an empty save under the key of
  // the conversation just opened, over the draft about to be loaded.
  field_->blockSignals(true);
  field_->clearAll();
  field_->blockSignals(false);
  // The clear was silent: the toolbar still shows the old text's formats.
  Q_EMIT field_->formatsChanged();
  mentions_.clear();
  refreshButtons();
  const auto key = draftKey();
  ProviderContainer *c = currentContainer();
  if (!key || !c)
    return;
  auto draft = c->read(chatDraftControllerProvider(*key));
  std::weak_ptr<int> alive = alive_;
  // A coroutine lambda must not rely on captures: this temporary is gone after the call, while the
  // parameters are copied into the coroutine's frame and last until it ends.
  [](MessageComposer *self, std::weak_ptr<int> alive, std::shared_ptr<ChatDraftController> draft,
     ChatDraftKey key) -> QCoro::Task<void> {
    co_await draft->getDraft();
    // While the draft was loading the composer may have been destroyed, moved to another
    // conversation, or typed in. The alive check comes first because the other two use self.
    if (alive.expired() || self->draftKey() != key || !self->field_->isBlank())
      co_return;
    if (const auto *value = draft->state().valueOrNull(); value && *value) {
      self->loadingDraft_ = true;
      self->field_->setData((*value)->content, (*value)->editingMessageId, true);
      self->loadingDraft_ = false;
      self->refreshButtons();
    }
  }(this, alive, draft, *key);
}

void MessageComposer::onTextChanged() {
  refreshButtons();
  // A draft coming back is not typing: it opens no mention search.
  if (loadingDraft_)
    return;
  // Only trailing space is cut, and the caret still counts in the uncut text, so it can lie past
  // the end: "hi " gives "hi" with caret 3. The query below is taken from the full text.
  const QString text = [&] {
    QString t = field_->toPlainText();
    while (!t.isEmpty() && t.back().isSpace())
      t.chop(1);
    return t;
  }();
  const int caret = field_->textCursor().position();
  if (text.isEmpty()) {
    mentions_.clear();
    field_->controller().tagListVisible = false;
    popup_->hide();
  } else {
    // Text can only open the list here, not close it. It stays open until the input is emptied, a
    // mention is picked or Escape is pressed.
    if (mentionSearchOpens(text, caret))
      field_->controller().tagListVisible = true;
    if (field_->controller().tagListVisible) {
      mentions_.setVisible(true);
      auto t = mentions_.refresh(mentionQuery(field_->toPlainText(), caret));
      Q_UNUSED(t);
    }
  }
  placePopup();

  const auto key = draftKey();
  ProviderContainer *c = currentContainer();
  if (!key || !c)
    return;
  auto draft = c->read(chatDraftControllerProvider(*key));
  const QString html = field_->isBlank() ? QString() : field_->html();
  const auto editing = field_->controller().editingMessageId;
  // The text and edit target are captured now, and the composer itself is not, so the save stays
  // correct if the input shows another conversation or is gone when the quiet time ends.
  Debounce::instance().run(draftDebounceTag(*key), draftQuietMs, [draft, html, editing] {
    auto t = draft->saveDraft(html, editing);
    Q_UNUSED(t);
  });
}

void MessageComposer::placePopup() {
  const bool show = field_->controller().tagListVisible && !mentions_.suggestions().isEmpty();
  if (!show) {
    popup_->hide();
    return;
  }
  QWidget *host = popup_->parentWidget();
  const QRect caret = field_->caretRectangle();
  const QPoint at = field_->viewport()->mapTo(host, caret.topLeft());
  const QSize s = popup_->sizeHint();
  // Keeps the popup inside the host: with a host 400 wide, a popup 240 wide and the caret at 300,
  // x is 288 cut to 160. The inner max matters when the popup is wider than the host, as
  // std::clamp needs an upper bound not below the lower.
  const int x = std::clamp(at.x() - 12, 0, std::max(0, host->width() - s.width()));
  // Sits 6 pixels above the caret: caret top 500 and height 200 give 294. Near the host's top it
  // stops at 0.
  const int y = std::max(0, at.y() - s.height() - 6);
  popup_->setGeometry(x, y, s.width(), s.height());
  popup_->show();
  popup_->raise();
}

// Brings the buttons and file list in line with the queue, the text and the edit state, so it has
// to run after a change to any of them. onEditingChanged fires on each call, keystrokes included,
// and not only when editing starts or ends.
void MessageComposer::refreshButtons() {
  auto q = options_.queue ? options_.queue() : nullptr;
  const bool uploading = q && q->isUploading();
  attach_->setBusy(uploading);
  attach_->setEnabled(!isEditing());
  cancel_->setVisible(isEditing());
  send_->setColor(sendColor());
  if (q) {
    files_->setFiles(q->entries());
    files_->setVisible(!q->entries().isEmpty());
  }
  if (options_.onEditingChanged)
    options_.onEditingChanged();
}

// False means only that a post failed; having nothing to send, an upload under way or no
// conversation gives true.
QCoro::Task<bool> MessageComposer::postMessage() {
  auto q = options_.queue ? options_.queue() : nullptr;
  if ((q && q->isUploading()) || !isSendable())
    co_return true;
  const auto channel = options_.channel ? options_.channel() : std::nullopt;
  if (!channel || !options_.send)
    co_return true;
  // The edit target, text and picked mentions must be read before clearMessage empties the field,
  // as the arguments and the failure path both need them.
  const std::optional<QString> editing = field_->controller().editingMessageId;
  const QString html = field_->html();
  SlackMessageFromHtmlArgs args{*channel, html, channel->meId(), {}, {}, {}, editing};
  args.picked = {field_->controller().members, field_->controller().groups, field_->controller().channels};
  MessageLookups &known = messageLookups();
  args.known.members = known.members;
  // Added to a copy, so the shared lookups stay as they are while a member picked here is still
  // known to this message.
  appendNew(args.known.members, field_->controller().members);
  args.known.groups = known.groups;
  appendNew(args.known.groups, field_->controller().groups);
  args.known.channels = options_.allChannels ? options_.allChannels() : QList<MessageChannelEntity>();
  appendNew(args.known.channels, field_->controller().channels);
  clearMessage();

  std::weak_ptr<int> alive = alive_;
  const bool ok = co_await options_.send(args);
  // The composer may have been closed during the send. The result is still returned, but nothing
  // of the composer is touched and onSent is not called.
  if (alive.expired())
    co_return ok;
  // After a failed edit the set-aside text keeps waiting, because the edit itself goes back into
  // the input.
  if (ok && editing)
    restoreSetAside();
  if (!ok) {
    field_->setData(html, editing);
    sendFailed_ = true;
    // A second failure starts the time afresh: failures at 0 and 600 ms keep Send red until 1600
    // ms, where the first timer would have ended it at 1000.
    if (failTimer_)
      Clock::instance().cancelTimer(*failTimer_);
    failTimer_ = Clock::instance().startTimer(sendFailedMs, this, [this, alive] {
      if (alive.expired())
        return;
      failTimer_.reset();
      sendFailed_ = false;
      refreshButtons();
    });
    refreshButtons();
    co_return false;
  }
  if (options_.onSent)
    options_.onSent();
  co_return true;
}

void MessageComposer::clearMessage() {
  field_->blockSignals(true);
  field_->clearAll();
  field_->blockSignals(false);
  // The clear was silent: the toolbar still shows the sent text's formats.
  Q_EMIT field_->formatsChanged();
  mentions_.clear();
  popup_->hide();
  if (const auto key = draftKey()) {
    // Must come before the empty save: a save still waiting from the last keystroke would
    // otherwise write the cleared text back as the draft.
    Debounce::instance().cancel(draftDebounceTag(*key));
    if (ProviderContainer *c = currentContainer()) {
      auto t = c->read(chatDraftControllerProvider(*key))->saveDraft(QString(), std::nullopt);
      Q_UNUSED(t);
    }
  }
  refreshButtons();
}

void MessageComposer::editMessage(const MessageEntity &message, const SlackMarkupContext &context) {
  const auto channel = options_.channel ? options_.channel() : std::nullopt;
  if (!channel)
    return;
  // Unsent text waits for the edit to end; a second edit keeps what the
  // first one set aside.
  if (!isEditing() && !field_->isBlank())
    if (const auto key = draftKey()) {
      // The copy keeps the picked mentions but drops the edit target and the open list, so
      // restoring it later starts neither an edit nor a search.
      CustomTagController tags = field_->controller();
      tags.editingMessageId.reset();
      tags.tagListVisible = false;
      setAside_ = SetAside{*key, field_->html(), std::move(tags)};
    }
  SlackMarkupContext ctx = context;
  ctx.forEdit = true;
  if (!ctx.standardEmoji)
    ctx.standardEmoji = EmojiCatalogue::standardEmoji;
  field_->setData(message.toHtml(*channel, ctx), message.payload().ts, true);
  field_->setFocus();
  refreshButtons();
}

// Taken by value because contents are filled in here. Pasted files that already carry bytes are
// used as they are; others are read from their path, with the size set to what was read. A file
// that cannot be opened is skipped and the rest still go up.
void MessageComposer::uploadFiles(QList<PickedFile> files) {
  auto q = options_.queue ? options_.queue() : nullptr;
  if (!q)
    return;
  for (PickedFile &f : files) {
    if (!f.bytes) {
      QFile file(f.path);
      if (!file.open(QIODevice::ReadOnly))
        continue;
      f.bytes = file.readAll();
      f.size = f.bytes->size();
    }
    auto t = q->getFileUploadUrl(f);
    Q_UNUSED(t);
  }
  refreshButtons();
}

void MessageComposer::pickFiles() {
  auto q = options_.queue ? options_.queue() : nullptr;
  // Repeats the rule behind the Attach button for callers that come here directly. A cancelled
  // dialog gives an empty list and uploads nothing.
  if ((q && q->isUploading()) || isEditing())
    return;
  const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Attach files"));
  QList<PickedFile> files;
  for (const QString &p : paths) {
    const QFileInfo info(p);
    files.append({p, info.fileName(), info.size(), std::nullopt, std::nullopt});
  }
  if (!files.isEmpty())
    uploadFiles(files);
}

void MessageComposer::enterTag() {
  const auto tag = mentions_.highlighted();
  if (!tag)
    return;
  // The signed-in user's own chip is drawn in the primary colour.
  const auto channel = options_.channel ? options_.channel() : std::nullopt;
  if (channel && tag->member && tag->member->id() == channel->meId()) {
    QStringList own = field_->ownMentionLabels();
    own.append(QLatin1Char('@') + tag->displayName().value_or(QString()));
    field_->setOwnMentionLabels(own);
  }
  field_->replaceQueryWith(mentionChipText(*tag));
  // Closed only after the replacement, since that edits the text and can run onTextChanged, which
  // would search again while the list is open.
  field_->controller().tagListVisible = false;
  field_->controller().remember(*tag);
  mentions_.clear();
  popup_->hide();
}

// Takes one step per press: the first closes an open mention search, even one with no suggestions
// to show, and the next cancels the edit. False tells the field that nothing here used the key.
bool MessageComposer::onEscape() {
  if (field_->controller().tagListVisible) {
    field_->controller().tagListVisible = false;
    mentions_.clear();
    popup_->hide();
    return true;
  }
  if (isEditing()) {
    cancelEdit();
    return true;
  }
  return false;
}

void MessageComposer::cancelEdit() {
  // Has to come first, because restoreSetAside gives up when the input is not blank.
  clearMessage();
  restoreSetAside();
}

void MessageComposer::restoreSetAside() {
  if (!setAside_)
    return;
  SetAside back = *std::exchange(setAside_, std::nullopt);
  // Something typed since (while the edit was on its way) is not replaced.
  if (draftKey() != back.key || !field_->isBlank())
    return;
  // Set back like typing, so it is saved as the draft again.
  field_->setData(back.html, std::nullopt, true);
  // Follows setData, which receives only the HTML; without the stored tags, the next send would
  // lack the members, groups and channels picked earlier.
  field_->controller() = back.tags;
  refreshButtons();
}

void MessageComposer::storeSetAsideAsDraft() {
  if (!setAside_)
    return;
  SetAside back = *std::exchange(setAside_, std::nullopt);
  // A waiting save for this key may hold the unfinished edit and would overwrite the draft stored
  // below. The key is the one kept with the text, as the composer may show another conversation by
  // now.
  Debounce::instance().cancel(draftDebounceTag(back.key));
  if (ProviderContainer *c = currentContainer()) {
    auto t = c->read(chatDraftControllerProvider(back.key))->saveDraft(back.html, std::nullopt);
    Q_UNUSED(t);
  }
}

} // namespace zarizo

#include "moc_message_composer.cpp"
