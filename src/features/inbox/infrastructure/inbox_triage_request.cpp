/*
 * Builds the request that asks a language model to triage one chunk of inbox items.
 * inboxTriageBody joins the fixed instruction, the items as a JSON array and the output schema
 * into one body. The instruction, the schema and InboxSuggestionEntity::fromJson share the same
 * field names and enum values, so a change to one has to be carried into the others. Sending the
 * request and reading the answer are left to the caller.
 */
#include "features/inbox/infrastructure/inbox_triage_request.h"

#include <QTimeZone>

namespace zarizo {

// Built on the first call and then shared by reference. The text ends with "Items:" and a blank
// line because inboxTriageBody puts the array directly behind it. It contains characters outside
// ASCII, such as "≤" and "⇔", so it has to be read as UTF-8.
const QString &inboxTriageInstruction() {
  static const QString text = QString::fromUtf8(
      u8"You are an expert productivity assistant who triages a user's email-like inbox.\n"
      u8"\n"
      u8"## Task\n"
      u8"For every item provided, decide whether it deserves the user's attention and, if so, extract a "
      u8"deadline.  \n"
      u8"Return your results **only** as a JSON array, one object per item.\n"
      u8"\n"
      u8"## Input\n"
      u8"Each item has:\n"
      u8"- `id` (string)\n"
      u8"- `title` (string)\n"
      u8"- `snippet` (string)    - short preview of the content  \n"
      u8"- `datetime` (string, RFC 3339) - when the item arrived\n"
      u8"- `timezone` (string) - timezone offset for the item (e.g., \"+09:00\", \"-05:00\")\n"
      u8"\n"
      u8"## Output schema\n"
      u8"```jsonc\n"
      u8"[\n"
      u8"  {\n"
      u8"    \"id\":               \"<same as input>\",\n"
      u8"    \"summary\":          \"<short summary of the item>\",\n"
      u8"    \"reason\":           \"urgent | important | action_required | need_review | none\",\n"
      u8"    \"date_type\":        \"task | event\",\n"
      u8"    \"target_date\":      \"<RFC 3339 timestamp with timezone or null>\",   // omit if is_asap = "
      u8"true\n"
      u8"    \"duration\":         <number>,\n"
      u8"    \"is_asap\":          <boolean>,\n"
      u8"    \"is_date_only\":     <boolean>,                        // true ⇔ due_date lacks a time "
      u8"component\n"
      u8"    \"reasoned_body\":    \"<≤ 20 characters from the snippet that justify the reason>\"\n"
      u8"  },\n"
      u8"  …\n"
      u8"]\n"
      u8"\n"
      u8"No additional keys, comments, or text are allowed.\n"
      u8"\n"
      u8"Rules\n"
      u8"\t1.\tWhen to set reason = none\n"
      u8"\t•\tThe snippet is advertisement-like or\n"
      u8"\t•\tThe message does not require reading, replying, acting, or has no deadline the user must "
      u8"meet.\n"
      u8"\t2.\tReason classification (pick exactly one)\n"
      u8"\t•\turgent  : must be read/replied immediately on sight.\n"
      u8"\t•\timportant: not instant, but must be handled today.\n"
      u8"\t•\taction_required: user must reply or act, but the timing is flexible.\n"
      u8"\t•\tneed_review : only needs reading/awareness (no reply).\n"
      u8"\t•\tnone    : unimportant, ads, newsletters, etc.\n"
      u8"\t3.\tTarget-date logic\n"
      u8"\t•\tFor actionable tasks:\n"
      u8"\t\t- Set date_type = \"task\"\n"
      u8"\t\t- Set target_date to the due date mentioned in the snippet in RFC 3339 format with timezone "
      u8"offset (e.g., \"2024-03-15T14:30:00+09:00\")\n"
      u8"\t\t- Use the item's timezone to interpret any dates/times mentioned in the snippet\n"
      u8"\t\t- If no specific due date is mentioned → target_date = null, is_asap = false\n"
      u8"\t\t- If \"ASAP\" is mentioned → is_asap = true and omit target_date\n"
      u8"\t•\tFor calendar events (meetings, appointments):\n"
      u8"\t\t- Set date_type = \"event\"\n"
      u8"\t\t- Set target_date to the event's start time in RFC 3339 format with timezone offset (e.g., "
      u8"\"2024-03-15T14:30:00+09:00\")\n"
      u8"\t\t- Use the item's timezone to interpret the event time\n"
      u8"\t\t- Include duration in minutes (as integer) if mentioned\n"
      u8"\t\t- If only a date (no time) is given → set is_date_only = true and use YYYY-MM-DD format\n"
      u8"\t•\ttarget_date must be on or after the item's datetime; otherwise use null\n"
      u8"\t4.\tReasoned body\n"
      u8"\t•\tCopy ≤ 20 consecutive characters (no line breaks) from the original snippet that best explain "
      u8"why the item was classified as above.\n"
      u8"\t5.\tSummary\n"
      u8"\t•\tShort summary of the item to make calendar event or task\n"
      u8"\n"
      u8"Style requirements\n"
      u8"\t•\tReturn valid JSON only.\n"
      u8"\t•\tDo not output explanations, comments, or markdown.\n"
      u8"\t•\tThink through the rules internally before writing the final JSON, but do not reveal your "
      u8"reasoning.\n"
      u8"\n"
      u8"Begin\n"
      u8"\n"
      u8"Items:\n"
      u8"\n");
  return text;
}

namespace {
// Gives a type list such as ["string", "null"], for a field whose key must be present but whose
// value may be missing.
OrderedJson nullable(const char *type) {
  return OrderedJson::array({type, "null"});
}
} // namespace

OrderedJson inboxTriageSchema() {
  OrderedJson props = OrderedJson::object();
  props["id"] = {{"type", "string"}};
  props["summary"] = {{"type", "string"}};
  // Not nullable, because fromJson refuses a suggestion without a known reason. An unimportant
  // item gets the name "none" instead.
  props["reason"] = {
      {"type", "string"},
      {"enum", OrderedJson::array({"urgent", "important", "action_required", "need_review", "none"})}};
  props["reasoned_body"] = {{"type", nullable("string")}};
  props["date_type"] = {{"type", "string"}, {"enum", OrderedJson::array({"task", "event"})}};
  // The instruction asks for a bare "YYYY-MM-DD" on date-only targets, which
  // "format": "date-time" would refuse; the reader accepts both forms.
  props["target_date"] = {{"type", nullable("string")}};
  props["duration"] = {{"type", nullable("integer")},
                       {"description", "Duration in minutes for calendar events"}};
  props["is_asap"] = {{"type", nullable("boolean")}};
  props["is_date_only"] = {{"type", nullable("boolean")}};
  // Strict output wants each property listed as required. Taking the keys from props means a field
  // added above is covered without a second list to maintain; a field that may be left open is
  // given a nullable type rather than being omitted here.
  OrderedJson required = OrderedJson::array();
  for (const auto &[key, value] : props.items())
    required.push_back(key);
  OrderedJson item = {
      {"type", "object"}, {"additionalProperties", false}, {"required", required}, {"properties", props}};
  // The top level is an object whose only key is "suggestions", which is where readAnswer looks
  // for the array. Renaming the key here alone would make each chunk fail there.
  OrderedJson schema = {{"type", "object"},
                        {"additionalProperties", false},
                        {"required", OrderedJson::array({"suggestions"})},
                        {"properties", {{"suggestions", {{"type", "array"}, {"items", item}}}}}};
  // Strict mode holds the model to this schema. readAnswer still checks the shape itself, since a
  // refusal or an answer that was cut short need not follow it.
  return {{"type", "json_schema"}, {"name", "inbox_suggestion"}, {"strict", true}, {"schema", schema}};
}

// An empty timezone text counts as missing. The result may thus be an offset such as "+09:00" or a
// zone name such as "Europe/Berlin", and it goes into the request unchanged.
QString inboxItemTimezone(const InboxEntity &item, const QString &localZoneName) {
  if (item.linkedMail && item.linkedMail->timezone && !item.linkedMail->timezone->isEmpty())
    return *item.linkedMail->timezone;
  return localZoneName;
}

OrderedJson inboxTriageItem(const InboxEntity &item, const QString &localZoneName) {
  OrderedJson j = OrderedJson::object();
  // The id is the only link back to the item: readAnswer matches the returned ids against the
  // chunk and skips those it does not find.
  j["id"] = item.id.toStdString();
  j["datetime"] =
      item.inboxDatetime().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  j["timezone"] = inboxItemTimezone(item, localZoneName).toStdString();
  // Without a description the word "null" is sent as text, not a JSON null, so the snippet stays a
  // string as the instruction describes it.
  j["snippet"] = item.description ? item.description->toStdString() : std::string("null");
  j["title"] = item.title.toStdString();
  return j;
}

OrderedJson inboxTriageBody(const std::vector<InboxEntity> &chunk, const QString &localZoneName) {
  OrderedJson items = OrderedJson::array();
  for (const InboxEntity &item : chunk)
    items.push_back(inboxTriageItem(item, localZoneName));
  // The items are dumped compactly in chunk order. Two items give the instruction, then
  // [{...},{...}], then a line break, all in one string.
  const std::string content = inboxTriageInstruction().toStdString() + items.dump() + "\n";
  OrderedJson body = OrderedJson::object();
  body["model"] = "gpt-4.1-mini";
  // Asks the service not to keep the response for later retrieval.
  body["store"] = false;
  // One user message carries both the instruction and the items. The brace levels matter: the
  // inner pairs form one object inside the array, and with one level fewer the array would hold
  // two name-value pairs instead of a message.
  body["input"] = OrderedJson::array({{{"role", "user"}, {"content", content}}});
  body["text"] = {{"format", inboxTriageSchema()}};
  return body;
}

// The system's zone id, such as "Europe/Berlin", read anew on each call. fetchInboxSuggestions
// asks once per run, so its chunks all share the same fallback zone.
QString localZoneName() {
  return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

} // namespace zarizo
