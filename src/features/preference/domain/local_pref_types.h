#pragma once

// The enums stored in the per-device preferences. Each is stored as its
// value name; `fromName` gives nullopt for any other text.

#include <QString>

#include <array>
#include <optional>

namespace zarizo {

enum class ThemeMode; // config/theme/theme_context.h

// The side tab bar shown normally or always collapsed.
enum class TabBarDisplayType { standard, alwaysCollapsed };
inline constexpr std::array<TabBarDisplayType, 2> allTabBarDisplayTypes{TabBarDisplayType::standard,
                                                                        TabBarDisplayType::alwaysCollapsed};

// The kind of item last created from the home calendar.
enum class InboxLastCreateEventType { calendar, task };
inline constexpr std::array<InboxLastCreateEventType, 2> allInboxLastCreateEventTypes{
    InboxLastCreateEventType::calendar, InboxLastCreateEventType::task};

// Which mails of one account notify.
enum class MailNotificationFilterType { none, withSpecificLables, all };
inline constexpr std::array<MailNotificationFilterType, 3> allMailNotificationFilterTypes{
    MailNotificationFilterType::none, MailNotificationFilterType::withSpecificLables,
    MailNotificationFilterType::all};

// Which chat messages of one kind notify.
enum class MessagNotificationFilterType { none, mentions, all };
inline constexpr std::array<MessagNotificationFilterType, 3> allMessagNotificationFilterTypes{
    MessagNotificationFilterType::none, MessagNotificationFilterType::mentions,
    MessagNotificationFilterType::all};

enum class InboxSuggestionSortType { date, due, importance };
inline constexpr std::array<InboxSuggestionSortType, 3> allInboxSuggestionSortTypes{
    InboxSuggestionSortType::date, InboxSuggestionSortType::due, InboxSuggestionSortType::importance};

enum class InboxSuggestionFilterType { none, all, urgent, important, actionRequired };
inline constexpr std::array<InboxSuggestionFilterType, 5> allInboxSuggestionFilterTypes{
    InboxSuggestionFilterType::none, InboxSuggestionFilterType::all, InboxSuggestionFilterType::urgent,
    InboxSuggestionFilterType::important, InboxSuggestionFilterType::actionRequired};

// The period shown by the time-saved figures.
enum class TimeSavedViewType {
  last7days,
  last14days,
  last28days,
  last12weeks,
  last12months,
  thisWeek,
  thisMonth,
  thisYear,
  total,
};
inline constexpr std::array<TimeSavedViewType, 9> allTimeSavedViewTypes{
    TimeSavedViewType::last7days,   TimeSavedViewType::last14days,   TimeSavedViewType::last28days,
    TimeSavedViewType::last12weeks, TimeSavedViewType::last12months, TimeSavedViewType::thisWeek,
    TimeSavedViewType::thisMonth,   TimeSavedViewType::thisYear,     TimeSavedViewType::total};

namespace TabBarDisplayTypeX {
QString name(TabBarDisplayType value);
std::optional<TabBarDisplayType> fromName(const QString &text);
// "Standard", "Always collapsed".
QString getTitle(TabBarDisplayType value);
} // namespace TabBarDisplayTypeX

namespace InboxLastCreateEventTypeX {
QString name(InboxLastCreateEventType value);
std::optional<InboxLastCreateEventType> fromName(const QString &text);
} // namespace InboxLastCreateEventTypeX

namespace MailNotificationFilterTypeX {
QString name(MailNotificationFilterType value);
std::optional<MailNotificationFilterType> fromName(const QString &text);
} // namespace MailNotificationFilterTypeX

namespace MessagNotificationFilterTypeX {
QString name(MessagNotificationFilterType value);
std::optional<MessagNotificationFilterType> fromName(const QString &text);
} // namespace MessagNotificationFilterTypeX

namespace InboxSuggestionSortTypeX {
QString name(InboxSuggestionSortType value);
std::optional<InboxSuggestionSortType> fromName(const QString &text);
} // namespace InboxSuggestionSortTypeX

namespace InboxSuggestionFilterTypeX {
QString name(InboxSuggestionFilterType value);
std::optional<InboxSuggestionFilterType> fromName(const QString &text);
} // namespace InboxSuggestionFilterTypeX

namespace TimeSavedViewTypeX {
QString name(TimeSavedViewType value);
std::optional<TimeSavedViewType> fromName(const QString &text);
} // namespace TimeSavedViewTypeX

namespace ThemeModeX {
// "System", "Light", "Dark".
QString getTitle(ThemeMode mode);
} // namespace ThemeModeX

} // namespace zarizo
