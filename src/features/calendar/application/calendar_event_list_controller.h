#pragma once

#include "config/core/first_frame_holds.h"
#include "config/core/tab_type.h"
#include "features/auth/domain/user_entity.h"
#include "features/calendar/application/calendar_event_merge.h"
#include "features/calendar/repository/calendar_repository.h"
#include "features/common/domain/recurring_edit_type.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarizo {

class CalendarEventListController;

// What an event list reaches outside itself; tests pass their own, the
// container form reads the auth and preference controllers.
struct CalendarEventListEnv {
  std::function<UserEntity()> user;
  // The preference record, nothing while it is not loaded.
  std::function<std::optional<LocalPrefEntity>()> preferences;
  // Done once the preference record has been read the first time.
  std::function<QCoro::Task<void>()> preferencesLoaded;
  // Asks for the scope of a change to a repeating event; nothing when the
  // popup is closed without a choice.
  std::function<QCoro::Task<std::optional<RecurringEventEditType>>()> askRecurringScope;
  // Closes every popup and dialog above the first route.
  std::function<void()> closeRoutesAboveFirst;
  // The signed-out sample events.
  std::function<QCoro::Task<EventList>()> sampleEvents;
  // Builds and hands over the backend reminder rows of the shown events.
  std::function<void(CalendarEventListController &)> uploadReminders;
  // Runs fn after the next frame (the next turn of the event loop).
  std::function<void(QObject *context, std::function<void()> fn)> afterFrame;

  static CalendarEventListEnv withDefaults(CalendarEventListEnv env, ContainerRef container = nullptr);
};

// The signed-in user and the preference record as the container holds them
// (the sample ones without a container).
std::function<UserEntity()> containerUserReader(ContainerRef container);
std::function<std::optional<LocalPrefEntity>()> containerPreferencesReader(ContainerRef container);

using CalendarEventListState = AsyncValue<EventList>;

// The calendar events one tab shows. Loads five months around the date on
// screen (each month once), merges provider answers by sequence number,
// publishes large lists a slice per frame, and applies every create, change,
// delete and invitation answer optimistically: only the controller of the
// acting tab writes to the provider; the others mirror the change. A failed
// write puts back exactly the list from before it.
class CalendarEventListController : public Notifier<CalendarEventListState> {
public:
  // A slice small enough to stay well inside one frame.
  static constexpr std::size_t publishChunkSize = 2500;
  static constexpr int scopePopupDelayMs = 300;

  CalendarEventListController(TabType tabType, std::shared_ptr<CalendarRepository> repository,
                              CalendarEventListEnv env);
  ~CalendarEventListController() override;

  TabType tabType() const { return tabType_; }
  bool signedIn() const { return signedIn_; }
  // The list being shown (the whole list also while its slices go out).
  EventList events() const;
  const EventList &fetchedEvents() const { return fetchedEvents_; }
  const QDateTime &displayDate() const { return displayDate_; }
  const std::map<QDate, bool> &loadedMonths() const { return loadedMonths_; }
  bool isPublishing() const { return publishing_; }
  QDateTime lastLocalChangeAt() const { return lastLocalChangeAt_; }

  QCoro::Task<void> load(QList<CalendarEntity> calendars, bool showLoading, QDateTime displayDate);
  QCoro::Task<void> refresh(QList<CalendarEntity> calendars, bool showLoading = false);
  QCoro::Task<void> initializeLocalData();
  // Keeps the window's first frame waiting until the start from the cache
  // has published (or found nothing).
  void holdFirstFrameUntilCached(FirstFrameHolds::Hold hold) { firstFrameHold_ = std::move(hold); }

  // Merges a window answer loaded since loadStartedAt and shows it unless a
  // remote write began meanwhile.
  void mergeLoadAnswer(CalendarEventResultEntity answer, const QDateTime &loadStartedAt);

  // The scope carried out, or nothing when nothing was written (the write
  // failed and was undone, the user chose no scope, or nothing could be
  // found to change). splitOff: when another tab already split the series
  // ("this and following"), the new part it made, so that every tab holds
  // that part under the same id.
  QCoro::Task<std::optional<RecurringEventEditType>>
  editCalendarEvent(bool isNew, std::optional<EventEntity> newEvent, std::optional<EventEntity> priorEvent,
                    QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType actingTab,
                    std::optional<RecurringEventEditType> recurringType = std::nullopt,
                    std::optional<EventEntity> splitOff = std::nullopt);

  // What an edit carried out: its scope, and the provider's own copy of a
  // single event (its id may differ from the one sent) or the new part of a
  // split series.
  struct EditOutcome {
    std::optional<RecurringEventEditType> scope;
    std::optional<EventEntity> saved;
    // No scope because the occurrence question was put away: nothing was
    // asked of the provider, so nothing failed.
    bool dismissed = false;
  };
  QCoro::Task<EditOutcome> applyEdit(bool isNew, std::optional<EventEntity> newEvent,
                                     std::optional<EventEntity> priorEvent, QDateTime occurrenceEnd,
                                     QDateTime occurrenceStart, TabType actingTab,
                                     std::optional<RecurringEventEditType> recurringType = std::nullopt,
                                     std::optional<EventEntity> splitOff = std::nullopt);

  // True when the answer was applied (by the provider, or mirrored on a tab
  // that is not the acting one).
  QCoro::Task<bool> responseCalendarInvitation(EventEntity event, EventAttendeeResponseStatus status,
                                               TabType tab);

  // Publishes a list when its stamp is not older than the last local change
  // and it passes the merge rules. restore: a list from before a failed
  // write, shown exactly as it was.
  void updateState(bool local, EventList list, const QDateTime &stamp, bool restore = false);
  void uploadRemindersAndSyncToServer();

  struct WriteResult {
    EventList list;
    std::optional<RecurringEventEditType> scope;
    bool ok = false;
    std::optional<EventEntity> saved;
  };

private:
  // One provider write of a single event. `placed` stands in the list at
  // once in place of `replacedKey` (and, with `replacedId`, that series'
  // occurrences); the call runs only in the acting tab; a failure puts
  // `prev` back; an answer replaces `placed` (and `sentKey`), itself too
  // when `keepAnswer`.
  struct SingleWrite {
    const char *withoutPreferences; // the log line when there are no preferences
    QString replacedKey;
    QString replacedId;
    EventEntity placed;
    std::function<QCoro::Task<Result<std::optional<EventEntity>>>(LocalPrefEntity)> call;
    QString sentKey;
    bool keepAnswer = false;
  };
  QCoro::Task<WriteResult> writeSingle(SingleWrite write, TabType actingTab, bool doNotUpdateState,
                                       std::optional<EventList> prevState,
                                       std::optional<RecurringEventEditType> resultType);
  QCoro::Task<WriteResult> upsertEvent(EventEntity event, bool isNew, std::optional<EventEntity> prior,
                                       TabType actingTab, bool doNotUpdateState = false,
                                       std::optional<EventList> prevState = std::nullopt,
                                       std::optional<RecurringEventEditType> resultType = std::nullopt);
  QCoro::Task<WriteResult> deleteEvent(EventEntity event, TabType actingTab, bool doNotUpdateState = false,
                                       std::optional<EventList> prevState = std::nullopt,
                                       std::optional<RecurringEventEditType> resultType = std::nullopt);
  QCoro::Task<EditOutcome> updateRecurringEvent(std::optional<EventEntity> newEvent, EventEntity acted,
                                                RecurringEventEditType type, QDateTime occurrenceEnd,
                                                QDateTime occurrenceStart, TabType actingTab,
                                                std::optional<EventEntity> splitOff);
  QCoro::Task<std::optional<RecurringEventEditType>> editThisEventOnly(std::optional<EventEntity> newEvent,
                                                                       EventEntity acted,
                                                                       QDateTime occurrenceStart,
                                                                       TabType actingTab);
  QCoro::Task<EditOutcome> editThisAndFuture(std::optional<EventEntity> newEvent, EventEntity acted,
                                             std::optional<EventEntity> series, RecurrenceRule seriesRule,
                                             std::optional<RecurrenceRule> newRule, QDateTime seriesStart,
                                             QDateTime occurrenceStart, TabType actingTab,
                                             std::optional<EventEntity> splitOff);
  QCoro::Task<std::optional<RecurringEventEditType>>
  editAllEvents(std::optional<EventEntity> newEvent, EventEntity acted, std::optional<EventEntity> series,
                std::optional<RecurrenceRule> newRule, QDateTime seriesStart, QDateTime seriesEnd,
                QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType actingTab);

  void publish(EventList list);
  void mergeOnWorker(EventList list, bool adopt, bool show, const QDateTime &stamp, bool local, bool restore);
  void finishPublication(EventList next, const QDateTime &stamp, bool local, bool restore,
                         quint64 generation);
  void applyChunk(std::size_t k, std::shared_ptr<std::vector<EventList>> chunks, EventList accumulator,
                  quint64 generation);
  void writeCacheDetached();
  QList<OAuthEntity> oauths() const;
  const EventEntity *findByEventId(const EventList &list, const QString &id) const;
  QDateTime now() const;
  // A change that could not be saved: the acting tab shows the list from
  // before it again and reports nothing; a mirror reports scope.
  std::optional<RecurringEventEditType> undoUnsaved(bool acting, const EventList &fallback,
                                                    RecurringEventEditType scope);
  // The shown list settled after provider answers: events with an id, one per uniqueId.
  static EventList settled(EventList list);

  TabType tabType_;
  std::shared_ptr<CalendarRepository> repository_;
  CalendarEventListEnv env_;
  bool signedIn_ = false;
  QString loadId_;
  QDateTime displayDate_;
  std::map<QDate, bool> loadedMonths_;
  QDateTime lastRemoteWriteAt_;
  QDateTime lastLocalChangeAt_;
  EventList fetchedEvents_;
  // Whether fetchedEvents_ holds a provider answer since the last refresh:
  // until then it is not the account's list, and it is not written over the
  // cached one (a start from the cache that quits before any answer keeps
  // its cache).
  bool fetchedConfirmed_ = false;
  // The whole list while its slices are published.
  EventList publishingList_;
  bool publishing_ = false;
  quint64 publishGeneration_ = 0;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  FirstFrameHolds::Hold firstFrameHold_;
};

// Who builds the backend reminder rows of an event list after it was
// published; set once by the reminder upload.
void setCalendarReminderUploader(std::function<void(CalendarEventListController &)> uploader);

// One controller per tab, auto-disposed when nothing listens.
const Provider<CalendarEventListController> &calendarEventListControllerProvider(TabType tab);

// Load indicators the calendar screens watch: unset, true or false. The
// calendar tab has its own pair; every other tab shares the home pair.
ValueNotifier<std::optional<bool>> &tabCalendarEventLoadingListener();
ValueNotifier<std::optional<bool>> &tabCalendarEventSuccessListener();
ValueNotifier<std::optional<bool>> &homeCalendarEventLoadingListener();
ValueNotifier<std::optional<bool>> &homeCalendarEventSuccessListener();

} // namespace zarizo
