#include "features/message/domain/entities/message_block_entity.h"

namespace zarizo {

QList<MessageBlockRichTextElementEntity> MessageBlockRichTextElementEntity::elements() const {
  QList<MessageBlockRichTextElementEntity> out;
  if (const auto &raw = payload().elements)
    for (const Json &item : *raw)
      out.push_back(
          MessageBlockRichTextElementEntity(SlackMessageBlockRichTextElementEntity::fromJson(item)));
  return out;
}

std::optional<MessageBlockRichTextElementEntityType> MessageBlockRichTextElementEntity::elementType() const {
  using S = SlackMessageBlockRichTextElementEntityType;
  using E = MessageBlockRichTextElementEntityType;
  if (!payload().type)
    return std::nullopt;
  const auto known = payload().type->known();
  if (!known)
    return std::nullopt;
  switch (*known) {
  case S::channel:
    return E::channel;
  case S::emoji:
    return E::emoji;
  case S::link:
    return E::link;
  case S::text:
    return E::text;
  case S::user:
    return E::user;
  case S::usergroup:
    return E::usergroup;
  case S::broadcast:
    return E::broadcast;
  case S::richTextSection:
    return E::richTextSection;
  case S::date:
    return E::date;
  case S::color:
    return E::color;
  case S::richTextPreformatted:
  case S::richTextList:
  case S::richTextQuote:
    return std::nullopt;
  }
  return std::nullopt;
}

QList<MessageBlockRichTextElementEntity> MessageBlockElementEntity::elements() const {
  QList<MessageBlockRichTextElementEntity> out;
  if (const auto &leaves = payload().elements)
    for (const auto &leaf : *leaves)
      out.push_back(MessageBlockRichTextElementEntity(leaf));
  return out;
}

std::optional<MessageBlockTextObjectEntity> MessageBlockEntity::text() const {
  if (!payload().text)
    return std::nullopt;
  return MessageBlockTextObjectEntity(*payload().text);
}

QList<MessageBlockElementEntity> MessageBlockEntity::elements() const {
  QList<MessageBlockElementEntity> out;
  if (const auto &raw = payload().elements)
    for (const Json &item : *raw)
      out.push_back(MessageBlockElementEntity(SlackMessageBlockElementEntity::fromJson(item)));
  return out;
}

std::optional<MessageBlockEntityType> MessageBlockEntity::blockType() const {
  if (!payload().type)
    return std::nullopt;
  const auto known = payload().type->known();
  if (!known)
    return std::nullopt;
  // The two enumerations list the same kinds in the same order.
  return MessageBlockEntityType(int(*known));
}

} // namespace zarizo
