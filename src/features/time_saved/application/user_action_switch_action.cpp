/*
 * Turns a move into a task, calendar, mail or chat context into an action and pairs it with the
 * user's previous one. Handlers build the action from the current container's user and accounts,
 * and a context without a matching account yields none, which ends the move there. Otherwise a
 * detached coroutine sends the pair through the current period's list, then to the sign-up total,
 * and finally replaces the last action. That order matters, because the last action is the other
 * half of the pair.
 */
#include "features/time_saved/application/user_action_switch_action.h"

#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/time_saved/application/time_saved_controllers.h"
#include "platform/async/clock.h"

#include <QUuid>

namespace zarizo {

namespace {

// The timestamp is taken when the action is built, not when it is stored.
UserActionEntity made(UserActionType type, std::optional<OAuthType> kind, std::optional<QString> identifier) {
  UserActionEntity a;
  a.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  a.createdAt = Clock::instance().now();
  a.type = type;
  a.oAuthType = kind;
  a.identifier = std::move(identifier);
  return a;
}

// Treats an absent account list like an empty one. It returns a copy, so callers must not keep
// references into a temporary result.
QList<OAuthEntity> listOf(const std::optional<QList<OAuthEntity>> &list) {
  return list.value_or(QList<OAuthEntity>());
}

// Dropping the task does not cancel it: the coroutine goes on by itself and owns its copy of the
// action.
void start(std::optional<UserActionEntity> action) {
  if (!action)
    return;
  auto running = UserActionSwtichAction::record(currentContainer(), std::move(*action));
  (void)running;
}

} // namespace

// Needs no account, so it yields an action even when signed out, just without an identifier.
std::optional<UserActionEntity> UserActionSwtichAction::taskAction(ProviderContainer *container) {
  const std::optional<UserEntity> user = timeSavedUser(container);
  return made(UserActionType::task, std::nullopt, user ? std::optional<QString>(user->email) : std::nullopt);
}

std::optional<UserActionEntity> UserActionSwtichAction::calendarAction(ProviderContainer *container) {
  const LocalPrefEntity *prefs = timeSavedPrefs(container);
  if (!prefs)
    return std::nullopt;
  const QList<OAuthEntity> accounts = listOf(prefs->calendarOAuths);
  if (accounts.isEmpty())
    return std::nullopt;
  // The first account alone sets the type.
  return made(UserActionType::calendar, accounts.first().type, std::nullopt);
}

std::optional<UserActionEntity> UserActionSwtichAction::mailAction(ProviderContainer *container,
                                                                   const QString &hostEmail) {
  const LocalPrefEntity *prefs = timeSavedPrefs(container);
  if (!prefs)
    return std::nullopt;
  // The address must match exactly, and accounts with a team set are passed over.
  for (const OAuthEntity &a : listOf(prefs->mailOAuths))
    if (a.email == hostEmail && !a.team)
      return made(UserActionType::mail, a.type, hostEmail);
  return std::nullopt;
}

std::function<std::optional<QString>()> &UserActionSwtichAction::openConversationTeamId() {
  // One source for the whole process, not per container; callers assign through the returned
  // reference.
  static std::function<std::optional<QString>()> source;
  return source;
}

std::optional<UserActionEntity> UserActionSwtichAction::messageChannelAction(ProviderContainer *container) {
  const auto &source = openConversationTeamId();
  // Calling an empty std::function throws, hence the test first.
  const std::optional<QString> team = source ? source() : std::nullopt;
  if (!team)
    return std::nullopt;
  return externalMessageLinkAction(container, *team);
}

std::optional<UserActionEntity>
UserActionSwtichAction::externalMessageLinkAction(ProviderContainer *container, const QString &teamId) {
  const LocalPrefEntity *prefs = timeSavedPrefs(container);
  // An empty id is refused here so that it cannot match an account whose own team id is empty.
  if (!prefs || teamId.isEmpty())
    return std::nullopt;
  // The first match wins, and the action carries the team's name, not its id.
  for (const OAuthEntity &a : listOf(prefs->messengerOAuths))
    if (a.teamId() == teamId)
      return made(UserActionType::message, a.type, a.teamName());
  return std::nullopt;
}

// With mail as the last action and task as the new one, the pair is mail to task. If the outcome
// does not advance, mail stays last and the next move is paired with mail again.
QCoro::Task<void> UserActionSwtichAction::record(ProviderContainer *container, UserActionEntity action) {
  if (!container)
    co_return;
  std::shared_ptr<UserLastActionController> last = container->readIfExists(userLastActionControllerProvider);
  // Copied, since the controller's state may change while the save is awaited. Without a previous
  // action there is no pair, so the list is not needed and the action is only saved as the last
  // one.
  const std::optional<UserActionEntity> previous = last ? last->state() : std::nullopt;
  if (previous) {
    std::shared_ptr<UserActionSwitchListController> list =
        container->readIfExists(userActionSwitchListControllerProvider(timeSavedViewTypeNotifier().value()));
    if (!list)
      co_return;
    auto running = list->saveUserActionSwtich(action, previous);
    // After the wait the pointer is compared with the current container before it is dereferenced,
    // so a replaced container is not touched.
    const SwitchOutcome outcome = co_await std::move(running);
    // A sign-in or sign-out meanwhile replaced the container: its lists went with it.
    if (!outcome.advancesLastAction || currentContainer() != container || container->isDisposed())
      co_return;
    // A switch the backend did not keep is not counted; the move still
    // happened, so the new action takes over as the last one.
    if (outcome.stored && outcome.switchEntity)
      if (auto total = container->readIfExists(totalUserActionSwitchListControllerProvider))
        total->updateUserActionSwitch(*outcome.switchEntity);
    // Looked up again because the controller may have changed during the wait.
    last = container->readIfExists(userLastActionControllerProvider);
  }
  if (last) {
    // Not awaited: record ends without knowing whether this save succeeded.
    auto saving = last->saveUserLastAction(action);
    (void)saving;
  }
}

void UserActionSwtichAction::onTaskAction() {
  start(taskAction(currentContainer()));
}

void UserActionSwtichAction::onCalendarAction() {
  start(calendarAction(currentContainer()));
}

void UserActionSwtichAction::onOpenMail(const QString &hostEmail) {
  start(mailAction(currentContainer(), hostEmail));
}

void UserActionSwtichAction::onOpenMessageChannel() {
  start(messageChannelAction(currentContainer()));
}

void UserActionSwtichAction::onOpenExternalMessageLink(const QString &teamId) {
  start(externalMessageLinkAction(currentContainer(), teamId));
}

void UserActionSwtichAction::onOpenInboxMessage(const QString &teamId) {
  start(externalMessageLinkAction(currentContainer(), teamId));
}

void UserActionSwtichAction::onSwtichTab(TabType tab) {
  ProviderContainer *container = currentContainer();
  switch (tab) {
  // Home and global count as the calendar context.
  case TabType::home:
  case TabType::calendar:
  case TabType::global:
    onCalendarAction();
    return;
  case TabType::messages:
    onOpenMessageChannel();
    return;
  case TabType::task:
    onTaskAction();
    return;
  // Showing the inbox records nothing; opening a message in it does, through onOpenInboxMessage.
  case TabType::inbox:
    return;
  case TabType::mail: {
    const LocalPrefEntity *prefs = timeSavedPrefs(container);
    // The fallback below calls first(), which needs a non-empty list.
    if (!prefs || listOf(prefs->mailOAuths).isEmpty())
      return;
    QString email;
    if (container)
      if (auto mails = container->readIfExists(mailListControllerProvider)) {
        // The first listed mail picks the account: with accounts a and b and that mail hosted by
        // b, b is used; with no mail listed, a is.
        const QList<MailEntity> shown = MailListController::getMails(mails->lists());
        if (!shown.isEmpty())
          email = shown.first().hostEmail();
      }
    if (email.isEmpty())
      email = listOf(prefs->mailOAuths).first().email;
    onOpenMail(email);
    return;
  }
  }
}

} // namespace zarizo
