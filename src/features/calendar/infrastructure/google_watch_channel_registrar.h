#pragma once

#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/infrastructure/calendar_api_access.h"
#include "features/calendar/infrastructure/calendar_push_registry.h"

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// Google Calendar push channels ("web_hook" on each calendar's events).
// Every registration first stops the channels made before (an old channel
// would go on notifying until it expires), then opens one channel per
// Google calendar with a fresh random token. Registrations never overlap:
// one asked for while another runs starts when it ends, with the latest
// arguments.
class GoogleWatchChannelRegistrar final : public CalendarChangeListener,
                                          public std::enable_shared_from_this<GoogleWatchChannelRegistrar> {
public:
  static constexpr qint64 channelLifetimeMs = 2'592'000'000LL; // 30 days

  // Made with std::make_shared (a registration keeps it alive while it runs).
  // webhookAddress: where Google sends the notices (the configuration's
  // "googleCalendarWebhookUrl"); no channel is made while it is empty.
  GoogleWatchChannelRegistrar(CalendarApiAccess access, std::shared_ptr<CalendarPushRegistry> registry,
                              std::function<QString()> webhookAddress);

  // The channel id: the user id with "-" made "_", "_", and the calendar id
  // keeping only ASCII letters, digits and "-_+/=".
  static QString channelId(const QString &userId, const QString &calendarId);
  // The channel resource as sent to events.watch.
  static Json channelBody(const QString &id, const QString &address, const QString &token,
                          const QDateTime &expiration);

  QCoro::Task<void> attach(QList<CalendarEntity> calendars, LocalPrefEntity pref, UserEntity user) override;
  // Stops the kept channels of these calendars.
  QCoro::Task<void> detach(QList<CalendarEntity> calendars, LocalPrefEntity pref) override;

  const std::shared_ptr<CalendarPushRegistry> &registry() const { return registry_; }

private:
  using Request = CalendarPushRegistration::Request;
  QCoro::Task<void> registerOnce(Request request);
  QCoro::Task<QMap<QString, QString>> tokensOf(LocalPrefEntity pref);
  // Stops the kept channels `matches` selects; a channel Google no longer
  // knows, or whose account is gone, is forgotten too. One whose stop failed
  // otherwise is kept (it still notifies) and tried again next time.
  QCoro::Task<void> unwatchEvents(std::function<bool(const CalendarPushChannel &)> matches,
                                  QMap<QString, QString> tokens, LocalPrefEntity pref);
  QCoro::Task<bool> unwatchCalendar(OAuthEntity account, QString token, CalendarPushChannel channel);
  QCoro::Task<std::optional<CalendarPushChannel>>
  watchCalendar(OAuthEntity account, QString token, CalendarEntity calendar, QString userId, QString address);
  QUrl apiUrl(const QString &path) const;

  CalendarApiAccess access_;
  CredentialedHttp http_;
  std::shared_ptr<CalendarPushRegistry> registry_;
  std::function<QString()> webhookAddress_;
  CalendarPushRegistration registration_;
};

} // namespace zarizo
