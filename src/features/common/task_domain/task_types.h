#pragma once

// The small vocabulary types of the task feature.

#include "config/core/tab_type.h"
#include "features/common/domain/recurring_edit_type.h"
#include "features/common/task_domain/task_reminder_option_type.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace zarizo {

enum class TaskLabelType { all, today, completed, color };

struct TaskLabelEntity {
  TaskLabelType type = TaskLabelType::all;
  std::optional<QString> colorHex{}; // only for color

  // "all", "today", "completed", "color#f44336".
  QString route() const;
  bool operator==(const TaskLabelEntity &) const = default;
};

namespace TaskLabelTypeX {
QString name(TaskLabelType type);
QString getTitle(TaskLabelType type, const std::optional<QString> &colorHex = std::nullopt);
} // namespace TaskLabelTypeX

// Where a create or edit began; only names the usage events.
enum class CalendarTaskEditSourceType {
  drag,
  doubleClick,
  fab,
  message,
  mail,
  addTaskTop,
  addTaskOnDate,
  inboxDrag,
  inboxSuggestion,
  editOriginal,
};

namespace CalendarTaskEditSourceTypeX {
QString name(CalendarTaskEditSourceType source);
// "CalendarTaskEditSourceType.drag".
QString toString(CalendarTaskEditSourceType source);
// The usage event of a creation; empty when that source on that tab is not counted.
QString getAnalyticsEventTitle(CalendarTaskEditSourceType source, bool isChannel, bool isEvent,
                               bool isLinkedWithMails, bool isLinkedWithMessages, TabType tab);
std::optional<QVariantMap> getAnalyticsEventProperties(CalendarTaskEditSourceType source, bool isRepeat,
                                                       const QDateTime &startDate, TabType tab);
} // namespace CalendarTaskEditSourceTypeX

// Logs the creation's usage event, when it has one.
void logCalendarTaskCreateEvent(CalendarTaskEditSourceType source, bool isChannel, bool isEvent,
                                bool isLinkedWithMails, bool isLinkedWithMessages, bool isRepeat,
                                const QDateTime &startDate, TabType tab);

namespace TaskReminderOptionTypeX {
// Minutes before the start; negative after it; -1 for none and custom.
int minutes(TaskReminderOptionType option);
QString getSelectionOptionTitle(TaskReminderOptionType option, bool isAllDay);
// The title of a preset of `minutes` before the start (negative: after), the
// one wording of every reminder menu: "At the start of event", "1 hour
// before", "13 hours before", "1 day before"; all-day items count back from
// the day's midnight ("1 day before at 9:00 PM", "On day of event at 9:00 AM").
QString presetTitle(int minutes, bool isAllDay);
} // namespace TaskReminderOptionTypeX

namespace Constants {
// The twelve task colours (material 500 shades), ARGB.
const std::array<quint32, 12> &taskColors();
} // namespace Constants

namespace TaskColorName {
// The stored name of a task colour ("Red", "Deep orange", "orange",
// "lightGreen", ...), compared without alpha; a colour outside the palette
// is named by its hex text ("#123456").
QString name(const QColor &color);
} // namespace TaskColorName

} // namespace zarizo
