/*
 * Copies, compares and serialises the state kept for one inbox item. Dates leave as UTC text and
 * come back as local time. Equality looks at the time form as well as the moment, so a config
 * built with UTC dates differs from its own read-back.
 */
#include "features/inbox/domain/inbox_config_entity.h"

namespace zarizo {

namespace {
// QDateTime's == compares the moment alone, so 09:00 UTC equals 18:00 at +9; the second test keeps
// those two apart.
bool sameDate(const QDateTime &a, const QDateTime &b) {
  return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}
} // namespace

// An unset change keeps the old value, so no optional field can be emptied here; id and userId
// carry over as they are.
InboxConfigEntity InboxConfigEntity::copyWith(const Changes &c) const {
  InboxConfigEntity out = *this;
  if (c.dateTime)
    out.dateTime = *c.dateTime;
  if (c.isRead)
    out.isRead = c.isRead;
  if (c.isDeleted)
    out.isDeleted = c.isDeleted;
  if (c.isTask)
    out.isTask = c.isTask;
  if (c.updatedAt)
    out.updatedAt = c.updatedAt;
  if (c.inboxUniqueId)
    out.inboxUniqueId = c.inboxUniqueId;
  return out;
}

// inboxUniqueId is not written, so a config read back by fromJson has it empty.
OrderedJson InboxConfigEntity::toJson() const {
  OrderedJson j = OrderedJson::object();
  j["id"] = id.toStdString();
  j["user_id"] = userId.toStdString();
  j["date_time"] = record_json::isoUtc(dateTime).toStdString();
  j["is_read"] = record_json::optBool(isRead);
  j["is_deleted"] = record_json::optBool(isDeleted);
  j["is_task"] = record_json::optBool(isTask);
  j["updated_at"] = updatedAt ? OrderedJson(record_json::isoUtc(*updatedAt).toStdString()) : OrderedJson();
  return j;
}

InboxConfigEntity InboxConfigEntity::fromJson(const OrderedJson &json) {
  if (!json.is_object())
    throw RecordFormatError("an inbox config is not an object");
  InboxConfigEntity c;
  c.id = record_json::requireText(json, "id");
  c.userId = record_json::requireText(json, "user_id");
  c.dateTime = record_json::requireDate(json, "date_time").toLocalTime();
  c.isRead = record_json::optBool(json, "is_read");
  c.isDeleted = record_json::optBool(json, "is_deleted");
  c.isTask = record_json::optBool(json, "is_task");
  if (const std::optional<QString> updated = record_json::optText(json, "updated_at"))
    c.updatedAt = record_json::parseIso(*updated).toLocalTime();
  return c;
}

bool InboxConfigEntity::operator==(const InboxConfigEntity &o) const {
  // Presence must match before either date is dereferenced; two absent dates count as equal.
  const bool updatedSame =
      updatedAt.has_value() == o.updatedAt.has_value() && (!updatedAt || sameDate(*updatedAt, *o.updatedAt));
  return id == o.id && userId == o.userId && sameDate(dateTime, o.dateTime) && isRead == o.isRead &&
         isDeleted == o.isDeleted && isTask == o.isTask && updatedSame && inboxUniqueId == o.inboxUniqueId;
}

} // namespace zarizo
