/*
 * Holds the tables that pair each preference enum value with its stored text, and the functions
 * that translate through them. The JSON readers and writers of the preference record use the
 * tables directly, while other callers can go through the generated name and fromName pairs. Two
 * getTitle functions return separate English titles that play no part in storage.
 */
#include "features/preference/domain/local_pref_types.h"

#include "config/theme/theme_context.h"
#include "features/preference/domain/local_pref_wire_names.h"

namespace zarizo {

namespace pref_wire {
// The texts in these tables are what gets saved, so changing one makes values saved earlier
// unreadable. The array bound is part of the type, from which prefEnumReader deduces its size;
// adding an entry without raising the bound does not compile.
const json::WireName<ThemeMode> themeModes[3] = {
    {ThemeMode::system, "system"}, {ThemeMode::light, "light"}, {ThemeMode::dark, "dark"}};
const json::WireName<TabBarDisplayType> tabBarDisplayTypes[2] = {
    {TabBarDisplayType::standard, "standard"}, {TabBarDisplayType::alwaysCollapsed, "alwaysCollapsed"}};
const json::WireName<InboxLastCreateEventType> inboxLastCreateEventTypes[2] = {
    {InboxLastCreateEventType::calendar, "calendar"}, {InboxLastCreateEventType::task, "task"}};
// The stored text "withSpecificLables" has to keep exactly this spelling, because the strict
// reader throws on a name that is not in the table.
const json::WireName<MailNotificationFilterType> mailNotificationFilterTypes[3] = {
    {MailNotificationFilterType::none, "none"},
    {MailNotificationFilterType::withSpecificLables, "withSpecificLables"},
    {MailNotificationFilterType::all, "all"}};
// One table for two preferences, the direct message filters and the channel filters, so a new
// entry becomes valid in both.
const json::WireName<MessagNotificationFilterType> messagNotificationFilterTypes[3] = {
    {MessagNotificationFilterType::none, "none"},
    {MessagNotificationFilterType::mentions, "mentions"},
    {MessagNotificationFilterType::all, "all"}};
const json::WireName<InboxSuggestionSortType> inboxSuggestionSortTypes[3] = {
    {InboxSuggestionSortType::date, "date"},
    {InboxSuggestionSortType::due, "due"},
    {InboxSuggestionSortType::importance, "importance"}};
// "none" and "all" are ordinary values with their own text here; neither is the same as the field
// being unset, which has no text at all.
const json::WireName<InboxSuggestionFilterType> inboxSuggestionFilterTypes[5] = {
    {InboxSuggestionFilterType::none, "none"},
    {InboxSuggestionFilterType::all, "all"},
    {InboxSuggestionFilterType::urgent, "urgent"},
    {InboxSuggestionFilterType::important, "important"},
    {InboxSuggestionFilterType::actionRequired, "actionRequired"}};
const json::WireName<TimeSavedViewType> timeSavedViewTypes[9] = {
    {TimeSavedViewType::last7days, "last7days"},
    {TimeSavedViewType::last14days, "last14days"},
    {TimeSavedViewType::last28days, "last28days"},
    {TimeSavedViewType::last12weeks, "last12weeks"},
    {TimeSavedViewType::last12months, "last12months"},
    {TimeSavedViewType::thisWeek, "thisWeek"},
    {TimeSavedViewType::thisMonth, "thisMonth"},
    {TimeSavedViewType::thisYear, "thisYear"},
    {TimeSavedViewType::total, "total"}};
// Row order has no bearing on the order of tabs, which comes from the stored list or its default.
// "global" is accepted in a stored list although neither default list contains it.
const json::WireName<TabType> tabTypes[7] = {{TabType::home, "home"},    {TabType::messages, "messages"},
                                             {TabType::mail, "mail"},    {TabType::calendar, "calendar"},
                                             {TabType::inbox, "inbox"},  {TabType::task, "task"},
                                             {TabType::global, "global"}};
const json::WireName<OAuthType> oAuthTypes[5] = {{OAuthType::google, "google"},
                                                 {OAuthType::apple, "apple"},
                                                 {OAuthType::microsoft, "microsoft"},
                                                 {OAuthType::slack, "slack"},
                                                 {OAuthType::discord, "discord"}};
} // namespace pref_wire

// Generates a matching pair of functions over one table, so the two directions cannot drift apart.
// fromName returns an optional, which the caller has to test before use, in contrast to the
// record's JSON reader, which throws on an unknown name.
#define ZARIZO_PREF_ENUM_NAMES(Namespace, Type, table)                                                       \
  QString Namespace::name(Type value) {                                                                      \
    return json::enumName(pref_wire::table, value);                                                          \
  }                                                                                                          \
  std::optional<Type> Namespace::fromName(const QString &text) {                                             \
    return json::enumFromName(pref_wire::table, text);                                                       \
  }

// Each line needs the named scope to have declared both functions already. ThemeMode and TabType
// have tables but no line here; the preference record converts them through the tables.
ZARIZO_PREF_ENUM_NAMES(TabBarDisplayTypeX, TabBarDisplayType, tabBarDisplayTypes)
ZARIZO_PREF_ENUM_NAMES(InboxLastCreateEventTypeX, InboxLastCreateEventType, inboxLastCreateEventTypes)
ZARIZO_PREF_ENUM_NAMES(MailNotificationFilterTypeX, MailNotificationFilterType, mailNotificationFilterTypes)
ZARIZO_PREF_ENUM_NAMES(MessagNotificationFilterTypeX, MessagNotificationFilterType,
                       messagNotificationFilterTypes)
ZARIZO_PREF_ENUM_NAMES(InboxSuggestionSortTypeX, InboxSuggestionSortType, inboxSuggestionSortTypes)
ZARIZO_PREF_ENUM_NAMES(InboxSuggestionFilterTypeX, InboxSuggestionFilterType, inboxSuggestionFilterTypes)
ZARIZO_PREF_ENUM_NAMES(TimeSavedViewTypeX, TimeSavedViewType, timeSavedViewTypes)
ZARIZO_PREF_ENUM_NAMES(OAuthTypeX, OAuthType, oAuthTypes)
#undef ZARIZO_PREF_ENUM_NAMES

QString TabBarDisplayTypeX::getTitle(TabBarDisplayType value) {
  // There is no default label, so compilers that check enum switches can point out an enumerator
  // that was added without a title.
  switch (value) {
  case TabBarDisplayType::standard:
    return QStringLiteral("Standard");
  case TabBarDisplayType::alwaysCollapsed:
    return QStringLiteral("Always collapsed");
  }
  // Reached only for a value outside the listed cases, and gives a null QString, which is also
  // empty.
  return {};
}

// The titles are kept apart from the stored names: ThemeMode::dark has the title "Dark" but is
// saved as "dark". A title can therefore be reworded without affecting saved preferences.
QString ThemeModeX::getTitle(ThemeMode mode) {
  switch (mode) {
  case ThemeMode::system:
    return QStringLiteral("System");
  case ThemeMode::light:
    return QStringLiteral("Light");
  case ThemeMode::dark:
    return QStringLiteral("Dark");
  }
  return {};
}

} // namespace zarizo
