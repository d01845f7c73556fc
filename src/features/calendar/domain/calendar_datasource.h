#pragma once

// What every calendar source (Google, Graph, the backend, the local cache)
// answers to. Failures come back as values.

#include "features/auth/domain/notification_entity.h"
#include "features/auth/domain/user_entity.h"
#include "features/calendar/domain/event_entity.h"
#include "features/common/task_domain/task_reminder_row.h"
#include "features/preference/domain/local_pref_entity.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// The answer of a window read: events by calendar id, and a second map of
// texts by calendar id (next-page tokens) that every source leaves empty and
// that merging treats like the first.
struct CalendarEventResultEntity {
  QMap<QString, QList<EventEntity>> eventLists;
  QMap<QString, std::optional<QString>> extra;
};

// One row of the backend table "calendar_reminder". Events and tasks upload
// the same row, so there is one record for both.
using CalendarReminderEntity = TaskCalendarReminderRow;
std::size_t qHash(const CalendarReminderEntity &value, std::size_t seed = 0);

// Account e-mail -> its calendars.
using CalendarListMap = QMap<QString, QList<CalendarEntity>>;

// Registers and forgets a provider's change notifications for calendars
// (watch channels, subscriptions). A source without one does nothing.
class CalendarChangeListener {
public:
  virtual ~CalendarChangeListener() = default;
  virtual QCoro::Task<void> attach(QList<CalendarEntity> calendars, LocalPrefEntity pref,
                                   UserEntity user) = 0;
  virtual QCoro::Task<void> detach(QList<CalendarEntity> calendars, LocalPrefEntity pref) = 0;
};

class CalendarDatasource {
public:
  virtual ~CalendarDatasource() = default;

  // The connection flow of this source's provider: the new account, or
  // nothing when the source connects no accounts.
  virtual QCoro::Task<Result<std::optional<OAuthEntity>>> integrate();

  virtual QCoro::Task<Result<CalendarListMap>> fetchCalendarLists(LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<Unit>> cacheCalendarLists(CalendarListMap calendars);
  virtual QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars,
                                                                         QDateTime startDateTime,
                                                                         QDateTime endDateTime,
                                                                         LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<Unit>> cacheEventLists(QList<EventEntity> events);
  virtual QCoro::Task<Result<QList<EventEntity>>>
  fetchEventsByIds(CalendarEntity calendar, QStringList eventIds, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(CalendarEntity calendar,
                                                                      LocalPrefEntity pref,
                                                                      QString recurringEventId,
                                                                      QDateTime occurrenceStart) = 0;
  virtual QCoro::Task<Result<EventEntity>> insertCalendar(EventEntity event, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<EventEntity>>
  updateCalendar(EventEntity event, std::optional<EventEntity> previous, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<EventEntity>> deleteCalendar(EventEntity event, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<EventEntity>> responseInvitation(EventEntity event, EventAttendeeEntity attendee,
                                                              CalendarEntity calendar,
                                                              LocalPrefEntity pref) = 0;
  // Only the backend source writes reminder rows; the others return at once.
  virtual QCoro::Task<Result<Unit>> saveReminders(bool isCalendar, NotificationEntity notification,
                                                  std::vector<CalendarReminderEntity> reminders,
                                                  QString userId);

  // Through the change listener, when one is set.
  virtual QCoro::Task<void> attachCalendarChangeListener(QList<CalendarEntity> calendars,
                                                         LocalPrefEntity pref, UserEntity user);
  virtual QCoro::Task<void> detachCalendarChangeListener(QList<CalendarEntity> calendars,
                                                         LocalPrefEntity pref);
  void setChangeListener(std::shared_ptr<CalendarChangeListener> listener) {
    changeListener_ = std::move(listener);
  }
  const std::shared_ptr<CalendarChangeListener> &changeListener() const { return changeListener_; }

private:
  std::shared_ptr<CalendarChangeListener> changeListener_;
};

} // namespace zarizo
