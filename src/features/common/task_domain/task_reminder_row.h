#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// One row of the backend table "calendar_reminder" (seventeen columns), as
// the task side builds it.
struct TaskCalendarReminderRow {
  QString id;
  QString title; // encrypted
  int minutes = 0;
  QString userId;
  std::optional<QString> email;
  QString eventId;
  QString deviceId;
  QString calendarId;
  QString calendarName;
  QString provider;
  QDateTime targetDateTime; // UTC
  QDateTime startDate;
  QDateTime endDate;
  QString locale;
  bool isAllDay = false;

  // The seventeen keys in order; "email" only when set; "is_encrypted" true
  // and "iv" "" always.
  Json toJson() const;
  bool operator==(const TaskCalendarReminderRow &) const = default;
};

// The part of this device's "notifications" row the reminder upload needs.
struct TaskNotificationLinks {
  QString id;
  QStringList linkedGoogleCalendars;
  QStringList linkedOutlookMails;
};

} // namespace zarizo
