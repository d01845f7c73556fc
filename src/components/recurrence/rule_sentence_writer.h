#pragma once

#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/rule_wording.h"

#include <QString>

namespace zarizo {

// Turns a rule into one sentence of the given wording: the frequency phrase,
// the parts that narrow it, then its end.
class RuleSentenceWriter {
public:
  explicit RuleSentenceWriter(const RuleWording &wording) : wording_(wording) {}

  QString convert(const RecurrenceRule &rule) const;

private:
  const RuleWording &wording_;
};

} // namespace zarizo
