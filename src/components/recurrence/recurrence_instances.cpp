#include "components/recurrence/recurrence_instances.h"

namespace zarizo {

std::optional<QDateTime> RecurrenceInstances::next() {
  CivilDateTime value;
  if (!expansion_.next(value))
    return std::nullopt;
  // Occurrences are shown to the minute; seconds and below are not kept.
  value.second = 0;
  value.microsecond = 0;
  return value.toLocalDateTime();
}

QList<QDateTime> RecurrenceInstances::toList() {
  QList<QDateTime> all;
  while (std::optional<QDateTime> value = next())
    all.append(std::move(*value));
  return all;
}

} // namespace zarizo
