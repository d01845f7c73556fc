#include "features/auth/infrastructure/onboarding_task_rows.h"

#include "features/common/domain/record_json.h"

namespace zarizo {

namespace {
Json utcOrNull(const QDateTime &value) {
  return value.isValid() ? Json(record_json::isoUtc(value)) : Json(nullptr);
}
QString hexColor(quint32 argb) {
  return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toLower();
}
} // namespace

Json onboardingTaskRow(const OnboardingTaskContent &task) {
  Json j = Json::object();
  j["id"] = task.id;
  j["owner_id"] = task.ownerId ? Json(*task.ownerId) : Json(nullptr);
  j["title"] = record_json::hiddenText(task.title, false);
  j["description"] = record_json::hiddenText(task.description, false);
  j["created_at"] = utcOrNull(task.createdAt);
  j["updated_at"] = utcOrNull(task.updatedAt);
  j["start_at"] = utcOrNull(task.startAt);
  j["end_at"] = utcOrNull(task.endAt);
  j["is_all_day"] = task.isAllDay;
  j["rrule"] = nullptr;
  j["recurring_task_id"] = nullptr;
  j["linked_event"] = nullptr;
  j["linked_mails"] = Json::array();
  j["linked_messages"] = Json::array();
  j["status"] = "none";
  j["recurrence_end_at"] = utcOrNull(task.recurrenceEndAt);
  j["excluded_recurrence_date"] = nullptr;
  j["edited_recurrence_task_ids"] = nullptr;
  j["reminders"] = nullptr;
  j["background_color"] = hexColor(task.backgroundColor);
  return j;
}

Json onboardingTaskRows(const QList<OnboardingTaskContent> &tasks) {
  Json rows = Json::array();
  for (const OnboardingTaskContent &task : tasks)
    rows.push_back(onboardingTaskRow(task));
  return rows;
}

} // namespace zarizo
