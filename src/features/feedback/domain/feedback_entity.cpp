/*
 * Gives the feedback row its partial copy, its JSON for the backend, a readable text form and a
 * hash that fits its equality. The JSON and the text form share one time formatter, so both show
 * the same local time.
 */
#include "features/feedback/domain/feedback_entity.h"

#include <QHash>

namespace zarizo {

// Converts to local time first and then leaves out the zone, so 12:05 UTC on a machine two hours
// ahead gives 14:05. An invalid time gives a null string.
QString localIsoWithoutZone(const QDateTime &value) {
  if (!value.isValid())
    return QString();
  return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// An absent change keeps the present value. authorId goes through a Patch, because it is optional
// itself and a plain optional could not tell "leave it" from "set it to null".
FeedbackEntity FeedbackEntity::copyWith(const Changes &c) const {
  FeedbackEntity out = *this;
  if (c.id)
    out.id = *c.id;
  out.authorId = c.authorId.apply(authorId);
  if (c.description)
    out.description = *c.description;
  if (c.createdAt)
    out.createdAt = *c.createdAt;
  if (c.fileUrls)
    out.fileUrls = *c.fileUrls;
  if (c.version)
    out.version = *c.version;
  if (c.isAutoReport)
    out.isAutoReport = *c.isAutoReport;
  if (c.platform)
    out.platform = *c.platform;
  if (c.osVersion)
    out.osVersion = *c.osVersion;
  if (c.errorMessage)
    out.errorMessage = *c.errorMessage;
  return out;
}

Json FeedbackEntity::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["author_id"] = authorId;
  j["description"] = description;
  j["created_at"] = createdAt.isValid() ? Json(localIsoWithoutZone(createdAt)) : Json(nullptr);
  // Created as an array before the loop, so a row without files sends an empty array and not null.
  Json urls = Json::array();
  for (const QString &url : fileUrls)
    urls.push_back(url);
  j["file_urls"] = std::move(urls);
  j["version"] = version;
  j["is_auto_report"] = isAutoReport;
  j["platform"] = platform;
  j["os_version"] = osVersion;
  j["error_message"] = errorMessage;
  return j;
}

QString FeedbackEntity::toString() const {
  const QString sep = QStringLiteral(", ");
  return QStringLiteral("FeedbackEntity(id: ") + id + sep + QStringLiteral("authorId: ") +
         authorId.value_or(QStringLiteral("null")) + sep + QStringLiteral("description: ") + description +
         sep + QStringLiteral("createdAt: ") + localIsoWithoutZone(createdAt) + sep +
         QStringLiteral("fileUrls: [") + fileUrls.join(sep) + QStringLiteral("]") + sep +
         QStringLiteral("version: ") + version + sep + QStringLiteral("isAutoReport: ") +
         (isAutoReport ? QStringLiteral("true") : QStringLiteral("false")) + sep +
         QStringLiteral("platform: ") + platform + sep + QStringLiteral("osVersion: ") + osVersion + sep +
         QStringLiteral("errorMessage: ") + errorMessage + QStringLiteral(")");
}

// Hashes the presence of authorId beside its text, because an absent author and an empty one are
// unequal but share the same fallback text.
std::size_t qHash(const FeedbackEntity &e, std::size_t seed) {
  return qHashMulti(seed, e.id, e.authorId.value_or(QString()), e.authorId.has_value(), e.description,
                    e.createdAt, e.fileUrls, e.version, e.isAutoReport, e.platform, e.osVersion,
                    e.errorMessage);
}

} // namespace zarizo
