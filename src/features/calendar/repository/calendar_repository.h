#pragma once

#include "features/calendar/domain/calendar_datasource.h"
#include "features/common/domain/datasource_type.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// The one door between the calendar controllers and the calendar sources:
// picks the source of each event (or fans out to all remote ones), returns
// failures as values, and tells the home-screen widgets after each
// successful event change.
class CalendarRepository {
public:
  using Sources = std::map<DatasourceType, std::shared_ptr<CalendarDatasource>>;
  using ChangeNotice = std::function<void(const QString &action, const EventEntity &event)>;
  // Fresh event ids for moved events.
  using IdGenerator = std::function<QString()>;

  // notice: the widget change notice; sendEventChangeNotice when not given.
  // newId: generateBase32HexStringFromTimestamp when not given.
  explicit CalendarRepository(Sources sources, ChangeNotice notice = {}, IdGenerator newId = {});

  // The remote types that have a source, in the enumeration's order.
  std::vector<DatasourceType> remoteDatasourceTypes() const;
  std::shared_ptr<CalendarDatasource> datasource(DatasourceType type) const;

  // The connection flow of the source named like the account type.
  QCoro::Task<Result<OAuthEntity>> integrate(OAuthType type);

  // fetchLocal: the local cache alone; else every remote source, merged key
  // by key (a later source wins). Calendar lists of one address keep the
  // calendars of each provider; a source only asks for the calendars of its
  // own accounts and provider.
  QCoro::Task<Result<CalendarListMap>> fetchCalendarLists(LocalPrefEntity pref, bool fetchLocal = false);
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars,
                                                                 QDateTime startDateTime,
                                                                 QDateTime endDateTime, LocalPrefEntity pref,
                                                                 bool fetchLocal = false);

  // Create, change and delete one event through its own source; the answer
  // is the provider's event (nothing when the source answered none).
  QCoro::Task<Result<std::optional<EventEntity>>> insertCalendar(EventEntity event, LocalPrefEntity pref);
  // A prior event in another calendar makes this a move: the new copy is
  // inserted first, and the prior event is deleted only once that worked.
  QCoro::Task<Result<std::optional<EventEntity>>>
  updateCalendar(EventEntity event, std::optional<EventEntity> previous, LocalPrefEntity pref);
  QCoro::Task<Result<std::optional<EventEntity>>> deleteCalendar(EventEntity event, LocalPrefEntity pref);

  // attendee: the user's attendee entry carrying the answer.
  QCoro::Task<Result<std::optional<EventEntity>>> responseInvitation(EventEntity event,
                                                                     EventAttendeeEntity attendee,
                                                                     CalendarEntity calendar,
                                                                     LocalPrefEntity pref);
  // The occurrence of the event's series (its series id, else its own
  // provider id) that starts at occurrenceStart.
  QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(EventEntity event, LocalPrefEntity pref,
                                                              QDateTime occurrenceStart);
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsByIds(CalendarEntity calendar, QStringList eventIds,
                                                           LocalPrefEntity pref);

  // Every remote source; true once all returned.
  QCoro::Task<Result<bool>> saveReminders(bool isCalendar, NotificationEntity notification,
                                          std::vector<CalendarReminderEntity> reminders, QString userId);

  // The local cache. Failures are logged, not returned.
  QCoro::Task<void> cacheEventLists(QList<EventEntity> events);
  QCoro::Task<void> cacheCalendarLists(CalendarListMap calendars);

  // Every remote source registers change notifications; not awaited.
  void attachCalendarChangeListener(QList<CalendarEntity> calendars, LocalPrefEntity pref, UserEntity user);

  // action: "insert", "update" or "delete". Started, never awaited.
  void sendTaskOrEventChangeFcm(const QString &action, const EventEntity &event);

private:
  std::shared_ptr<CalendarDatasource> sourceOf(const EventEntity &event) const;
  Sources sources_;
  ChangeNotice notice_;
  IdGenerator newId_;
};

// Posts the home-screen widget notice for an event through the backend
// client (userId, data = the event's cache JSON, type "event", action).
void sendEventChangeNotice(const QString &action, const EventEntity &event);
Json eventChangeNoticeBody(const std::optional<QString> &userId, const QString &action,
                           const EventEntity &event);

// The change listeners (push channels) of the Google and Graph sources. The
// module that makes them registers its factory at start; the sources made
// afterwards get one, a source without one registers nothing.
using CalendarChangeListenerFactory = std::function<std::shared_ptr<CalendarChangeListener>(Ref &)>;
void setCalendarChangeListenerFactory(DatasourceType type, CalendarChangeListenerFactory factory);

struct CalendarApiAccess;
// Network, tokens, re-authorisation marks and connection flows of the
// calendar accounts, shared by the Google and Graph sources.
extern const Provider<CalendarApiAccess> calendarApiAccessProvider;
extern const Provider<CalendarDatasource> googleCalendarDatasourceProvider;
extern const Provider<CalendarDatasource> microsoftCalendarDatasourceProvider;
extern const Provider<CalendarDatasource> supabaseCalendarDatasourceProvider;
extern const Provider<CalendarDatasource> dbCalendarDatasourceProvider;
extern const Provider<CalendarRepository> calendarRepositoryProvider;

// Signed in, at start: the cached events start reading while the screens
// are built, for the home calendar to find them read when it asks.
void startReadingCachedEvents(ProviderContainer &container);

} // namespace zarizo
