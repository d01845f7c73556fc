#pragma once

#include "components/recurrence/recurrence_rule.h"

#include <nlohmann/json.hpp>

namespace zarizo {

// The jCal (RFC 7265) recur object of a rule: members in a fixed order, only
// those that are set, `until` as its UTC fields without a zone designator.
struct RuleJsonWriter {
  static nlohmann::ordered_json write(const RecurrenceRule &rule);
};

// Reads that object back, with the ranges the RRULE reader enforces; throws
// RuleFormatError.
struct RuleJsonReader {
  static RecurrenceRule read(const nlohmann::ordered_json &json);
};

} // namespace zarizo
