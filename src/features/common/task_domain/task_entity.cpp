#include "features/common/task_domain/task_entity.h"

#include "components/recurrence/civil_date_time.h"
#include "features/common/domain/record_json.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"

#include <QTimeZone>

#include <array>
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

// The members of a task row, found in one pass over it: looking each field
// up by name would scan the row once per field. The first of a name counts.
class RowMembers {
public:
  enum Key {
    id,
    ownerId,
    title,
    description,
    createdAt,
    updatedAt,
    startAt,
    endAt,
    isAllDay,
    rrule,
    recurringTaskId,
    linkedEvent,
    linkedMails,
    linkedMessages,
    status,
    recurrenceEndAt,
    excludedRecurrenceDate,
    editedRecurrenceTaskIds,
    reminders,
    backgroundColor,
    keyCount
  };

  explicit RowMembers(const JsonView &row) {
    row.forEachMember([this](std::string_view key, const JsonView &value) {
      const int k = keyOf(key);
      if (k >= 0 && !found_[k]) {
        found_[k] = true;
        values_[k] = value;
      }
    });
  }
  // Absent when the row has no such member.
  const JsonView &operator[](Key k) const { return values_[k]; }
  static const char *name(Key k) { return names()[k]; }

private:
  static const std::array<const char *, keyCount> &names() {
    static const std::array<const char *, keyCount> all = {"id",
                                                           "owner_id",
                                                           "title",
                                                           "description",
                                                           "created_at",
                                                           "updated_at",
                                                           "start_at",
                                                           "end_at",
                                                           "is_all_day",
                                                           "rrule",
                                                           "recurring_task_id",
                                                           "linked_event",
                                                           "linked_mails",
                                                           "linked_messages",
                                                           "status",
                                                           "recurrence_end_at",
                                                           "excluded_recurrence_date",
                                                           "edited_recurrence_task_ids",
                                                           "reminders",
                                                           "background_color"};
    return all;
  }
  static int keyOf(std::string_view key) {
    auto is = [&](Key k) { return key == names()[k]; };
    switch (key.size()) {
    case 2:
      return is(id) ? id : -1;
    case 5:
      return is(title) ? title : is(rrule) ? rrule : -1;
    case 6:
      return is(endAt) ? endAt : is(status) ? status : -1;
    case 8:
      return is(ownerId) ? ownerId : is(startAt) ? startAt : -1;
    case 9:
      return is(reminders) ? reminders : -1;
    case 10:
      return is(createdAt) ? createdAt : is(updatedAt) ? updatedAt : is(isAllDay) ? isAllDay : -1;
    case 11:
      return is(description) ? description : -1;
    case 12:
      return is(linkedEvent) ? linkedEvent : is(linkedMails) ? linkedMails : -1;
    case 15:
      return is(linkedMessages) ? linkedMessages : -1;
    case 16:
      return is(backgroundColor) ? backgroundColor : -1;
    case 17:
      return is(recurringTaskId) ? recurringTaskId : is(recurrenceEndAt) ? recurrenceEndAt : -1;
    case 24:
      return is(excludedRecurrenceDate) ? excludedRecurrenceDate : -1;
    case 26:
      return is(editedRecurrenceTaskIds) ? editedRecurrenceTaskIds : -1;
    default:
      return -1;
    }
  }
  std::array<JsonView, keyCount> values_;
  std::array<bool, keyCount> found_{};
};

std::optional<QString> readText(const RowMembers &row, RowMembers::Key key) {
  const JsonView &v = row[key];
  if (v.isNull())
    return std::nullopt;
  if (!v.isText())
    throw JsonFormatError(std::string("\"") + RowMembers::name(key) + "\" must be a text");
  return v.qtext();
}

// The form every writer of ours uses, "2025-09-13T06:00:00.000Z", read
// without the general ISO reader (a cached list holds tens of thousands).
std::optional<qint64> fastUtcMs(std::string_view t) {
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
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, se) || !num(20, 3, ms))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > civil::daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59)
    return std::nullopt;
  return civil::daysFromCivil(y, mo, d) * 86'400'000LL + ((h * 60LL + mi) * 60 + se) * 1000 + ms;
}

QDateTime readDateValue(const JsonView &value, const char *key) {
  if (!value.isText())
    throw JsonFormatError(std::string("\"") + key + "\" must be a date text");
  return taskDateFromText(value.text());
}

std::optional<QDateTime> readDate(const RowMembers &row, RowMembers::Key key) {
  const JsonView &v = row[key];
  if (v.isNull())
    return std::nullopt;
  return readDateValue(v, RowMembers::name(key));
}

TaskStatus statusFromText(std::string_view text) {
  if (text == "done")
    return TaskStatus::done;
  if (text == "cancelled")
    return TaskStatus::cancelled;
  return TaskStatus::none;
}

thread_local TaskDateMemo *currentDateMemo = nullptr;

// "#rrggbb", the form we write, without the general reader.
std::optional<quint32> fastHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#')
    return std::nullopt;
  quint32 value = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0)
      return std::nullopt;
    value = value << 4 | quint32(digit);
  }
  return 0xFF000000u | value;
}

// A list member: absent or null gives nothing, another kind is an error.
JsonView readList(const RowMembers &row, RowMembers::Key key) {
  const JsonView &v = row[key];
  if (v.isNull())
    return JsonView();
  if (!v.isList())
    throw JsonFormatError(std::string("\"") + RowMembers::name(key) + "\" must be a list");
  return v;
}

QString hexColor(quint32 argb) {
  return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

} // namespace

TaskDateMemo::TaskDateMemo() : previous_(currentDateMemo) {
  currentDateMemo = this;
}

TaskDateMemo::~TaskDateMemo() {
  currentDateMemo = previous_;
}

QDateTime TaskDateMemo::localTime(qint64 utcMs) {
  const auto [it, added] = seen_.try_emplace(utcMs);
  if (added)
    it->second = QDateTime::fromMSecsSinceEpoch(utcMs);
  return it->second;
}

QDateTime taskDateFromText(std::string_view text) {
  if (const auto ms = fastUtcMs(text))
    return currentDateMemo ? currentDateMemo->localTime(*ms) : QDateTime::fromMSecsSinceEpoch(*ms);
  return record_json::parseIso(QString::fromUtf8(text.data(), qsizetype(text.size()))).toLocalTime();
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
  j["background_color"] =
      storedBackgroundColor ? Json(hexColor(*storedBackgroundColor).toStdString()) : Json(nullptr);
  return j;
}

TaskEntity TaskEntity::fromJson(const Json &json, bool local) {
  return fromJson(JsonView(json), local);
}

TaskEntity TaskEntity::fromJson(const JsonView &json, bool local) {
  using K = RowMembers;
  if (!json.isObject())
    throw JsonFormatError("a task must be a JSON object");
  const RowMembers row(json);
  TaskEntity t;
  t.id = readText(row, K::id);
  t.ownerId = readText(row, K::ownerId);
  for (const auto &[key, field] :
       {std::pair{K::title, &t.storedTitle}, std::pair{K::description, &t.description}}) {
    const std::optional<QString> text = readText(row, key);
    if (text)
      *field = local ? *text : Utils::decryptSaltedAes(*text, Utils::requireEncryptionPassphrase());
  }
  t.createdAt = readDate(row, K::createdAt);
  t.updatedAt = readDate(row, K::updatedAt);
  t.storedStartAt = readDate(row, K::startAt);
  t.storedEndAt = readDate(row, K::endAt);
  if (const JsonView &v = row[K::isAllDay]; !v.isNull()) {
    if (!v.isBool())
      throw JsonFormatError("\"is_all_day\" must be a boolean");
    t.storedIsAllDay = v.boolean();
  }
  if (const auto rule = readText(row, K::rrule))
    t.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(*rule));
  t.recurringTaskId = readText(row, K::recurringTaskId);
  // Linked records are rare in a list; their readers take a tree.
  if (const JsonView &v = row[K::linkedEvent]; !v.isNull()) {
    Json storage;
    t.linkedEvent = readTaskLinkedEvent(v.asJson(storage));
  }
  std::vector<LinkedMailEntity> mails;
  readList(row, K::linkedMails).forEach([&](const JsonView &e) {
    Json storage;
    mails.push_back(LinkedMailEntity::fromJson(e.asJson(storage), local));
  });
  t.linkedMails = makeSharedList(std::move(mails));
  std::vector<LinkedMessageEntity> messages;
  readList(row, K::linkedMessages).forEach([&](const JsonView &e) {
    Json storage;
    messages.push_back(LinkedMessageEntity::fromJson(e.asJson(storage), local));
  });
  t.linkedMessages = makeSharedList(std::move(messages));
  if (const JsonView &v = row[K::status]; v.isText())
    t.status = statusFromText(v.text());
  t.recurrenceEndAt = readDate(row, K::recurrenceEndAt);
  std::vector<QDateTime> excluded;
  const JsonView excludedList = readList(row, K::excludedRecurrenceDate);
  excluded.reserve(excludedList.size());
  excludedList.forEach(
      [&](const JsonView &e) { excluded.push_back(readDateValue(e, "excluded_recurrence_date")); });
  t.excludedRecurrenceDate = makeSharedList(std::move(excluded));
  std::vector<QString> edited;
  readList(row, K::editedRecurrenceTaskIds).forEach([&](const JsonView &e) {
    edited.push_back(e.isText() ? e.qtext() : QString::fromUtf8(json::dump(e.toJson())));
  });
  t.editedRecurrenceTaskIds = makeSharedList(std::move(edited));
  std::vector<TaskEventReminder> reminders;
  readList(row, K::reminders).forEach([&](const JsonView &e) {
    reminders.push_back(TaskEventReminder::fromJson(e));
  });
  t.reminders = makeSharedList(std::move(reminders));
  if (const JsonView &color = row[K::backgroundColor]; !color.isNull()) {
    if (!color.isText())
      throw JsonFormatError("\"background_color\" must be a text");
    const auto fast = fastHexColor(color.text());
    t.storedBackgroundColor = fast ? *fast : taskColorFromHex(color.qtext());
  }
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
bool sameRule(const std::shared_ptr<const RecurrenceRule> &a,
              const std::shared_ptr<const RecurrenceRule> &b) {
  if (a == b)
    return true;
  return a && b && *a == *b;
}
} // namespace

bool TaskEntity::operator==(const TaskEntity &o) const {
  return id == o.id && ownerId == o.ownerId && storedTitle == o.storedTitle && description == o.description &&
         sameTime(createdAt, o.createdAt) && sameTime(updatedAt, o.updatedAt) &&
         sameTime(storedStartAt, o.storedStartAt) && sameTime(storedEndAt, o.storedEndAt) &&
         storedIsAllDay == o.storedIsAllDay && sameRule(rrule, o.rrule) &&
         recurringTaskId == o.recurringTaskId && linkedEvent == o.linkedEvent &&
         linkedMails == o.linkedMails && linkedMessages == o.linkedMessages && status == o.status &&
         sameTime(recurrenceEndAt, o.recurrenceEndAt) && excludedRecurrenceDate == o.excludedRecurrenceDate &&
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
