#pragma once

#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/infrastructure/calendar_api_access.h"
#include "features/calendar/infrastructure/calendar_push_registry.h"

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// Microsoft Graph subscriptions, one per user and calendar. The provider's
// list of subscriptions is read on every registration: this user's
// subscription on a calendar is renewed (with an expiration counted from
// now) when it was made here and its client state is kept; any other
// subscription on the same calendar is deleted, and a new one with a fresh
// random client state is made where none is left.
class GraphSubscriptionRegistrar final : public CalendarChangeListener,
                                         public std::enable_shared_from_this<GraphSubscriptionRegistrar> {
public:
  static constexpr qint64 subscriptionLifetimeMs = 604'200'000LL; // 7 days less 10 minutes

  // Made with std::make_shared (a registration keeps it alive while it runs).
  // notificationUrl: the server function that receives Graph's calendar
  // notices; no subscription is made while it is empty.
  GraphSubscriptionRegistrar(CalendarApiAccess access, std::shared_ptr<CalendarPushRegistry> registry,
                             std::function<QString()> notificationUrl);

  static QString resourceOf(const QString &calendarId);
  static Json subscriptionBody(const QString &calendarId, const QString &userId, const QString &clientState,
                               const QString &notificationUrl, const QDateTime &expiration);

  QCoro::Task<void> attach(QList<CalendarEntity> calendars, LocalPrefEntity pref, UserEntity user) override;
  // Subscriptions lapse on their own; nothing is sent.
  QCoro::Task<void> detach(QList<CalendarEntity> calendars, LocalPrefEntity pref) override;

  // The id of this user's subscription on the calendar after the call, or
  // nothing when it could not be made or renewed.
  QCoro::Task<std::optional<QString>> watchCalendar(OAuthEntity account, QString token,
                                                    CalendarEntity calendar, QString userId);

  const std::shared_ptr<CalendarPushRegistry> &registry() const { return registry_; }

private:
  using Request = CalendarPushRegistration::Request;
  QCoro::Task<void> registerOnce(Request request);
  QCoro::Task<std::optional<QString>> createSubscription(OAuthEntity account, QString token,
                                                         CalendarEntity calendar, QString userId,
                                                         QString notificationUrl);
  QUrl graphUrl(const QString &path) const;

  CalendarApiAccess access_;
  CredentialedHttp http_;
  std::shared_ptr<CalendarPushRegistry> registry_;
  std::function<QString()> notificationUrl_;
  CalendarPushRegistration registration_;
};

} // namespace zarizo
