#include "features/calendar/infrastructure/reminder_upload_writer.h"

#include "platform/async/throttle.h"
#include "platform/backend/backend_client.h"

#include <QLoggingCategory>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcReminderUpload, "zarizo.task.source")

void logReminderFailure(const QString &text) {
  qCWarning(lcReminderUpload) << "reminder upload failed:" << text;
}
} // namespace

ReminderUploadWriter &ReminderUploadWriter::instance() {
  static ReminderUploadWriter writer;
  return writer;
}

void ReminderUploadWriter::reset() {
  pending_.clear();
  Throttle::instance().cancel(QString::fromLatin1(throttleKey));
}

void ReminderUploadWriter::saveReminders(bool isCalendar, const TaskNotificationLinks &links,
                                         std::vector<Json> rows, const QString &userId) {
  if (links.linkedGoogleCalendars.isEmpty())
    return;
  pending_[isCalendar] = Pending{links, std::move(rows), userId};
  Throttle::instance().run(QString::fromLatin1(throttleKey), windowMs, [this] { flush(); });
}

void ReminderUploadWriter::flush() {
  auto pending = std::exchange(pending_, {});
  for (auto &[isCalendar, p] : pending)
    write(isCalendar, std::move(p));
}

QCoro::Task<void> ReminderUploadWriter::write(bool isCalendar, Pending p) {
  BackendClient *client = BackendClient::instance();
  if (!client)
    co_return;
  ++running_;
  std::vector<FilterValue> calendars;
  if (isCalendar) {
    for (const QString &id : p.links.linkedGoogleCalendars)
      calendars.emplace_back(id);
    for (const QString &mail : p.links.linkedOutlookMails)
      calendars.emplace_back(mail);
  } else {
    calendars.emplace_back(QStringLiteral("taskCalendarId"));
  }
  auto del = client->from(QStringLiteral("calendar_reminder"));
  del.remove()
      .eq(QStringLiteral("user_id"), p.userId)
      .in(QStringLiteral("calendar_id"), std::move(calendars));
  auto deleting = del.execute();
  auto deleted = co_await std::move(deleting);
  // The client may have been replaced (sign-out) while the delete ran.
  client = BackendClient::instance();
  if (!client) {
    --running_;
    co_return;
  }
  if (!deleted) {
    logReminderFailure(deleted.error().toString());
  } else if (!p.rows.empty()) {
    BackendJson rows = BackendJson::array();
    for (Json &row : p.rows)
      rows.push_back(std::move(row));
    auto up = client->from(QStringLiteral("calendar_reminder"));
    up.upsert(std::move(rows));
    auto upserting = up.execute();
    auto upserted = co_await std::move(upserting);
    if (!upserted)
      logReminderFailure(upserted.error().toString());
  }
  --running_;
}

} // namespace zarizo
