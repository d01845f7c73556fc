#pragma once

#include "features/auth/domain/notification_entity.h"
#include "features/auth/domain/user_entity.h"
#include "features/calendar/application/calendar_event_merge.h"
#include "features/calendar/domain/calendar_datasource.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace zarizo {

// What the event reminder upload reads from the rest of the application;
// tests pass their own, the container form reads the auth and preference
// controllers, the device id and the calendar repository.
struct EventReminderUploadEnv {
  std::function<UserEntity()> user;
  std::function<bool()> hasPreferences;
  std::function<QString()> deviceId;
  // The passphrase reminder titles are encrypted with (throws CryptoError
  // when none is set: nothing is uploaded then).
  std::function<QString()> passphrase;
  // This device's notification row.
  std::function<QCoro::Task<Result<NotificationEntity>>(QString deviceId, QString userId)> notification;
  // Hands the rows to the backend writer (shared with the task reminders).
  std::function<void(NotificationEntity, std::vector<CalendarReminderEntity>, QString userId)> saveReminders;

  static EventReminderUploadEnv withDefaults(EventReminderUploadEnv env, ContainerRef container = nullptr);
};

// Keeps the backend's event reminder rows ("calendar_reminder") in step with
// the events a calendar shows, while it shows the current month: one row per
// reminder of each one-off event, and per occurrence in the next 28 days of
// a series. Bursts of publications upload once, with the last rows.
namespace EventReminderUpload {

constexpr const char *debounceKey = "save_reminders:calendar";
constexpr int debounceMs = 1000;
constexpr qint64 horizonMs = 28LL * 86'400'000;

// The rows of a list at `now` whose reminder is still due (no network).
// Throws CryptoError from encrypting the titles.
std::vector<CalendarReminderEntity> reminderRows(const EventList &events, const QString &userId,
                                                 const QString &deviceId, const QDateTime &now,
                                                 const QString &passphrase);

// Builds the rows of the shown events and, after the notification row is
// read, hands them on under the one-second debounce. Answers the rows it
// computed (empty when it stopped early).
QCoro::Task<std::vector<CalendarReminderEntity>>
uploadRemindersAndSyncToServer(EventReminderUploadEnv env, QDateTime displayDate, EventList events);

// Makes every event list upload its reminder rows after it publishes, with
// the container the application shows at that moment.
void install();

} // namespace EventReminderUpload

} // namespace zarizo
