#include "features/common/domain/connection_entity.h"

#include <QHash>

namespace zarizo {

ConnectionEntity ConnectionEntity::copyWith(const Changes &changes) const {
  return {changes.email ? changes.email : email, changes.name ? changes.name : name};
}

OrderedJson ConnectionEntity::toJson() const {
  OrderedJson json = OrderedJson::object();
  if (email)
    json["email"] = email->toStdString();
  if (name)
    json["name"] = name->toStdString();
  return json;
}

ConnectionEntity ConnectionEntity::fromJson(const OrderedJson &json) {
  return {record_json::optText(json, "email"), record_json::optText(json, "name")};
}

QString ConnectionEntity::toString() const {
  return QStringLiteral("ConnectionEntity(email: %1, name: %2)")
      .arg(email.value_or(QStringLiteral("null")), name.value_or(QStringLiteral("null")));
}

std::size_t qHash(const ConnectionEntity &entity, std::size_t seed) {
  return qHashMulti(seed, entity.email.value_or(QString()), entity.email.has_value(),
                    entity.name.value_or(QString()), entity.name.has_value());
}

} // namespace zarizo
