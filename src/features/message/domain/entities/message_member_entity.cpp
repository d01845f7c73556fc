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
  if (const MessageMemberEntity *m = findMemberById(members, userId))
    return *m;
  return std::nullopt;
}

const MessageMemberEntity *findMemberById(const QList<MessageMemberEntity> &members, QStringView userId) {
  // Runs for every mention drawn: the lengths first, then the characters
  // as they are, without a call per member.
  const qsizetype n = userId.size();
  const char16_t *wanted = userId.utf16();
  for (const auto &m : members) {
    const auto &id = m.payload().id;
    if (!id || id->size() != n)
      continue;
    const auto *chars = reinterpret_cast<const char16_t *>(id->constData());
    qsizetype i = 0;
    while (i < n && chars[i] == wanted[i])
      ++i;
    if (i == n)
      return &m;
  }
  return nullptr;
}

} // namespace zarizo
