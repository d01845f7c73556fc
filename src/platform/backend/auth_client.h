#pragma once

#include "platform/async/clock.h"
#include "platform/backend/auth_types.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/session_storage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace zarizo {

class AuthClient;
class BackendHttp;
struct BackendReply;

struct AuthOptions {
  std::shared_ptr<SessionStorage> storage; // required
  QString storageKey;                      // required; see BackendClient::defaultStorageKey
  bool autoRefreshToken = true;
  // The access token is refreshed this long before it expires.
  qint64 refreshMarginMs = 60'000;
  // First wait after a refresh that got no answer; doubles up to five minutes.
  qint64 refreshRetryMs = 5'000;
  // A session the storage refused to keep, handed on by the client this one
  // replaces in the same process: taken in place of the stored one.
  std::optional<AuthSession> heldSession;
};

// Stops delivery of auth events to one listener when cancelled or destroyed.
class AuthSubscription {
public:
  AuthSubscription() = default;
  AuthSubscription(QPointer<AuthClient> client, quint64 id) : client_(std::move(client)), id_(id) {}
  AuthSubscription(AuthSubscription &&other) noexcept;
  AuthSubscription &operator=(AuthSubscription &&other) noexcept;
  AuthSubscription(const AuthSubscription &) = delete;
  AuthSubscription &operator=(const AuthSubscription &) = delete;
  ~AuthSubscription() { cancel(); }

  void cancel();
  bool isActive() const;

private:
  QPointer<AuthClient> client_;
  quint64 id_ = 0;
};

// The auth service (GoTrue) side of the backend client: sign-up and sign-in,
// the session with its refresh before expiry, the session storage, and the
// stream of auth events. Every method answers a value; none throws.
class AuthClient : public QObject {
  Q_OBJECT
public:
  AuthClient(BackendHttp *http, AuthOptions options, QObject *parent = nullptr);
  ~AuthClient() override;

  // Ends every call under way (they answer BackendError::disposed()) and stops refreshing.
  void dispose();

  // Restores the stored session and emits initialSession. A kept session
  // whose access token is about to expire (or has) is restored all the same
  // and refreshed in the background; calls that need a token wait on that
  // refresh. Runs once; later calls wait for the first.
  QCoro::Task<void> initialize();
  bool isInitialized() const { return initialized_; }
  // Ends once the stored session has been read, when this client is disposed
  // (a disposed one never finishes reading), or after mostMs when that is not
  // negative.
  QCoro::Task<void> waitInitialized(int mostMs = -1);

  QCoro::Task<BackendResult<AuthResponse>> signUp(QString email, QString password,
                                                  std::optional<BackendJson> data = std::nullopt,
                                                  std::optional<QString> emailRedirectTo = std::nullopt);
  QCoro::Task<BackendResult<AuthSession>> signInWithPassword(QString email, QString password);
  // The service's OAuth sign-in address for a provider ("apple", "google"),
  // with a PKCE challenge whose verifier is kept in the session storage for
  // exchangeCodeForSession.
  QCoro::Task<BackendResult<QUrl>> getOAuthSignInUrl(QString provider,
                                                     std::optional<QString> redirectTo = std::nullopt,
                                                     std::optional<QString> scopes = std::nullopt,
                                                     QList<QPair<QString, QString>> queryParams = {});
  QCoro::Task<BackendResult<AuthSession>> exchangeCodeForSession(QString authCode);
  // Reads a sign-in callback address: its "code" is exchanged; an "error"
  // with "error_description" becomes a BackendError.
  QCoro::Task<BackendResult<AuthSession>> getSessionFromUrl(QUrl callback);
  // rawNonce is the raw value; the identity provider's request must carry
  // nonce::digest(rawNonce). The service hashes what it is given here.
  QCoro::Task<BackendResult<AuthSession>>
  signInWithIdToken(QString provider, QString idToken, std::optional<QString> rawNonce = std::nullopt,
                    std::optional<QString> accessToken = std::nullopt);
  // Refreshes now. A refresh token the service refuses ends the session
  // (signedOut); no answer keeps it and tries again later.
  QCoro::Task<BackendResult<AuthSession>> refreshSession();
  // Ends the session here whatever the service answers (a revoke that fails
  // is only logged); `others` keeps this device's session.
  QCoro::Task<BackendResult<void>> signOut(SignOutScope scope = SignOutScope::global);
  // Asks for the recovery mail (PKCE); the service answers alike for unknown addresses.
  QCoro::Task<BackendResult<void>> resetPasswordForEmail(QString email,
                                                         std::optional<QString> redirectTo = std::nullopt);
  // The session user as the service holds it now (keeps the session's copy in step).
  QCoro::Task<BackendResult<AuthUser>> getUser();
  // Changes the auth user; emits userUpdated.
  QCoro::Task<BackendResult<AuthUser>> updateUser(UserAttributes attributes);
  // Asks the service to send a reauthentication code to the session user.
  QCoro::Task<BackendResult<void>> reauthenticate();

  std::optional<AuthSession> currentSession() const { return session_; }
  // The session when the storage refused to keep it (it lasts only as long
  // as this process), for the client that replaces this one.
  std::optional<AuthSession> unkeptSession() const { return sessionUnkept_ ? session_ : std::nullopt; }
  std::optional<AuthUser> currentUser() const;
  // The session's access token, empty when signed out (for the realtime client).
  QString accessToken() const { return session_ ? session_->accessToken : QString(); }
  // The access token to send now: refreshed first when it is about to expire;
  // empty when signed out (the request then goes with the anon key).
  QCoro::Task<QString> validAccessToken();

  // Delivers every auth event to listener, and at once (from the event loop,
  // before any later event) the latest event when there was one.
  [[nodiscard]] AuthSubscription onAuthStateChange(std::function<void(const AuthState &)> listener);
  std::optional<AuthState> latestState() const { return latest_; }

  const QString &storageKey() const { return options_.storageKey; }
  QString codeVerifierKey() const { return options_.storageKey + QStringLiteral("-code-verifier"); }

Q_SIGNALS:
  void initializedChanged();
  void refreshFinished();

private:
  friend class AuthSubscription;
  void unsubscribe(quint64 id) { listeners_.erase(id); }
  bool hasListener(quint64 id) const { return listeners_.count(id) != 0; }

  QCoro::Task<BackendResult<BackendReply>> post(QString path, QString query, BackendJson body,
                                                QString bearer = {});
  QCoro::Task<BackendResult<AuthSession>> takeSession(BackendResult<BackendReply> reply,
                                                      AuthChangeEvent event);
  QCoro::Task<BackendResult<AuthSession>> runRefresh();
  QCoro::Task<QString> storeNewVerifier(bool recovery);
  QCoro::Task<void> setSession(AuthSession session);
  QCoro::Task<void> clearSession();
  void scheduleRefresh();
  void scheduleRetry();
  void cancelTimer();
  void emitEvent(AuthChangeEvent event);
  // Coroutines waiting for the kept session to be read, or for a refresh
  // under way. Each list is woken when that is done and when this client is
  // disposed (a disposed one finishes neither), from the event loop, so that
  // none runs on inside dispose() or after this client is gone.
  using Waiters = std::map<quint64, std::coroutine_handle<>>;
  struct Wait;
  static void wake(Waiters &waiters);

  struct Listener {
    std::function<void(const AuthState &)> fn;
    quint64 lastSeq = 0;
  };

  BackendHttp *http_;
  AuthOptions options_;
  std::optional<AuthSession> session_;
  std::optional<AuthState> latest_;
  quint64 latestSeq_ = 0;
  std::map<quint64, Listener> listeners_;
  quint64 nextListener_ = 1;
  bool sessionUnkept_ = false;
  bool initialized_ = false;
  bool initializing_ = false;
  Waiters initializedWaiters_;
  Waiters refreshWaiters_;
  quint64 nextWaiter_ = 1;
  bool refreshing_ = false;
  std::optional<BackendResult<AuthSession>> lastRefresh_;
  Clock::TimerId timer_ = 0;
  int retries_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zarizo
