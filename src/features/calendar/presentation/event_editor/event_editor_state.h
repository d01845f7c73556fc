#pragma once

// The values both event editors (the desktop popup and the full form) keep
// while open, how they are filled, the changes the controls make, and the
// one save, delete and copy path. The event an editor was given is only
// read: every change builds a new event.

#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/rule_wording.h"
#include "config/core/tab_type.h"
#include "features/auth/domain/user_entity.h"
#include "features/calendar/application/calendar_usage_log.h"
#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/presentation/widgets/editor_presets.h"
#include "features/common/domain/connection_entity.h"
#include "features/common/task_domain/task_entity.h"
#include "features/common/task_domain/task_types.h"
#include "features/common/task_domain/task_upsert_options.h"
#include "features/preference/domain/local_pref_entity.h"

#include <QColor>
#include <QDateTime>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

enum class EventEditorKind { popup, form };

// What the opener gives an editor.
struct EventEditorParams {
  std::optional<EventEntity> event;
  std::optional<bool> proposedAllDay;
  std::optional<QDateTime> proposedStart, proposedEnd;
  QDateTime selectedDate;
  TabType tabType = TabType::calendar;
  std::optional<CalendarTaskEditSourceType> sourceType;
  std::optional<QDateTime> timedStartDate, timedEndDate;
  std::optional<QString> defaultTitle;
  std::optional<QString> initialTitle; // form only
  std::optional<QString> initialDescription;
  std::optional<CalendarEntity> initialCalendar; // form only
  std::optional<LinkedMessageEntity> linkedMessage;
  std::optional<LinkedMailEntity> linkedMail;
  std::vector<LinkedMessageEntity> linkedMessages;
  std::vector<LinkedMailEntity> linkedMails;
  bool isNewDraft = false;
  std::optional<bool> initialIsEdited;
  bool forceSave = false;
  std::optional<QColor> toolbarColor;
  std::function<void()> onClose;
  std::function<void()> onSaved;
  std::function<void(const std::optional<QString> &)> onTitleChanged;
  std::function<void(const QString &)> onDescriptionChanged;
  std::function<void(const QColor &)> onColorChanged;
  std::function<void(const QDateTime &, const QDateTime &, bool)> onTimeChanged;
  std::function<void(const QDateTime &)> onStartDateChanged, onEndDateChanged;
  std::function<void(bool)> onAllDayChanged;
  std::function<void(const CalendarEntity &)> onCalendarChanged;
  std::function<void(const EventEntity &)> onEventEdited;
};

// The surroundings an editor reads once at opening; the widgets fill it from
// the provider container, tests set it directly.
struct EventEditorEnv {
  UserEntity user;
  std::optional<LocalPrefEntity> prefs;
  // Account by account, in the calendar list's order.
  QList<CalendarEntity> calendars;
  QDateTime now;
  QString deviceTimeZone;
  std::shared_ptr<const RuleWording> wording;
  // The contact search; none when the preference controller does not exist.
  std::function<QCoro::Task<QList<ConnectionEntity>>(QString)> searchConnections;
  // Stores the last-used list / the last create type; none without a controller.
  std::function<QCoro::Task<bool>(LocalPrefEntity)> setPrefs;
  using TaskWrite =
      std::function<QCoro::Task<bool>(CalendarTaskEditSourceType, TabType, TaskEntity, TaskUpsertOptions)>;
  // The linked task's write (the installed default's when unset).
  TaskWrite upsertTask;
  // A toast with one named action ("Retry"); the application's toast by default.
  std::function<void(const QString &message, const QString &action, std::function<void()> onAction)>
      showActionToast;

  // Reads the current provider container (placeholders when there is none).
  static EventEditorEnv fromContainer();
  // The task feature installs its task write (TaskAction.upsertTask) as the
  // default of every editor's linked task.
  static void installDefaultTaskWrite(TaskWrite write);
};

// The marker of a conference that is created when the event is saved.
inline const QString kConferenceAdded = QStringLiteral("added");
namespace EventEditorTexts {
inline constexpr const char *created = "Event created";
inline constexpr const char *saveFailed = "The event could not be saved.";
inline constexpr const char *retry = "Retry";
inline constexpr const char *linkCopied = "Link copied to clipboard";
} // namespace EventEditorTexts

// The conference links that may be opened or copied: http and https only.
bool isWebLink(const QString &link);
// The link as shown: its first "https://", then its first "http://" removed.
QString shownConferenceLink(const QString &link);
// "15m", "1h", "1h 15m".
QString durationChipLabel(int minutes);
inline constexpr std::array<int, 7> kDurationChips{15, 30, 45, 60, 75, 90, 120};
// The form's reminder menu in minutes; -1 is "Custom...".
std::vector<int> formReminderMinutes(bool isAllDay);

class EventEditorState {
public:
  EventEditorState(EventEditorKind kind, EventEditorParams params, EventEditorEnv env);

  EventEditorKind kind() const { return kind_; }
  const EventEditorParams &params() const { return params_; }
  const EventEditorEnv &env() const { return env_; }
  bool isPopup() const { return kind_ == EventEditorKind::popup; }

  // --- values ---------------------------------------------------------------
  std::optional<QString> title, description, location;
  QDateTime startDate, endDate;
  bool isAllDay = false;
  bool isAllDayInitial = false;
  QDateTime initialStartDate, initialEndDate;
  QDateTime savedStartDate, savedEndDate;
  std::optional<RecurrenceRule> rrule;
  // The event's own rule text when it does not read: shown, never changed,
  // and saved again as it was.
  std::optional<QString> unreadableRule;
  std::shared_ptr<const RuleWording> rruleWording;
  std::optional<CalendarEntity> selectedCalendar;
  QList<CalendarEntity> calendars;
  QList<EventAttendeeEntity> attendees;
  QList<EventReminderEntity> reminders;
  QList<EventAttachmentEntity> attachments;
  std::optional<QString> conferenceLink;
  bool isCopied = false;
  std::optional<EventAttendeeResponseStatus> respondingStatus;
  std::optional<QString> titleHint;
  std::optional<int> titleMaxLines = 2;
  QString eventId; // popup
  bool isEdited = false;
  bool isDiscarded = false;
  QList<EventAttendeeEntity> guestSuggestions;
  bool isGuestListExpanded = false;
  // When the guest summary was last tapped (the clock's ms): its arrow turns
  // from there, across the rebuild the tap makes.
  std::optional<qint64> guestListFlippedAtMs;
  bool showDifferentEndDate = false;

  // --- read-only ------------------------------------------------------------
  bool hasEvent() const { return params_.event.has_value(); }
  bool isOwned() const;
  bool canSeeOtherGuests() const;
  bool isFromCommandBar() const { return params_.tabType == TabType::global; }
  bool isRequest() const;
  bool isModifiable() const;
  bool isEditable() const { return isModifiable() && !isRequest(); }
  bool isOrganizer() const;
  bool isSavable() const;
  bool isIncludeConferenceLink() const;
  bool isMultiDay() const { return startDate.date() != endDate.date(); }
  RecurrenceOptionType recurrenceOptionType() const;
  QString repeatText() const;
  bool repeatOn() const { return rrule && rruleWording; }
  // The repeat control accepts changes (an unreadable rule never does).
  bool repeatEditable() const { return isEditable() && !unreadableRule; }
  int defaultDurationMinutes() const;
  // The own attendee entry of the selected calendar's address, when listed.
  std::optional<EventAttendeeEntity> ownGuestEntry() const;
  std::optional<QString> existingConferenceLink() const;
  bool showsAddConference() const;
  // Yes / No / Awaiting counts of the guest summary.
  QString guestCountsText() const;

  // --- changes ----------------------------------------------------------------
  void setTitle(const QString &text);
  void setDescription(const QString &text);
  void setLocation(const QString &text);
  void setStartDateTime(const QDateTime &t);
  void setEndDateTime(const QDateTime &t);
  void toggleAllDay();
  void setDuration(int minutes);
  void updateCalendar(const CalendarEntity &calendar);
  // The calendar list arrived after opening (it was still loading): the
  // editor offers it then. False when it already had calendars.
  bool takeCalendars(QList<CalendarEntity> arrived);
  void chooseRepeat(RecurrenceOptionType option);
  void setRule(const RecurrenceRule &rule);
  bool addReminder(const EventReminderEntity &reminder);
  void removeReminder(int index);
  void toggleConference();
  void removeConference();
  void addGuest(const EventAttendeeEntity &guest);
  void removeGuest(int index);
  void removeLastGuest();
  // The guest search over the account's contacts; at most 5, kept as
  // guestSuggestions.
  QCoro::Task<QList<EventAttendeeEntity>> searchGuests(QString query);
  static QList<EventAttendeeEntity> rankGuests(const QList<ConnectionEntity> &contacts,
                                               const QList<EventAttendeeEntity> &attendees,
                                               const QString &query, bool lastNameWins);

  // --- writes -----------------------------------------------------------------
  // The event as edited so far (popup's onEventEdited); none without a calendar.
  std::optional<EventEntity> liveEvent() const;
  // The event a save hands on.
  EventEntity buildEvent();
  QList<EventAttendeeEntity> guestListForSave();
  TaskEntity buildLinkedTask(const EventEntity &event) const;
  QDateTime previousStart() const { return initialStartDate; }
  QDateTime previousEnd() const { return isAllDayInitial ? initialEndDate.addDays(1) : initialEndDate; }
  QStringList nextLastUsed() const;

  QCoro::Task<void> save();
  // Pending edits are dropped first, so only the deletion (or the decline of
  // an invitation) is written.
  QCoro::Task<void> deleteEvent();
  void copy();
  QCoro::Task<void> respond(EventAttendeeResponseStatus status, std::function<void()> done);

  // Tells the opener.
  void notifyTime();
  void onEventChanged();

private:
  void chooseCalendars();
  void edited();
  int sequence() const;
  std::optional<QString> zoneName() const;
  EventEditorKind kind_;
  EventEditorParams params_;
  EventEditorEnv env_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
