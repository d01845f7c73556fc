/*
 * Converts the preference record to and from JSON, prints it as text, and makes changed or merged
 * copies of it. One macro table pairs each member with its JSON key, and fromJson, toJson,
 * toString, copyWith and mergedWith each expand that table with their own one-line action. The
 * expansions call prefRead, prefJson or prefShow, and overload resolution on the member's type
 * picks the right conversion. Composite types are built from smaller readers and writers, so a
 * list of maps ends in the same text functions as a plain string. The two tab accessors at the end
 * supply a default list when nothing is set.
 */
#include "features/preference/domain/local_pref_entity.h"

#include "config/theme/theme_context.h"
#include "features/preference/domain/local_pref_wire_names.h"

namespace zarizo {

namespace {

// Readers, chosen by the field's type.
template <class T, class Read>
void prefReadWith(const Json &object, const char *key, std::optional<T> &out, Read read) {
  // A null pointer here means that there is nothing to read, and the next line then resets the
  // field instead of leaving its earlier content. The key is handed on to the reader so that a
  // type error can name the field.
  const Json *v = json::optField(object, key);
  out = v ? std::optional<T>(read(*v, key)) : std::nullopt;
}

// Turns a name table into a reader with the same (value, key) shape as json::textValue, so it fits
// prefReadWith, prefListValue and prefMapValue alike. The lambda holds a reference to the table,
// not a copy, so pass only arrays that outlive it, such as the namespace-level ones in pref_wire.
template <class E, std::size_t N> auto prefEnumReader(const json::WireName<E> (&table)[N]) {
  return [&table](const Json &v, const char *key) { return json::enumValue(table, v, key); };
}

// Elements have no key of their own, so each is read under the key of the whole list. One element
// of the wrong type makes the whole read fail; no shortened list is returned.
QStringList prefTextListValue(const Json &v, const char *key) {
  if (!v.is_array())
    json::throwWrongType(key, "a list");
  // An empty JSON array gives an empty list that still counts as set, which is different from an
  // absent field.
  QStringList out;
  for (const Json &e : v)
    out << json::textValue(e, key);
  return out;
}

// T appears only in the return type and cannot be deduced, so callers name it, as in
// prefListValue<TabType>, while Read is deduced from the argument.
template <class T, class Read> QList<T> prefListValue(const Json &v, const char *key, Read read) {
  if (!v.is_array())
    json::throwWrongType(key, "a list");
  QList<T> out;
  for (const Json &e : v)
    out.push_back(read(e, key));
  return out;
}

// The JSON object's own keys become the map keys unchanged. The `key` parameter is the name of the
// enclosing field and is used for errors only, so a bad entry is reported under the field and not
// under its map key.
template <class T, class Read> QMap<QString, T> prefMapValue(const Json &v, const char *key, Read read) {
  if (!v.is_object())
    json::throwWrongType(key, "an object");
  QMap<QString, T> out;
  for (auto it = v.begin(); it != v.end(); ++it)
    out.insert(QString::fromStdString(it.key()), read(it.value(), key));
  return out;
}

// A plain function and not a template, so that it can be passed by name as a reader. It serves
// both a field that is such a map and each element of the quick link list. A null entry stays in
// the map: {"favicon": null} gives the key "favicon" with no value.
QMap<QString, std::optional<QString>> prefNullableTextMapValue(const Json &v, const char *key) {
  return prefMapValue<std::optional<QString>>(v, key, json::nullableTextValue);
}

// The type is checked here because OAuthEntity::fromJson is not given the key and could not name
// the field. The wording speaks of a list because accounts are read only as list elements.
OAuthEntity prefAccountValue(const Json &v, const char *key) {
  if (!v.is_object())
    json::throwWrongType(key, "a list of objects");
  return OAuthEntity::fromJson(v);
}

// The overloads from here on are picked by the exact std::optional type of the member, since a
// non-const reference allows no conversion. A field of a new type needs its own overload, or the
// expansion in fromJson does not compile.
void prefRead(const Json &o, const char *k, std::optional<QString> &out) {
  prefReadWith(o, k, out, json::textValue);
}
void prefRead(const Json &o, const char *k, std::optional<int> &out) {
  prefReadWith(o, k, out, json::intValue);
}
void prefRead(const Json &o, const char *k, std::optional<double> &out) {
  prefReadWith(o, k, out, json::realValue);
}
void prefRead(const Json &o, const char *k, std::optional<bool> &out) {
  prefReadWith(o, k, out, json::boolValue);
}
void prefRead(const Json &o, const char *k, std::optional<QStringList> &out) {
  prefReadWith(o, k, out, prefTextListValue);
}
void prefRead(const Json &o, const char *k, std::optional<QList<OAuthEntity>> &out) {
  // The lambda fixes the element type and element reader, which leaves the two-argument shape that
  // prefReadWith calls.
  prefReadWith(o, k, out, [](const Json &v, const char *key) {
    return prefListValue<OAuthEntity>(v, key, prefAccountValue);
  });
}
void prefRead(const Json &o, const char *k, std::optional<QMap<QString, QString>> &out) {
  prefReadWith(o, k, out,
               [](const Json &v, const char *key) { return prefMapValue<QString>(v, key, json::textValue); });
}
void prefRead(const Json &o, const char *k, std::optional<QMap<QString, bool>> &out) {
  prefReadWith(o, k, out,
               [](const Json &v, const char *key) { return prefMapValue<bool>(v, key, json::boolValue); });
}
void prefRead(const Json &o, const char *k, std::optional<QMap<QString, QStringList>> &out) {
  prefReadWith(o, k, out, [](const Json &v, const char *key) {
    // Each map value is itself a list: {"a": ["x", "y"]} gives the key "a" with two strings. A
    // bare string in place of the inner list is rejected.
    return prefMapValue<QStringList>(v, key, prefTextListValue);
  });
}
void prefRead(const Json &o, const char *k, std::optional<QMap<QString, MailNotificationFilterType>> &out) {
  prefReadWith(o, k, out, [](const Json &v, const char *key) {
    // The table is applied to each map value, so a single unknown filter name rejects the whole
    // preference object and not just that entry.
    return prefMapValue<MailNotificationFilterType>(v, key,
                                                    prefEnumReader(pref_wire::mailNotificationFilterTypes));
  });
}
// Serves both the direct message and the channel filter fields, which share one type and therefore
// one table.
void prefRead(const Json &o, const char *k, std::optional<QMap<QString, MessagNotificationFilterType>> &out) {
  prefReadWith(o, k, out, [](const Json &v, const char *key) {
    return prefMapValue<MessagNotificationFilterType>(
        v, key, prefEnumReader(pref_wire::messagNotificationFilterTypes));
  });
}
void prefRead(const Json &o, const char *k, std::optional<QList<TabType>> &out) {
  prefReadWith(o, k, out, [](const Json &v, const char *key) {
    // The order of the array is kept, so the tab order survives a save and a load.
    return prefListValue<TabType>(v, key, prefEnumReader(pref_wire::tabTypes));
  });
}
void prefRead(const Json &o, const char *k, std::optional<QMap<QString, std::optional<QString>>> &out) {
  prefReadWith(o, k, out, prefNullableTextMapValue);
}
void prefRead(const Json &o, const char *k, std::optional<QList<QuickLink>> &out) {
  prefReadWith(o, k, out, [](const Json &v, const char *key) {
    // Two levels of reader: the outer one requires an array, the inner one requires each element
    // to be an object whose values are text or null.
    return prefListValue<QuickLink>(v, key, prefNullableTextMapValue);
  });
}
// Single enum fields use the same table reader directly, with no list or map around it.
void prefRead(const Json &o, const char *k, std::optional<ThemeMode> &out) {
  prefReadWith(o, k, out, prefEnumReader(pref_wire::themeModes));
}
void prefRead(const Json &o, const char *k, std::optional<TabBarDisplayType> &out) {
  prefReadWith(o, k, out, prefEnumReader(pref_wire::tabBarDisplayTypes));
}
void prefRead(const Json &o, const char *k, std::optional<InboxLastCreateEventType> &out) {
  prefReadWith(o, k, out, prefEnumReader(pref_wire::inboxLastCreateEventTypes));
}
void prefRead(const Json &o, const char *k, std::optional<InboxSuggestionSortType> &out) {
  prefReadWith(o, k, out, prefEnumReader(pref_wire::inboxSuggestionSortTypes));
}
void prefRead(const Json &o, const char *k, std::optional<InboxSuggestionFilterType> &out) {
  prefReadWith(o, k, out, prefEnumReader(pref_wire::inboxSuggestionFilterTypes));
}
void prefRead(const Json &o, const char *k, std::optional<TimeSavedViewType> &out) {
  prefReadWith(o, k, out, prefEnumReader(pref_wire::timeSavedViewTypes));
}

// Writers, chosen by the value's type.
Json prefJson(const QString &v) {
  // toStdString encodes as UTF-8, and the readers' QString::fromStdString decodes the same way, so
  // non-ASCII text survives the round trip.
  return v.toStdString();
}
Json prefJson(int v) {
  return v;
}
Json prefJson(double v) {
  return v;
}
// Needed beside the int overload: without it a bool would promote to int, and true would be
// written as 1, which is not a JSON boolean.
Json prefJson(bool v) {
  return v;
}
// Meant for values inside a map, where a missing value must be kept as an explicit null. Whole
// fields that are unset never get here from toJson, which skips them.
Json prefJson(const std::optional<QString> &v) {
  return json::nullableTextJson(v);
}
Json prefJson(const OAuthEntity &v) {
  return v.toJson();
}
// The enum writers use the same tables as the readers, so a name written here is one that prefRead
// accepts. Numeric enum values are not stored, so reordering an enum does not change the meaning
// of saved data.
Json prefJson(ThemeMode v) {
  return json::enumName(pref_wire::themeModes, v).toStdString();
}
Json prefJson(TabBarDisplayType v) {
  return json::enumName(pref_wire::tabBarDisplayTypes, v).toStdString();
}
Json prefJson(InboxLastCreateEventType v) {
  return json::enumName(pref_wire::inboxLastCreateEventTypes, v).toStdString();
}
Json prefJson(MailNotificationFilterType v) {
  return json::enumName(pref_wire::mailNotificationFilterTypes, v).toStdString();
}
Json prefJson(MessagNotificationFilterType v) {
  return json::enumName(pref_wire::messagNotificationFilterTypes, v).toStdString();
}
Json prefJson(InboxSuggestionSortType v) {
  return json::enumName(pref_wire::inboxSuggestionSortTypes, v).toStdString();
}
Json prefJson(InboxSuggestionFilterType v) {
  return json::enumName(pref_wire::inboxSuggestionFilterTypes, v).toStdString();
}
Json prefJson(TimeSavedViewType v) {
  return json::enumName(pref_wire::timeSavedViewTypes, v).toStdString();
}
Json prefJson(TabType v) {
  return json::enumName(pref_wire::tabTypes, v).toStdString();
}
// Both templates are declared before either body because they call each other for nested types.
// Writing the quick links goes from the list version to the map version, which the list body could
// not find if it were declared only further down.
template <class T> Json prefJson(const QList<T> &v);
template <class T> Json prefJson(const QMap<QString, T> &v);
template <class T> Json prefJson(const QList<T> &v) {
  // Starting from an explicit array makes an empty list come out as [] and not as null, which
  // prefListValue would reject on the next load.
  Json out = Json::array();
  for (const T &e : v)
    out.push_back(prefJson(e));
  return out;
}
template <class T> Json prefJson(const QMap<QString, T> &v) {
  // For the same reason an empty map is written as {}. Entries are added in ascending key order,
  // the order in which QMap iterates.
  Json out = Json::object();
  for (auto it = v.cbegin(); it != v.cend(); ++it)
    out[it.key().toStdString()] = prefJson(it.value());
  return out;
}

// Text form: JSON for values, the masked form for accounts.
QString prefShow(const QList<OAuthEntity> &v) {
  // Being a non-template, this overload wins over the generic one for account lists and so keeps
  // them away from the JSON form. It has to stay above the std::optional overload, which finds it
  // by ordinary lookup. A field holding accounts in another container would need an overload of
  // its own.
  QStringList parts;
  for (const OAuthEntity &a : v)
    parts << a.toString();
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
template <class T> QString prefShow(const T &v) {
  const Json j = prefJson(v);
  // A text value is taken out of the JSON so that it prints without quotes: ThemeMode::dark shows
  // as dark, whereas a list holding the text a shows as ["a"].
  return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString::fromStdString(j.dump());
}
// More specialized than the generic template, so it is chosen for every optional member. It
// unwraps the value and then picks again by the inner type.
template <class T> QString prefShow(const std::optional<T> &v) {
  return v ? prefShow(*v) : QStringLiteral("null");
}

} // namespace

// The single list of members and their stored keys. A new member has to be added to the struct, to
// Changes and here; if it is left out here the code still compiles, but the member is neither
// loaded, saved nor printed, and copyWith and mergedWith return it unset. Changing a key orphans
// the value saved under the old one, which then loads as unset. The row order is also the order of
// reading, writing and printing.
#define ZARIZO_PREF_FIELDS(X)                                                                                \
  X(themeMode, "theme_mode")                                                                                 \
  X(calendarTypeIndex, "calendar_type_index")                                                                \
  X(initialCalendarScale, "initial_calendar_scale")                                                          \
  X(devicePixelRatio, "device_pixel_ratio")                                                                  \
  X(lastUsedCalendarIds, "last_used_calendar_ids")                                                           \
  X(calendarOAuths, "calendar_o_auths")                                                                      \
  X(mailOAuths, "mail_o_auths")                                                                              \
  X(messengerOAuths, "messenger_o_auths")                                                                    \
  X(excludedCalendarIds, "excluded_calendar_ids")                                                            \
  X(frequentlyUsedEmojiIds, "frequently_used_emoji_ids")                                                     \
  X(isMessageIntegrationTutorialCompleted, "is_message_integration_tutorial_completed")                      \
  X(notificationPayload, "notification_payload")                                                             \
  X(mailSidebarWidth, "mail_sidebar_width")                                                                  \
  X(mailListWidth, "mail_list_width")                                                                        \
  X(messageChannelWidth, "message_channel_width")                                                            \
  X(messageReplyWidth, "message_reply_width")                                                                \
  X(tabBarDisplayType, "tab_bar_display_type")                                                               \
  X(inboxListWidth, "inbox_list_width")                                                                      \
  X(inboxCalendarTypeIndex, "inbox_calendar_type_index")                                                     \
  X(inboxExcludedCalendarIds, "inbox_excluded_calendar_ids")                                                 \
  X(inboxInitialCalendarScale, "inbox_initial_calendar_scale")                                               \
  X(showTasksOnHomeTab, "show_tasks_on_home_tab")                                                            \
  X(hiddenTaskColorsOnHomeTab, "hidden_task_colors_on_home_tab")                                             \
  X(inboxLastCreateEventType, "inbox_last_create_event_type")                                                \
  X(showTaskNotification, "show_task_notification")                                                          \
  X(showCalendarNotifications, "show_calendar_notifications")                                                \
  X(mailNotificationFilterTypes, "mail_notification_filter_types")                                           \
  X(mailNotificationFilterLabelIds, "mail_notification_filter_label_ids")                                    \
  X(messageDmNotificationFilterTypes, "message_dm_notification_filter_types")                                \
  X(messageChannelNotificationFilterTypes, "message_channel_notification_filter_types")                      \
  X(allDayPanelExpanded, "all_day_panel_expanded")                                                           \
  X(desktopTabValuesV2, "desktop_tab_values_v2")                                                             \
  X(mobileTabValuesV2, "mobile_tab_values_v2")                                                               \
  X(taskSidebarWidth, "task_sidebar_width")                                                                  \
  X(taskDetailWidth, "task_detail_width")                                                                    \
  X(hourlyWage, "hourly_wage")                                                                               \
  X(totalSavedTime, "total_saved_time")                                                                      \
  X(googleConnectionSyncToken, "google_connection_sync_token")                                               \
  X(quickLinks, "quick_links")                                                                               \
  X(hideUnreadIndicator, "hide_unread_indicator")                                                            \
  X(inboxSuggestionSortType, "inbox_suggestion_sort_type")                                                   \
  X(inboxSuggestionFilterType, "inbox_suggestion_filter_type")                                               \
  X(createTaskFromMailTutorialDone, "create_task_from_mail_tutorial_done")                                   \
  X(lastTimeSavedViewType, "last_time_saved_view_type")                                                      \
  X(lastOpenedChatChannelId, "last_opened_chat_channel_id")                                                  \
  X(oAuthDisconnectedIgnored, "o_auth_disconnected_ignored")                                                 \
  X(textScaler, "text_scaler")                                                                               \
  X(defaultTimezone, "default_timezone")                                                                     \
  X(secondaryTimezone, "secondary_timezone")                                                                 \
  X(homeDefaultTimezone, "home_default_timezone")                                                            \
  X(homeSecondaryTimezone, "home_secondary_timezone")

// Fields are read in table order and the first bad one throws, so the caller gets either a
// complete record or none.
LocalPrefEntity LocalPrefEntity::fromJson(const Json &object) {
  if (!object.is_object())
    throw JsonFormatError("the preferences are not a JSON object");
  LocalPrefEntity p;
// Expands to calls such as prefRead(object, "theme_mode", p.themeMode), where the member's type
// selects the reader.
#define ZARIZO_PREF_READ(field, key) prefRead(object, key, p.field);
  ZARIZO_PREF_FIELDS(ZARIZO_PREF_READ)
#undef ZARIZO_PREF_READ
  return p;
}

Json LocalPrefEntity::toJson() const {
  Json out = Json::object();
// The test asks whether the optional holds something, not whether the value is true or non-zero. A
// hideUnreadIndicator set to false is written as false, and an empty list as [].
#define ZARIZO_PREF_WRITE(field, key)                                                                        \
  if (field)                                                                                                 \
    out[key] = prefJson(*field);
  ZARIZO_PREF_FIELDS(ZARIZO_PREF_WRITE)
#undef ZARIZO_PREF_WRITE
  return out;
}

QString LocalPrefEntity::toString() const {
  QStringList parts;
// #field turns the member name into text, so the output says themeMode where the JSON says
// theme_mode. Unset members are printed too, as null.
#define ZARIZO_PREF_SHOW(field, key) parts << QStringLiteral(#field ": ") + prefShow(field);
  ZARIZO_PREF_FIELDS(ZARIZO_PREF_SHOW)
#undef ZARIZO_PREF_SHOW
  return QStringLiteral("LocalPrefEntity(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

LocalPrefEntity LocalPrefEntity::copyWith(const Changes &changes) const {
  LocalPrefEntity copy;
// The same name is looked up in the record and in Changes, so both structs must spell each member
// alike. The copy starts out empty and gets each listed field from its patch, which is given the
// current value to fall back on.
#define ZARIZO_PREF_COPY(field, key) copy.field = changes.field.apply(field);
  ZARIZO_PREF_FIELDS(ZARIZO_PREF_COPY)
#undef ZARIZO_PREF_COPY
  return copy;
}

LocalPrefEntity LocalPrefEntity::mergedWith(const LocalPrefEntity &given) const {
  LocalPrefEntity merged;
// The choice rests on presence only, so an empty list in `given` does replace a full one. With
// hourlyWage 60 and textScaler 1.5 here and only hourlyWage 80 given, the result has 80 and 1.5.
// Nothing can be cleared this way; that takes copyWith.
#define ZARIZO_PREF_MERGE(field, key) merged.field = given.field ? given.field : field;
  ZARIZO_PREF_FIELDS(ZARIZO_PREF_MERGE)
#undef ZARIZO_PREF_MERGE
  return merged;
}

#undef ZARIZO_PREF_FIELDS

// A stored list is returned as it is, even when empty. The default applies only to an unset field
// and is not put into the record, so toJson still leaves the key out.
QList<TabType> LocalPrefEntity::prefDesktopTabValuesV2() const {
  if (desktopTabValuesV2)
    return *desktopTabValuesV2;
  return {TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar};
}

QList<TabType> LocalPrefEntity::prefMobileTabValuesV2() const {
  if (mobileTabValuesV2)
    return *mobileTabValuesV2;
  // Differs from the desktop default in having inbox as the second tab and no calendar. Both
  // defaults hold five tabs.
  return {TabType::home, TabType::inbox, TabType::task, TabType::mail, TabType::messages};
}

} // namespace zarizo
