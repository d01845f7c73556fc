#pragma once

#include "features/preference/api/o_auth_account_service.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/result/result.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// How a feature connects an account of a provider (its repository's
// `integrate`) and, for mail, reads the send-as signatures.
struct AccountIntegration {
  std::function<QCoro::Task<Result<OAuthEntity>>(OAuthType)> integrate;
  std::function<QCoro::Task<Result<QStringList>>(LocalPrefEntity)> fetchSignature;
};

// Mirrors one account list of the preferences. The state is always data and
// follows every write of the list, whoever made it (a token refresh, a
// re-authorisation mark, this controller).
class IntegrationListController : public Notifier<AsyncValue<QList<OAuthEntity>>> {
public:
  IntegrationListController(ConnectedList list, std::shared_ptr<LocalPrefController> prefs,
                            AccountIntegration integration);
  ~IntegrationListController() override;

  ConnectedList list() const { return list_; }
  const QList<OAuthEntity> &accounts() const { return state().value(); }

  // Calendar and mail: same e-mail and type. Chat: also the same workspace.
  bool sameAccount(const OAuthEntity &a, const OAuthEntity &b) const;

protected:
  // The new list after a connection, or nothing when it failed.
  QCoro::Task<std::optional<QList<OAuthEntity>>> integrateAccount(OAuthType type);
  QCoro::Task<QList<OAuthEntity>> unintegrateAccount(OAuthEntity account);

  std::shared_ptr<LocalPrefController> prefs_;
  AccountIntegration integration_;

private:
  QList<OAuthEntity> prefList() const;
  QCoro::Task<void> storeList(QList<OAuthEntity> accounts);

  ConnectedList list_;
  Subscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CalendarIntegrationListController : public IntegrationListController {
public:
  CalendarIntegrationListController(std::shared_ptr<LocalPrefController> prefs,
                                    AccountIntegration integration)
      : IntegrationListController(ConnectedList::calendar, std::move(prefs), std::move(integration)) {}
  // Whether the account was connected; the new record replaces an earlier
  // one of the same account and goes to the end of the list.
  QCoro::Task<bool> integrate(OAuthType type);
  QCoro::Task<void> unintegrate(OAuthEntity account);
};

class MailIntegrationListController : public IntegrationListController {
public:
  MailIntegrationListController(std::shared_ptr<LocalPrefController> prefs, AccountIntegration integration)
      : IntegrationListController(ConnectedList::mail, std::move(prefs), std::move(integration)) {}
  // The new list, or nothing when the connection failed.
  QCoro::Task<std::optional<QList<OAuthEntity>>> integrate(OAuthType type);
  QCoro::Task<QList<OAuthEntity>> unintegrate(OAuthEntity account);
  // The send-as signatures of the connected Google mail accounts; an
  // unauthorized failure while the preferences are not loaded, an empty
  // list when the read failed.
  QCoro::Task<Result<QStringList>> fetchSignature();
};

class MessengerIntegrationListController : public IntegrationListController {
public:
  MessengerIntegrationListController(std::shared_ptr<LocalPrefController> prefs,
                                     AccountIntegration integration)
      : IntegrationListController(ConnectedList::messenger, std::move(prefs), std::move(integration)) {}
  // Accounts without a workspace are dropped at a successful connection.
  QCoro::Task<bool> integrate(OAuthType type);
  QCoro::Task<void> unintegrate(OAuthEntity account);
};

// The connection flows the list controllers use; the calendar, mail and chat
// repositories take these over once they exist (override the providers).
extern const Provider<AccountIntegration> calendarAccountIntegrationProvider;
extern const Provider<AccountIntegration> mailAccountIntegrationProvider;
extern const Provider<AccountIntegration> messengerAccountIntegrationProvider;

extern const Provider<CalendarIntegrationListController> calendarIntegrationListControllerProvider;
extern const Provider<MailIntegrationListController> mailIntegrationListControllerProvider;
extern const Provider<MessengerIntegrationListController> messengerIntegrationListControllerProvider;

} // namespace zarizo
