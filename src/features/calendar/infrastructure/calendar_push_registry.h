#pragma once

// The push channels (Google) and subscriptions (Graph) this process made
// for calendars and mailboxes, with the secret each one was given. A change notice relayed to us is
// believed only when it carries one of these secrets: calendar and user ids
// are known to anyone who has seen one notice, a random secret is not.

#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/domain/calendar_entity.h"
#include "features/calendar/infrastructure/calendar_api_access.h"
#include "platform/json/json.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

enum class CalendarPushProvider { google, microsoft };

struct CalendarPushChannel {
  CalendarPushProvider provider = CalendarPushProvider::google;
  // Google's channel id, or Graph's subscription id.
  QString id;
  // Google's id of the watched resource (needed to stop the channel).
  QString resourceId;
  // The channel token (Google) or client state (Graph).
  QString secret;
  CalendarEntity calendar;
  QString accountEmail;
  QDateTime expiration;
  // What a channel that watches no calendar watches ("me/messages" for a
  // mailbox); empty for calendars.
  QString resource;

  bool operator==(const CalendarPushChannel &) const = default;
};

// The registry's channels outlive the process: a channel opened by an
// earlier run goes on notifying with the secret it was given then, and is
// still ours to stop or renew. The kept list holds secrets, so it belongs in
// the keyring.
class CalendarPushRegistry : public std::enable_shared_from_this<CalendarPushRegistry> {
public:
  struct Store {
    // nothing when nothing is kept.
    std::function<QCoro::Task<std::optional<QByteArray>>()> read;
    std::function<QCoro::Task<void>(QByteArray)> write;
  };

  // Kept in memory only; loaded at once.
  CalendarPushRegistry() = default;
  // Kept in the store; the kept channels are read when `load` is first asked for.
  explicit CalendarPushRegistry(Store store);

  // Reads the kept channels once (a later call waits for that read); the
  // live ones join those put meanwhile. An unreadable store counts as empty.
  QCoro::Task<void> load();
  // Runs `then` once the kept channels are read: at once when they are.
  void whenLoaded(std::function<void()> then);
  bool isLoaded() const { return loaded_; }

  static Json toJson(const CalendarPushChannel &channel);
  static std::optional<CalendarPushChannel> fromJson(const Json &json);

  // 32 random bytes from the system's secure source, base64url without
  // padding (43 characters: within both providers' limits).
  static QString newSecret();

  // Adds the channel, replacing one of the same provider and id.
  void put(CalendarPushChannel channel);
  void remove(CalendarPushProvider provider, const QString &id);
  std::optional<CalendarPushChannel> find(CalendarPushProvider provider, const QString &id) const;
  std::vector<CalendarPushChannel> channels(CalendarPushProvider provider) const;
  void clear();

  // The live channel whose secret is `secret` (and whose id is `id` when
  // one is given); nothing for an unknown, mismatched or expired one.
  std::optional<CalendarPushChannel> verify(CalendarPushProvider provider, const QString &secret,
                                            const std::optional<QString> &id = std::nullopt) const;

private:
  void changed();
  QCoro::Task<void> readStore();
  QCoro::Task<void> writeStore();

  std::vector<CalendarPushChannel> channels_;
  std::optional<Store> store_;
  bool loaded_ = true;
  bool loading_ = false;
  std::vector<std::function<void()>> waiting_;
  bool writing_ = false;
  bool dirty_ = false;
};

// Where each container's registry keeps its channels (set once at start);
// unset, registries keep them in memory only.
void setCalendarPushStore(std::function<CalendarPushRegistry::Store()> make);

namespace calendar_push_http {
// One call of a registrar with the account's token; the grant check runs on
// every answer. An error status is an answer; a failure means nothing came.
QCoro::Task<Result<HttpAnswer>> send(const CredentialedHttp &http, ApiProvider provider,
                                     std::function<void(const OAuthEntity &, bool)> grantChecked,
                                     OAuthEntity account, QString accessToken, QByteArray method, QUrl url,
                                     std::optional<Json> body);
} // namespace calendar_push_http

// What the Google and Graph registrars share: registrations never overlap
// (one asked for while another runs starts when it ends, with the latest
// arguments), and each asks every connected address for its token once and
// then visits the provider's own calendars once each.
class CalendarPushRegistration {
public:
  struct Request {
    QList<CalendarEntity> calendars;
    LocalPrefEntity pref;
    QString userId;
  };
  // One calendar to watch, with its account and that account's token.
  struct Target {
    CalendarEntity calendar;
    OAuthEntity account;
    QString token;
  };
  using Step = std::function<QCoro::Task<void>(Request)>;

  // Runs `step` with this request now, or with the latest request once the
  // running one is done. The owner must outlive the returned task.
  QCoro::Task<void> submit(Request request, Step step);

  // The token of each address, asked once; an address without one is
  // logged through `log` and left out.
  static QCoro::Task<QMap<QString, QString>>
  tokensOf(std::function<QCoro::Task<Result<QString>>(OAuthEntity)> accessToken, QList<OAuthEntity> accounts,
           std::function<void(const QString &)> log);
  // The calendars `own` accepts, each once, with an account that has a
  // token: an address connected on both providers must not have one
  // provider's calendars offered to the other.
  static std::vector<Target>
  targets(const QList<CalendarEntity> &calendars, const std::function<bool(const CalendarEntity &)> &own,
          const std::function<std::optional<OAuthEntity>(const CalendarEntity &)> &accountOf,
          const QMap<QString, QString> &tokens);

private:
  std::optional<Request> pending_;
  bool running_ = false;
};

// The channels and subscriptions of one container; the calendar and mail
// registrars and the push handlers share it.
extern const Provider<CalendarPushRegistry> calendarPushRegistryProvider;

} // namespace zarizo
