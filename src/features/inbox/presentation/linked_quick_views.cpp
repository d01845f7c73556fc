#include "features/inbox/presentation/linked_quick_views.h"

#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/linked_sections/linked_message_mail_section.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/task/presentation/screens/task_quick_view.h"

namespace zarizo {

namespace {

// The conversation of the message among the loaded ones of every
// workspace; none while it is not loaded.
std::optional<MessageChannelEntity> channelOf(const LinkedMessageEntity &message) {
  for (const MessageChannelEntity &c : allChatChannels())
    if (c.slackChannel() && c.id() == message.channelId)
      return c;
  return std::nullopt;
}

void selectMail(TabType tab, const LinkedMailEntity &mail) {
  ProviderContainer *c = currentContainer();
  if (!c)
    return;
  auto selection = c->read(mailSelectedProvider);
  MailSelectedMap map = selection->value();
  MailSelectedEntity entry;
  entry.labelId = QStringLiteral("INBOX");
  entry.threadId = mail.threadId;
  entry.hostEmail = mail.hostMail;
  entry.type = mail.type;
  map[tab] = entry;
  selection->setValue(std::move(map));
}

QWidget *mailView(TabType tab, const LinkedMailEntity &mail, std::function<void()> close) {
  MailDetailScreen::Inputs in;
  in.tabType = tab;
  in.anchorMailId = mail.messageId;
  in.linkedMail = mail;
  in.dark = ThemeContext::isDarkMode();
  in.onClose = std::move(close);
  // The view reads the tab's thread controller, which only lives while
  // someone listens: the task tab has no mail list to hold it, so without
  // this the view would find none and wait on its skeleton for ever.
  auto keep = std::make_shared<Subscription>();
  if (ProviderContainer *c = currentContainer())
    *keep = c->listen(mailThreadListControllerProvider(tab),
                      [](const MailThreadState &, const MailThreadState &) {});
  auto *view = new MailDetailScreen(std::move(in), MailDetailScreen::servicesOf(tab));
  QObject::connect(view, &QObject::destroyed, [keep] { keep->cancel(); });
  return view;
}

bool selectMessage(TabType tab, const LinkedMessageEntity &message) {
  const std::optional<MessageChannelEntity> channel = channelOf(message);
  if (!channel)
    return false;
  if (ProviderContainer *c = currentContainer())
    c->read(messageSelectedProvider)
        ->select(tab, MessageSelectedEntity{*channel, message.threadId, message.messageId});
  return true;
}

// sheetMode: shown inside an editor's section, without the buttons that
// leave for the chat tab or Slack.
QWidget *messageView(TabType tab, const LinkedMessageEntity &message, bool sheetMode,
                     std::function<void()> close) {
  MessageListScreenOptions o;
  o.tab = tab;
  if (const std::optional<MessageChannelEntity> channel = channelOf(message))
    o.channel = *channel;
  o.onClose = std::move(close);
  // Opens at the linked message (its thread for a reply), with the bar of a
  // conversation shown outside the chat tab.
  o.host.linkedMessage = message;
  o.host.sheetMode = sheetMode;
  return new MessageListScreen(std::move(o));
}

void setMailViewVisible(TabType tab, bool visible) {
  MailViewportSlots::visible(tab).setValue(visible);
}

// A task pane's linked mail: the task tab's thread in a popup beside the
// button, its mail viewport counted as shown while the popup is up.
QWidget *openTaskMail(const LinkedMailEntity &mail, QWidget *anchor) {
  selectMail(TabType::task, mail);
  setMailViewVisible(TabType::task, false);
  QWidget *popup = TaskQuickView::openBeside(anchor, [mail](std::function<void()> close) {
    return mailView(TabType::task, mail, std::move(close));
  });
  if (!popup)
    return nullptr;
  setMailViewVisible(TabType::task, true);
  QObject::connect(popup, &QObject::destroyed, [] { setMailViewVisible(TabType::task, false); });
  return popup;
}

// A task pane's linked chat message: the conversation in a popup, the task
// tab's selected one when its channel is loaded.
QWidget *openTaskMessage(const LinkedMessageEntity &message, QWidget *anchor) {
  selectMessage(TabType::task, message);
  return TaskQuickView::openBeside(anchor, [message](std::function<void()> close) {
    return messageView(TabType::task, message, false, std::move(close));
  });
}

const bool installed = [] {
  installLinkedQuickViews();
  TaskQuickView::installMailOpener(&openTaskMail);
  TaskQuickView::installMessageOpener(&openTaskMessage);
  return true;
}();

} // namespace

void installLinkedQuickViews() {
  LinkedQuickViews::Hooks h = LinkedQuickViews::hooks();
  h.selectMail = &selectMail;
  h.mailView = &mailView;
  h.selectMessage = &selectMessage;
  h.messageView = [](TabType tab, const LinkedMessageEntity &message, bool, std::function<void()> close) {
    return messageView(tab, message, true, std::move(close));
  };
  h.setMailViewVisible = &setMailViewVisible;
  LinkedQuickViews::install(std::move(h));
}

} // namespace zarizo
