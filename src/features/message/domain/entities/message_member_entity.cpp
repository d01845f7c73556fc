#include "features/message/domain/entities/message_member_entity.h"

#include <stdexcept>

namespace zarizo {

QString MessageMemberEntity::id() const {
  if (!payload().id)
    throw std::logic_error("the member has no id");
  return *payload().id;
}

std::optional<QString> MessageMemberEntity::displayName() const {
  if (const auto &p = payload().profile) {
    if (p->displayName && !p->displayName->isEmpty())
      return p->displayName;
    if (p->realName && !p->realName->isEmpty())
      return p->realName;
  }
  return payload().name;
}

QList<MessageMemberEntity> activeMembers(const QList<MessageMemberEntity> &members) {
  QList<MessageMemberEntity> out;
  for (const auto &m : members)
    if (!m.payload().deleted.value_or(false))
      out.push_back(m);
  return out;
}

std::optional<MessageMemberEntity> getMemberFromUserId(const QList<MessageMemberEntity> &members,
                                                       const QString &userId) {
  for (const auto &m : members)
    if (m.payload().id == userId)
      return m;
  return std::nullopt;
}

} // namespace zarizo
