/*
 * Turns the profile's enum values into text and colours along two separate routes. Constant tables
 * pair each value with its wire name, and a macro builds from them the lookups in both directions,
 * value to name and name to value. Switch functions supply the wording and colours for the screen,
 * which can change without touching the wire names. The mail swipe functions build on each other:
 * the swipe button's title and subtitle are cut from the button title, which in turn falls back on
 * the settings title.
 */
#include "features/auth/domain/user_entity_types.h"

#include "features/auth/domain/user_entity_wire_names.h"

namespace zarizo {

namespace user_wire {
// These texts go into the profile's JSON, so changing one makes rows written with the old text
// unreadable: fromName no longer finds a value for it. That holds for the spelling
// "withSpecificLables" too, whatever the title on screen says.
const json::WireName<MailInboxFilterType> mailInboxFilterTypes[3] = {
    {MailInboxFilterType::none, "none"},
    {MailInboxFilterType::withSpecificLables, "withSpecificLables"},
    {MailInboxFilterType::all, "all"}};
const json::WireName<MessageInboxFilterType> messageInboxFilterTypes[3] = {
    {MessageInboxFilterType::none, "none"},
    {MessageInboxFilterType::mentions, "mentions"},
    {MessageInboxFilterType::all, "all"}};
const json::WireName<InboxCalendarActionType> inboxCalendarActionTypes[3] = {
    {InboxCalendarActionType::calendar, "calendar"},
    {InboxCalendarActionType::task, "task"},
    {InboxCalendarActionType::lastCreated, "lastCreated"}};
const json::WireName<SortChannelType> sortChannelTypes[2] = {
    {SortChannelType::alphabetically, "alphabetically"}, {SortChannelType::mostRecent, "mostRecent"}};
const json::WireName<MailContentThemeType> mailContentThemeTypes[3] = {
    {MailContentThemeType::followZarizoTheme, "followZarizoTheme"},
    {MailContentThemeType::light, "light"},
    {MailContentThemeType::dark, "dark"}};
// The enumerator ends in an underscore because delete is a C++ keyword. The wire text drops it, so
// "delete_" is not recognised on reading.
const json::WireName<CompletedTaskOptionType> completedTaskOptionTypes[3] = {
    {CompletedTaskOptionType::show, "show"},
    {CompletedTaskOptionType::hide, "hide"},
    {CompletedTaskOptionType::delete_, "delete"}};
const json::WireName<UpdateChannel> updateChannels[2] = {{UpdateChannel::stable, "stable"},
                                                         {UpdateChannel::beta, "beta"}};
const json::WireName<MailPrefSwipeActionType> mailPrefSwipeActionTypes[7] = {
    {MailPrefSwipeActionType::none, "none"},
    {MailPrefSwipeActionType::readUnread, "readUnread"},
    {MailPrefSwipeActionType::pinUnpin, "pinUnpin"},
    {MailPrefSwipeActionType::createTask, "createTask"},
    {MailPrefSwipeActionType::archive, "archive"},
    {MailPrefSwipeActionType::delete_, "delete"},
    {MailPrefSwipeActionType::reportSpam, "reportSpam"}};
// A new tutorial needs several edits kept in step: the enum and its array of all values in the
// types header, a row here, and the bound of 10 both here and in the extern declaration. A row
// beyond the bound does not compile.
const json::WireName<UserTutorialType> userTutorialTypes[10] = {
    {UserTutorialType::desktopInboxDrag, "desktopInboxDrag"},
    {UserTutorialType::mobileInboxDrag, "mobileInboxDrag"},
    {UserTutorialType::desktopGcalPermission, "desktopGcalPermission"},
    {UserTutorialType::mobileGcalPermission, "mobileGcalPermission"},
    {UserTutorialType::desktopGmailPermission, "desktopGmailPermission"},
    {UserTutorialType::mobileGmailPermission, "mobileGmailPermission"},
    {UserTutorialType::desktopInboxFilter, "desktopInboxFilter"},
    {UserTutorialType::mobileInboxFilter, "mobileInboxFilter"},
    {UserTutorialType::timeSaved, "timeSaved"},
    {UserTutorialType::timeSavedShare, "timeSavedShare"}};
// This enum comes with the task reminder header, not with the profile's own enums, so a value
// added there needs a row here as well.
const json::WireName<TaskReminderOptionType> taskReminderOptionTypes[10] = {
    {TaskReminderOptionType::none, "none"},
    {TaskReminderOptionType::atTheStart, "atTheStart"},
    {TaskReminderOptionType::fiveMinutesBefore, "fiveMinutesBefore"},
    {TaskReminderOptionType::tenMinutesBefore, "tenMinutesBefore"},
    {TaskReminderOptionType::thirtyMinutesBefore, "thirtyMinutesBefore"},
    {TaskReminderOptionType::hourBefore, "hourBefore"},
    {TaskReminderOptionType::fifteenHoursBefore, "fifteenHoursBefore"},
    {TaskReminderOptionType::nineHoursAfter, "nineHoursAfter"},
    {TaskReminderOptionType::dayBefore, "dayBefore"},
    {TaskReminderOptionType::custom, "custom"}};
} // namespace user_wire

// Defines name and fromName for one enum from the same table, so the two directions cannot drift
// apart. The qualified names can only define functions that a header has already declared; without
// the declaration the build fails. The table is passed without user_wire::, which the macro adds.
// For example, UpdateChannelX with updateChannels gets a fromName that turns "beta" into
// UpdateChannel::beta.
#define ZARIZO_ENUM_NAMES(Namespace, Type, table)                                                            \
  QString Namespace::name(Type value) {                                                                      \
    return json::enumName(user_wire::table, value);                                                          \
  }                                                                                                          \
  std::optional<Type> Namespace::fromName(const QString &text) {                                             \
    return json::enumFromName(user_wire::table, text);                                                       \
  }

// No semicolon follows these uses, since each one expands to two complete function definitions.
ZARIZO_ENUM_NAMES(MailInboxFilterTypeX, MailInboxFilterType, mailInboxFilterTypes)
ZARIZO_ENUM_NAMES(MessageInboxFilterTypeX, MessageInboxFilterType, messageInboxFilterTypes)
ZARIZO_ENUM_NAMES(InboxCalendarActionTypeX, InboxCalendarActionType, inboxCalendarActionTypes)
ZARIZO_ENUM_NAMES(SortChannelTypeX, SortChannelType, sortChannelTypes)
ZARIZO_ENUM_NAMES(MailContentThemeTypeX, MailContentThemeType, mailContentThemeTypes)
ZARIZO_ENUM_NAMES(CompletedTaskOptionTypeX, CompletedTaskOptionType, completedTaskOptionTypes)
ZARIZO_ENUM_NAMES(UpdateChannelX, UpdateChannel, updateChannels)
ZARIZO_ENUM_NAMES(MailPrefSwipeActionTypeX, MailPrefSwipeActionType, mailPrefSwipeActionTypes)
ZARIZO_ENUM_NAMES(UserTutorialTypeX, UserTutorialType, userTutorialTypes)
ZARIZO_ENUM_NAMES(TaskReminderOptionTypeX, TaskReminderOptionType, taskReminderOptionTypes)
#undef ZARIZO_ENUM_NAMES

QString MailInboxFilterTypeX::getTitle(MailInboxFilterType value) {
  // There is no default case, so a compiler that checks enum switches can warn when a new value
  // has no title. The other getTitle functions here follow the same pattern.
  switch (value) {
  case MailInboxFilterType::none:
    return QStringLiteral("None");
  case MailInboxFilterType::withSpecificLables:
    return QStringLiteral("With specific labels");
  case MailInboxFilterType::all:
    return QStringLiteral("All");
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; the result
  // is a null QString.
  return {};
}

QString MailInboxFilterTypeX::getDescription(MailInboxFilterType value) {
  switch (value) {
  case MailInboxFilterType::none:
    return QStringLiteral("None");
  case MailInboxFilterType::withSpecificLables:
    return QStringLiteral("With labels");
  case MailInboxFilterType::all:
    return QStringLiteral("All mails");
  }
  return {};
}

QString MessageInboxFilterTypeX::getTitle(MessageInboxFilterType value) {
  switch (value) {
  case MessageInboxFilterType::none:
    return QStringLiteral("None");
  case MessageInboxFilterType::mentions:
    return QStringLiteral("Mentions");
  case MessageInboxFilterType::all:
    return QStringLiteral("All");
  }
  return {};
}

QString InboxCalendarActionTypeX::getTitle(InboxCalendarActionType value) {
  switch (value) {
  case InboxCalendarActionType::calendar:
    return QStringLiteral("Calendar Event");
  case InboxCalendarActionType::task:
    return QStringLiteral("Task");
  case InboxCalendarActionType::lastCreated:
    return QStringLiteral("Last Created");
  }
  return {};
}

QString SortChannelTypeX::getTitle(SortChannelType value) {
  switch (value) {
  case SortChannelType::alphabetically:
    return QStringLiteral("Alphabetically");
  case SortChannelType::mostRecent:
    return QStringLiteral("Most recent");
  }
  return {};
}

QString MailContentThemeTypeX::getTitle(MailContentThemeType value) {
  switch (value) {
  case MailContentThemeType::followZarizoTheme:
    return QStringLiteral("Follow Zarizo theme");
  case MailContentThemeType::light:
    return QStringLiteral("Light");
  case MailContentThemeType::dark:
    return QStringLiteral("Dark");
  }
  return {};
}

QString CompletedTaskOptionTypeX::getTitle(CompletedTaskOptionType value) {
  switch (value) {
  case CompletedTaskOptionType::show:
    return QStringLiteral("Show");
  case CompletedTaskOptionType::hide:
    return QStringLiteral("Hide");
  // The capital letter matters: "Delete" is for display only, while the wire name is "delete".
  case CompletedTaskOptionType::delete_:
    return QStringLiteral("Delete");
  }
  return {};
}

// The two toggles are titled with both directions, as no particular mail is known here;
// getButtonTitle picks one of them. The titles of createTask and reportSpam are also cut at their
// space for the swipe button, so rewording them changes that button too.
QString MailPrefSwipeActionTypeX::getTitle(MailPrefSwipeActionType value) {
  switch (value) {
  case MailPrefSwipeActionType::none:
    return QStringLiteral("None");
  case MailPrefSwipeActionType::readUnread:
    return QStringLiteral("Read / Unread");
  case MailPrefSwipeActionType::pinUnpin:
    return QStringLiteral("Pin / Unpin");
  case MailPrefSwipeActionType::createTask:
    return QStringLiteral("Create task");
  case MailPrefSwipeActionType::archive:
    return QStringLiteral("Archive");
  case MailPrefSwipeActionType::delete_:
    return QStringLiteral("Delete");
  case MailPrefSwipeActionType::reportSpam:
    return QStringLiteral("Report spam");
  }
  return {};
}

// Names what the action will do to this mail, which is the opposite of its present state: isUnread
// true gives "Read", isPinned true gives "Unpin".
QString MailPrefSwipeActionTypeX::getButtonTitle(MailPrefSwipeActionType value, bool isUnread,
                                                 bool isPinned) {
  switch (value) {
  case MailPrefSwipeActionType::readUnread:
    return isUnread ? QStringLiteral("Read") : QStringLiteral("Unread");
  case MailPrefSwipeActionType::pinUnpin:
    return isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
  // The remaining actions do not depend on the mail's state. A newly added action also lands here
  // and shows its settings title until it gets a case of its own.
  default:
    return getTitle(value);
  }
}

namespace {
// Both swipe button functions ask this same test, so they agree on which buttons are split. A new
// action with a two-word title keeps both words on one line unless it is added here.
bool hasTwoLineSwipeButton(MailPrefSwipeActionType value) {
  return value == MailPrefSwipeActionType::createTask || value == MailPrefSwipeActionType::reportSpam;
}
} // namespace

QString MailPrefSwipeActionTypeX::getSwipeButtonTitle(MailPrefSwipeActionType value, bool isUnread,
                                                      bool isPinned) {
  const QString title = getButtonTitle(value, isUnread, isPinned);
  if (!hasTwoLineSwipeButton(value))
    return title;
  // In "Create task" the first space is at index 6, so left(6) gives "Create". Archive never gets
  // this far and keeps its whole title.
  const qsizetype space = title.indexOf(QLatin1Char(' '));
  return space < 0 ? title : title.left(space);
}

std::optional<QString> MailPrefSwipeActionTypeX::getSwipeButtonSubtitle(MailPrefSwipeActionType value,
                                                                        bool isUnread, bool isPinned) {
  if (!hasTwoLineSwipeButton(value))
    return std::nullopt;
  const QString title = getButtonTitle(value, isUnread, isPinned);
  // Searches from the end, where getSwipeButtonTitle searches from the start. With two words both
  // find the same space: "Report spam" splits into "Report" and "spam". A title of three words
  // would show the first and the last and drop the middle one.
  const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
  // A title without a space is returned whole by getSwipeButtonTitle, so having no subtitle here
  // keeps the word from appearing twice.
  if (space < 0)
    return std::nullopt;
  return title.mid(space + 1);
}

// Only createTask and archive take their colour from the theme arguments; the other colours are
// fixed and stay the same when the theme changes.
QColor MailPrefSwipeActionTypeX::getColor(MailPrefSwipeActionType value, const QColor &secondary,
                                          const QColor &tertiary) {
  switch (value) {
  case MailPrefSwipeActionType::none:
    // Transparent is a valid colour with alpha 0, unlike the invalid QColor returned after the
    // switch, so isValid() tells the two apart.
    return QColor(Qt::transparent);
  case MailPrefSwipeActionType::readUnread:
    return QColor(0x03, 0xA9, 0xF4);
  case MailPrefSwipeActionType::pinUnpin:
    return QColor(0xFF, 0x98, 0x00);
  case MailPrefSwipeActionType::createTask:
    return secondary;
  case MailPrefSwipeActionType::archive:
    return tertiary;
  case MailPrefSwipeActionType::delete_:
    return QColor(0xF4, 0x43, 0x36);
  case MailPrefSwipeActionType::reportSpam:
    return QColor(0xFF, 0x57, 0x22);
  }
  return {};
}

} // namespace zarizo
