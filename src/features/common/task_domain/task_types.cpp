#include "features/common/task_domain/task_types.h"

#include "config/theme/value_extensions.h"

#include "config/core/usage_events.h"
#include "features/common/utils/format_utils.h"
#include "platform/async/clock.h"

#include <QLocale>
#include <QTime>

namespace zarizo {

QString TaskLabelEntity::route() const {
  return TaskLabelTypeX::name(type) + colorHex.value_or(QString());
}

namespace TaskLabelTypeX {
QString name(TaskLabelType type) {
  switch (type) {
  case TaskLabelType::today:
    return QStringLiteral("today");
  case TaskLabelType::completed:
    return QStringLiteral("completed");
  case TaskLabelType::color:
    return QStringLiteral("color");
  case TaskLabelType::all:
    break;
  }
  return QStringLiteral("all");
}

QString getTitle(TaskLabelType type, const std::optional<QString> &colorHex) {
  switch (type) {
  case TaskLabelType::all:
    return QStringLiteral("All Tasks");
  case TaskLabelType::today:
    return QStringLiteral("Today");
  case TaskLabelType::completed:
    return QStringLiteral("Completed");
  case TaskLabelType::color:
    break;
  }
  return Utils::getColorString(colorHex);
}
} // namespace TaskLabelTypeX

namespace CalendarTaskEditSourceTypeX {
QString name(CalendarTaskEditSourceType source) {
  static const char *const names[] = {
      "drag",       "doubleClick",   "fab",       "message",         "mail",
      "addTaskTop", "addTaskOnDate", "inboxDrag", "inboxSuggestion", "editOriginal"};
  return QString::fromLatin1(names[static_cast<int>(source)]);
}

QString toString(CalendarTaskEditSourceType source) {
  return QStringLiteral("CalendarTaskEditSourceType.") + name(source);
}

QString getAnalyticsEventTitle(CalendarTaskEditSourceType source, bool isChannel, bool isEvent,
                               bool isLinkedWithMails, bool isLinkedWithMessages, TabType tab) {
  using S = CalendarTaskEditSourceType;
  QString name;
  switch (source) {
  case S::drag:
    name = tab == TabType::calendar ? QStringLiteral("calendar_drag_")
           : tab == TabType::home   ? QStringLiteral("home_drag_")
                                    : QString();
    break;
  case S::doubleClick:
    name = tab == TabType::calendar ? QStringLiteral("calendar_double_click_")
           : tab == TabType::home   ? QStringLiteral("home_double_click_")
                                    : QString();
    break;
  case S::fab:
    name = tab == TabType::task   ? QStringLiteral("task_add_fab")
           : tab == TabType::home ? QStringLiteral("home_fab_")
                                  : QString();
    break;
  case S::message:
    if (tab == TabType::messages)
      name = QStringLiteral("chat_") + (isChannel ? QStringLiteral("channel") : QStringLiteral("dm")) +
             QStringLiteral("_create_");
    break;
  case S::mail:
    if (tab == TabType::mail)
      name = QStringLiteral("mail_create_");
    break;
  case S::addTaskTop:
    if (tab == TabType::task)
      name = QStringLiteral("task_add_top");
    break;
  case S::addTaskOnDate:
    if (tab == TabType::task)
      name = QStringLiteral("task_add_date");
    break;
  case S::inboxDrag:
  case S::inboxSuggestion:
    if (tab == TabType::inbox || tab == TabType::home) {
      const QString kind = source == S::inboxDrag ? QStringLiteral("drag_") : QStringLiteral("suggestion_");
      if (isLinkedWithMessages)
        name = QStringLiteral("inbox_slack_") + kind;
      else if (isLinkedWithMails)
        name = QStringLiteral("inbox_gmail_") + kind;
    }
    break;
  case S::editOriginal:
    break;
  }
  if (name.endsWith(QLatin1Char('_')))
    name += isEvent ? QStringLiteral("event") : QStringLiteral("task");
  return name;
}

std::optional<QVariantMap> getAnalyticsEventProperties(CalendarTaskEditSourceType source, bool isRepeat,
                                                       const QDateTime &startDate, TabType tab) {
  using S = CalendarTaskEditSourceType;
  const QString repeat = isRepeat ? QStringLiteral("true") : QStringLiteral("false");
  const bool calendarOrHome = tab == TabType::calendar || tab == TabType::home;
  if (((source == S::drag || source == S::doubleClick || source == S::fab) && calendarOrHome) ||
      (source == S::addTaskTop && tab == TabType::task))
    return QVariantMap{{QStringLiteral("is_repeat"), repeat}};
  if (source == S::addTaskOnDate && tab == TabType::task) {
    const qint64 days = Clock::instance().now().date().daysTo(startDate.date());
    return QVariantMap{{QStringLiteral("is_repeat"), repeat},
                       {QStringLiteral("date_after"), QString::number(days)}};
  }
  return std::nullopt;
}
} // namespace CalendarTaskEditSourceTypeX

void logCalendarTaskCreateEvent(CalendarTaskEditSourceType source, bool isChannel, bool isEvent,
                                bool isLinkedWithMails, bool isLinkedWithMessages, bool isRepeat,
                                const QDateTime &startDate, TabType tab) {
  const QString name = CalendarTaskEditSourceTypeX::getAnalyticsEventTitle(
      source, isChannel, isEvent, isLinkedWithMails, isLinkedWithMessages, tab);
  if (name.isEmpty())
    return;
  logUsageEvent(name,
                CalendarTaskEditSourceTypeX::getAnalyticsEventProperties(source, isRepeat, startDate, tab)
                    .value_or(QVariantMap()));
}

namespace TaskReminderOptionTypeX {
int minutes(TaskReminderOptionType option) {
  using O = TaskReminderOptionType;
  switch (option) {
  case O::atTheStart:
    return 0;
  case O::fiveMinutesBefore:
    return 5;
  case O::tenMinutesBefore:
    return 10;
  case O::thirtyMinutesBefore:
    return 30;
  case O::hourBefore:
    return 60;
  case O::fifteenHoursBefore:
    return 900;
  case O::nineHoursAfter:
    return -540;
  case O::dayBefore:
    return 1440;
  case O::none:
  case O::custom:
    break;
  }
  return -1;
}

namespace {
QString counted(qint64 n, const char *one, const char *many) {
  return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                : QString::number(n) + QLatin1Char(' ') + QLatin1String(many);
}
} // namespace

QString presetTitle(int offset, bool isAllDay) {
  if (offset == 0)
    return QStringLiteral("At the start of event");
  if (!isAllDay) {
    // Whole days read as days ("1 day before"), and counts take their plural.
    const int magnitude = std::abs(offset);
    const QString direction = offset < 0 ? QStringLiteral("after") : QStringLiteral("before");
    if (magnitude % 1440 == 0)
      return counted(magnitude / 1440, "day", "days") + QLatin1Char(' ') + direction;
    QStringList parts;
    if (magnitude / 60 > 0)
      parts << counted(magnitude / 60, "hour", "hours");
    if (magnitude % 60 > 0)
      parts << counted(magnitude % 60, "minute", "minutes");
    parts << direction;
    return parts.join(QLatin1Char(' '));
  }
  const int days = offset > 0 ? (offset + 1439) / 1440 : offset / 1440;
  const int timeOfDay = ((1440 - (offset % 1440 + 1440) % 1440) % 1440);
  const QString at = timeOfDay == 0
                         ? QStringLiteral("midnight")
                         : QLocale(QLocale::English, QLocale::UnitedStates)
                               .toString(QTime(timeOfDay / 60, timeOfDay % 60), QStringLiteral("h:mm AP"));
  if (offset < 0 && days == 0)
    return QStringLiteral("On day of event at ") + at;
  if (offset < 0)
    return counted(-days, "day", "days") + QStringLiteral(" after at ") + at;
  return counted(days, "day", "days") + QStringLiteral(" before at ") + at;
}

QString getSelectionOptionTitle(TaskReminderOptionType option, bool isAllDay) {
  using O = TaskReminderOptionType;
  if (option == O::none)
    return QStringLiteral("None");
  if (option == O::custom)
    return QStringLiteral("Custom...");
  return presetTitle(minutes(option), isAllDay);
}
} // namespace TaskReminderOptionTypeX

namespace Constants {
const std::array<quint32, 12> &taskColors() {
  static const std::array<quint32, 12> colors{0xFFF44336, 0xFFFF5722, 0xFFFF9800, 0xFFFFEB3B,
                                              0xFF8BC34A, 0xFF4CAF50, 0xFF009688, 0xFF03A9F4,
                                              0xFF3F51B5, 0xFF673AB7, 0xFF9C27B0, 0xFF795548};
  return colors;
}
} // namespace Constants

namespace TaskColorName {
QString name(const QColor &color) {
  // The names are stored as they are: their mixed spelling is the format.
  static const std::array<const char *, 12> names{"Red",        "Deep orange", "orange", "yellow",
                                                  "lightGreen", "green",       "teal",   "lightBlue",
                                                  "indigo",     "deepPurple",  "purple", "brown"};
  const QString hex = ColorX::toHex(color);
  const auto &colors = Constants::taskColors();
  for (std::size_t i = 0; i < colors.size(); ++i)
    if (ColorX::toHex(QColor::fromRgba(colors[i])) == hex)
      return QString::fromLatin1(names[i]);
  return hex;
}
} // namespace TaskColorName

} // namespace zarizo
