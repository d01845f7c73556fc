/*
 * Keeps a live copy of one account list from the preferences and changes that list when an account
 * is connected or removed. A connection runs the sign-in flow of the injected AccountIntegration,
 * merges the new account into the list, writes it through the preference controller and then
 * publishes it; a removal does the same without a sign-in. The calendar, mail and chat controllers
 * are thin fronts over these two shared coroutines and differ in the list they name and the result
 * they return. The providers at the end wire each one to the account connector.
 */
#include "features/preference/application/integration_list_controller.h"

#include "features/preference/application/provider_accounts.h"

namespace zarizo {

namespace {

std::optional<QList<OAuthEntity>> listOf(const LocalPrefEntity &pref, ConnectedList list) {
  switch (list) {
  case ConnectedList::calendar:
    return pref.calendarOAuths;
  case ConnectedList::mail:
    return pref.mailOAuths;
  case ConnectedList::messenger:
    return pref.messengerOAuths;
  }
  return std::nullopt;
}

// Only the chosen list is filled in, so the merge in LocalPrefController::set has nothing to say
// about the other two. An empty list is still a present value, which is how removing the last
// account differs from leaving the list alone.
LocalPrefEntity withList(ConnectedList list, QList<OAuthEntity> accounts) {
  LocalPrefEntity given;
  switch (list) {
  case ConnectedList::calendar:
    given.calendarOAuths = std::move(accounts);
    break;
  case ConnectedList::mail:
    given.mailOAuths = std::move(accounts);
    break;
  case ConnectedList::messenger:
    given.messengerOAuths = std::move(accounts);
    break;
  }
  return given;
}

} // namespace

IntegrationListController::IntegrationListController(ConnectedList list,
                                                     std::shared_ptr<LocalPrefController> prefs,
                                                     AccountIntegration integration)
    : Notifier(AsyncValue<QList<OAuthEntity>>::data({})), prefs_(std::move(prefs)),
      integration_(std::move(integration)), list_(list) {
  // The base starts with an empty list, so the current one is published here; the subscription
  // below only reports later changes.
  setState(AsyncValue<QList<OAuthEntity>>::data(prefList()));
  subscription_ =
      prefs_->listen([this](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {
        setState(AsyncValue<QList<OAuthEntity>>::data(prefList()));
      });
}

// A coroutine waiting on a sign-in or a write holds its own copy of this flag and checks it on
// resuming, before it touches the members of a controller that may be gone.
IntegrationListController::~IntegrationListController() {
  *alive_ = false;
}

QList<OAuthEntity> IntegrationListController::prefList() const {
  // While the preferences reload, the value they still hold.
  if (const LocalPrefEntity *pref = prefs_->current())
    return listOf(*pref, list_).value_or(QList<OAuthEntity>());
  return QList<OAuthEntity>();
}

bool IntegrationListController::sameAccount(const OAuthEntity &a, const OAuthEntity &b) const {
  if (a.email != b.email || a.type != b.type)
    return false;
  // One e-mail in two Slack workspaces makes two chat accounts, while for mail or calendar it
  // would be a single account.
  return list_ != ConnectedList::messenger || a.teamId() == b.teamId();
}

QCoro::Task<void> IntegrationListController::storeList(QList<OAuthEntity> accounts) {
  // The copy in the coroutine frame keeps the preference controller alive until the write ends,
  // even if this list controller is destroyed meanwhile.
  auto prefs = prefs_;
  auto storing = prefs->set(withList(list_, accounts));
  co_await storing;
}

QCoro::Task<std::optional<QList<OAuthEntity>>> IntegrationListController::integrateAccount(OAuthType type) {
  auto alive = alive_;
  auto prefs = prefs_;
  // Chat reads its list before the sign-in (a change made meanwhile is
  // overwritten); calendar and mail read it after, so two sign-ins at once
  // both end up in the list.
  const QList<OAuthEntity> before = prefList();
  if (!integration_.integrate)
    co_return std::nullopt;
  auto connecting = integration_.integrate(type);
  const Result<OAuthEntity> account = co_await connecting;
  // A failed sign-in and a controller destroyed during it look the same to the caller, and in both
  // cases the stored list is left untouched.
  if (!*alive || !account)
    co_return std::nullopt;
  QList<OAuthEntity> accounts = list_ == ConnectedList::messenger ? before : prefList();
  // The earlier record goes first, so a reconnected account is replaced instead of doubled and
  // moves to the end: with A and B stored, connecting A again gives B, A.
  accounts.removeIf([&](const OAuthEntity &entry) { return sameAccount(entry, account.value()); });
  if (list_ == ConnectedList::messenger)
    accounts.removeIf([](const OAuthEntity &entry) { return !entry.teamId(); });
  accounts.push_back(account.value());
  auto storing = storeList(accounts);
  co_await storing;
  // The preference subscription may already have published this list during the write; setting it
  // here makes the state match the returned value in any case.
  if (*alive)
    setState(AsyncValue<QList<OAuthEntity>>::data(accounts));
  co_return accounts;
}

// The list is read and handed to the store with no wait in between, so no other change can slip in
// there. An account that is not in the list leaves it the same, yet it is still written.
QCoro::Task<QList<OAuthEntity>> IntegrationListController::unintegrateAccount(OAuthEntity account) {
  auto alive = alive_;
  QList<OAuthEntity> accounts = prefList();
  accounts.removeIf([&](const OAuthEntity &entry) { return sameAccount(entry, account); });
  auto storing = storeList(accounts);
  co_await storing;
  if (*alive)
    setState(AsyncValue<QList<OAuthEntity>>::data(accounts));
  co_return accounts;
}

QCoro::Task<bool> CalendarIntegrationListController::integrate(OAuthType type) {
  auto connecting = integrateAccount(type);
  // False covers a failed sign-in, an integration without a flow and a controller destroyed while
  // waiting.
  co_return (co_await connecting).has_value();
}
QCoro::Task<void> CalendarIntegrationListController::unintegrate(OAuthEntity account) {
  auto removing = unintegrateAccount(std::move(account));
  co_await removing;
}

QCoro::Task<std::optional<QList<OAuthEntity>>> MailIntegrationListController::integrate(OAuthType type) {
  auto connecting = integrateAccount(type);
  co_return co_await connecting;
}
QCoro::Task<QList<OAuthEntity>> MailIntegrationListController::unintegrate(OAuthEntity account) {
  auto removing = unintegrateAccount(std::move(account));
  co_return co_await removing;
}

QCoro::Task<Result<QStringList>> MailIntegrationListController::fetchSignature() {
  const LocalPrefEntity *pref = prefs_->current();
  if (!pref)
    co_return Failure::unauthorized(StackTrace::current(), QStringLiteral("The preferences are not loaded"));
  if (!integration_.fetchSignature)
    co_return QStringList();
  // The callback takes the record by value, so a change of the preferences during the read does
  // not alter what it works on.
  auto reading = integration_.fetchSignature(*pref);
  const Result<QStringList> signatures = co_await reading;
  if (!signatures)
    co_return QStringList();
  co_return signatures;
}

QCoro::Task<bool> MessengerIntegrationListController::integrate(OAuthType type) {
  auto connecting = integrateAccount(type);
  co_return (co_await connecting).has_value();
}
QCoro::Task<void> MessengerIntegrationListController::unintegrate(OAuthEntity account) {
  auto removing = unintegrateAccount(std::move(account));
  co_await removing;
}

namespace {
// A plain function, not a capturing lambda: the flow outlives the caller's
// copy of the integration.
QCoro::Task<Result<OAuthEntity>> connectWith(std::shared_ptr<AccountConnector> connector, ConnectedList list,
                                             OAuthType type) {
  if (type == OAuthType::google) {
    auto flow = connector->connectGoogle(IntegrationScopes::google(list), list == ConnectedList::mail
                                                                              ? QStringLiteral("mail")
                                                                              : QStringLiteral("calendar"));
    co_return co_await flow;
  }
  if (type == OAuthType::microsoft) {
    auto flow = connector->connectMicrosoft(IntegrationScopes::microsoft(list));
    co_return co_await flow;
  }
  // Slack is offered for the chat list only. With another list it falls through to the bad-request
  // failure, which integrateAccount turns into an empty result.
  if (type == OAuthType::slack && list == ConnectedList::messenger) {
    auto flow = connector->connectSlack();
    co_return co_await flow;
  }
  co_return Failure::badRequest(StackTrace::current(), QStringLiteral("No sign-in exists for this provider"));
}

// Leaves fetchSignature unset, so with this default integration the mail controller answers a
// signature request with an empty list.
AccountIntegration connectorIntegration(Ref &ref, ConnectedList list) {
  std::shared_ptr<AccountConnector> connector = ref.read(accountConnectorProvider);
  AccountIntegration out;
  // The lambda shares ownership of the connector and passes it on by value, so a flow under way
  // keeps it alive after the integration is gone.
  out.integrate = [connector, list](OAuthType type) { return connectWith(connector, list, type); };
  return out;
}
} // namespace

const Provider<AccountIntegration>
    calendarAccountIntegrationProvider("calendarAccountIntegrationProvider", [](Ref &ref) {
      return std::make_shared<AccountIntegration>(connectorIntegration(ref, ConnectedList::calendar));
    });
const Provider<AccountIntegration>
    mailAccountIntegrationProvider("mailAccountIntegrationProvider", [](Ref &ref) {
      return std::make_shared<AccountIntegration>(connectorIntegration(ref, ConnectedList::mail));
    });
const Provider<AccountIntegration>
    messengerAccountIntegrationProvider("messengerAccountIntegrationProvider", [](Ref &ref) {
      return std::make_shared<AccountIntegration>(connectorIntegration(ref, ConnectedList::messenger));
    });

// The controller stores its own copy of the integration when it is created, so an override of the
// integration provider has to be in place before that.
const Provider<CalendarIntegrationListController> calendarIntegrationListControllerProvider(
    "calendarIntegrationListControllerProvider",
    [](Ref &ref) {
      return std::make_shared<CalendarIntegrationListController>(
          ref.read(localPrefControllerProvider), *ref.read(calendarAccountIntegrationProvider));
    },
    true);
const Provider<MailIntegrationListController> mailIntegrationListControllerProvider(
    "mailIntegrationListControllerProvider",
    [](Ref &ref) {
      return std::make_shared<MailIntegrationListController>(ref.read(localPrefControllerProvider),
                                                             *ref.read(mailAccountIntegrationProvider));
    },
    true);
const Provider<MessengerIntegrationListController> messengerIntegrationListControllerProvider(
    "messengerIntegrationListControllerProvider",
    [](Ref &ref) {
      return std::make_shared<MessengerIntegrationListController>(
          ref.read(localPrefControllerProvider), *ref.read(messengerAccountIntegrationProvider));
    },
    true);

} // namespace zarizo
