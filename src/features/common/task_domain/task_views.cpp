#include "features/common/task_domain/task_entity.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "components/recurrence/recurrence_instances.h"
#include "config/core/global_notifiers.h"
#include "config/theme/value_extensions.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/date_format.h"
#include "platform/async/clock.h"

namespace zarizo {

namespace {

std::optional<QDateTime> displayTime(const std::optional<QDateTime> &stored, bool noOffset) {
  if (!stored)
    return std::nullopt;
  if (isSignedIn())
    return stored->toLocalTime();
  if (noOffset)
    return stored;
  return stored->addMSecs(dateOffset().count());
}

QDateTime withTimeOf(const QDate &day, const QDateTime &time) {
  return QDateTime(day, time.time());
}

// The day on which the occurrence running at `date` started (or `date`).
QDate occurrenceDay(const RecurrenceRule &rule, const QDateTime &start, qint64 lengthMs,
                    const QDateTime &date) {
  const QDateTime from = std::min(date, start);
  const qint64 minutes = lengthMs / 60000;
  RecurrenceInstanceQuery q;
  q.start = from;
  // Only an occurrence that began less than the length before `date` can be
  // running at it: the expansion opens there (a day earlier, for a clock
  // change in between) rather than at a start that may be decades back.
  q.after = std::max(from, date.addSecs(-std::max<qint64>(minutes, 0) * 60).addDays(-1));
  q.includeAfter = true;
  q.before = date;
  q.includeBefore = true;
  std::optional<QDateTime> last;
  RecurrenceInstances instances = rule.getInstances(q);
  while (auto next = instances.next())
    last = *next;
  if (last && *last < date && last->addSecs(minutes * 60) > date)
    return last->date();
  return date.date();
}

} // namespace

std::optional<QDateTime> TaskEntity::startAt() const {
  return displayTime(storedStartAt, doNotApplyDateOffset);
}

std::optional<QDateTime> TaskEntity::endAt() const {
  return displayTime(storedEndAt, doNotApplyDateOffset);
}

QDateTime TaskEntity::startDate() const {
  if (auto s = startAt())
    return *s;
  if (linkedEvent)
    return linkedEvent->startDate();
  return taskNoDate();
}

QDateTime TaskEntity::endDate() const {
  if (auto e = endAt())
    return *e;
  if (linkedEvent)
    return linkedEvent->endDate();
  return taskNoDate();
}

QDate TaskEntity::startDateOnly() const {
  return startDate().date();
}

QDate TaskEntity::editedStartDateOnly() const {
  return editedStartTime ? editedStartTime->date() : startDate().date();
}

QDate TaskEntity::editedEndDateOnly() const {
  return editedEndTime ? editedEndTime->date() : endDate().date();
}

QList<QDate> TaskEntity::editedDateOnlyList() const {
  // Calendar days, so a daylight-saving change neither repeats nor skips a day.
  QList<QDate> days;
  const QDate last = editedEndDateOnly();
  for (QDate d = editedStartDateOnly(); d.isValid() && d <= last; d = d.addDays(1))
    days << d;
  if (days.isEmpty())
    days << editedStartDateOnly();
  return days;
}

qint64 deviceInstantMs(const QDateTime &value) {
  // A local date-time's instant through the zone the calendar reads: libc's
  // local time looks at /etc/localtime again for each one when TZ is unset,
  // which a list of thousands of tasks pays for on every regroup.
  if (value.timeSpec() != Qt::LocalTime || !value.isValid())
    return value.toMSecsSinceEpoch();
  return DeviceZone::instantOf(DeviceZone::wallClock(value)) + value.time().msec();
}

qint64 TaskEntity::durationMs() const {
  return deviceInstantMs(endDate()) - deviceInstantMs(startDate());
}

bool TaskEntity::isAllDay() const {
  if (linkedEvent)
    return linkedEvent->isAllDay();
  return storedIsAllDay.value_or(false);
}

bool TaskEntity::isOverdue() const {
  const QDate day = isAllDay() ? editedStartDateOnly() : editedEndDateOnly();
  return day < Clock::instance().now().date();
}

bool TaskEntity::isUnscheduled() const {
  return !startAt() && !endAt();
}

bool TaskEntity::isLongDurationTask() const {
  return durationMs() / 3'600'000 >= 24 && !isAllDay() && editedDateOnlyList().size() > 1;
}

bool TaskEntity::isInDay() const {
  return durationMs() / 86'400'000 == 0;
}

bool TaskEntity::isMaybe() const {
  return linkedEvent && linkedEvent->isMaybe();
}

bool TaskEntity::isRequest() const {
  return linkedEvent && linkedEvent->isRequest();
}

QString TaskEntity::uniqueId() const {
  if (id)
    return *id;
  if (linkedEvent)
    return linkedEvent->uniqueId();
  return QString();
}

QString TaskEntity::getEditedUniqueId(const std::optional<QDateTime> &date) const {
  const QString base = uniqueId();
  if (!isLongDurationTask() || !date)
    return rrule ? base + QLatin1Char('@') + taskDateText(editedStartTime) : base;
  const QString day = taskDateText(date->date().startOfDay());
  if (!rrule)
    return base + QLatin1Char('@') + day;
  return base + QLatin1Char('@') + taskDateText(editedStartTime) + QLatin1Char('@') + day;
}

QString TaskEntity::eventId() const {
  if (linkedEvent)
    return linkedEvent->providerEventId();
  return id.value_or(QString());
}

QString TaskEntity::calendarId() const {
  return linkedEvent ? linkedEvent->calendarId() : QStringLiteral("taskCalendarId");
}

QString TaskEntity::calendarType() const {
  return linkedEvent ? linkedEvent->typeName() : QStringLiteral("task");
}

QString TaskEntity::calendarName() const {
  return linkedEvent ? linkedEvent->calendarName() : QStringLiteral("task");
}

QString TaskEntity::calendarMail() const {
  if (linkedEvent)
    return linkedEvent->calendarMail().value_or(QString());
  return QStringLiteral("task");
}

std::optional<QString> TaskEntity::title() const {
  return linkedEvent ? linkedEvent->title() : storedTitle;
}

std::optional<quint32> TaskEntity::backgroundColor() const {
  if (!linkedEvent)
    return storedBackgroundColor;
  const auto hex = linkedEvent->calendarColorHex();
  if (!hex)
    return std::nullopt;
  const auto color = ColorX::fromHex(*hex);
  return color ? std::optional<quint32>(color->rgba()) : std::nullopt;
}

std::optional<QString> TaskEntity::conferenceLink() const {
  return linkedEvent ? linkedEvent->conferenceLink() : std::nullopt;
}

QString TaskEntity::getStartTimeString(const QDateTime &date) const {
  if (linkedEvent)
    return linkedEvent->getStartTimeString(date);
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
  const QDateTime start = startAt().value_or(epoch);
  const QDateTime end = endAt().value_or(epoch);
  const QDate day = rrule ? occurrenceDay(*rrule, start, start.msecsTo(end), date) : start.date();
  return DateTimeX::timeString(withTimeOf(day, start));
}

QString TaskEntity::getTimeString(const QDateTime &date) const {
  if (linkedEvent)
    return linkedEvent->getStartTimeString(date);
  const QDateTime start = startDate();
  const QDateTime end = endDate();
  const qint64 length = durationMs();
  const QDate day = rrule ? occurrenceDay(*rrule, start, length, date) : start.date();
  const QDateTime shownStart = withTimeOf(day, start);
  const QDateTime shownEnd = withTimeOf(shownStart.addSecs(length / 60000 * 60).date(), end);
  if (isAllDay())
    return QStringLiteral("All day");
  if (isInDay())
    return DateTimeX::timeString(shownStart) + QStringLiteral(" - ") + DateTimeX::timeString(shownEnd);
  const QString sep = QStringLiteral(" \u2022 ");
  return Utils::formatDateSkeleton(shownStart, QStringLiteral("yMMMEd")) + sep +
         DateTimeX::timeString(shownStart) + QStringLiteral(" - ") +
         Utils::formatDateSkeleton(shownEnd, QStringLiteral("yMMMEd")) + sep +
         DateTimeX::timeString(shownEnd);
}

} // namespace zarizo
