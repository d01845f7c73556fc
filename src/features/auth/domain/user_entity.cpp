/*
 * Converts the user record between JSON and memory, prints it for logs, makes changed copies and
 * answers a few questions with defaults filled in. fromJson names each field by hand with the
 * reader that fits it, while toJson, toString and copyWith expand one macro field list, where the
 * member's type selects the userFieldJson or userShow overload. A field in the macro but not in
 * fromJson would be written yet not read back. The id stands outside the list because it is
 * required, whereas the listed fields are optional.
 */
#include "features/auth/domain/user_entity.h"

#include "features/auth/domain/user_entity_wire_names.h"
#include "platform/async/clock.h"

namespace zarizo {

namespace {

// Dates with "Z" or an offset are held in UTC (and so written back with "Z");
// dates without a zone stay local times.
QDateTime userDateValue(const Json &value, const char *key) {
  QDateTime parsed = json::dateTimeFromIso(json::textValue(value, key));
  // An offset is turned into the same instant in UTC: 10:00+02:00 is held as 08:00Z. Only local
  // and UTC dates remain after this, so the offset itself is lost when the date is written back.
  if (parsed.timeSpec() != Qt::LocalTime)
    parsed = parsed.toUTC();
  return parsed;
}

// Ties an optional field to a reader: with nothing under the key the field stays unset, otherwise
// read gets the value and the key. An exception from read is not caught here.
template <class T, class Read> std::optional<T> userScalar(const Json &object, const char *key, Read read) {
  const Json *v = json::optField(object, key);
  if (!v)
    return std::nullopt;
  return read(*v, key);
}

// Same pattern for enums. The table is taken as a reference to an array so that the enum E and the
// length N are deduced from it; a plain pointer would lose the length.
template <class E, std::size_t N>
std::optional<E> userEnum(const Json &object, const char *key, const json::WireName<E> (&table)[N]) {
  const Json *v = json::optField(object, key);
  if (!v)
    return std::nullopt;
  return json::enumValue(table, *v, key);
}

template <class E, std::size_t N>
std::optional<QMap<QString, E>> userEnumMap(const Json &object, const char *key,
                                            const json::WireName<E> (&table)[N]) {
  return json::optMap<E>(object, key,
                         [&table](const Json &v, const char *k) { return json::enumValue(table, v, k); });
}

// Reads one quick link. The key handed to the value reader is that of the whole list, not the name
// inside the link. No name is required, so {} gives an empty link.
QuickLink userQuickLinkValue(const Json &value, const char *key) {
  if (!value.is_object())
    json::throwWrongType(key, "a list of objects");
  QuickLink link;
  for (auto it = value.begin(); it != value.end(); ++it)
    link.insert(QString::fromStdString(it.key()), json::nullableTextValue(it.value(), key));
  return link;
}

// Text form for logs.
QString userShow(const QString &v) {
  return v;
}
QString userShow(int v) {
  return QString::number(v);
}
QString userShow(bool v) {
  return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString userShow(const QDateTime &v) {
  return json::dateTimeToIso(v);
}
// The number has to go in first: arg() replaces the lowest place marker in the whole text, so HTML
// containing "%1" would be altered by a later arg() call.
QString userShow(const MailSignatureEntity &v) {
  return QStringLiteral("MailSignatureEntity(number: %1, signature: %2)").arg(v.number).arg(v.signature);
}
// Enums print by name. A new enum field needs an overload here and one of userFieldJson, each
// above the templates, whose calls find only what is declared before them.
QString userShow(MailInboxFilterType v) {
  return MailInboxFilterTypeX::name(v);
}
QString userShow(MessageInboxFilterType v) {
  return MessageInboxFilterTypeX::name(v);
}
QString userShow(InboxCalendarActionType v) {
  return InboxCalendarActionTypeX::name(v);
}
QString userShow(TaskReminderOptionType v) {
  return TaskReminderOptionTypeX::name(v);
}
QString userShow(CompletedTaskOptionType v) {
  return CompletedTaskOptionTypeX::name(v);
}
QString userShow(SortChannelType v) {
  return SortChannelTypeX::name(v);
}
QString userShow(MailPrefSwipeActionType v) {
  return MailPrefSwipeActionTypeX::name(v);
}
QString userShow(MailContentThemeType v) {
  return MailContentThemeTypeX::name(v);
}
QString userShow(UpdateChannel v) {
  return UpdateChannelX::name(v);
}
QString userShow(UserTutorialType v) {
  return UserTutorialTypeX::name(v);
}
// The templates call each other, so all three are declared before the first body. quickLinks needs
// this: its optional holds a list of maps, and the optional's body comes before the bodies of the
// list and map versions.
template <class T> QString userShow(const std::optional<T> &v);
template <class T> QString userShow(const QList<T> &v);
template <class T> QString userShow(const QMap<QString, T> &v);
template <class T> QString userShow(const std::optional<T> &v) {
  return v ? userShow(*v) : QStringLiteral("null");
}
template <class T> QString userShow(const QList<T> &v) {
  QStringList parts;
  for (const T &e : v)
    parts << userShow(e);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
template <class T> QString userShow(const QMap<QString, T> &v) {
  QStringList parts;
  for (auto it = v.cbegin(); it != v.cend(); ++it)
    parts << it.key() + QStringLiteral(": ") + userShow(it.value());
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// The field list once, in declaration order: (member, JSON key).
#define ZARIZO_USER_FIELDS(X)                                                                                \
  X(name, "name")                                                                                            \
  X(email, "email")                                                                                          \
  X(avatarUrl, "avatar_url")                                                                                 \
  X(createdAt, "created_at")                                                                                 \
  X(updatedAt, "updated_at")                                                                                 \
  X(badge, "badge")                                                                                          \
  X(mailColors, "mail_colors")                                                                               \
  X(mailSignatures, "mail_signatures")                                                                       \
  X(defaultSignatures, "default_signatures")                                                                 \
  X(mailInboxFilterTypes, "mail_inbox_filter_types")                                                         \
  X(mailInboxFilterLabelIds, "mail_inbox_filter_label_ids")                                                  \
  X(messageDmInboxFilterTypes, "message_dm_inbox_filter_types")                                              \
  X(messageChannelInboxFilterTypes, "message_channel_inbox_filter_types")                                    \
  X(taskColorHex, "task_color_hex")                                                                          \
  X(taskDefaultDurationInMinutes, "task_default_duration_in_minutes")                                        \
  X(inboxCalendarDoubleClickActionType, "inbox_calendar_double_click_action_type")                           \
  X(inboxCalendarDragActionType, "inbox_calendar_drag_action_type")                                          \
  X(inboxFloatingButtonActionType, "inbox_floating_button_action_type")                                      \
  X(defaultTaskReminderType, "default_task_reminder_type")                                                   \
  X(defaultAllDayTaskReminderType, "default_all_day_task_reminder_type")                                     \
  X(completedTaskOptionType, "completed_task_option_type")                                                   \
  X(homeCalendarWeekViewStartWeekday, "home_calendar_week_view_start_weekday")                               \
  X(homeCalendarDefaultCalendarId, "home_calendar_default_calendar_id")                                      \
  X(homeCalendarDefaultDurationInMinutes, "home_calendar_default_duration_in_minutes")                       \
  X(showUnreadChannelsOnly, "show_unread_channels_only")                                                     \
  X(showUnreadDmsOnly, "show_unread_dms_only")                                                               \
  X(sortChannelType, "sort_channel_type")                                                                    \
  X(excludedChannelIds, "excluded_channel_ids")                                                              \
  X(mailSwipeRightActionType, "mail_swipe_right_action_type")                                                \
  X(mailSwipeLeftActionType, "mail_swipe_left_action_type")                                                  \
  X(mailContentThemeType, "mail_content_theme_type")                                                         \
  X(firstDayOfWeek, "first_day_of_week")                                                                     \
  X(weekViewStartWeekday, "week_view_start_weekday")                                                         \
  X(defaultDurationInMinutes, "default_duration_in_minutes")                                                 \
  X(defaultCalendarId, "default_calendar_id")                                                                \
  X(lastGmailHistoryIds, "last_gmail_history_ids")                                                           \
  X(updateChannel, "update_channel")                                                                         \
  X(taskCompletionSound, "task_completion_sound")                                                            \
  X(mobileAppOpened, "mobile_app_opened")                                                                    \
  X(desktopAppOpened, "desktop_app_opened")                                                                  \
  X(quickLinks, "quick_links")                                                                               \
  X(includeConferenceLinkOnHomeTab, "include_conference_link_on_home_tab")                                   \
  X(includeConferenceLinkOnCalendarTab, "include_conference_link_on_calendar_tab")                           \
  X(userTutorialDoneList, "user_tutorial_done_list")

// Apart from the id, a field without a value stays unset. An exception from a reader leaves the
// function at once, so one malformed setting rejects the whole user and no partial one is
// returned.
UserEntity UserEntity::fromJson(const Json &object) {
  const Json *id = json::optField(object, "id");
  // A number is refused as well as a missing key: 42 throws, "42" passes.
  if (!id || !id->is_string())
    throw JsonFormatError("a user needs a text \"id\"");

  UserEntity u;
  u.id = json::textValue(*id, "id");
  u.name = userScalar<QString>(object, "name", json::textValue);
  u.email = userScalar<QString>(object, "email", json::textValue);
  u.avatarUrl = userScalar<QString>(object, "avatar_url", json::textValue);
  u.createdAt = userScalar<QDateTime>(object, "created_at", userDateValue);
  u.updatedAt = userScalar<QDateTime>(object, "updated_at", userDateValue);
  u.badge = userScalar<int>(object, "badge", json::intValue);
  u.mailColors = json::optMap<QString>(object, "mail_colors", json::textValue);
  u.mailSignatures =
      json::optList<MailSignatureEntity>(object, "mail_signatures", [](const Json &v, const char *key) {
        // Tested here so that a wrong entry is reported under the list's key;
        // MailSignatureEntity::fromJson would speak only of "number" and "signature".
        if (!v.is_object())
          json::throwWrongType(key, "a list of objects");
        return MailSignatureEntity::fromJson(v);
      });
  u.defaultSignatures = json::optMap<int>(object, "default_signatures", json::intValue);
  u.mailInboxFilterTypes = userEnumMap(object, "mail_inbox_filter_types", user_wire::mailInboxFilterTypes);
  u.mailInboxFilterLabelIds =
      json::optMap<QStringList>(object, "mail_inbox_filter_label_ids", [](const Json &v, const char *key) {
        // Each key leads to a list of texts, such as {"a": ["x", "y"]}. A bare text in place of
        // the list is refused; the texts keep their order and duplicates.
        if (!v.is_array())
          json::throwWrongType(key, "a map of lists");
        QStringList ids;
        for (const Json &e : v)
          ids << json::textValue(e, key);
        return ids;
      });
  // Both message maps share one table of names, as do the three inbox actions, the two reminders
  // and the two swipe actions below. A name added to such a table applies to all fields that use
  // it.
  u.messageDmInboxFilterTypes =
      userEnumMap(object, "message_dm_inbox_filter_types", user_wire::messageInboxFilterTypes);
  u.messageChannelInboxFilterTypes =
      userEnumMap(object, "message_channel_inbox_filter_types", user_wire::messageInboxFilterTypes);
  u.taskColorHex = userScalar<QString>(object, "task_color_hex", json::textValue);
  u.taskDefaultDurationInMinutes =
      userScalar<int>(object, "task_default_duration_in_minutes", json::intValue);
  u.inboxCalendarDoubleClickActionType =
      userEnum(object, "inbox_calendar_double_click_action_type", user_wire::inboxCalendarActionTypes);
  u.inboxCalendarDragActionType =
      userEnum(object, "inbox_calendar_drag_action_type", user_wire::inboxCalendarActionTypes);
  u.inboxFloatingButtonActionType =
      userEnum(object, "inbox_floating_button_action_type", user_wire::inboxCalendarActionTypes);
  u.defaultTaskReminderType =
      userEnum(object, "default_task_reminder_type", user_wire::taskReminderOptionTypes);
  u.defaultAllDayTaskReminderType =
      userEnum(object, "default_all_day_task_reminder_type", user_wire::taskReminderOptionTypes);
  u.completedTaskOptionType =
      userEnum(object, "completed_task_option_type", user_wire::completedTaskOptionTypes);
  u.homeCalendarWeekViewStartWeekday =
      userScalar<int>(object, "home_calendar_week_view_start_weekday", json::intValue);
  u.homeCalendarDefaultCalendarId =
      userScalar<QString>(object, "home_calendar_default_calendar_id", json::textValue);
  u.homeCalendarDefaultDurationInMinutes =
      userScalar<int>(object, "home_calendar_default_duration_in_minutes", json::intValue);
  u.showUnreadChannelsOnly = userScalar<bool>(object, "show_unread_channels_only", json::boolValue);
  u.showUnreadDmsOnly = userScalar<bool>(object, "show_unread_dms_only", json::boolValue);
  u.sortChannelType = userEnum(object, "sort_channel_type", user_wire::sortChannelTypes);
  u.excludedChannelIds = json::optTextList(object, "excluded_channel_ids");
  u.mailSwipeRightActionType =
      userEnum(object, "mail_swipe_right_action_type", user_wire::mailPrefSwipeActionTypes);
  u.mailSwipeLeftActionType =
      userEnum(object, "mail_swipe_left_action_type", user_wire::mailPrefSwipeActionTypes);
  u.mailContentThemeType = userEnum(object, "mail_content_theme_type", user_wire::mailContentThemeTypes);
  u.firstDayOfWeek = userScalar<int>(object, "first_day_of_week", json::intValue);
  u.weekViewStartWeekday = userScalar<int>(object, "week_view_start_weekday", json::intValue);
  u.defaultDurationInMinutes = userScalar<int>(object, "default_duration_in_minutes", json::intValue);
  u.defaultCalendarId = userScalar<QString>(object, "default_calendar_id", json::textValue);
  u.lastGmailHistoryIds = json::optMap<QString>(object, "last_gmail_history_ids", json::textValue);
  u.updateChannel = userEnum(object, "update_channel", user_wire::updateChannels);
  u.taskCompletionSound = userScalar<bool>(object, "task_completion_sound", json::boolValue);
  u.mobileAppOpened = userScalar<bool>(object, "mobile_app_opened", json::boolValue);
  u.desktopAppOpened = userScalar<bool>(object, "desktop_app_opened", json::boolValue);
  u.quickLinks = json::optList<QuickLink>(object, "quick_links", userQuickLinkValue);
  u.includeConferenceLinkOnHomeTab =
      userScalar<bool>(object, "include_conference_link_on_home_tab", json::boolValue);
  u.includeConferenceLinkOnCalendarTab =
      userScalar<bool>(object, "include_conference_link_on_calendar_tab", json::boolValue);
  u.userTutorialDoneList =
      json::optList<UserTutorialType>(object, "user_tutorial_done_list", [](const Json &v, const char *key) {
        return json::enumValue(user_wire::userTutorialTypes, v, key);
      });
  return u;
}

namespace {

// Writer of one field's value; collections element by element.
Json userFieldJson(const QString &v) {
  return v.toStdString();
}
Json userFieldJson(int v) {
  return v;
}
Json userFieldJson(bool v) {
  return v;
}
Json userFieldJson(const QDateTime &v) {
  return json::dateTimeToIso(v).toStdString();
}
// Serves nullable texts inside collections, such as the values of a quick link. A field's own
// optional does not get here, since toJson has already unwrapped it.
Json userFieldJson(const std::optional<QString> &v) {
  return json::nullableTextJson(v);
}
Json userFieldJson(const MailSignatureEntity &v) {
  return v.toJson();
}
// The name written here has to be one that the matching user_wire table holds, otherwise fromJson
// could not read back what toJson wrote. Renaming an enum value therefore touches stored data as
// well.
Json userFieldJson(MailInboxFilterType v) {
  return MailInboxFilterTypeX::name(v).toStdString();
}
Json userFieldJson(MessageInboxFilterType v) {
  return MessageInboxFilterTypeX::name(v).toStdString();
}
Json userFieldJson(InboxCalendarActionType v) {
  return InboxCalendarActionTypeX::name(v).toStdString();
}
Json userFieldJson(TaskReminderOptionType v) {
  return TaskReminderOptionTypeX::name(v).toStdString();
}
Json userFieldJson(CompletedTaskOptionType v) {
  return CompletedTaskOptionTypeX::name(v).toStdString();
}
Json userFieldJson(SortChannelType v) {
  return SortChannelTypeX::name(v).toStdString();
}
Json userFieldJson(MailPrefSwipeActionType v) {
  return MailPrefSwipeActionTypeX::name(v).toStdString();
}
Json userFieldJson(MailContentThemeType v) {
  return MailContentThemeTypeX::name(v).toStdString();
}
Json userFieldJson(UpdateChannel v) {
  return UpdateChannelX::name(v).toStdString();
}
Json userFieldJson(UserTutorialType v) {
  return UserTutorialTypeX::name(v).toStdString();
}
template <class T> Json userFieldJson(const QList<T> &v);
template <class T> Json userFieldJson(const QMap<QString, T> &v);
// For a list of texts this plain function wins over the QList template. It stands above the body
// of the map template so that lists inside a map, as in mailInboxFilterLabelIds, find it too.
Json userFieldJson(const QStringList &v) {
  return json::textListJson(v);
}
template <class T> Json userFieldJson(const QList<T> &v) {
  // A default Json is null, so the array is set up first: an empty list has to be written as [] to
  // stay distinct from an unset one.
  Json out = Json::array();
  for (const T &e : v)
    out.push_back(userFieldJson(e));
  return out;
}
template <class T> Json userFieldJson(const QMap<QString, T> &v) {
  Json out = Json::object();
  for (auto it = v.cbegin(); it != v.cend(); ++it)
    out[it.key().toStdString()] = userFieldJson(it.value());
  return out;
}

} // namespace

Json UserEntity::toJson() const {
  Json out = Json::object();
  out["id"] = id.toStdString();
// The test asks whether the optional is set, not what it holds: badge 0, a false flag and an empty
// list are all written, and an unset field leaves no key behind. *field then selects the overload
// by its plain type.
#define ZARIZO_USER_WRITE(field, key)                                                                        \
  if (field)                                                                                                 \
    out[key] = userFieldJson(*field);
  ZARIZO_USER_FIELDS(ZARIZO_USER_WRITE)
#undef ZARIZO_USER_WRITE
  return out;
}

QString UserEntity::toString() const {
  QStringList parts{QStringLiteral("id: ") + id};
// #field turns the member name into text, so the log says avatarUrl where the JSON says
// avatar_url. Unset fields are shown as null, not skipped as in toJson.
#define ZARIZO_USER_SHOW(field, key) parts << QStringLiteral(#field ": ") + userShow(field);
  ZARIZO_USER_FIELDS(ZARIZO_USER_SHOW)
#undef ZARIZO_USER_SHOW
  return QStringLiteral("UserEntity(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

UserEntity UserEntity::copyWith(const Changes &changes) const {
  UserEntity copy = *this;
  // The id is no optional in the entity, so it can be replaced but not cleared.
  if (changes.id)
    copy.id = *changes.id;
// apply() is given the current value and its result is stored in the copy. Changes needs a member
// of the same name for each entry of the field list, or this does not compile.
#define ZARIZO_USER_COPY(field, key) copy.field = changes.field.apply(field);
  ZARIZO_USER_FIELDS(ZARIZO_USER_COPY)
#undef ZARIZO_USER_COPY
  return copy;
}

#undef ZARIZO_USER_FIELDS

// Falls back only when no colour is set; an empty text counts as set and is returned as it is,
// unlike the calendar ids below.
QString UserEntity::userTaskColorHex() const {
  return taskColorHex.value_or(QStringLiteral("#f44336"));
}

// An empty id is treated like none, so callers have a single case to test and do not receive an
// empty text.
std::optional<QString> UserEntity::userDefaultCalendarId() const {
  if (!defaultCalendarId || defaultCalendarId->isEmpty())
    return std::nullopt;
  return defaultCalendarId;
}

// Same rule for the home calendar; there is no fallback to defaultCalendarId.
std::optional<QString> UserEntity::userHomeCalendarDefaultCalendarId() const {
  if (!homeCalendarDefaultCalendarId || homeCalendarDefaultCalendarId->isEmpty())
    return std::nullopt;
  return homeCalendarDefaultCalendarId;
}

// Counts spans of 24 hours since creation, starting at 1, not calendar days. Without a sign-in the
// result is a fixed 366 whatever createdAt holds; a signed-in user without a creation date is on
// day 1.
int UserEntity::userTotalDays() const {
  if (!isSignedIn())
    return 366;
  if (!createdAt)
    return 1;
  constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;
  // Both sides are milliseconds since the epoch, so it does not matter whether createdAt is held
  // as local time or UTC. The difference needs 64 bits: 32 would overflow after about 25 days.
  const qint64 elapsed = Clock::instance().nowMs() - createdAt->toMSecsSinceEpoch();
  // Divides before the cast to int. After 36 hours, 129,600,000 / 86,400,000 gives 1 and the
  // result is 2; after 23 hours the quotient is 0 and the result 1. Division cuts toward zero, so
  // a creation time less than a day ahead of the clock also gives 1.
  return int(elapsed / dayMs) + 1;
}

} // namespace zarizo
