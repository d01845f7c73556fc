#include "features/calendar/application/event_reminder_upload.h"

#include "components/recurrence/recurrence_instances.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/auth/repository/auth_repository.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/repository/calendar_repository.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"
#include "platform/async/throttle.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"
#include "platform/state/provider_container.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QSet>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcEventReminders, "zarizo.calendar.reminders")

void logEventReminderSkip(const QString &what) {
  qCWarning(lcEventReminders).noquote() << "event reminders not uploaded:" << what;
}

QString eventTitle(const EventEntity &event) {
  std::optional<QString> title;
  if (event.type() == CalendarEntityType::microsoft) {
    if (event.msEvent())
      title = event.msEvent()->subject;
  } else if (event.storedGoogleEvent()) {
    title = event.storedGoogleEvent()->text("summary");
  }
  return title && !title->isEmpty() ? *title : QStringLiteral("(No title)");
}

bool declinedByCalendarOwner(const EventEntity &event) {
  for (const EventAttendeeEntity &a : event.attendees())
    if (a.hasEmail(event.calendar().email) && a.responseStatus == EventAttendeeResponseStatus::declined)
      return true;
  return false;
}

QCoro::Task<void> saveRemindersDetached(std::shared_ptr<CalendarRepository> repository,
                                        NotificationEntity notification,
                                        std::vector<CalendarReminderEntity> rows, QString userId) {
  auto saving = repository->saveReminders(true, std::move(notification), std::move(rows), std::move(userId));
  Result<bool> saved = co_await std::move(saving);
  if (!saved)
    logEventReminderSkip(saved.failure().messageText());
}

QCoro::Task<Result<NotificationEntity>> readNotification(std::shared_ptr<AuthRepository> repository,
                                                         QString deviceId, QString userId) {
  if (!repository)
    co_return Result<NotificationEntity>(
        Failure::empty(StackTrace::current(), QStringLiteral("Notification not found")));
  auto reading = repository->getNotification(std::move(deviceId), std::move(userId));
  co_return co_await std::move(reading);
}

} // namespace

EventReminderUploadEnv EventReminderUploadEnv::withDefaults(EventReminderUploadEnv env,
                                                            ContainerRef container) {
  if (!env.user) {
    env.user = [container]() -> UserEntity {
      if (container)
        if (auto auth = container.read(authControllerProvider))
          return auth->state();
      return fakeUser();
    };
  }
  if (!env.hasPreferences) {
    env.hasPreferences = [container] {
      auto prefs = container.read(localPrefControllerProvider);
      return prefs && prefs->current() != nullptr;
    };
  }
  if (!env.deviceId) {
    env.deviceId = [container]() -> QString {
      auto id = container.read(deviceIdProvider);
      return id ? *id : QString();
    };
  }
  if (!env.passphrase)
    env.passphrase = [] { return Utils::requireEncryptionPassphrase(); };
  if (!env.notification) {
    std::shared_ptr<AuthRepository> auth = container.read(authRepositoryProvider);
    env.notification = [auth](QString deviceId, QString userId) -> QCoro::Task<Result<NotificationEntity>> {
      return readNotification(auth, std::move(deviceId), std::move(userId));
    };
  }
  if (!env.saveReminders) {
    // Held weakly: a write that comes due after sign-out has no user to
    // write for.
    std::weak_ptr<CalendarRepository> weak =
        container ? container.read(calendarRepositoryProvider) : std::shared_ptr<CalendarRepository>();
    env.saveReminders = [weak](NotificationEntity notification, std::vector<CalendarReminderEntity> rows,
                               QString userId) {
      if (auto repository = weak.lock())
        saveRemindersDetached(repository, std::move(notification), std::move(rows), std::move(userId));
    };
  }
  return env;
}

namespace EventReminderUpload {

std::vector<CalendarReminderEntity> reminderRows(const EventList &events, const QString &userId,
                                                 const QString &deviceId, const QDateTime &now,
                                                 const QString &passphrase) {
  std::vector<CalendarReminderEntity> rows;
  const QDateTime horizon = now.addMSecs(horizonMs);
  const QString locale = QLocale().name();

  // Occurrences a series no longer has at their scheduled time: moved or
  // cancelled ones, listed as their own events or on the series itself.
  QHash<QString, QSet<qint64>> detached;
  for (const EventRef &e : events)
    if (e)
      if (const std::optional<QDateTime> original = e->originalStartTime()) {
        const QString series = event_merge::seriesId(*e);
        if (!series.isEmpty())
          detached[series].insert(original->toMSecsSinceEpoch());
      }

  for (const EventRef &ref : events) {
    if (!ref)
      continue;
    const EventEntity &event = *ref;
    const std::optional<QList<EventReminderEntity>> reminders = event.reminders();
    // A cancelled event or occurrence reminds of nothing.
    if (!reminders || event.isCancelled() || declinedByCalendarOwner(event))
      continue;
    std::optional<RecurrenceRule> rule;
    try {
      rule = event.recurrence();
    } catch (const std::exception &) {
      continue;
    }
    const QDateTime start = event.startDate();
    const QDateTime end = event.endDate();
    if (rule && start > horizon)
      continue;
    const QString providerId = event.eventId().value_or(QString());
    const bool allDay = event.isAllDay();

    QList<QDateTime> occurrences;
    if (rule) {
      QSet<qint64> skipped = detached.value(providerId);
      for (const QDateTime &d : event.exceptionDates())
        skipped.insert(d.toMSecsSinceEpoch());
      RecurrenceInstanceQuery q;
      q.start = start;
      q.after = start > now ? start : now;
      q.includeAfter = true;
      q.before = horizon;
      q.includeBefore = true;
      for (const QDateTime &o : rule->getInstances(q).toList())
        if (!skipped.contains(o.toMSecsSinceEpoch()))
          occurrences << o;
    }
    const qint64 lengthMs = start.msecsTo(end) / 60'000 * 60'000;

    for (const EventReminderEntity &reminder : *reminders) {
      if (!reminder.minutes)
        continue;
      const int minutes = *reminder.minutes;
      const QString title = Utils::encryptSaltedAes(eventTitle(event), passphrase);
      auto row = [&](const QString &id, const QDateTime &s, const QDateTime &e) {
        CalendarReminderEntity r;
        r.id = id;
        r.title = title;
        r.minutes = minutes;
        r.userId = userId;
        r.email = event.calendar().email;
        r.eventId = providerId;
        r.deviceId = deviceId;
        r.calendarId = event.calendar().id;
        r.calendarName = event.calendar().name;
        r.provider = calendarEntityTypeName(event.type());
        r.targetDateTime = s.addSecs(-60LL * minutes).toUTC();
        r.startDate = s;
        // Stored inclusive: an all-day event ends on its last day.
        r.endDate = allDay ? e.addDays(-1) : e;
        r.locale = locale;
        r.isAllDay = allDay;
        return r;
      };
      const QString prefix = userId + u'_' + providerId + u'_';
      if (!rule) {
        rows.push_back(row(prefix + QString::number(minutes), start, end));
        continue;
      }
      for (const QDateTime &o : occurrences)
        rows.push_back(row(prefix + QString::number(o.toMSecsSinceEpoch()) + u'_' + QString::number(minutes),
                           o, o.addMSecs(lengthMs)));
    }
  }
  std::erase_if(rows, [&](const CalendarReminderEntity &r) { return r.targetDateTime <= now; });
  return rows;
}

QCoro::Task<std::vector<CalendarReminderEntity>>
uploadRemindersAndSyncToServer(EventReminderUploadEnv env, QDateTime displayDate, EventList events) {
  const QDateTime now = Clock::instance().now();
  if (displayDate.date().year() != now.date().year() || displayDate.date().month() != now.date().month())
    co_return std::vector<CalendarReminderEntity>{};
  const UserEntity user = env.user();
  const QString deviceId = env.deviceId();
  if (!user.isSignedIn() || !env.hasPreferences() || deviceId.isEmpty())
    co_return std::vector<CalendarReminderEntity>{};
  std::vector<CalendarReminderEntity> rows;
  try {
    rows = reminderRows(events, user.id, deviceId, now, env.passphrase());
  } catch (const std::exception &e) {
    logEventReminderSkip(QString::fromUtf8(e.what()));
    co_return std::vector<CalendarReminderEntity>{};
  }
  auto reading = env.notification(deviceId, user.id);
  Result<NotificationEntity> notification = co_await std::move(reading);
  if (!notification)
    co_return rows;
  Debounce::instance().run(QString::fromLatin1(debounceKey), debounceMs,
                           [save = env.saveReminders, notification = notification.value(), rows,
                            userId = user.id] { save(notification, rows, userId); });
  co_return rows;
}

void install() {
  setCalendarReminderUploader([](CalendarEventListController &controller) {
    EventReminderUploadEnv env = EventReminderUploadEnv::withDefaults({}, currentContainer());
    uploadRemindersAndSyncToServer(std::move(env), controller.displayDate(), controller.events());
  });
}

} // namespace EventReminderUpload

} // namespace zarizo
