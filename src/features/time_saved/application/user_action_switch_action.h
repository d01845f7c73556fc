#pragma once

#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/time_saved/domain/user_action_entity.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zarizo {

class ProviderContainer;

// Records the user's moves between contexts: each entry point builds the
// context entered now, runs the switch rule from the last action on the
// current period's list, counts a stored switch since sign-up and makes the
// new action the last one. It reads the current container and creates no
// controller: without the current period's list nothing is recorded.
class UserActionSwtichAction : public ContextSwitchRecorder {
public:
  void onSwtichTab(TabType tab) override;
  void onTaskAction() override;
  void onCalendarAction() override;
  void onOpenMail(const QString &hostEmail) override;
  void onOpenMessageChannel() override;
  void onOpenExternalMessageLink(const QString &teamId) override;
  // The chat context of the row's workspace, as a link of it would be.
  void onOpenInboxMessage(const QString &teamId) override;

  // The recording steps for a built action (tests call it with a container).
  static QCoro::Task<void> record(ProviderContainer *container, UserActionEntity action);
  // The action of a context for the current user and accounts; none when the
  // context does not exist.
  static std::optional<UserActionEntity> taskAction(ProviderContainer *container);
  static std::optional<UserActionEntity> calendarAction(ProviderContainer *container);
  static std::optional<UserActionEntity> mailAction(ProviderContainer *container, const QString &hostEmail);
  static std::optional<UserActionEntity> messageChannelAction(ProviderContainer *container);
  // The workspace id of the chat tab's open conversation; the chat screens
  // fill it. Unset or none: opening a conversation records nothing.
  static std::function<std::optional<QString>()> &openConversationTeamId();
  static std::optional<UserActionEntity> externalMessageLinkAction(ProviderContainer *container,
                                                                   const QString &teamId);
};

} // namespace zarizo
