#pragma once

#include "features/message/domain/entities/slack/message_block/object/slack_message_block_text_object_entity.h"

namespace zarizo {

enum class SlackMessageBlockEntityType {
  actions,
  context,
  divider,
  file,
  header,
  image,
  input,
  richText,
  section,
  video
};

namespace record {
template <> struct EnumTraits<SlackMessageBlockEntityType> {
  using E = SlackMessageBlockEntityType;
  static constexpr const char *typeName = "SlackMessageBlockEntityType";
  static constexpr EnumEntry<E> entries[] = {
      {E::actions, "actions", "actions"}, {E::context, "context", "context"},
      {E::divider, "divider", "divider"}, {E::file, "file", "file"},
      {E::header, "header", "header"},    {E::image, "image", "image"},
      {E::input, "input", "input"},       {E::richText, "rich_text", "richText"},
      {E::section, "section", "section"}, {E::video, "video", "video"},
  };
};
} // namespace record

// One layout block of a message. Only what the app interprets is typed; the
// elements, fields and sub-objects stay JSON exactly as read, so nothing in
// them is lost on the way through the cache.
struct SlackMessageBlockEntity {
  std::optional<record::OpenEnum<SlackMessageBlockEntityType>> type;
  std::optional<QString> blockId;
  std::optional<QString> externalId;
  std::optional<QString> altText;
  std::optional<QString> imageUrl;
  std::optional<QString> authorName;
  std::optional<QString> providerIconUrl;
  std::optional<QString> providerName;
  std::optional<QString> titleUrl;
  std::optional<QString> thumbnailUrl;
  std::optional<QString> videoUrl;
  std::optional<bool> dispatchAction;
  std::optional<bool> optional;
  std::optional<SlackMessageBlockTextObjectEntity> text;
  std::optional<Json> title;
  std::optional<Json> slackFile;
  std::optional<Json> label;
  std::optional<Json> element;
  std::optional<Json> hint;
  std::optional<Json> accessory;
  std::optional<Json> description;
  std::optional<Json> elements;
  std::optional<Json> fields;

  ZARIZO_TABLE_RECORD(SlackMessageBlockEntity)

  // A copy whose text object has the given changes; throws when the block
  // has no text object.
  template <class... Changes> SlackMessageBlockEntity copyWithText(const Changes &...changes) const {
    if (!text)
      throw std::logic_error("the block has no text object");
    SlackMessageBlockEntity copy = *this;
    copy.text = text->copyWith(changes...);
    return copy;
  }
};

} // namespace zarizo
