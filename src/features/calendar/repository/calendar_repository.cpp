/*
 * Answers calendar reads and writes by picking data sources by provider type and joining what they
 * return. A read goes either to the local store or to the remote sources together, where one
 * failure fails the joined answer; an insert, update or delete follows the event's own provider
 * and sends a change notice once it has succeeded. Exceptions in these calls become failure
 * results, while cache writes only log their problems. The second half wires this up as providers:
 * API settings first, then the sources built on them, then the repository. A change listener
 * factory has to be set before its source is built.
 */
#include "features/calendar/repository/calendar_repository.h"

#include "config/core/providers.h"
#include "features/calendar/infrastructure/db_calendar_datasource.h"
#include "features/calendar/infrastructure/google_calendar_datasource.h"
#include "features/calendar/infrastructure/microsoft_calendar_datasource.h"
#include "features/calendar/infrastructure/supabase_calendar_datasource.h"
#include "features/common/api/deployed_endpoints.h"
#include "features/common/api/widget_change_notice.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/utils/format_utils.h"
#include "features/preference/application/provider_accounts.h"
#include "platform/backend/backend_client.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <mutex>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcCalendarRepository, "zarizo.calendar.repository")

void logCalendarRepositoryProblem(const QString &what, const QString &text) {
  qCWarning(lcCalendarRepository) << what << text;
}

// Only an unauthorized failure may come without a message, so it alone needs a fallback text; the
// visitor reads the message of the other kinds directly.
QString failureText(const Failure &failure) {
  return std::visit(
      [](const auto &kind) -> QString {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, UnauthorizedFailure>)
          return kind.message.value_or(QStringLiteral("unauthorized"));
        else
          return kind.message;
      },
      failure.kind());
}

// The source kind an account type names (google -> google, ...).
std::optional<DatasourceType> datasourceTypeOf(OAuthType type) {
  // The switch has no default, so a compiler can warn when a new account type is left out. The
  // return after it covers a value outside the enum.
  switch (type) {
  case OAuthType::google:
    return DatasourceType::google;
  case OAuthType::apple:
    return DatasourceType::apple;
  case OAuthType::microsoft:
    return DatasourceType::microsoft;
  case OAuthType::slack:
    return DatasourceType::slack;
  case OAuthType::discord:
    return DatasourceType::discord;
  }
  return std::nullopt;
}

DatasourceType datasourceTypeOfCalendar(const CalendarEntity &calendar) {
  // There are just two answers here: a calendar of any type but microsoft counts as Google's.
  return calendar.type == CalendarEntityType::microsoft ? DatasourceType::microsoft : DatasourceType::google;
}

// The calendars a source may read: those of one of its accounts. An address
// connected on two providers has calendars on both, so a calendar also has
// to be of the source's own provider.
QList<CalendarEntity> calendarsOfSource(DatasourceType type, const QList<CalendarEntity> &calendars,
                                        const QList<OAuthEntity> &accounts) {
  QList<CalendarEntity> out;
  for (const CalendarEntity &calendar : calendars) {
    if (datasourceTypeOfCalendar(calendar) != type)
      continue;
    for (const OAuthEntity &account : accounts) {
      // The account has to match in provider and in address. A calendar without an email matches
      // no account and is left out for every source.
      if (datasourceTypeOf(account.type) == type && calendar.email && account.email == *calendar.email) {
        out.append(calendar);
        // One matching account is enough; going on would add the calendar again if the same
        // account were listed twice.
        break;
      }
    }
  }
  return out;
}

// One address may be connected on Google and on Microsoft: the later
// answer replaces the calendars of its own providers only, so the address
// keeps the calendars of both.
void mergeCalendarsOfAddress(QList<CalendarEntity> &into, const QList<CalendarEntity> &answer) {
  // The providers are taken from the answer itself. With Google calendars in the list and an
  // answer of Microsoft ones, nothing is removed and both stay; a second Google answer replaces
  // the Google ones. An empty answer names no provider and so removes nothing.
  QList<DatasourceType> answered;
  for (const CalendarEntity &calendar : answer)
    if (!answered.contains(datasourceTypeOfCalendar(calendar)))
      answered.append(datasourceTypeOfCalendar(calendar));
  into.removeIf(
      [&answered](const CalendarEntity &c) { return answered.contains(datasourceTypeOfCalendar(c)); });
  into.append(answer);
}

// Another calendar: a different id, or the same id under another account
// or provider.
bool isOtherCalendar(const CalendarEntity &a, const CalendarEntity &b) {
  // Emails are compared as optionals, so two calendars that both lack one count as the same
  // account.
  return a.id != b.id || a.email != b.email || datasourceTypeOfCalendar(a) != datasourceTypeOfCalendar(b);
}

// Call this only with a successful answer, as it takes the value without checking.
std::optional<EventEntity> someEvent(Result<EventEntity> answer) {
  return std::optional<EventEntity>(std::move(answer).value());
}

// Detached registrations keep their source alive until they end.
QCoro::Task<void> attachDetached(std::shared_ptr<CalendarDatasource> source, QList<CalendarEntity> calendars,
                                 LocalPrefEntity pref, UserEntity user) {
  // The parameters are taken by value so that they live in the coroutine's own frame: the caller
  // drops the task and doesn't wait. The outcome of the registration is not looked at.
  auto attaching =
      source->attachCalendarChangeListener(std::move(calendars), std::move(pref), std::move(user));
  co_await std::move(attaching);
}

// Undoes the insert of a move whose delete failed; only logged, the caller
// gets the delete's failure.
QCoro::Task<void> removeMovedCopy(std::shared_ptr<CalendarDatasource> source, EventEntity copy,
                                  LocalPrefEntity pref) {
  auto removing = source->deleteCalendar(std::move(copy), std::move(pref));
  const Result<EventEntity> removed = co_await std::move(removing);
  if (!removed)
    logCalendarRepositoryProblem(QStringLiteral("could not remove the copy of a failed move:"),
                                 failureText(removed.failure()));
}
} // namespace

// An empty notice or id generator is replaced by the default one, so leaving the argument out does
// not turn notices off.
CalendarRepository::CalendarRepository(Sources sources, ChangeNotice notice, IdGenerator newId)
    : sources_(std::move(sources)), notice_(notice ? std::move(notice) : ChangeNotice(sendEventChangeNotice)),
      newId_(newId ? std::move(newId) : IdGenerator(Utils::generateBase32HexStringFromTimestamp)) {}

std::vector<DatasourceType> CalendarRepository::remoteDatasourceTypes() const {
  std::vector<DatasourceType> out;
  // The qualified name is the namespace's list of types; unqualified, it would mean this method.
  // Types without a source are dropped, which is why the callers below use datasource(type)
  // without a null check. The order of the list is kept and decides the order in which answers are
  // joined.
  for (DatasourceType type : zarizo::remoteDatasourceTypes)
    if (datasource(type))
      out.push_back(type);
  return out;
}

std::shared_ptr<CalendarDatasource> CalendarRepository::datasource(DatasourceType type) const {
  // Looks up with find, as operator[] would add an empty entry and can't be used in a const
  // method. A type that isn't registered gives null.
  const auto it = sources_.find(type);
  return it == sources_.end() ? nullptr : it->second;
}

std::shared_ptr<CalendarDatasource> CalendarRepository::sourceOf(const EventEntity &event) const {
  // For calls that can't go on without a source. It throws instead of returning null, so call it
  // inside a try block that turns the exception into a failure, as the insert, update and delete
  // methods do.
  std::shared_ptr<CalendarDatasource> source = datasource(event.datasourceType());
  if (!source)
    throw std::logic_error("no calendar data source for this event's provider");
  return source;
}

QCoro::Task<Result<OAuthEntity>> CalendarRepository::integrate(OAuthType type) {
  try {
    // Three things end in the catch below as one kind of failure: a provider without a source, a
    // connection that failed, and one that ended without an account. The caller therefore gets
    // either an account or a failure, never an empty success.
    const std::optional<DatasourceType> sourceType = datasourceTypeOf(type);
    std::shared_ptr<CalendarDatasource> source = sourceType ? datasource(*sourceType) : nullptr;
    if (!source)
      throw std::runtime_error("no calendar data source connects this provider");
    auto flow = source->integrate();
    Result<std::optional<OAuthEntity>> answer = co_await std::move(flow);
    if (!answer)
      throw std::runtime_error(failureText(answer.failure()).toStdString());
    if (!answer.value())
      throw std::runtime_error("the connection ended without an account");
    co_return Result<OAuthEntity>(*std::move(answer).value());
  } catch (...) {
    co_return Utils::debugLeft<OAuthEntity>(std::current_exception());
  }
}

QCoro::Task<Result<CalendarListMap>> CalendarRepository::fetchCalendarLists(LocalPrefEntity pref,
                                                                            bool fetchLocal) {
  try {
    // The local read hands on the store's answer as it is. A missing local store is a failure
    // here, unlike in the cache methods, which then just return.
    if (fetchLocal) {
      std::shared_ptr<CalendarDatasource> local = datasource(DatasourceType::localStore);
      if (!local)
        throw std::logic_error("no local calendar data source");
      auto reading = local->fetchCalendarLists(pref);
      co_return co_await std::move(reading);
    }
    // A QCoro task starts running when it is called, so the sources read side by side and the loop
    // below only collects their answers. Awaiting each one before calling the next would make the
    // waits add up.
    std::vector<QCoro::Task<Result<CalendarListMap>>> reads;
    for (DatasourceType type : remoteDatasourceTypes())
      reads.push_back(datasource(type)->fetchCalendarLists(pref));
    CalendarListMap merged;
    std::optional<Failure> failed;
    for (auto &read : reads) {
      Result<CalendarListMap> answer = co_await std::move(read);
      if (!answer) {
        // Only the first failure is kept, and the loop goes on so that the remaining reads are
        // still awaited.
        if (!failed)
          failed = answer.failure();
        continue;
      }
      const CalendarListMap &part = answer.value();
      // Joined per address, not by replacing the entry, since two sources may both answer for the
      // same address. The index operator creates an empty list for an address seen for the first
      // time.
      for (auto it = part.cbegin(); it != part.cend(); ++it)
        mergeCalendarsOfAddress(merged[it.key()], it.value());
    }
    // The answer is all or nothing: if Google answers and Microsoft fails, the calendars already
    // merged are dropped and the caller gets the Microsoft failure.
    if (failed)
      co_return *failed;
    co_return merged;
  } catch (...) {
    co_return Utils::debugLeft<CalendarListMap>(std::current_exception());
  }
}

QCoro::Task<Result<CalendarEventResultEntity>>
CalendarRepository::fetchEventLists(QList<CalendarEntity> calendars, QDateTime startDateTime,
                                    QDateTime endDateTime, LocalPrefEntity pref, bool fetchLocal) {
  try {
    if (fetchLocal) {
      std::shared_ptr<CalendarDatasource> local = datasource(DatasourceType::localStore);
      if (!local)
        throw std::logic_error("no local calendar data source");
      auto reading = local->fetchEventLists(calendars, startDateTime, endDateTime, pref);
      co_return co_await std::move(reading);
    }
    // Without connected accounts this list is empty, and so is the list of calendars that each
    // remote source is asked for.
    const QList<OAuthEntity> accounts = pref.calendarOAuths.value_or(QList<OAuthEntity>());
    std::vector<QCoro::Task<Result<CalendarEventResultEntity>>> reads;
    // Each source gets only the calendars of its own accounts, so a Microsoft calendar is never
    // asked of Google even if the same address is connected on both.
    for (DatasourceType type : remoteDatasourceTypes())
      reads.push_back(datasource(type)->fetchEventLists(calendarsOfSource(type, calendars, accounts),
                                                        startDateTime, endDateTime, pref));
    // Every read runs to its end before the answer, so none outlives us.
    CalendarEventResultEntity merged;
    std::optional<Failure> failed;
    for (auto &read : reads) {
      Result<CalendarEventResultEntity> answer = co_await std::move(read);
      if (!answer) {
        if (!failed)
          failed = answer.failure();
        continue;
      }
      // Each part carries two maps, the events and the extra data, and both have to be joined for
      // the answer to be complete.
      const CalendarEventResultEntity &part = answer.value();
      for (auto it = part.eventLists.cbegin(); it != part.eventLists.cend(); ++it)
        merged.eventLists.insert(it.key(), it.value());
      for (auto it = part.extra.cbegin(); it != part.extra.cend(); ++it)
        merged.extra.insert(it.key(), it.value());
    }
    if (failed)
      co_return *failed;
    co_return merged;
  } catch (...) {
    co_return Utils::debugLeft<CalendarEventResultEntity>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<EventEntity>>> CalendarRepository::insertCalendar(EventEntity event,
                                                                                   LocalPrefEntity pref) {
  using R = Result<std::optional<EventEntity>>;
  try {
    std::shared_ptr<CalendarDatasource> source = sourceOf(event);
    auto inserting = source->insertCalendar(event, pref);
    Result<EventEntity> answer = co_await std::move(inserting);
    if (!answer)
      co_return answer.failure();
    // Reached only after a success, so a refused insert is not announced. The notice carries the
    // event as the caller gave it, not the source's answer.
    sendTaskOrEventChangeFcm(QStringLiteral("insert"), event);
    co_return R(someEvent(std::move(answer)));
  } catch (...) {
    co_return Utils::debugLeft<std::optional<EventEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<EventEntity>>>
CalendarRepository::updateCalendar(EventEntity event, std::optional<EventEntity> previous,
                                   LocalPrefEntity pref) {
  using R = Result<std::optional<EventEntity>>;
  try {
    std::shared_ptr<CalendarDatasource> target = sourceOf(event);
    // Without a previous event, or with one in the same calendar, this is a plain update in place.
    // A changed calendar can't be handled that way, as the two calendars may belong to different
    // sources, so the event is inserted in one and deleted from the other.
    if (previous && isOtherCalendar(previous->calendar(), event.calendar())) {
      // A move: the copy is made first, so a refused insert leaves the
      // event where it was; the old one goes only once the copy exists.
      std::shared_ptr<CalendarDatasource> origin = sourceOf(*previous);
      EventEntityChanges changes;
      // The copy gets an id of its own, because the old event still exists while the copy is being
      // inserted.
      changes.id = newId_();
      const EventEntity copy = event.copyWith(changes);
      auto inserting = target->insertCalendar(copy, pref);
      Result<EventEntity> inserted = co_await std::move(inserting);
      if (!inserted)
        co_return inserted.failure();
      // Deletes by the previous event, which still names the old calendar; the new event already
      // names the target.
      auto deleting = origin->deleteCalendar(*previous, pref);
      const Result<EventEntity> deleted = co_await std::move(deleting);
      if (!deleted) {
        // Both copies would be left: take the new one back.
        auto removing = removeMovedCopy(target, inserted.value(), pref);
        co_await std::move(removing);
        co_return deleted.failure();
      }
      // A move is announced as one update, not as an insert and a delete.
      sendTaskOrEventChangeFcm(QStringLiteral("update"), event);
      co_return R(someEvent(std::move(inserted)));
    }
    // The previous event goes along, so the source can compare the two; it may be empty.
    auto updating = target->updateCalendar(event, previous, pref);
    Result<EventEntity> answer = co_await std::move(updating);
    if (!answer)
      co_return answer.failure();
    sendTaskOrEventChangeFcm(QStringLiteral("update"), event);
    co_return R(someEvent(std::move(answer)));
  } catch (...) {
    co_return Utils::debugLeft<std::optional<EventEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<EventEntity>>> CalendarRepository::deleteCalendar(EventEntity event,
                                                                                   LocalPrefEntity pref) {
  using R = Result<std::optional<EventEntity>>;
  try {
    std::shared_ptr<CalendarDatasource> source = sourceOf(event);
    auto deleting = source->deleteCalendar(event, pref);
    Result<EventEntity> answer = co_await std::move(deleting);
    if (!answer)
      co_return answer.failure();
    // As with an insert, the notice waits for the source to confirm, so other views are not told
    // of a delete that was refused.
    sendTaskOrEventChangeFcm(QStringLiteral("delete"), event);
    co_return R(someEvent(std::move(answer)));
  } catch (...) {
    co_return Utils::debugLeft<std::optional<EventEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<EventEntity>>>
CalendarRepository::responseInvitation(EventEntity event, EventAttendeeEntity attendee,
                                       CalendarEntity calendar, LocalPrefEntity pref) {
  using R = Result<std::optional<EventEntity>>;
  try {
    std::shared_ptr<CalendarDatasource> source = datasource(event.datasourceType());
    // A provider without a source gives an empty success here, not a failure as in the write
    // methods above. Callers have to check for an empty value as well as for a failure.
    if (!source)
      co_return R(std::nullopt);
    auto answering = source->responseInvitation(event, attendee, calendar, pref);
    Result<EventEntity> answer = co_await std::move(answering);
    if (!answer)
      co_return answer.failure();
    co_return R(someEvent(std::move(answer)));
  } catch (...) {
    co_return Utils::debugLeft<std::optional<EventEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<EventEntity>>>
CalendarRepository::getInstnace(EventEntity event, LocalPrefEntity pref, QDateTime occurrenceStart) {
  using R = Result<std::optional<EventEntity>>;
  try {
    std::shared_ptr<CalendarDatasource> source = datasource(event.datasourceType());
    if (!source)
      co_return R(std::nullopt);
    // An occurrence names its series by the recurring id. An event without one is taken as the
    // series itself and its own id is used: recurring id S and id S1 give S, while id S alone also
    // gives S.
    const QString seriesId = event.recurringEventId().value_or(event.eventId().value_or(QString()));
    auto reading = source->getInstnace(event.calendar(), pref, seriesId, occurrenceStart);
    co_return co_await std::move(reading);
  } catch (...) {
    co_return Utils::debugLeft<std::optional<EventEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<QList<EventEntity>>>
CalendarRepository::fetchEventsByIds(CalendarEntity calendar, QStringList eventIds, LocalPrefEntity pref) {
  try {
    // The source follows from the calendar, as there is no event to ask yet. If that source isn't
    // registered, the answer is an empty list and not a failure.
    std::shared_ptr<CalendarDatasource> source = datasource(datasourceTypeOfCalendar(calendar));
    if (!source)
      co_return QList<EventEntity>();
    auto reading = source->fetchEventsByIds(calendar, eventIds, pref);
    co_return co_await std::move(reading);
  } catch (...) {
    co_return Utils::debugLeft<QList<EventEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> CalendarRepository::saveReminders(bool isCalendar, NotificationEntity notification,
                                                            std::vector<CalendarReminderEntity> reminders,
                                                            QString userId) {
  try {
    // The same reminders go to each remote source, and the writes overlap like the reads above. A
    // failure doesn't stop or undo the others, so after a failed answer some sources may already
    // have saved them.
    std::vector<QCoro::Task<Result<Unit>>> writes;
    for (DatasourceType type : remoteDatasourceTypes())
      writes.push_back(datasource(type)->saveReminders(isCalendar, notification, reminders, userId));
    std::optional<Failure> failed;
    for (auto &write : writes) {
      const Result<Unit> answer = co_await std::move(write);
      if (!answer && !failed)
        failed = answer.failure();
    }
    if (failed)
      co_return *failed;
    // True means that no source failed, which also holds when there are no remote sources at all.
    co_return true;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<void> CalendarRepository::cacheEventLists(QList<EventEntity> events) {
  std::shared_ptr<CalendarDatasource> local = datasource(DatasourceType::localStore);
  // Caching is optional: without a local store there is nothing to do, and this is not logged.
  if (!local)
    co_return;
  try {
    auto writing = local->cacheEventLists(std::move(events));
    const Result<Unit> written = co_await std::move(writing);
    // The task carries no result, so the log is the only place where a failed write shows up.
    if (!written)
      logCalendarRepositoryProblem(QStringLiteral("caching the events failed:"),
                                   failureText(written.failure()));
  } catch (const std::exception &e) {
    logCalendarRepositoryProblem(QStringLiteral("caching the events failed:"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<void> CalendarRepository::cacheCalendarLists(CalendarListMap calendars) {
  std::shared_ptr<CalendarDatasource> local = datasource(DatasourceType::localStore);
  if (!local)
    co_return;
  // Handled like the event cache above: a failed write, returned or thrown, is logged and the
  // caller carries on.
  try {
    auto writing = local->cacheCalendarLists(std::move(calendars));
    const Result<Unit> written = co_await std::move(writing);
    if (!written)
      logCalendarRepositoryProblem(QStringLiteral("caching the calendars failed:"),
                                   failureText(written.failure()));
  } catch (const std::exception &e) {
    logCalendarRepositoryProblem(QStringLiteral("caching the calendars failed:"),
                                 QString::fromUtf8(e.what()));
  }
}

void CalendarRepository::attachCalendarChangeListener(QList<CalendarEntity> calendars, LocalPrefEntity pref,
                                                      UserEntity user) {
  // Returns without waiting for the registrations. Each call gets its own copies of the calendars,
  // settings and user, so the caller's may change or go away meanwhile.
  for (DatasourceType type : remoteDatasourceTypes())
    attachDetached(datasource(type), calendars, pref, user);
}

void CalendarRepository::sendTaskOrEventChangeFcm(const QString &action, const EventEntity &event) {
  if (!notice_)
    return;
  // The change has already been made when this runs. An exception let through would land in the
  // caller's catch block and report a successful write as failed.
  try {
    notice_(action, event);
  } catch (const std::exception &e) {
    logCalendarRepositoryProblem(QStringLiteral("the widget notice failed:"), QString::fromUtf8(e.what()));
  }
}

Json eventChangeNoticeBody(const std::optional<QString> &userId, const QString &action,
                           const EventEntity &event) {
  return widgetChangeNoticeBody(userId, action, "event", event.toJson());
}

void sendEventChangeNotice(const QString &action, const EventEntity &event) {
  // The JSON is passed as a function that refers to the event, so it may only be called while the
  // caller's event is still alive.
  sendWidgetChangeNotice(action, "event", [&] { return event.toJson(); });
}

// Wiring of the sources into the application.

namespace {
std::mutex &listenerFactoriesLock() {
  // A static inside a function is created on first use, so a factory can be registered from
  // another file's static initializer whatever the order of initialization. The map below is built
  // the same way, and is to be touched only while this lock is held.
  static std::mutex lock;
  return lock;
}
std::map<DatasourceType, CalendarChangeListenerFactory> &listenerFactories() {
  static std::map<DatasourceType, CalendarChangeListenerFactory> factories;
  return factories;
}
void installChangeListener(Ref &ref, DatasourceType type, CalendarDatasource &source) {
  CalendarChangeListenerFactory factory;
  {
    // The factory is copied under the lock and called after it is released. It is outside code,
    // and if it registered a factory itself while the lock was held, the thread would wait for
    // itself, as this mutex is not recursive.
    std::lock_guard<std::mutex> hold(listenerFactoriesLock());
    const auto it = listenerFactories().find(type);
    if (it != listenerFactories().end())
      factory = it->second;
  }
  // Runs once, as the source is built. Without a factory the source gets no listener, and one
  // registered later takes effect only on sources built after that.
  if (factory)
    source.setChangeListener(factory(ref));
}

QStringList calendarScopesOf(OAuthType type) {
  // Any account type but microsoft gets the Google scopes, so a new provider needs its own branch
  // here.
  return type == OAuthType::microsoft ? MicrosoftCalendarDatasource::scopes()
                                      : GoogleCalendarDatasource::scopes();
}

QCoro::Task<Result<QString>> calendarAccessToken(std::shared_ptr<OAuthAccountService> service,
                                                 OAuthEntity account) {
  // Read before the call below, which moves the account away. The service is held by value so that
  // it outlives the wait for the token.
  const QStringList scopes = calendarScopesOf(account.type);
  auto asking = service->validToken(std::move(account), ConnectedList::calendar, scopes);
  const Result<ProviderToken> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  co_return token.value().data;
}

QCoro::Task<Result<OAuthEntity>> connectCalendarWith(std::shared_ptr<AccountConnector> connector,
                                                     OAuthType type, QStringList scopes) {
  // Any type but microsoft goes through the Google flow, in step with the choice of scopes above.
  if (type == OAuthType::microsoft) {
    auto flow = connector->connectMicrosoft(std::move(scopes));
    co_return co_await std::move(flow);
  }
  auto flow = connector->connectGoogle(std::move(scopes), QStringLiteral("calendar"));
  co_return co_await std::move(flow);
}
} // namespace

void setCalendarChangeListenerFactory(DatasourceType type, CalendarChangeListenerFactory factory) {
  std::lock_guard<std::mutex> hold(listenerFactoriesLock());
  // An empty factory removes the entry, so the map holds only factories that can be called.
  if (factory)
    listenerFactories()[type] = std::move(factory);
  else
    listenerFactories().erase(type);
}

const Provider<CalendarApiAccess> calendarApiAccessProvider(
    "calendarApiAccessProvider",
    [](Ref &ref) {
      auto network = std::make_shared<QNetworkAccessManager>();
      std::shared_ptr<OAuthAccountService> service = ref.read(oAuthAccountServiceProvider);
      std::shared_ptr<AccountConnector> connector = ref.read(accountConnectorProvider);
      auto access = std::make_shared<CalendarApiAccess>();
      // Only a plain pointer is stored, so these settings don't keep the network object alive; the
      // deleter at the end of this function does.
      access->network = network.get();
      const DeployedEndpoints deployed = DeployedEndpoints::load();
      access->endpoints = deployed.calendar();
      access->googleHosts = deployed.hosts(ApiProvider::google);
      access->microsoftHosts = deployed.hosts(ApiProvider::microsoft);
      // These functions hold the service and the connector by shared pointer, so a request still
      // under way can use them after the provider itself is gone.
      access->accessToken = [service](OAuthEntity account) {
        return calendarAccessToken(service, std::move(account));
      };
      // The flag is passed on in both cases, so a grant found to work is reported to the service
      // just like a broken one.
      access->grantChecked = [service](const OAuthEntity &account, bool broken) {
        service->markNeedReAuth(account, ConnectedList::calendar, broken);
      };
      access->connect = [connector](OAuthType type, QStringList scopes) {
        return connectCalendarWith(connector, type, std::move(scopes));
      };
      // The network object lives as long as the settings that point at it.
      return std::shared_ptr<CalendarApiAccess>(
          access.get(), [access, network](CalendarApiAccess *) mutable { access.reset(); });
    },
    true);

const Provider<CalendarDatasource> googleCalendarDatasourceProvider(
    "googleCalendarDatasourceProvider",
    [](Ref &ref) -> std::shared_ptr<CalendarDatasource> {
      std::shared_ptr<CalendarApiAccess> access = ref.read(calendarApiAccessProvider);
      auto source = std::make_shared<GoogleCalendarDatasource>(*access);
      installChangeListener(ref, DatasourceType::google, *source);
      // The deleter also holds the shared settings, so they and their network object stay alive
      // for as long as this source is in use.
      return std::shared_ptr<CalendarDatasource>(source.get(),
                                                 [source, access](CalendarDatasource *) mutable {
                                                   source.reset(); // before the network object it uses
                                                 });
    },
    true);

const Provider<CalendarDatasource> microsoftCalendarDatasourceProvider(
    "microsoftCalendarDatasourceProvider",
    [](Ref &ref) -> std::shared_ptr<CalendarDatasource> {
      std::shared_ptr<CalendarApiAccess> access = ref.read(calendarApiAccessProvider);
      auto source = std::make_shared<MicrosoftCalendarDatasource>(*access);
      installChangeListener(ref, DatasourceType::microsoft, *source);
      // Same order as for Google: the source goes first, then its hold on the settings.
      return std::shared_ptr<CalendarDatasource>(
          source.get(), [source, access](CalendarDatasource *) mutable { source.reset(); });
    },
    true);

const Provider<CalendarDatasource> supabaseCalendarDatasourceProvider(
    "supabaseCalendarDatasourceProvider",
    [](Ref &) -> std::shared_ptr<CalendarDatasource> {
      // Takes neither the API settings nor a change listener, so a factory registered for this
      // type has no effect here.
      return std::make_shared<SupabaseCalendarDatasource>();
    },
    true);

const Provider<CalendarDatasource> dbCalendarDatasourceProvider(
    "dbCalendarDatasourceProvider",
    [](Ref &ref) -> std::shared_ptr<CalendarDatasource> {
      // Kept with the container: a read started at start waits in it for
      // the screen that asks, however the repositories come and go before.
      ref.keepAlive();
      // The database is handed over as a function, so appLocalDb runs when the source calls it and
      // not at this point.
      return std::make_shared<DbCalendarDatasource>([]() -> LocalDb & { return appLocalDb(); });
    },
    true);

const Provider<CalendarRepository> calendarRepositoryProvider(
    "calendarRepositoryProvider",
    [](Ref &ref) {
      // Only these four types get a source. For the others, such as apple or slack, connecting an
      // account ends in a failure, and so does writing an event. The notice and the id generator
      // are left at their defaults.
      CalendarRepository::Sources sources;
      sources[DatasourceType::google] = ref.read(googleCalendarDatasourceProvider);
      sources[DatasourceType::microsoft] = ref.read(microsoftCalendarDatasourceProvider);
      sources[DatasourceType::supabase] = ref.read(supabaseCalendarDatasourceProvider);
      sources[DatasourceType::localStore] = ref.read(dbCalendarDatasourceProvider);
      return std::make_shared<CalendarRepository>(std::move(sources));
    },
    true);

void startReadingCachedEvents(ProviderContainer &container) {
  // The cast fails if the container supplies another kind of local source, and then nothing is
  // read ahead. Pass the container the screens use, since the early read is kept in that
  // container's source.
  if (auto local =
          std::dynamic_pointer_cast<DbCalendarDatasource>(container.read(dbCalendarDatasourceProvider)))
    local->startReadingEvents();
}

} // namespace zarizo
