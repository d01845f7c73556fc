#pragma once

#include "features/common/task_domain/task_reminder_row.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <map>
#include <vector>

namespace zarizo {

// Replaces the user's reminder rows of one kind (tasks, or calendars) in
// "calendar_reminder". Writes of both kinds share the one-second throttle
// "save_reminders"; the latest rows of each kind are kept while its window
// is open and written when it closes, so neither kind drops the other's.
class ReminderUploadWriter {
public:
  static constexpr const char *throttleKey = "save_reminders";
  static constexpr int windowMs = 1000;

  static ReminderUploadWriter &instance();

  // Nothing when the device lists no linked Google calendar.
  void saveReminders(bool isCalendar, const TaskNotificationLinks &links, std::vector<Json> rows,
                     const QString &userId);
  // Completes when no write is queued or running (tests).
  bool idle() const { return running_ == 0 && pending_.empty(); }
  void reset();

private:
  struct Pending {
    TaskNotificationLinks links;
    std::vector<Json> rows;
    QString userId;
  };
  void flush();
  QCoro::Task<void> write(bool isCalendar, Pending pending);
  std::map<bool, Pending> pending_;
  int running_ = 0;
};

} // namespace zarizo
