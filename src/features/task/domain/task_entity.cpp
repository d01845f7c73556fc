#include "features/task/domain/task_entity.h"

#include "components/recurrence/civil_date_time.h"
#include "features/common/domain/record_json.h"

#include <QTimeZone>

#include <unordered_set>

namespace zarizo {

namespace TaskStatusX {
QString name(TaskStatus status) {
  switch (status) {
  case TaskStatus::done:
    return QStringLiteral("done");
  case TaskStatus::cancelled:
    return QStringLiteral("cancelled");
  case TaskStatus::none:
    break;
  }
  return QStringLiteral("none");
}

TaskStatus fromName(const QString &text) {
  if (text == QLatin1String("done"))
    return TaskStatus::done;
  if (text == QLatin1String("cancelled"))
    return TaskStatus::cancelled;
  return TaskStatus::none;
}
} // namespace TaskStatusX

const SharedList<LinkedMailEntity> &sharedEmptyLinkedMails() {
  static const SharedList<LinkedMailEntity> empty = makeSharedList<LinkedMailEntity>({});
  return empty;
}

const SharedList<LinkedMessageEntity> &sharedEmptyLinkedMessages() {
  static const SharedList<LinkedMessageEntity> empty = makeSharedList<LinkedMessageEntity>({});
  return empty;
}

namespace {

Json utcText(const std::optional<QDateTime> &value) {
  if (!value || !value->isValid())
    return nullptr;
  return record_json::isoUtc(*value).toStdString();
}

Json optTextJson(const std::optional<QString> &value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

Json hidden(const std::optional<QString> &value, bool local) {
  return record_json::hiddenText(value.value_or(QString()), local);
}

const Json *member(const Json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return nullptr;
  return &*it;
}

std::optional<QString> readText(const Json &object, const char *key) {
  const Json *v = member(object, key);
  if (!v)
    return std::nullopt;
  if (!v->is_string())
    throw JsonFormatError(std::string("\"") + key + "\" must be a text");
  return QString::fromStdString(v->get<std::string>());
}

// The form every writer of ours uses, "2025-09-13T06:00:00.000Z", read
// without the general ISO reader (a cached list holds tens of thousands).
std::optional<qint64> fastUtcMs(const std::string &t) {
  if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
      t[19] != '.' || t[23] != 'Z')
    return std::nullopt;
  auto num = [&](int from, int len, int &out) {
    out = 0;
    for (int i = from; i < from + len; ++i) {
      if (t[i] < '0' || t[i] > '9')
        return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se, ms;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, se) ||
      !num(20, 3, ms))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > civil::daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59)
    return std::nullopt;
  return civil::daysFromCivil(y, mo, d) * 86'400'000LL + ((h * 60LL + mi) * 60 + se) * 1000 + ms;
}

QDateTime readDateValue(const Json &value, const char *key) {
  if (!value.is_string())
    throw JsonFormatError(std::string("\"") + key + "\" must be a date text");
  return taskDateFromText(value.get_ref<const std::string &>());
}

std::optional<QDateTime> readDate(const Json &object, const char *key) {
  const Json *v = member(object, key);
  if (!v)
    return std::nullopt;
  return readDateValue(*v, key);
}

const Json *readList(const Json &object, const char *key) {
  const Json *v = member(object, key);
  if (v && !v->is_array())
    throw JsonFormatError(std::string("\"") + key + "\" must be a list");
  return v;
}

QString hexColor(quint32 argb) {
  return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

} // namespace

QDateTime taskDateFromText(const std::string &text) {
  if (const auto ms = fastUtcMs(text))
    return QDateTime::fromMSecsSinceEpoch(*ms);
  return record_json::parseIso(QString::fromStdString(text)).toLocalTime();
}

quint32 taskColorFromHex(const QString &text) {
  QString t = text;
  if (t.startsWith(QLatin1Char('#')))
    t.remove(0, 1);
  if (t.size() <= 6)
    t.prepend(QStringLiteral("ff"));
  bool ok = false;
  const quint32 value = t.toUInt(&ok, 16);
  if (!ok)
    throw JsonFormatError("\"background_color\" is not a hexadecimal colour");
  return value;
}

namespace {
quint32 colorFromHex(const QString &text) {
  return taskColorFromHex(text);
}
} // namespace

Json TaskEntity::toJson(bool local) const {
  Json j = Json::object();
  j["id"] = optTextJson(id);
  j["owner_id"] = optTextJson(ownerId);
  j["title"] = hidden(storedTitle, local);
  j["description"] = hidden(description, local);
  j["created_at"] = utcText(createdAt);
  j["updated_at"] = utcText(updatedAt);
  j["start_at"] = utcText(storedStartAt);
  j["end_at"] = utcText(storedEndAt);
  j["is_all_day"] = storedIsAllDay ? Json(*storedIsAllDay) : Json(nullptr);
  j["rrule"] = rrule ? Json(rrule->toStdString(RuleTextWriteOptions{true})) : Json(nullptr);
  j["recurring_task_id"] = optTextJson(recurringTaskId);
  j["linked_event"] = linkedEvent ? linkedEvent->toJson() : Json(nullptr);
  Json mails = Json::array();
  for (const LinkedMailEntity &m : *linkedMails)
    mails.push_back(m.toJson(local));
  j["linked_mails"] = std::move(mails);
  Json messages = Json::array();
  for (const LinkedMessageEntity &m : *linkedMessages)
    messages.push_back(m.toJson(local));
  j["linked_messages"] = std::move(messages);
  j["status"] = TaskStatusX::name(status).toStdString();
  j["recurrence_end_at"] = utcText(recurrenceEndAt);
  if (excludedRecurrenceDate) {
    Json dates = Json::array();
    for (const QDateTime &d : *excludedRecurrenceDate)
      dates.push_back(utcText(d));
    j["excluded_recurrence_date"] = std::move(dates);
  } else {
    j["excluded_recurrence_date"] = nullptr;
  }
  if (editedRecurrenceTaskIds) {
    Json ids = Json::array();
    for (const QString &i : *editedRecurrenceTaskIds)
      ids.push_back(i.toStdString());
    j["edited_recurrence_task_ids"] = std::move(ids);
  } else {
    j["edited_recurrence_task_ids"] = nullptr;
  }
  if (reminders) {
    Json list = Json::array();
    for (const TaskEventReminder &r : *reminders)
      list.push_back(r.toJson());
    j["reminders"] = std::move(list);
  } else {
    j["reminders"] = nullptr;
  }
  j["background_color"] = storedBackgroundColor ? Json(hexColor(*storedBackgroundColor).toStdString()) : Json(nullptr);
  return j;
}

TaskEntity TaskEntity::fromJson(const Json &json, bool local) {
  if (!json.is_object())
    throw JsonFormatError("a task must be a JSON object");
  TaskEntity t;
  t.id = readText(json, "id");
  t.ownerId = readText(json, "owner_id");
  for (const auto &[key, field] : {std::pair{"title", &t.storedTitle}, std::pair{"description", &t.description}}) {
    const std::optional<QString> text = readText(json, key);
    if (text)
      *field = local ? *text : record_json::readHiddenText(json, key, true);
  }
  t.createdAt = readDate(json, "created_at");
  t.updatedAt = readDate(json, "updated_at");
  t.storedStartAt = readDate(json, "start_at");
  t.storedEndAt = readDate(json, "end_at");
  if (const Json *v = member(json, "is_all_day")) {
    if (!v->is_boolean())
      throw JsonFormatError("\"is_all_day\" must be a boolean");
    t.storedIsAllDay = v->get<bool>();
  }
  if (const auto rule = readText(json, "rrule"))
    t.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(*rule));
  t.recurringTaskId = readText(json, "recurring_task_id");
  if (const Json *v = member(json, "linked_event"))
    t.linkedEvent = readTaskLinkedEvent(*v);
  std::vector<LinkedMailEntity> mails;
  if (const Json *list = readList(json, "linked_mails"))
    for (const Json &e : *list)
      mails.push_back(LinkedMailEntity::fromJson(e, local));
  t.linkedMails = makeSharedList(std::move(mails));
  std::vector<LinkedMessageEntity> messages;
  if (const Json *list = readList(json, "linked_messages"))
    for (const Json &e : *list)
      messages.push_back(LinkedMessageEntity::fromJson(e, local));
  t.linkedMessages = makeSharedList(std::move(messages));
  if (const Json *v = member(json, "status"); v && v->is_string())
    t.status = TaskStatusX::fromName(QString::fromStdString(v->get<std::string>()));
  t.recurrenceEndAt = readDate(json, "recurrence_end_at");
  std::vector<QDateTime> excluded;
  if (const Json *list = readList(json, "excluded_recurrence_date"))
    for (const Json &e : *list)
      excluded.push_back(readDateValue(e, "excluded_recurrence_date"));
  t.excludedRecurrenceDate = makeSharedList(std::move(excluded));
  std::vector<QString> edited;
  if (const Json *list = readList(json, "edited_recurrence_task_ids"))
    for (const Json &e : *list)
      edited.push_back(e.is_string() ? QString::fromStdString(e.get<std::string>())
                                     : QString::fromStdString(e.dump()));
  t.editedRecurrenceTaskIds = makeSharedList(std::move(edited));
  std::vector<TaskEventReminder> reminders;
  if (const Json *list = readList(json, "reminders"))
    for (const Json &e : *list)
      reminders.push_back(TaskEventReminder::fromJson(e));
  t.reminders = makeSharedList(std::move(reminders));
  if (const auto color = readText(json, "background_color"))
    t.storedBackgroundColor = colorFromHex(*color);
  return t;
}

TaskEntity TaskEntity::copyWith(const TaskChanges &c) const {
  TaskEntity t = *this;
  if (c.id)
    t.id = c.id;
  if (c.ownerId)
    t.ownerId = c.ownerId;
  if (c.title)
    t.storedTitle = c.title;
  if (c.description)
    t.description = c.description;
  if (c.createdAt)
    t.createdAt = c.createdAt;
  if (c.updatedAt)
    t.updatedAt = c.updatedAt;
  if (c.startAt)
    t.storedStartAt = c.startAt;
  if (c.endAt)
    t.storedEndAt = c.endAt;
  if (c.isAllDay)
    t.storedIsAllDay = c.isAllDay;
  if (c.removeRrule)
    t.rrule.reset();
  else if (c.rrule)
    t.rrule = std::make_shared<const RecurrenceRule>(*c.rrule);
  if (c.linkedEvent)
    t.linkedEvent = c.linkedEvent;
  if (c.status)
    t.status = *c.status;
  if (c.removeRecurringTaskId)
    t.recurringTaskId.reset();
  else if (c.recurringTaskId)
    t.recurringTaskId = c.recurringTaskId;
  if (c.excludedRecurrenceDate)
    t.excludedRecurrenceDate = c.excludedRecurrenceDate;
  if (c.editedRecurrenceTaskIds)
    t.editedRecurrenceTaskIds = c.editedRecurrenceTaskIds;
  if (c.reminders)
    t.reminders = c.reminders;
  if (c.backgroundColor)
    t.storedBackgroundColor = c.backgroundColor;
  if (c.editedStartTime)
    t.editedStartTime = c.editedStartTime;
  if (c.editedEndTime)
    t.editedEndTime = c.editedEndTime;
  t.doNotApplyDateOffset = true;
  return t;
}

namespace {
bool sameTime(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
  if (a.has_value() != b.has_value())
    return false;
  if (!a)
    return true;
  return *a == *b && a->timeSpec() == b->timeSpec();
}
bool sameRule(const std::shared_ptr<const RecurrenceRule> &a, const std::shared_ptr<const RecurrenceRule> &b) {
  if (a == b)
    return true;
  return a && b && *a == *b;
}
} // namespace

bool TaskEntity::operator==(const TaskEntity &o) const {
  return id == o.id && ownerId == o.ownerId && storedTitle == o.storedTitle && description == o.description &&
         sameTime(createdAt, o.createdAt) && sameTime(updatedAt, o.updatedAt) &&
         sameTime(storedStartAt, o.storedStartAt) && sameTime(storedEndAt, o.storedEndAt) &&
         storedIsAllDay == o.storedIsAllDay && sameRule(rrule, o.rrule) && recurringTaskId == o.recurringTaskId &&
         linkedEvent == o.linkedEvent && linkedMails == o.linkedMails && linkedMessages == o.linkedMessages &&
         status == o.status && sameTime(recurrenceEndAt, o.recurrenceEndAt) &&
         excludedRecurrenceDate == o.excludedRecurrenceDate &&
         editedRecurrenceTaskIds == o.editedRecurrenceTaskIds && reminders == o.reminders &&
         storedBackgroundColor == o.storedBackgroundColor && sameTime(editedStartTime, o.editedStartTime) &&
         sameTime(editedEndTime, o.editedEndTime);
}

QDateTime taskNoDate() {
  return QDateTime(QDate(1000, 1, 1), QTime(0, 0));
}

QString taskDateText(const std::optional<QDateTime> &value) {
  if (!value || !value->isValid())
    return QStringLiteral("null");
  QString text = value->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (value->timeSpec() == Qt::UTC)
    text += QLatin1Char('Z');
  return text;
}

TaskEntity taskFromOnboardingContent(const OnboardingTaskContent &content) {
  TaskEntity t;
  t.id = content.id;
  t.ownerId = content.ownerId;
  t.storedTitle = content.title.isEmpty() ? std::nullopt : std::optional<QString>(content.title);
  t.description = content.description.isEmpty() ? std::nullopt : std::optional<QString>(content.description);
  t.createdAt = content.createdAt;
  t.updatedAt = content.updatedAt;
  t.storedStartAt = content.startAt;
  t.storedEndAt = content.endAt;
  t.storedIsAllDay = content.isAllDay;
  t.recurrenceEndAt = content.recurrenceEndAt;
  t.storedBackgroundColor = content.backgroundColor;
  t.doNotApplyDateOffset = content.doNotApplyDateOffset;
  return t;
}

void uniqueById(std::vector<TaskEntity> &tasks) {
  std::unordered_set<QString> seen;
  seen.reserve(tasks.size());
  auto keep = std::remove_if(tasks.begin(), tasks.end(),
                             [&](const TaskEntity &t) { return !seen.insert(t.idText()).second; });
  tasks.erase(keep, tasks.end());
}

} // namespace zarizo
