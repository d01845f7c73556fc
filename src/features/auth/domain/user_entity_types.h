#pragma once

// The enums of the user profile. Each value's wire name equals its name;
// `fromName` gives nullopt for any other text.

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace zarizo {

// Which mails of one mail account reach the inbox.
enum class MailInboxFilterType { none, withSpecificLables, all };
inline constexpr std::array<MailInboxFilterType, 3> allMailInboxFilterTypes{
    MailInboxFilterType::none, MailInboxFilterType::withSpecificLables, MailInboxFilterType::all};

// Which chat messages of one kind (direct or channel) reach the inbox.
enum class MessageInboxFilterType { none, mentions, all };
inline constexpr std::array<MessageInboxFilterType, 3> allMessageInboxFilterTypes{
    MessageInboxFilterType::none, MessageInboxFilterType::mentions, MessageInboxFilterType::all};

// What the home calendar creates on double click, drag or the floating button.
enum class InboxCalendarActionType { calendar, task, lastCreated };
inline constexpr std::array<InboxCalendarActionType, 3> allInboxCalendarActionTypes{
    InboxCalendarActionType::calendar, InboxCalendarActionType::task, InboxCalendarActionType::lastCreated};

enum class SortChannelType { alphabetically, mostRecent };
inline constexpr std::array<SortChannelType, 2> allSortChannelTypes{SortChannelType::alphabetically,
                                                                    SortChannelType::mostRecent};

enum class MailContentThemeType { followZarizoTheme, light, dark };
inline constexpr std::array<MailContentThemeType, 3> allMailContentThemeTypes{
    MailContentThemeType::followZarizoTheme, MailContentThemeType::light, MailContentThemeType::dark};

enum class CompletedTaskOptionType { show, hide, delete_ };
inline constexpr std::array<CompletedTaskOptionType, 3> allCompletedTaskOptionTypes{
    CompletedTaskOptionType::show, CompletedTaskOptionType::hide, CompletedTaskOptionType::delete_};

enum class UpdateChannel { stable, beta };
inline constexpr std::array<UpdateChannel, 2> allUpdateChannels{UpdateChannel::stable, UpdateChannel::beta};

// The action bound to a swipe on a mail row.
enum class MailPrefSwipeActionType { none, readUnread, pinUnpin, createTask, archive, delete_, reportSpam };
inline constexpr std::array<MailPrefSwipeActionType, 7> allMailPrefSwipeActionTypes{
    MailPrefSwipeActionType::none,      MailPrefSwipeActionType::readUnread,
    MailPrefSwipeActionType::pinUnpin,  MailPrefSwipeActionType::createTask,
    MailPrefSwipeActionType::archive,   MailPrefSwipeActionType::delete_,
    MailPrefSwipeActionType::reportSpam};

// The tutorials a user has finished.
enum class UserTutorialType {
  desktopInboxDrag,
  mobileInboxDrag,
  desktopGcalPermission,
  mobileGcalPermission,
  desktopGmailPermission,
  mobileGmailPermission,
  desktopInboxFilter,
  mobileInboxFilter,
  timeSaved,
  timeSavedShare,
};
inline constexpr std::array<UserTutorialType, 10> allUserTutorialTypes{
    UserTutorialType::desktopInboxDrag,
    UserTutorialType::mobileInboxDrag,
    UserTutorialType::desktopGcalPermission,
    UserTutorialType::mobileGcalPermission,
    UserTutorialType::desktopGmailPermission,
    UserTutorialType::mobileGmailPermission,
    UserTutorialType::desktopInboxFilter,
    UserTutorialType::mobileInboxFilter,
    UserTutorialType::timeSaved,
    UserTutorialType::timeSavedShare};

namespace MailInboxFilterTypeX {
QString name(MailInboxFilterType value);
std::optional<MailInboxFilterType> fromName(const QString &text);
QString getTitle(MailInboxFilterType value);
QString getDescription(MailInboxFilterType value);
} // namespace MailInboxFilterTypeX

namespace MessageInboxFilterTypeX {
QString name(MessageInboxFilterType value);
std::optional<MessageInboxFilterType> fromName(const QString &text);
QString getTitle(MessageInboxFilterType value);
} // namespace MessageInboxFilterTypeX

namespace InboxCalendarActionTypeX {
QString name(InboxCalendarActionType value);
std::optional<InboxCalendarActionType> fromName(const QString &text);
QString getTitle(InboxCalendarActionType value);
} // namespace InboxCalendarActionTypeX
namespace InboxCalendarDoubleClickActionTypeX = InboxCalendarActionTypeX;

namespace SortChannelTypeX {
QString name(SortChannelType value);
std::optional<SortChannelType> fromName(const QString &text);
QString getTitle(SortChannelType value);
} // namespace SortChannelTypeX

namespace MailContentThemeTypeX {
QString name(MailContentThemeType value);
std::optional<MailContentThemeType> fromName(const QString &text);
QString getTitle(MailContentThemeType value);
} // namespace MailContentThemeTypeX

namespace CompletedTaskOptionTypeX {
QString name(CompletedTaskOptionType value); // delete_ is "delete"
std::optional<CompletedTaskOptionType> fromName(const QString &text);
QString getTitle(CompletedTaskOptionType value);
} // namespace CompletedTaskOptionTypeX

namespace UpdateChannelX {
QString name(UpdateChannel value);
std::optional<UpdateChannel> fromName(const QString &text);
} // namespace UpdateChannelX

namespace MailPrefSwipeActionTypeX {
QString name(MailPrefSwipeActionType value); // delete_ is "delete"
std::optional<MailPrefSwipeActionType> fromName(const QString &text);
// The title in the settings.
QString getTitle(MailPrefSwipeActionType value);
QString getButtonTitle(MailPrefSwipeActionType value, bool isUnread, bool isPinned);
QString getSwipeButtonTitle(MailPrefSwipeActionType value, bool isUnread, bool isPinned);
// nullopt for the actions whose swipe button has one line only.
std::optional<QString> getSwipeButtonSubtitle(MailPrefSwipeActionType value, bool isUnread, bool isPinned);
// secondary and tertiary are the current theme's colours of those roles.
QColor getColor(MailPrefSwipeActionType value, const QColor &secondary, const QColor &tertiary);
} // namespace MailPrefSwipeActionTypeX

namespace UserTutorialTypeX {
QString name(UserTutorialType value);
std::optional<UserTutorialType> fromName(const QString &text);
} // namespace UserTutorialTypeX

} // namespace zarizo
