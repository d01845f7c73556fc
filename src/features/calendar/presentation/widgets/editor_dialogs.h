#pragma once

#include "components/recurrence/recurrence_rule.h"
#include "features/calendar/domain/event_entity.h"

#include <QDateTime>

#include <functional>
#include <optional>

class QWidget;

namespace zarizo {

// The custom repeat and reminder editors, each in its own dialog over the
// editor that asked. What the dialog builds from is read when it opens;
// a pick reaches `picked` only while `owner` still lives.
struct RepeatDialogStart {
  QDateTime startDate;
  std::optional<RecurrenceRule> rule;
};
void openRepeatDialog(QWidget *owner, std::function<RepeatDialogStart()> start,
                      std::function<void(const RecurrenceRule &)> picked);
void openReminderDialog(QWidget *owner, std::optional<EventReminderEntity> initial,
                        std::function<bool()> isAllDay,
                        std::function<void(const EventReminderEntity &)> picked);

} // namespace zarizo
