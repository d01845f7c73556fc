#include "features/calendar/application/calendar_event_list_controller.h"

#include "config/core/global_notifiers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/application/calendar_sample_data.h"
#include "features/calendar/application/calendar_scope_prompt.h"
#include "features/calendar/application/recurring_event_edit.h"
#include "features/common/domain/optimistic_rollback.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/format_utils.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/domain/fake_local_pref.h"
#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcEventList, "zarizo.calendar.events")

void logEventList(const char *what) {
  qCWarning(lcEventList) << "calendar events:" << what;
}

std::function<void(CalendarEventListController &)> &reminderUploader() {
  static std::function<void(CalendarEventListController &)> uploader;
  return uploader;
}

bool hasRule(const EventEntity &event) {
  return event_fields::rule(event).has_value();
}

// The editors build a changed event afresh, without what ties a changed
// occurrence to its series: kept from the occurrence it replaces, so the
// series goes on leaving that day to it.
EventEntity keepSeriesLink(const EventEntity &changed, const EventEntity &prior) {
  const QString series = event_merge::seriesId(prior);
  if (series.isEmpty() || !event_merge::seriesId(changed).isEmpty() || changed.type() != prior.type() ||
      changed.calendar().id != prior.calendar().id ||
      event_merge::providerId(changed) != event_merge::providerId(prior))
    return changed;
  if (changed.type() != CalendarEntityType::microsoft) {
    EventEntityChanges c;
    c.recurringEventId = series;
    c.originalStartTime = prior.originalStartTime();
    if (!event_fields::iCalUID(changed))
      c.iCalUID = event_fields::iCalUID(prior);
    return changed.copyWith(c);
  }
  if (!changed.msEvent() || !prior.msEvent())
    return changed;
  OutlookEventEntity ms = *changed.msEvent();
  ms.seriesMasterId = series;
  ms.originalStart = prior.msEvent()->originalStart;
  ms.originalStartTimeZone = prior.msEvent()->originalStartTimeZone;
  ms.originalEndTimeZone = prior.msEvent()->originalEndTimeZone;
  return EventEntity(std::nullopt, ms, changed.calendar(), changed.type(), changed.editedStartTime(),
                     changed.editedEndTime(), changed.doNotApplyDateOffset());
}

QList<EventEntity> plainEvents(const EventList &list) {
  QList<EventEntity> out;
  out.reserve(static_cast<qsizetype>(list.size()));
  for (const EventRef &e : list)
    out.append(*e);
  return out;
}

QCoro::Task<void> cacheEvents(std::shared_ptr<CalendarRepository> repository, QList<EventEntity> events) {
  try {
    auto writing = repository->cacheEventLists(std::move(events));
    co_await std::move(writing);
  } catch (const std::exception &e) {
    logEventList(e.what());
  }
}

// Undo the insert of a new series whose old series could not be cut short,
// so the two never run side by side at the provider.
QCoro::Task<void> takeBack(std::shared_ptr<CalendarRepository> repository, EventEntity inserted,
                           LocalPrefEntity pref) {
  auto deleting = repository->deleteCalendar(std::move(inserted), std::move(pref));
  Result<std::optional<EventEntity>> r = co_await std::move(deleting);
  if (r.isLeft())
    logEventList("the new series could not be taken back");
}
} // namespace

std::function<UserEntity()> containerUserReader(ContainerRef container) {
  return [container]() -> UserEntity {
    if (auto auth = container.read(authControllerProvider))
      return auth->state();
    return fakeUser();
  };
}

std::function<std::optional<LocalPrefEntity>()> containerPreferencesReader(ContainerRef container) {
  return [container]() -> std::optional<LocalPrefEntity> {
    if (container.isNull())
      return fakeLocalPref();
    // A container gone has no preferences left to read.
    auto prefs = container.read(localPrefControllerProvider);
    if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
      return *p;
    return std::nullopt;
  };
}

void setCalendarReminderUploader(std::function<void(CalendarEventListController &)> uploader) {
  reminderUploader() = std::move(uploader);
}

CalendarEventListEnv CalendarEventListEnv::withDefaults(CalendarEventListEnv env, ContainerRef container) {
  if (!env.user)
    env.user = containerUserReader(container);
  if (!env.preferences)
    env.preferences = containerPreferencesReader(container);
  if (!env.preferencesLoaded)
    env.preferencesLoaded = [container] { return preferencesFirstLoaded(container.live()); };
  if (!env.askRecurringScope)
    env.askRecurringScope = [] { return askRecurringEventScope(); };
  if (!env.closeRoutesAboveFirst)
    env.closeRoutesAboveFirst = [] { closeRoutesAboveFirstRoute(); };
  if (!env.sampleEvents) {
    env.sampleEvents = []() -> QCoro::Task<EventList> {
      co_return calendar_sample::sampleEvents(calendar_sample::sampleCalendars());
    };
  }
  if (!env.uploadReminders) {
    env.uploadReminders = [](CalendarEventListController &c) {
      if (reminderUploader())
        reminderUploader()(c);
    };
  }
  if (!env.afterFrame) {
    env.afterFrame = [](QObject *context, std::function<void()> fn) {
      QTimer::singleShot(0, context, std::move(fn));
    };
  }
  return env;
}

CalendarEventListController::CalendarEventListController(TabType tabType,
                                                         std::shared_ptr<CalendarRepository> repository,
                                                         CalendarEventListEnv env)
    : Notifier<CalendarEventListState>(CalendarEventListState::data({})), tabType_(tabType),
      repository_(std::move(repository)), env_(CalendarEventListEnv::withDefaults(std::move(env))),
      context_(std::make_unique<QObject>()) {
  signedIn_ = env_.user().isSignedIn();
  displayDate_ = now();
  lastRemoteWriteAt_ = displayDate_;
  lastLocalChangeAt_ = displayDate_;
}

CalendarEventListController::~CalendarEventListController() {
  *alive_ = false;
}

QDateTime CalendarEventListController::now() const {
  return Clock::instance().now();
}

EventList CalendarEventListController::events() const {
  if (publishing_)
    return publishingList_;
  const EventList *list = state().valueOrNull();
  return list ? *list : EventList{};
}

QList<OAuthEntity> CalendarEventListController::oauths() const {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  return pref && pref->calendarOAuths ? *pref->calendarOAuths : QList<OAuthEntity>{};
}

const EventEntity *CalendarEventListController::findByEventId(const EventList &list,
                                                              const QString &id) const {
  if (id.isEmpty())
    return nullptr;
  for (const EventRef &e : list)
    if (event_merge::providerId(*e) == id)
      return e.get();
  return nullptr;
}

std::optional<RecurringEventEditType> CalendarEventListController::undoUnsaved(bool acting,
                                                                               const EventList &fallback,
                                                                               RecurringEventEditType scope) {
  // Only the acting tab writes; a mirror keeps what the acting tab already
  // carried out.
  if (!acting)
    return scope;
  updateState(true, fallback, lastLocalChangeAt_, true);
  return std::nullopt;
}

EventList CalendarEventListController::settled(EventList list) {
  std::erase_if(list, [](const EventRef &e) { return event_merge::providerId(*e).isEmpty(); });
  event_merge::keepFirstByUniqueId(list);
  return list;
}

// --- loading -----------------------------------------------------------------

QCoro::Task<void> CalendarEventListController::load(QList<CalendarEntity> calendars, bool showLoading,
                                                    QDateTime date) {
  if (!signedIn_) {
    auto reading = env_.sampleEvents();
    EventList sample = co_await std::move(reading);
    auto alive = alive_;
    co_await delay(1000, context_.get());
    if (!*alive)
      co_return;
    publish(std::move(sample));
    co_return;
  }
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref) {
    logEventList("load without preferences");
    co_return;
  }
  displayDate_ = date;
  // No calendar asked for: no provider has anything to answer, and an empty
  // answer would take the cached list off the screen (and out of the cache).
  if (calendars.isEmpty())
    co_return;
  std::vector<QDate> queued;
  for (const QDate &month : event_merge::monthsAround(date.date())) {
    if (loadedMonths_[month])
      continue;
    loadedMonths_[month] = true;
    queued.push_back(month);
  }
  if (queued.empty())
    co_return;
  const QString myLoad = QUuid::createUuid().toString(QUuid::WithoutBraces);
  loadId_ = myLoad;
  const bool calendarTab = tabType_ == TabType::calendar;
  auto &success = calendarTab ? tabCalendarEventSuccessListener() : homeCalendarEventSuccessListener();
  auto &loading = calendarTab ? tabCalendarEventLoadingListener() : homeCalendarEventLoadingListener();
  if (showLoading) {
    success.setValue(std::nullopt);
    loading.setValue(true);
  }
  const QDateTime startedAt = now();
  const auto [from, to] = event_merge::loadWindow(queued.front(), queued.back());
  auto alive = alive_;
  auto fetching = repository_->fetchEventLists(calendars, from, to, *pref);
  Result<CalendarEventResultEntity> answer = co_await std::move(fetching);
  if (!*alive)
    co_return;
  if (loadId_ == myLoad) {
    success.setValue(answer.isRight());
    loading.setValue(false);
  }
  if (answer.isLeft())
    co_return;
  mergeLoadAnswer(std::move(answer).value(), startedAt);
}

void CalendarEventListController::mergeLoadAnswer(CalendarEventResultEntity answer,
                                                  const QDateTime &loadStartedAt) {
  EventList merged;
  std::size_t count = fetchedEvents_.size();
  for (const QList<EventEntity> &list : answer.eventLists)
    count += static_cast<std::size_t>(list.size());
  merged.reserve(count);
  for (QList<EventEntity> &list : answer.eventLists)
    for (EventEntity &e : list)
      merged.push_back(makeEventRef(std::move(e)));
  const bool show = !(lastRemoteWriteAt_ > loadStartedAt);
  if (count > publishChunkSize) {
    mergeOnWorker(std::move(merged), true, show, lastLocalChangeAt_, false, false);
    return;
  }
  merged.insert(merged.end(), fetchedEvents_.begin(), fetchedEvents_.end());
  event_merge::keepFirstByUniqueId(merged);
  fetchedEvents_ = std::move(merged);
  fetchedConfirmed_ = true;
  if (show)
    updateState(false, fetchedEvents_, lastLocalChangeAt_);
}

QCoro::Task<void> CalendarEventListController::refresh(QList<CalendarEntity> calendars, bool showLoading) {
  loadedMonths_.clear();
  fetchedEvents_.clear();
  fetchedConfirmed_ = false;
  auto loading = load(std::move(calendars), showLoading, displayDate_);
  co_await std::move(loading);
}

QCoro::Task<void> CalendarEventListController::initializeLocalData() {
  // However the start from the cache ends, the first frame waits no longer.
  const auto released = qScopeGuard([this, alive = alive_] {
    if (*alive)
      firstFrameHold_.reset();
  });
  if (!env_.user().isSignedIn())
    co_return;
  auto alive = alive_;
  // At start the controller is made before the stored preferences are read;
  // the cached calendars are theirs.
  if (!env_.preferences()) {
    auto loading = env_.preferencesLoaded();
    co_await std::move(loading);
    if (!*alive)
      co_return;
  }
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return;
  auto readingCalendars = repository_->fetchCalendarLists(*pref, true);
  Result<CalendarListMap> calendars = co_await std::move(readingCalendars);
  if (!*alive)
    co_return;
  QList<CalendarEntity> all;
  if (calendars.isRight())
    for (const QList<CalendarEntity> &list : calendars.value())
      all.append(list);
  const QDate month(displayDate_.date().year(), displayDate_.date().month(), 1);
  auto readingEvents = repository_->fetchEventLists(all, month.addMonths(-2).startOfDay(),
                                                    month.addMonths(3).startOfDay(), *pref, true);
  Result<CalendarEventResultEntity> cached = co_await std::move(readingEvents);
  if (!*alive || cached.isLeft())
    co_return;
  EventList list;
  for (QList<EventEntity> &events : cached.value().eventLists)
    for (EventEntity &e : events)
      list.push_back(makeEventRef(std::move(e)));
  updateState(true, std::move(list), now());
}

// --- publishing --------------------------------------------------------------

void CalendarEventListController::publish(EventList list) {
  ++publishGeneration_;
  publishing_ = false;
  publishingList_.clear();
  setState(CalendarEventListState::data(std::move(list)));
}

void CalendarEventListController::updateState(bool local, EventList list, const QDateTime &stamp,
                                              bool restore) {
  if (stamp < lastLocalChangeAt_)
    return;
  const EventList shown = events();
  event_merge::PublishOptions options;
  options.local = local || restore;
  options.restore = restore;
  options.displayDate = displayDate_;
  options.signedIn = isSignedIn();
  const QList<OAuthEntity> accounts = oauths();
  if (list.size() <= publishChunkSize) {
    if (!restore && !event_merge::isAbleToUpdate(local, list, shown))
      return;
    finishPublication(event_merge::preparePublication(list, shown, accounts, options), stamp, local, restore,
                      ++publishGeneration_);
    return;
  }
  mergeOnWorker(std::move(list), false, true, stamp, local, restore);
}

void CalendarEventListController::mergeOnWorker(EventList list, bool adopt, bool show, const QDateTime &stamp,
                                                bool local, bool restore) {
  // A whole window takes longer than a frame to merge: the events are
  // immutable and shared, so the merge runs on a worker while the list on
  // screen stays as it is; only its slices are published here.
  const EventList shown = events();
  const EventList fetched = adopt ? fetchedEvents_ : EventList{};
  event_merge::PublishOptions options;
  options.local = local || restore;
  options.restore = restore;
  options.displayDate = displayDate_;
  options.signedIn = isSignedIn();
  const QList<OAuthEntity> accounts = oauths();
  const quint64 generation = show ? ++publishGeneration_ : publishGeneration_;
  if (show) {
    publishingList_ = shown;
    publishing_ = true;
  }
  auto alive = alive_;
  QThreadPool::globalInstance()->start([this, alive, list = std::move(list), fetched, shown, accounts,
                                        options, stamp, adopt, show, generation]() mutable {
    if (adopt) {
      list.insert(list.end(), fetched.begin(), fetched.end());
      event_merge::keepFirstByUniqueId(list);
    }
    const bool able = show && (options.restore || event_merge::isAbleToUpdate(options.local, list, shown));
    EventList next = able ? event_merge::preparePublication(list, shown, accounts, options) : EventList{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, merged = std::move(list), fetched, next = std::move(next), able, adopt, show, stamp,
         options, generation]() mutable {
          if (!*alive)
            return;
          if (adopt) {
            if (fetchedEvents_ != fetched) { // another answer came in meanwhile
              merged.insert(merged.end(), fetchedEvents_.begin(), fetchedEvents_.end());
              event_merge::keepFirstByUniqueId(merged);
            }
            fetchedEvents_ = std::move(merged);
            fetchedConfirmed_ = true;
          }
          if (!show || generation != publishGeneration_)
            return;
          if (!able || stamp < lastLocalChangeAt_) {
            publishing_ = false;
            publishingList_.clear();
            return;
          }
          finishPublication(std::move(next), stamp, options.local && !options.restore, options.restore,
                            generation);
        },
        Qt::QueuedConnection);
  });
}

void CalendarEventListController::finishPublication(EventList next, const QDateTime &, bool local,
                                                    bool restore, quint64 generation) {
  if (next.empty()) {
    uploadRemindersAndSyncToServer();
    fetchedEvents_.clear();
    publish({});
    return;
  }
  if (!local && !restore) {
    fetchedEvents_ = next;
    fetchedConfirmed_ = true;
  }
  auto chunks = std::make_shared<std::vector<EventList>>(event_merge::chunked(next, publishChunkSize));
  publishingList_ = std::move(next);
  publishing_ = true;
  applyChunk(0, std::move(chunks), EventList{}, generation);
}

void CalendarEventListController::applyChunk(std::size_t k, std::shared_ptr<std::vector<EventList>> chunks,
                                             EventList accumulator, quint64 generation) {
  if (generation != publishGeneration_)
    return; // a newer publication took over
  if (k >= chunks->size()) {
    publishing_ = false;
    publishingList_.clear();
    if (signedIn_)
      writeCacheDetached();
    uploadRemindersAndSyncToServer();
    return;
  }
  const EventList &chunk = (*chunks)[k];
  accumulator.insert(accumulator.end(), chunk.begin(), chunk.end());
  setState(CalendarEventListState::data(accumulator));
  auto alive = alive_;
  env_.afterFrame(context_.get(),
                  [this, alive, k, chunks, accumulator = std::move(accumulator), generation]() mutable {
                    if (*alive)
                      applyChunk(k + 1, std::move(chunks), std::move(accumulator), generation);
                  });
}

void CalendarEventListController::writeCacheDetached() {
  if (!fetchedConfirmed_)
    return;
  // Copying twenty thousand provider payloads costs more than a frame: the
  // copy is made on a worker, the write is started back on this thread.
  auto repository = repository_;
  QPointer<QObject> context = context_.get();
  EventList list = fetchedEvents_;
  QThreadPool::globalInstance()->start([repository, context, list = std::move(list)] {
    QList<EventEntity> events = plainEvents(list);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [repository, context, events = std::move(events)]() mutable {
          if (context)
            cacheEvents(repository, std::move(events));
        },
        Qt::QueuedConnection);
  });
}

void CalendarEventListController::uploadRemindersAndSyncToServer() {
  if (env_.uploadReminders)
    env_.uploadReminders(*this);
}

// --- single writes -----------------------------------------------------------

QCoro::Task<CalendarEventListController::WriteResult>
CalendarEventListController::writeSingle(SingleWrite write, TabType actingTab, bool doNotUpdateState,
                                         std::optional<EventList> prevState,
                                         std::optional<RecurringEventEditType> resultType) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref) {
    logEventList(write.withoutPreferences);
    co_return WriteResult{prevState ? *prevState : events(), std::nullopt, false, std::nullopt};
  }
  EventList prev = prevState ? std::move(*prevState) : events();
  EventList list = events();
  const QString placedKey = write.placed.uniqueId();
  // The events this write stands for, on screen and in the adopted list.
  auto touched = [&write, placedKey](const EventRef &e) {
    const QString key = e->uniqueId();
    return key == write.replacedKey || key == placedKey ||
           (!write.sentKey.isEmpty() && key == write.sentKey) ||
           (!write.replacedId.isEmpty() && event_merge::seriesId(*e) == write.replacedId);
  };
  // A write that publishes its own optimistic step drops the replaced event
  // and its occurrences. A step of a larger change (doNotUpdateState) works
  // on the list that change already built, which keeps what it means to keep
  // (the series and its changed days before a split), so it only puts its
  // own event in, as the provider's answer would.
  std::erase_if(list, [&](const EventRef &e) {
    const QString key = e->uniqueId();
    if (doNotUpdateState)
      return key == placedKey || (!write.sentKey.isEmpty() && key == write.sentKey);
    return key == write.replacedKey ||
           (!write.replacedId.isEmpty() && event_merge::seriesId(*e) == write.replacedId);
  });
  list.push_back(makeEventRef(std::move(write.placed)));
  event_merge::keepFirstByUniqueId(list);
  if (!doNotUpdateState) {
    lastLocalChangeAt_ = now();
    updateState(true, list, lastLocalChangeAt_);
  }
  const RecurringEventEditType applied = resultType.value_or(RecurringEventEditType::single);
  if (actingTab != tabType_ && signedIn_ && !doNotUpdateState) {
    // Mirrored once the acting tab's write is confirmed: the list this
    // controller adopts and caches takes the change too, or its next cache
    // write would put the former version back.
    EventList answered;
    if (write.keepAnswer)
      for (const EventRef &e : list)
        if (e->uniqueId() == placedKey)
          answered.push_back(e);
    fetchedEvents_ = optimistic::confirmedIf(std::move(fetchedEvents_), answered, touched);
    event_merge::keepFirstByUniqueId(fetchedEvents_);
  }
  if (actingTab != tabType_ || !signedIn_)
    co_return WriteResult{std::move(list), applied, true, std::nullopt};

  auto alive = alive_;
  lastRemoteWriteAt_ = now();
  auto calling = write.call(*pref);
  Result<std::optional<EventEntity>> answer = co_await std::move(calling);
  if (!*alive)
    co_return WriteResult{};
  lastRemoteWriteAt_ = now();
  if (answer.isLeft()) {
    if (doNotUpdateState)
      co_return WriteResult{std::move(prev), std::nullopt, false, std::nullopt};
    // Only this write is taken back; other writes still on their way stay.
    EventList back = optimistic::rolledBackIf(events(), fetchedEvents_, touched);
    updateState(true, back, lastLocalChangeAt_, true);
    co_return WriteResult{std::move(back), std::nullopt, false, std::nullopt};
  }
  if (!answer.value())
    co_return WriteResult{std::move(prev), std::nullopt, false, std::nullopt};
  const EventEntity &saved = *answer.value();
  const QString savedKey = saved.uniqueId();
  EventList settledList = events();
  std::erase_if(settledList, [&](const EventRef &e) {
    return event_merge::providerId(*e).isEmpty() || e->uniqueId() == savedKey ||
           (!write.sentKey.isEmpty() && e->uniqueId() == write.sentKey);
  });
  EventList answered;
  if (write.keepAnswer) {
    if (saved.isCancelled())
      answered.push_back(makeEventRef(saved.copyDeletedRecurringWith(
          event_merge::providerId(saved), saved.originalStartTime(), event_merge::seriesId(saved))));
    else
      answered.push_back(makeEventRef(saved));
    settledList.push_back(answered.back());
  }
  event_merge::keepFirstByUniqueId(settledList);
  if (!doNotUpdateState) {
    // Shown with the other writes still on their way; adopted (and cached)
    // with only what the server has confirmed.
    auto confirmedTouched = [&](const EventRef &e) { return touched(e) || e->uniqueId() == savedKey; };
    EventList adopted = optimistic::confirmedIf(fetchedEvents_, answered, confirmedTouched);
    event_merge::keepFirstByUniqueId(adopted);
    updateState(true, settledList, lastLocalChangeAt_);
    if (signedIn_) {
      fetchedEvents_ = std::move(adopted);
      writeCacheDetached();
    }
  }
  WriteResult out{std::move(settledList), applied, true, std::nullopt};
  out.saved = saved;
  co_return out;
}

QCoro::Task<CalendarEventListController::WriteResult> CalendarEventListController::upsertEvent(
    EventEntity event, bool isNew, std::optional<EventEntity> prior, TabType actingTab, bool doNotUpdateState,
    std::optional<EventList> prevState, std::optional<RecurringEventEditType> resultType) {
  const EventEntity &replaced = prior ? *prior : event;
  EventEntityChanges raise;
  raise.sequence = event_merge::sequenceNumber(event) + 1;
  EventEntity sent = event.copyWith(raise);
  SingleWrite write{"save without preferences",
                    replaced.uniqueId(),
                    event_merge::providerId(replaced),
                    event,
                    {},
                    sent.uniqueId(),
                    true};
  write.call = [repository = repository_, sent = std::move(sent), isNew, prior](LocalPrefEntity pref) {
    return isNew ? repository->insertCalendar(sent, std::move(pref))
                 : repository->updateCalendar(sent, prior, std::move(pref));
  };
  auto writing = writeSingle(std::move(write), actingTab, doNotUpdateState, std::move(prevState), resultType);
  co_return co_await std::move(writing);
}

QCoro::Task<CalendarEventListController::WriteResult>
CalendarEventListController::deleteEvent(EventEntity event, TabType actingTab, bool doNotUpdateState,
                                         std::optional<EventList> prevState,
                                         std::optional<RecurringEventEditType> resultType) {
  SingleWrite write{"delete without preferences",
                    event.uniqueId(),
                    event_merge::providerId(event),
                    event.copyDeletedWith(),
                    {},
                    {},
                    false};
  write.call = [repository = repository_, event](LocalPrefEntity pref) {
    return repository->deleteCalendar(event, std::move(pref));
  };
  auto writing = writeSingle(std::move(write), actingTab, doNotUpdateState, std::move(prevState), resultType);
  co_return co_await std::move(writing);
}

// --- the entry of every edit -------------------------------------------------

QCoro::Task<std::optional<RecurringEventEditType>> CalendarEventListController::editCalendarEvent(
    bool isNew, std::optional<EventEntity> newEvent, std::optional<EventEntity> priorEvent,
    QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType actingTab,
    std::optional<RecurringEventEditType> recurringType, std::optional<EventEntity> splitOff) {
  auto applying = applyEdit(isNew, std::move(newEvent), std::move(priorEvent), occurrenceEnd, occurrenceStart,
                            actingTab, recurringType, std::move(splitOff));
  EditOutcome outcome = co_await std::move(applying);
  co_return outcome.scope;
}

QCoro::Task<CalendarEventListController::EditOutcome> CalendarEventListController::applyEdit(
    bool isNew, std::optional<EventEntity> newEvent, std::optional<EventEntity> priorEvent,
    QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType actingTab,
    std::optional<RecurringEventEditType> recurringType, std::optional<EventEntity> splitOff) {
  if (priorEvent && hasRule(*priorEvent)) {
    std::optional<RecurringEventEditType> scope = recurringType;
    if (newEvent && newEvent->calendar().id != priorEvent->calendar().id) {
      // A series that changes calendar moves as a whole.
      scope = RecurringEventEditType::allEvents;
    } else if (!scope) {
      auto alive = alive_;
      co_await delay(scopePopupDelayMs, context_.get());
      if (!*alive)
        co_return EditOutcome{};
      auto asking = env_.askRecurringScope();
      scope = co_await std::move(asking);
      if (!*alive || !scope)
        co_return EditOutcome{std::nullopt, std::nullopt, true};
      env_.closeRoutesAboveFirst();
    }
    auto editing = updateRecurringEvent(std::move(newEvent), *priorEvent, *scope, occurrenceEnd,
                                        occurrenceStart, actingTab, std::move(splitOff));
    EditOutcome done = co_await std::move(editing);
    co_return done;
  }
  if (!newEvent) {
    if (!priorEvent)
      co_return EditOutcome{};
    auto deleting = deleteEvent(*priorEvent, actingTab);
    WriteResult r = co_await std::move(deleting);
    co_return EditOutcome{r.scope, std::move(r.saved)};
  }
  EventEntity saved = !isNew && priorEvent ? keepSeriesLink(*newEvent, *priorEvent) : *newEvent;
  auto saving = upsertEvent(std::move(saved), isNew, std::move(priorEvent), actingTab);
  WriteResult r = co_await std::move(saving);
  co_return EditOutcome{r.scope, std::move(r.saved)};
}

// --- repeating events --------------------------------------------------------

QCoro::Task<CalendarEventListController::EditOutcome>
CalendarEventListController::updateRecurringEvent(std::optional<EventEntity> newEvent, EventEntity acted,
                                                  RecurringEventEditType type, QDateTime occurrenceEnd,
                                                  QDateTime occurrenceStart, TabType actingTab,
                                                  std::optional<EventEntity> splitOff) {
  const EventList current = events();
  std::optional<EventEntity> series;
  const QString seriesOfActed = event_merge::seriesId(acted);
  if (seriesOfActed.isEmpty())
    series = acted;
  else if (const EventEntity *s = findByEventId(current, seriesOfActed))
    series = *s;
  if (!series || !series->startDateTime() || !series->endDateTime())
    co_return EditOutcome{};
  const QDateTime seriesStart = *series->startDateTime();
  const QDateTime seriesEnd = *series->endDateTime();
  std::optional<RecurrenceRule> seriesRule = event_fields::rule(acted);
  if (!seriesRule)
    seriesRule = event_fields::rule(*series);
  if (!seriesRule)
    co_return EditOutcome{};
  std::optional<RecurrenceRule> newRule;
  if (newEvent) {
    newRule = event_fields::rule(*newEvent);
    if (newRule && *newRule == *seriesRule) {
      newRule = reaimRule(*seriesRule, occurrenceStart, newEvent->startDate(), WeekdayOrdinals::followNewDay);
      if (type == RecurringEventEditType::thisAndFutureEvents)
        newRule = recurring_event_edit::followingRule(*newRule, *seriesRule, seriesStart,
                                                      acted.originalStartTime().value_or(occurrenceStart));
    }
  }

  switch (type) {
  case RecurringEventEditType::single:
    co_return EditOutcome{RecurringEventEditType::single, std::nullopt};
  case RecurringEventEditType::thisEventOnly: {
    auto editing = editThisEventOnly(std::move(newEvent), std::move(acted), occurrenceStart, actingTab);
    std::optional<RecurringEventEditType> r = co_await std::move(editing);
    co_return EditOutcome{r, std::nullopt};
  }
  case RecurringEventEditType::thisAndFutureEvents: {
    auto editing =
        editThisAndFuture(std::move(newEvent), std::move(acted), std::move(series), *seriesRule,
                          std::move(newRule), seriesStart, occurrenceStart, actingTab, std::move(splitOff));
    EditOutcome r = co_await std::move(editing);
    co_return r;
  }
  case RecurringEventEditType::allEvents: {
    auto editing = editAllEvents(std::move(newEvent), std::move(acted), std::move(series), std::move(newRule),
                                 seriesStart, seriesEnd, occurrenceEnd, occurrenceStart, actingTab);
    std::optional<RecurringEventEditType> r = co_await std::move(editing);
    co_return EditOutcome{r, std::nullopt};
  }
  }
  co_return EditOutcome{};
}

QCoro::Task<std::optional<RecurringEventEditType>>
CalendarEventListController::editThisEventOnly(std::optional<EventEntity> newEvent, EventEntity acted,
                                               QDateTime occurrenceStart, TabType actingTab) {
  const QString actedId = event_merge::providerId(acted);
  const QString actedSeries = event_merge::seriesId(acted);
  const QString occurrenceId = recurring_event_edit::occurrenceId(acted, occurrenceStart);
  const EventList fallback = events();
  EventList optimistic = fallback;
  // The stand-in for an occurrence the list did not hold: its id follows
  // Google's occurrence ids, which Graph's are not.
  QString standInKey;
  if (!newEvent) {
    if (actedSeries.isEmpty()) {
      optimistic.push_back(
          makeEventRef(acted.copyDeletedRecurringWith(occurrenceId, occurrenceStart, actedId)));
      standInKey = optimistic.back()->uniqueId();
    } else {
      std::erase_if(optimistic, [&](const EventRef &e) { return event_merge::providerId(*e) == actedId; });
      optimistic.push_back(
          makeEventRef(acted.copyDeletedRecurringWith(actedId, occurrenceStart, actedSeries)));
    }
  } else {
    EventEntityChanges c;
    c.iCalUID = event_fields::iCalUID(acted);
    c.removeRecurrence = true;
    if (actedSeries.isEmpty()) {
      c.id = occurrenceId;
      c.recurringEventId = actedId;
      c.originalStartTime = occurrenceStart;
      optimistic.push_back(makeEventRef(newEvent->copyWith(c)));
      standInKey = optimistic.back()->uniqueId();
    } else {
      c.id = actedId;
      c.recurringEventId = actedSeries;
      c.originalStartTime = acted.originalStartTime().value_or(occurrenceStart);
      const EventRef placeholder = makeEventRef(newEvent->copyWith(c));
      for (EventRef &e : optimistic)
        if (event_merge::providerId(*e) == actedId)
          e = placeholder;
    }
  }
  event_merge::keepFirstByUniqueId(optimistic);
  lastLocalChangeAt_ = now();
  updateState(true, optimistic, lastLocalChangeAt_);
  if (!signedIn_)
    co_return RecurringEventEditType::thisEventOnly;

  const std::optional<LocalPrefEntity> pref = env_.preferences();
  const bool acting = actingTab == tabType_;
  if (!pref)
    co_return undoUnsaved(acting, fallback, RecurringEventEditType::thisEventOnly);
  auto alive = alive_;
  auto looking = repository_->getInstnace(acted, *pref, occurrenceStart);
  Result<std::optional<EventEntity>> found = co_await std::move(looking);
  if (!*alive)
    co_return std::nullopt;
  // Without the provider's own occurrence nothing can be written: the
  // change must not stay on screen as if it had been saved.
  if (found.isLeft() || !found.value())
    co_return undoUnsaved(acting, fallback, RecurringEventEditType::thisEventOnly);
  const EventEntity &occurrence = *found.value();
  EventEntity toSave = occurrence;
  if (!newEvent) {
    EventEntityChanges cancel;
    cancel.status = QStringLiteral("cancelled");
    toSave = occurrence.copyWith(cancel);
  } else {
    EventEntityChanges c;
    c.id = event_merge::providerId(occurrence);
    c.iCalUID = event_fields::iCalUID(occurrence);
    c.recurringEventId = event_merge::seriesId(occurrence);
    c.originalStartTime = occurrence.originalStartTime();
    c.removeRecurrence = true;
    toSave = newEvent->copyWith(c);
  }
  auto saving = upsertEvent(toSave, false, acted, actingTab, true, fallback);
  WriteResult r = co_await std::move(saving);
  if (!*alive)
    co_return std::nullopt;
  if (!r.ok)
    co_return undoUnsaved(acting, fallback, RecurringEventEditType::thisEventOnly);
  // The provider's occurrence stands for the stand-in, also under an id of
  // its own: both kept would draw the moved day twice.
  if (!standInKey.isEmpty() && standInKey != toSave.uniqueId())
    std::erase_if(r.list, [&](const EventRef &e) { return e->uniqueId() == standInKey; });
  updateState(false, settled(std::move(r.list)), lastLocalChangeAt_);
  co_return RecurringEventEditType::thisEventOnly;
}

QCoro::Task<CalendarEventListController::EditOutcome> CalendarEventListController::editThisAndFuture(
    std::optional<EventEntity> newEvent, EventEntity acted, std::optional<EventEntity> series,
    RecurrenceRule seriesRule, std::optional<RecurrenceRule> newRule, QDateTime seriesStart,
    QDateTime occurrenceStart, TabType actingTab, std::optional<EventEntity> splitOff) {
  const QDateTime splitAt = acted.originalStartTime().value_or(occurrenceStart);
  const std::optional<RecurrenceRule> cut =
      recurring_event_edit::truncatedRule(seriesRule, seriesStart, splitAt);
  std::optional<EventEntity> truncated;
  if (cut && series) {
    EventEntityChanges c;
    c.rrule = *cut;
    // A copy is read without the sample's shift, so the kept part is given
    // the times it is shown at; with only its rule changed a signed-out
    // series would jump back to the sample's stored dates and vanish.
    c.isAllDay = series->isAllDay();
    c.startDate = series->startDateTime();
    c.endDate = series->endDateTime();
    truncated = series->copyWith(c);
  }
  std::optional<EventEntity> fresh;
  if (newEvent && splitOff) {
    // A part built here would get an id of its own: a later change of the
    // acting tab's part would then not find it, and both would be drawn.
    fresh = std::move(splitOff);
  } else if (newEvent) {
    EventEntityInput in;
    in.calendar = newEvent->calendar();
    in.calendarType = newEvent->type();
    in.eventId = Utils::generateBase32HexStringFromTimestamp();
    in.title = event_fields::title(*newEvent).value_or(QString());
    in.description = event_fields::description(*newEvent);
    in.location = event_fields::location(*newEvent);
    in.conferenceLink = event_fields::conferenceLink(*newEvent);
    in.isAllDay = newEvent->isAllDay();
    in.start = newEvent->startDate();
    in.end = newEvent->endDate();
    in.attendees = newEvent->attendees();
    in.attachments = newEvent->attachments();
    in.reminders = newEvent->reminders().value_or(QList<EventReminderEntity>{});
    in.rrule = newRule;
    in.timeZone = event_fields::timeZone(*newEvent);
    in.sequence = newEvent->type() == CalendarEntityType::google
                      ? std::max(0, event_merge::sequenceNumber(*newEvent))
                      : 0;
    in.modifiedEvent = std::make_shared<const EventEntity>(*newEvent);
    in.doNotApplyDateOffset = true;
    fresh = EventEntity::create(in);
  }

  // Later changed occurrences belong to the part of the series that goes.
  const QString seriesKeyId = event_merge::providerId(series ? *series : acted);
  const QString seriesKey = series ? series->uniqueId() : QString();
  const QString actedKey = acted.uniqueId();
  const EventList fallback = events();
  EventList optimistic = fallback;
  std::erase_if(optimistic, [&](const EventRef &e) {
    const QString key = e->uniqueId();
    if (key == seriesKey || key == actedKey)
      return true;
    return !seriesKeyId.isEmpty() && event_merge::seriesId(*e) == seriesKeyId &&
           e->startDate() > occurrenceStart;
  });
  event_merge::keepFirstByUniqueId(optimistic);
  if (fresh)
    optimistic.push_back(makeEventRef(*fresh));
  if (truncated)
    optimistic.push_back(makeEventRef(*truncated));
  lastLocalChangeAt_ = now();
  const QDateTime stamp = lastLocalChangeAt_;
  updateState(true, optimistic, stamp);

  const bool acting = actingTab == tabType_ && signedIn_;
  auto alive = alive_;
  // The new series is written first: when that fails the old one has not
  // been touched, so no occurrence is lost.
  EventList afterFirst = fallback;
  std::optional<EventEntity> inserted;
  if (fresh) {
    auto inserting = upsertEvent(*fresh, true, acted, actingTab, true, fallback);
    WriteResult first = co_await std::move(inserting);
    if (!*alive)
      co_return EditOutcome{};
    if (!first.ok) {
      if (acting)
        updateState(true, fallback, lastLocalChangeAt_, true);
      co_return EditOutcome{};
    }
    afterFirst = std::move(first.list);
    inserted = std::move(first.saved);
  }
  WriteResult second;
  if (truncated) {
    auto cutting = upsertEvent(*truncated, false, acted, actingTab, true, afterFirst);
    second = co_await std::move(cutting);
  } else {
    // No occurrence before the split: the old series goes as a whole.
    auto deleting = deleteEvent(series ? *series : acted, actingTab, true, afterFirst);
    second = co_await std::move(deleting);
  }
  if (!*alive)
    co_return EditOutcome{};
  if (!second.ok) {
    if (acting) {
      if (inserted)
        if (const std::optional<LocalPrefEntity> pref = env_.preferences())
          takeBack(repository_, *inserted, *pref);
      updateState(true, fallback, lastLocalChangeAt_, true);
    }
    co_return EditOutcome{};
  }
  EventList result = std::move(second.list);
  // The cut worked on the list shown meanwhile, which still holds the new
  // part under the id it was sent with; a provider that gives ids of its
  // own (Graph) stored it under another, which is the one later changes
  // must find.
  if (inserted && fresh && inserted->uniqueId() != fresh->uniqueId()) {
    const QString sentKey = fresh->uniqueId();
    std::erase_if(result, [&](const EventRef &e) { return e->uniqueId() == sentKey; });
    result.push_back(makeEventRef(*inserted));
    event_merge::keepFirstByUniqueId(result);
  }
  updateState(false, settled(std::move(result)), stamp);
  // The other tabs take this part as the provider stored it.
  co_return EditOutcome{RecurringEventEditType::thisAndFutureEvents, inserted ? inserted : fresh};
}

QCoro::Task<std::optional<RecurringEventEditType>> CalendarEventListController::editAllEvents(
    std::optional<EventEntity> newEvent, EventEntity acted, std::optional<EventEntity> series,
    std::optional<RecurrenceRule> newRule, QDateTime seriesStart, QDateTime seriesEnd,
    QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType actingTab) {
  if (!series)
    co_return std::nullopt;
  if (!newEvent) {
    auto deleting = deleteEvent(*series, actingTab, false, std::nullopt, RecurringEventEditType::allEvents);
    WriteResult r = co_await std::move(deleting);
    co_return r.scope;
  }
  EventEntityChanges c;
  c.isAllDay = newEvent->isAllDay();
  if (newRule)
    c.rrule = *newRule;
  else
    c.removeRecurrence = true;
  c.startDate = recurring_event_edit::shiftedByDays(seriesStart, occurrenceStart, newEvent->startDate());
  c.endDate = recurring_event_edit::shiftedByDays(seriesEnd, occurrenceEnd, newEvent->endDate());
  EventEntity saved = *newEvent;
  if (event_merge::seriesId(acted).isEmpty()) {
    saved = newEvent->copyWith(c);
  } else {
    c.calendar = newEvent->calendar();
    c.title = event_fields::title(*newEvent);
    c.description = event_fields::description(*newEvent);
    c.location = event_fields::location(*newEvent);
    c.reminders = newEvent->reminders();
    c.attendees = newEvent->attendees();
    c.modifiedEvent = std::make_shared<const EventEntity>(*newEvent);
    saved = series->copyWith(c);
  }
  auto saving =
      upsertEvent(saved, false, *series, actingTab, false, std::nullopt, RecurringEventEditType::allEvents);
  WriteResult r = co_await std::move(saving);
  co_return r.scope;
}

// --- invitation answers ------------------------------------------------------

QCoro::Task<bool> CalendarEventListController::responseCalendarInvitation(EventEntity event,
                                                                          EventAttendeeResponseStatus status,
                                                                          TabType tab) {
  const std::optional<EventAttendeeEntity> own = event.ownAttendee();
  if (!own)
    co_return false; // nothing to answer with; no list changes
  EventAttendeeEntity answered = *own;
  answered.responseStatus = status;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return false;
  const EventList fallback = events();
  QList<EventAttendeeEntity> attendees{answered};
  for (const EventAttendeeEntity &a : event.attendees()) {
    const bool known = std::any_of(attendees.begin(), attendees.end(),
                                   [&](const EventAttendeeEntity &b) { return b.hasEmail(a.email); });
    if (!known)
      attendees << a;
  }
  EventEntityChanges c;
  c.attendees = attendees;
  const QString key = event.uniqueId();
  EventList list = fallback;
  std::erase_if(list, [&](const EventRef &e) { return e->uniqueId() == key; });
  list.push_back(makeEventRef(event.copyWith(c)));
  event_merge::keepFirstByUniqueId(list);
  lastLocalChangeAt_ = now();
  updateState(true, list, lastLocalChangeAt_);
  if (tab != tabType_)
    co_return true;

  auto alive = alive_;
  auto answering = repository_->responseInvitation(event, answered, event.calendar(), *pref);
  Result<std::optional<EventEntity>> answer = co_await std::move(answering);
  if (!*alive)
    co_return false;
  if (answer.isLeft()) {
    updateState(true, fallback, lastLocalChangeAt_, true);
    co_return false;
  }
  if (!answer.value())
    co_return false;
  const EventEntity &saved = *answer.value();
  const QString savedKey = saved.uniqueId();
  const QString calendarId = event.calendar().id;
  EventList settledList = events();
  std::erase_if(settledList, [&](const EventRef &e) {
    return event_merge::providerId(*e).isEmpty() ||
           (e->uniqueId() == savedKey && e->calendar().id == calendarId);
  });
  settledList.push_back(makeEventRef(saved));
  event_merge::keepFirstByUniqueId(settledList);
  updateState(false, settledList, lastLocalChangeAt_);
  co_return true;
}

// --- providers and indicators ------------------------------------------------

const Provider<CalendarEventListController> &calendarEventListControllerProvider(TabType tab) {
  static const Family<CalendarEventListController, TabType> family(
      "calendarEventListControllerProvider",
      [](Ref &ref, const TabType &tabType) {
        auto controller = std::make_shared<CalendarEventListController>(
            tabType, ref.read(calendarRepositoryProvider),
            CalendarEventListEnv::withDefaults({}, &ref.container()));
        // Signed in, the cached events are shown with the window's first
        // frame.
        if (controller->signedIn())
          controller->holdFirstFrameUntilCached(FirstFrameHolds::take());
        std::weak_ptr<CalendarEventListController> weak = controller;
        QTimer::singleShot(0, [weak] {
          if (auto c = weak.lock())
            c->initializeLocalData();
        });
        return controller;
      },
      true);
  return family(tab);
}

ValueNotifier<std::optional<bool>> &tabCalendarEventLoadingListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}
ValueNotifier<std::optional<bool>> &tabCalendarEventSuccessListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}
ValueNotifier<std::optional<bool>> &homeCalendarEventLoadingListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}
ValueNotifier<std::optional<bool>> &homeCalendarEventSuccessListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}

} // namespace zarizo
