#include "features/inbox/presentation/linked_quick_views.h"

#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/linked_sections/linked_message_mail_section.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/message_list_screen.h"

namespace zarizo {

namespace {

std::optional<MessageChannelEntity> channelOf(const LinkedMessageEntity &message) {
  for (const MessageChannelEntity &c : allChatChannels())
    if (c.slackChannel() && c.id() == message.channelId)
      return c;
  return std::nullopt;
}

const bool installed = [] {
  installLinkedQuickViews();
  return true;
}();

} // namespace

void installLinkedQuickViews() {
  LinkedQuickViews::Hooks h = LinkedQuickViews::hooks();
  h.selectMail = [](TabType tab, const LinkedMailEntity &mail) {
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
  };
  h.mailView = [](TabType tab, const LinkedMailEntity &mail, std::function<void()> close) -> QWidget * {
    MailDetailScreen::Inputs in;
    in.tabType = tab;
    in.anchorMailId = mail.messageId;
    in.linkedMail = mail;
    in.dark = ThemeContext::isDarkMode();
    in.onClose = std::move(close);
    return new MailDetailScreen(std::move(in), MailDetailScreen::servicesOf(tab));
  };
  h.selectMessage = [](TabType tab, const LinkedMessageEntity &message) {
    const std::optional<MessageChannelEntity> channel = channelOf(message);
    if (!channel)
      return false;
    if (ProviderContainer *c = currentContainer())
      c->read(messageSelectedProvider)
          ->select(tab, MessageSelectedEntity{*channel, message.threadId, message.messageId});
    return true;
  };
  h.messageView = [](TabType tab, const LinkedMessageEntity &message, bool,
                     std::function<void()> close) -> QWidget * {
    MessageListScreenOptions o;
    o.tab = tab;
    if (const std::optional<MessageChannelEntity> channel = channelOf(message))
      o.channel = *channel;
    o.onClose = std::move(close);
    o.host.linkedMessage = message;
    o.host.sheetMode = true;
    return new MessageListScreen(std::move(o));
  };
  h.setMailViewVisible = [](TabType tab, bool visible) { MailViewportSlots::visible(tab).setValue(visible); };
  LinkedQuickViews::install(std::move(h));
}

} // namespace zarizo
