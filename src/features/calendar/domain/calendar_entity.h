#pragma once

#include "features/calendar/domain/calendar_value_records.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace zarizo {

// One calendar of a connected Google or Microsoft account.
struct CalendarEntity {
  QString id;
  QString name;
  std::optional<QString> email;
  QString backgroundColor;
  QString foregroundColor; // empty for Graph calendars
  std::optional<QList<EventReminderEntity>> defaultReminders;
  std::optional<bool> owned;
  std::optional<bool> modifiable;
  std::optional<bool> shareable;
  std::optional<bool> removable;
  std::optional<CalendarEntityType> type; // written "google" / "outlook"

  struct Changes {
    std::optional<QString> id{};
    std::optional<QString> name{};
    Patch<QString> email{};
    std::optional<QString> backgroundColor{};
    std::optional<QString> foregroundColor{};
    Patch<QList<EventReminderEntity>> defaultReminders{};
    Patch<bool> owned{};
    Patch<bool> modifiable{};
    Patch<bool> shareable{};
    Patch<bool> removable{};
    Patch<CalendarEntityType> type{};
  };
  CalendarEntity copyWith(const Changes &changes) const;

  Json toJson() const;
  // Throws JsonFormatError on a missing required text, a value of the wrong
  // kind, or a "type" other than "google" / "outlook".
  static CalendarEntity fromJson(const Json &json);
  QString toString() const;
  bool operator==(const CalendarEntity &) const = default;
};

namespace CalendarEntityX {
// The id directly followed by the account address ("null" without one).
QString uniqueId(const CalendarEntity &calendar);
} // namespace CalendarEntityX

std::size_t qHash(const CalendarEntity &value, std::size_t seed = 0);

} // namespace zarizo
