#pragma once

#include "components/recurrence/recurrence_rule.h"
#include "features/common/domain/linked_mail_entity.h"
#include "features/common/domain/linked_message_entity.h"
#include "features/common/sample/onboarding_task_content.h"
#include "features/common/task_domain/task_event_types.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zarizo {

enum class TaskStatus { none, done, cancelled };

namespace TaskStatusX {
QString name(TaskStatus status);
// Any text but the three names reads as none.
TaskStatus fromName(const QString &text);
} // namespace TaskStatusX

// Lists of a task are shared between copies and never changed in place.
template <class T> using SharedList = std::shared_ptr<const std::vector<T>>;
template <class T> SharedList<T> makeSharedList(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}
const SharedList<LinkedMailEntity> &sharedEmptyLinkedMails();
const SharedList<LinkedMessageEntity> &sharedEmptyLinkedMessages();

struct TaskChanges;

// The one task type. Stored fields whose names the derived views also use
// carry a `stored` prefix: `startAt()` converts `storedStartAt` for display,
// `title()` follows a linked event, and so on.
struct TaskEntity {
  std::optional<QString> id;
  std::optional<QString> ownerId;
  std::optional<QString> storedTitle;
  std::optional<QString> description;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<QDateTime> storedStartAt;
  std::optional<QDateTime> storedEndAt;
  std::optional<bool> storedIsAllDay;
  std::shared_ptr<const RecurrenceRule> rrule;
  std::optional<QString> recurringTaskId;
  std::shared_ptr<const TaskLinkedEvent> linkedEvent;
  SharedList<LinkedMailEntity> linkedMails = sharedEmptyLinkedMails();
  SharedList<LinkedMessageEntity> linkedMessages = sharedEmptyLinkedMessages();
  TaskStatus status = TaskStatus::none;
  std::optional<QDateTime> recurrenceEndAt;
  SharedList<QDateTime> excludedRecurrenceDate; // null: absent
  SharedList<QString> editedRecurrenceTaskIds;  // null: absent
  SharedList<TaskEventReminder> reminders;      // null: absent
  std::optional<quint32> storedBackgroundColor; // ARGB
  // In memory only.
  std::optional<QDateTime> editedStartTime;
  std::optional<QDateTime> editedEndTime;
  bool doNotApplyDateOffset = false;

  // --- record ---------------------------------------------------------------
  // local: plain title and description (the cache), else encrypted (backend).
  Json toJson(bool local = false) const;
  // Throws JsonFormatError, RecordFormatError, RuleFormatError or CryptoError.
  static TaskEntity fromJson(const Json &json, bool local = false);
  // The one reader of task rows: a tree and a large cached text alike.
  static TaskEntity fromJson(const JsonView &json, bool local = false);
  TaskEntity copyWith(const TaskChanges &changes) const;
  // Lists and the linked event compare by identity (the same shared object).
  bool operator==(const TaskEntity &other) const;

  QString idText() const { return id.value_or(QString()); }
  bool hasRule() const { return rrule != nullptr; }

  // --- display times (follow the signed-in state) ---------------------------
  std::optional<QDateTime> startAt() const;
  std::optional<QDateTime> endAt() const;
  QDateTime startDate() const;
  QDateTime endDate() const;
  QDate startDateOnly() const;
  QDate editedStartDateOnly() const;
  QDate editedEndDateOnly() const;
  QList<QDate> editedDateOnlyList() const;
  qint64 durationMs() const;
  QString getTimeString(const QDateTime &date) const;
  QString getStartTimeString(const QDateTime &date) const;

  // --- tests ----------------------------------------------------------------
  bool isAllDay() const;
  bool isOverdue() const;
  bool isUnscheduled() const;
  bool isLongDurationTask() const;
  bool isInDay() const;
  bool isMaybe() const;
  bool isRequest() const;

  // --- identity -------------------------------------------------------------
  QString uniqueId() const;
  QString getEditedUniqueId(const std::optional<QDateTime> &date = std::nullopt) const;
  QString eventId() const;

  // --- calendar facade ------------------------------------------------------
  QString calendarId() const;
  QString calendarType() const;
  QString calendarName() const;
  QString calendarMail() const;
  std::optional<QString> title() const;
  std::optional<quint32> backgroundColor() const;
  std::optional<QString> conferenceLink() const;
};

// The named arguments of copyWith: a given value replaces the field, an
// absent one keeps it; only the two remove flags clear.
struct TaskChanges {
  std::optional<QString> id;
  std::optional<QString> ownerId;
  std::optional<QString> title;
  std::optional<QString> description;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<QDateTime> startAt;
  std::optional<QDateTime> endAt;
  std::optional<bool> isAllDay;
  std::optional<RecurrenceRule> rrule;
  std::shared_ptr<const TaskLinkedEvent> linkedEvent;
  std::optional<TaskStatus> status;
  std::optional<QString> recurringTaskId;
  SharedList<QDateTime> excludedRecurrenceDate;
  SharedList<QString> editedRecurrenceTaskIds;
  SharedList<TaskEventReminder> reminders;
  std::optional<quint32> backgroundColor;
  std::optional<QDateTime> editedStartTime;
  std::optional<QDateTime> editedEndTime;
  bool removeRrule = false;
  bool removeRecurringTaskId = false;
};

// The year-1000 midnight that stands for "no date".
QDateTime taskNoDate();
// "2025-09-13 06:00:00.000" (with "Z" for a UTC value): the text form joined
// into occurrence identities.
QString taskDateText(const std::optional<QDateTime> &value);

// The instant of a date-time in milliseconds; a local one is read in the
// device zone the calendar uses (see DeviceZone) instead of through libc.
qint64 deviceInstantMs(const QDateTime &value);

// The task of an onboarding sample (all-day, open, no rule, no links).
TaskEntity taskFromOnboardingContent(const OnboardingTaskContent &content);

// While one lives on a thread, the task readers there convert each instant
// to local time once: a cached list repeats its dates (the year-3000 end of
// every open series, shared start times, a one-off task's end as its
// recurrence end) and each conversion is costly in a list of thousands. It
// lives for one reading only, so a change of the system's zone is never missed.
class TaskDateMemo {
public:
  TaskDateMemo();
  ~TaskDateMemo();
  TaskDateMemo(const TaskDateMemo &) = delete;
  TaskDateMemo &operator=(const TaskDateMemo &) = delete;
  QDateTime localTime(qint64 utcMs);

private:
  TaskDateMemo *previous_;
  std::unordered_map<qint64, QDateTime> seen_;
};

// The readers of single row values. Both throw JsonFormatError (or
// RecordFormatError) on bad text.
QDateTime taskDateFromText(std::string_view text);
quint32 taskColorFromHex(const QString &text);

// Keeps the first task of each id, in place.
void uniqueById(std::vector<TaskEntity> &tasks);

} // namespace zarizo
