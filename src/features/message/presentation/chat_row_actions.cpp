#include "features/message/presentation/chat_row_actions.h"

#include "config/core/providers.h"
#include "features/common/popups/confirm_popups.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/message_widget.h"

#include <QPointer>

namespace zarizo {

namespace {

MessageAction::ExistingLists listsOf(ProviderContainer &c, bool inThread) {
  if (!inThread)
    return MessageAction::existingIn(c);
  return [&c](TabType tab) { return c.readIfExists(messageReplyListControllerProvider(tab)); };
}

} // namespace

void wireMessageWidget(MessageWidget *row, const ChatRowActions &actions) {
  QPointer<MessageWidget> guard(row);
  row->onToggleReaction = [guard, actions](const QString &name, bool remove) {
    ProviderContainer *c = currentContainer();
    if (!guard || !c)
      return;
    const MessageEntity message = guard->data().message;
    const QString me = guard->data().channel.meId();
    auto lists = listsOf(*c, actions.inThread);
    auto t = remove ? MessageAction::removeReaction(lists, name, message, actions.tab, me)
                    : MessageAction::addReaction(lists, name, message, actions.tab, me);
    Q_UNUSED(t);
  };
  // A deletion cannot be taken back, so it is asked first (the menu and Ctrl+D).
  row->onDelete = [guard, actions] {
    if (!guard)
      return;
    const MessageEntity message = guard->data().message;
    const bool inThread = actions.inThread;
    const TabType tab = actions.tab;
    Utils::showMobileConfirmPopup([message, inThread, tab]() -> QCoro::Task<void> {
      ProviderContainer *c = currentContainer();
      if (!c)
        co_return;
      co_await MessageAction::deleteMessage(listsOf(*c, inThread), message, tab);
    });
  };
  row->onEdit = [guard, actions] {
    if (guard && actions.onEdit)
      actions.onEdit(guard->data().message);
  };
  row->onOpenThread = [guard, actions] {
    if (guard && actions.onOpenThread)
      actions.onOpenThread(guard->data().message);
  };
  row->onMoveToChannel = [actions](const QString &id) {
    if (actions.onMoveToChannel)
      actions.onMoveToChannel(id);
  };
}

} // namespace zarizo
