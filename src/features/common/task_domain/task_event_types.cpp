#include "features/common/task_domain/task_event_types.h"

#include "config/theme/value_extensions.h"
#include "features/common/domain/record_json.h"

namespace zarizo {

namespace {
TaskLinkedEventReader &linkedEventReader() {
  static TaskLinkedEventReader reader;
  return reader;
}

std::optional<QString> textAt(const Json *object, const char *key) {
  if (!object || !object->is_object())
    return std::nullopt;
  const auto it = object->find(key);
  if (it == object->end() || !it->is_string())
    return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}
} // namespace

Json TaskEventReminder::toJson() const {
  Json j = Json::object();
  if (method)
    j["method"] = *method;
  if (minutes)
    j["minutes"] = *minutes;
  return j;
}

TaskEventReminder TaskEventReminder::fromJson(const Json &json) {
  return fromJson(JsonView(json));
}

TaskEventReminder TaskEventReminder::fromJson(const JsonView &json) {
  if (!json.isObject())
    throw JsonFormatError("a reminder must be a JSON object");
  TaskEventReminder r;
  if (const JsonView method = json.member("method"); !method.isNull()) {
    if (!method.isText())
      throw JsonFormatError("key \"method\" is not a text");
    r.method = method.qtext();
  }
  if (const JsonView minutes = json.member("minutes"); !minutes.isNull()) {
    if (!minutes.isNumber())
      throw JsonFormatError("key \"minutes\" is not a number");
    r.minutes = static_cast<int>(minutes.integer());
  }
  return r;
}

void setTaskLinkedEventReader(TaskLinkedEventReader reader) {
  linkedEventReader() = std::move(reader);
}

std::shared_ptr<const TaskLinkedEvent> readTaskLinkedEvent(const Json &json) {
  if (!json.is_object())
    throw JsonFormatError("\"linked_event\" must be a JSON object");
  if (const auto &reader = linkedEventReader())
    return reader(json);
  return std::make_shared<RawTaskLinkedEvent>(json);
}

const Json *RawTaskLinkedEvent::payload() const {
  const char *key = typeName() == QLatin1String("microsoft") ? "msEvent" : "googleEvent";
  const auto it = json_.find(key);
  return it == json_.end() || !it->is_object() ? nullptr : &*it;
}

QString RawTaskLinkedEvent::typeName() const {
  const auto type = textAt(&json_, "calendarType");
  return type && *type == QLatin1String("microsoft") ? QStringLiteral("microsoft") : QStringLiteral("google");
}

QString RawTaskLinkedEvent::providerEventId() const {
  return textAt(payload(), "id").value_or(QString());
}

QString RawTaskLinkedEvent::uniqueId() const {
  return providerEventId().isEmpty() ? QString() : calendarId() + QLatin1Char('_') + providerEventId();
}

QString RawTaskLinkedEvent::calendarId() const {
  const auto it = json_.find("calendar");
  return textAt(it == json_.end() ? nullptr : &*it, "id").value_or(QString());
}

QString RawTaskLinkedEvent::calendarName() const {
  const auto it = json_.find("calendar");
  return textAt(it == json_.end() ? nullptr : &*it, "name").value_or(QString());
}

std::optional<QString> RawTaskLinkedEvent::calendarMail() const {
  const auto it = json_.find("calendar");
  return textAt(it == json_.end() ? nullptr : &*it, "email");
}

std::optional<QString> RawTaskLinkedEvent::calendarColorHex() const {
  const auto it = json_.find("calendar");
  return textAt(it == json_.end() ? nullptr : &*it, "backgroundColor");
}

std::optional<QString> RawTaskLinkedEvent::title() const {
  return textAt(payload(), typeName() == QLatin1String("microsoft") ? "subject" : "summary");
}

std::optional<QString> RawTaskLinkedEvent::conferenceLink() const {
  const Json *p = payload();
  if (typeName() == QLatin1String("google"))
    return textAt(p, "hangoutLink");
  if (!p)
    return std::nullopt;
  const auto it = p->find("onlineMeeting");
  return textAt(it == p->end() ? nullptr : &*it, "joinUrl");
}

bool RawTaskLinkedEvent::isAllDay() const {
  const Json *p = payload();
  if (!p)
    return false;
  if (typeName() == QLatin1String("microsoft")) {
    const auto it = p->find("isAllDay");
    return it != p->end() && it->is_boolean() && it->get<bool>();
  }
  const auto it = p->find("start");
  return it != p->end() && textAt(&*it, "date").has_value();
}

QDateTime RawTaskLinkedEvent::timeOf(const char *key) const {
  const Json *p = payload();
  if (!p)
    return {};
  const auto it = p->find(key);
  if (it == p->end())
    return {};
  try {
    if (const auto dt = textAt(&*it, "dateTime")) {
      QString text = *dt;
      // Graph gives UTC wall-clock times without a zone designator.
      if (typeName() == QLatin1String("microsoft") && !text.endsWith(QLatin1Char('Z')) &&
          !text.contains(QLatin1Char('+')))
        text += QLatin1Char('Z');
      return record_json::parseIso(text).toLocalTime();
    }
    if (const auto d = textAt(&*it, "date"))
      return record_json::parseIso(*d);
  } catch (const RecordFormatError &) {
  }
  return {};
}

QDateTime RawTaskLinkedEvent::startDate() const {
  return timeOf("start");
}

QDateTime RawTaskLinkedEvent::endDate() const {
  return timeOf("end");
}

QString RawTaskLinkedEvent::getStartTimeString(const QDateTime &date) const {
  const QDateTime start = startDate();
  if (!start.isValid())
    return {};
  return DateTimeX::timeString(QDateTime(date.date(), start.time()));
}

} // namespace zarizo
