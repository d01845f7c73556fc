#pragma once

// What a task needs of a calendar event. The calendar feature owns the real
// event record; until it registers its reader, a linked event is kept as the
// JSON it came in, so rows round-trip untouched.

#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// One reminder of a task or event: "popup", "email" or "app", and the
// minutes before the start. JSON keys "method", "minutes", each only when set.
struct TaskEventReminder {
  std::optional<QString> method;
  std::optional<int> minutes;

  Json toJson() const;
  // Throws JsonFormatError for values of the wrong kind.
  static TaskEventReminder fromJson(const Json &json);
  static TaskEventReminder fromJson(const JsonView &json);
  bool operator==(const TaskEventReminder &) const = default;
};

// The calendar event a task stands for, as far as tasks read it.
class TaskLinkedEvent {
public:
  virtual ~TaskLinkedEvent() = default;

  virtual Json toJson() const = 0;
  virtual QString uniqueId() const = 0;
  // The provider's event id; empty when the provider object has none.
  virtual QString providerEventId() const = 0;
  // "google" or "microsoft".
  virtual QString typeName() const = 0;
  virtual QString calendarId() const = 0;
  virtual QString calendarName() const = 0;
  virtual std::optional<QString> calendarMail() const = 0;
  // "#rrggbb" of the calendar, when known.
  virtual std::optional<QString> calendarColorHex() const = 0;
  virtual std::optional<QString> title() const = 0;
  virtual std::optional<QString> conferenceLink() const = 0;
  virtual bool isAllDay() const = 0;
  virtual QDateTime startDate() const = 0;
  virtual QDateTime endDate() const = 0;
  virtual bool isMaybe() const = 0;
  virtual bool isRequest() const = 0;
  virtual QString getStartTimeString(const QDateTime &date) const = 0;
};

using TaskLinkedEventReader = std::function<std::shared_ptr<const TaskLinkedEvent>(const Json &)>;

// The calendar feature installs its event reader here (EventEntity.fromJson).
void setTaskLinkedEventReader(TaskLinkedEventReader reader);
// Reads a "linked_event" object with the installed reader, else keeps it raw.
// Throws JsonFormatError when the value is not an object.
std::shared_ptr<const TaskLinkedEvent> readTaskLinkedEvent(const Json &json);

// The stand-in used while no reader is installed: the wrapper JSON
// {"calendarType", "googleEvent" | "msEvent", "calendar"} read as it stands.
class RawTaskLinkedEvent final : public TaskLinkedEvent {
public:
  explicit RawTaskLinkedEvent(Json json) : json_(std::move(json)) {}

  Json toJson() const override { return json_; }
  QString uniqueId() const override;
  QString providerEventId() const override;
  QString typeName() const override;
  QString calendarId() const override;
  QString calendarName() const override;
  std::optional<QString> calendarMail() const override;
  std::optional<QString> calendarColorHex() const override;
  std::optional<QString> title() const override;
  std::optional<QString> conferenceLink() const override;
  bool isAllDay() const override;
  QDateTime startDate() const override;
  QDateTime endDate() const override;
  bool isMaybe() const override { return false; }
  bool isRequest() const override { return false; }
  QString getStartTimeString(const QDateTime &date) const override;

private:
  const Json *payload() const;
  QDateTime timeOf(const char *key) const;
  Json json_;
};

} // namespace zarizo
