/*
 * Converts one inbox suggestion between its typed form and JSON, and maps its enums to the names
 * used in stored text. fromJson takes the fields through the optional readers, where an absent key
 * and a JSON null both mean no value but a wrong type throws. The target date is more lenient:
 * text that does not parse is dropped and the rest of the suggestion survives. toJson writes the
 * same keys back, with dates in local time.
 */
#include "features/inbox/domain/inbox_suggestion_entity.h"

#include <array>

namespace zarizo {

namespace {
// Indexed by the numeric value of InboxSuggestionReason, so the order must follow the enum:
// need_review is 3 and uses slot 3. The names also go into stored records and appear in the triage
// schema; after a rename, fromJson throws on records that carry the old name.
constexpr std::array<const char *, 5> kReasonNames{"urgent", "important", "action_required", "need_review",
                                                   "none"};
constexpr std::array<const char *, 2> kDateTypeNames{"task", "event"};

// The pointer leads into the object itself, so it is valid only while that object lives unchanged.
// Null stands for both an absent key and a JSON null.
const OrderedJson *field(const OrderedJson &object, const char *key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> optionalText(const OrderedJson &object, const char *key) {
  const OrderedJson *value = field(object, key);
  if (!value)
    return std::nullopt;
  if (!value->is_string())
    throw RecordFormatError(std::string("not a text: ") + key);
  return QString::fromStdString(value->get<std::string>());
}

std::optional<bool> optionalBool(const OrderedJson &object, const char *key) {
  const OrderedJson *value = field(object, key);
  if (!value)
    return std::nullopt;
  // Nothing is converted: the text "true" or the number 1 throws.
  if (!value->is_boolean())
    throw RecordFormatError(std::string("not a boolean: ") + key);
  return value->get<bool>();
}

std::optional<int> optionalInt(const OrderedJson &object, const char *key) {
  const OrderedJson *value = field(object, key);
  if (!value)
    return std::nullopt;
  // A float is refused even when it is whole, so 30 passes and 30.0 throws.
  if (!value->is_number_integer())
    throw RecordFormatError(std::string("not an integer: ") + key);
  return value->get<int>();
}

// Gives no value instead of throwing, so that a badly written date does not make fromJson refuse
// the whole suggestion.
std::optional<QDateTime> readTarget(const QString &text, bool dateOnly) {
  if (text == QLatin1String("ASAP"))
    return inboxAsapDate();
  try {
    // Both a bare day and a full timestamp are accepted for a date-only
    // target: older caches wrote the full local timestamp.
    const bool bareDay = text.size() == 10;
    // With dateOnly set, "2024-03-15" has 10 characters and is parsed as "2024-03-15T00:00:00".
    // Other text goes to the parser unchanged.
    const QDateTime parsed =
        record_json::parseIso(dateOnly && bareDay ? text + QStringLiteral("T00:00:00") : text);
    if (!parsed.isValid())
      return std::nullopt;
    return parsed.toLocalTime();
  } catch (const RecordFormatError &) {
    return std::nullopt;
  }
}
} // namespace

QString inboxSuggestionReasonName(InboxSuggestionReason reason) {
  return QString::fromLatin1(kReasonNames[static_cast<size_t>(reason)]);
}

// The match is exact and case-sensitive, so "Urgent" gives no value. What that means is up to the
// caller: fromJson throws, while the database reader falls back to none.
std::optional<InboxSuggestionReason> inboxSuggestionReasonFromName(const QString &name) {
  for (size_t i = 0; i < kReasonNames.size(); ++i)
    if (name == QLatin1String(kReasonNames[i]))
      return static_cast<InboxSuggestionReason>(i);
  return std::nullopt;
}

QString inboxSuggestionDateTypeName(InboxSuggestionDateType type) {
  return QString::fromLatin1(kDateTypeNames[static_cast<size_t>(type)]);
}

std::optional<InboxSuggestionDateType> inboxSuggestionDateTypeFromName(const QString &name) {
  for (size_t i = 0; i < kDateTypeNames.size(); ++i)
    if (name == QLatin1String(kDateTypeNames[i]))
      return static_cast<InboxSuggestionDateType>(i);
  return std::nullopt;
}

QString inboxSuggestionReasonTitle(InboxSuggestionReason reason) {
  switch (reason) {
  case InboxSuggestionReason::urgent:
    return QStringLiteral("Urgent");
  case InboxSuggestionReason::important:
    return QStringLiteral("Important");
  case InboxSuggestionReason::action_required:
    return QStringLiteral("Action Required");
  case InboxSuggestionReason::need_review:
    return QStringLiteral("Need Review");
  case InboxSuggestionReason::none:
    break;
  }
  return {};
}

// Built from fixed parts, so results compare equal as long as the local zone stays the same.
// readTarget hands this value out and beforeItem recognizes it by that comparison.
QDateTime inboxAsapDate() {
  return QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::LocalTime);
}

OrderedJson InboxSuggestionEntity::toJson() const {
  OrderedJson j = OrderedJson::object();
  j["id"] = id.toStdString();
  j["summary"] = record_json::optText(summary);
  j["reason"] = inboxSuggestionReasonName(reason).toStdString();
  j["date_type"] =
      date_type ? OrderedJson(inboxSuggestionDateTypeName(*date_type).toStdString()) : OrderedJson();
  j["duration"] = duration ? OrderedJson(*duration) : OrderedJson();
  j["reasoned_body"] = record_json::optText(reasoned_body);
  // An unset is_date_only counts as timed. For local midnight on 15 March 2024 the date-only
  // branch writes "2024-03-15" and the timed one "2024-03-15T00:00:00.000", without an offset.
  if (!target_date)
    j["target_date"] = nullptr;
  else if (is_date_only.value_or(false))
    j["target_date"] = target_date->toLocalTime().date().toString(Qt::ISODate).toStdString();
  else
    j["target_date"] =
        target_date->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  j["is_asap"] = record_json::optBool(is_asap);
  j["is_date_only"] = record_json::optBool(is_date_only);
  return j;
}

InboxSuggestionEntity InboxSuggestionEntity::fromJson(const OrderedJson &json) {
  if (!json.is_object())
    throw RecordFormatError("a suggestion is not an object");
  InboxSuggestionEntity s;
  const std::optional<QString> id = optionalText(json, "id");
  if (!id)
    throw RecordFormatError("a suggestion has no id");
  s.id = *id;
  s.summary = optionalText(json, "summary");
  s.reasoned_body = optionalText(json, "reasoned_body");
  s.duration = optionalInt(json, "duration");
  s.is_asap = optionalBool(json, "is_asap");
  // Must be read before target_date, because readTarget needs the flag to complete a bare day.
  s.is_date_only = optionalBool(json, "is_date_only");
  const std::optional<QString> reason = optionalText(json, "reason");
  // A missing, null or unknown reason all end up empty here and are refused together, so "none"
  // has to be spelled out in the record.
  const auto reasonValue = reason ? inboxSuggestionReasonFromName(*reason) : std::nullopt;
  if (!reasonValue)
    throw RecordFormatError("a suggestion has no known reason");
  s.reason = *reasonValue;
  // A null date type is what a stored suggestion without one writes back;
  // only an unknown name is refused.
  if (const std::optional<QString> dateType = optionalText(json, "date_type")) {
    s.date_type = inboxSuggestionDateTypeFromName(*dateType);
    if (!s.date_type)
      throw RecordFormatError("a suggestion has no known date type");
  }
  if (const std::optional<QString> target = optionalText(json, "target_date"))
    s.target_date = readTarget(*target, s.is_date_only.value_or(false));
  return s;
}

} // namespace zarizo
