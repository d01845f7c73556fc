#pragma once

#include "features/message/domain/entities/slack/message_block/slack_message_block_rich_text_element_entity.h"

namespace zarizo {

enum class SlackMessageBlockElementEntityType {
  richTextSection,
  richTextList,
  richTextPreformatted,
  richTextQuote,
  image,
  mrkdwn,
};

namespace record {
template <> struct EnumTraits<SlackMessageBlockElementEntityType> {
  using E = SlackMessageBlockElementEntityType;
  static constexpr const char *typeName = "SlackMessageBlockElementEntityType";
  static constexpr EnumEntry<E> entries[] = {
      {E::richTextSection, "rich_text_section", "richTextSection"},
      {E::richTextList, "rich_text_list", "richTextList"},
      {E::richTextPreformatted, "rich_text_preformatted", "richTextPreformatted"},
      {E::richTextQuote, "rich_text_quote", "richTextQuote"},
      {E::image, "image", "image"},
      {E::mrkdwn, "mrkdwn", "mrkdwn"},
  };
};
} // namespace record

// One item of a block's "elements": in a rich-text block a section, a list,
// a preformatted run or a quote; its leaves are read at once.
struct SlackMessageBlockElementEntity {
  std::optional<record::OpenEnum<SlackMessageBlockElementEntityType>> type;
  std::optional<QList<SlackMessageBlockRichTextElementEntity>> elements;
  std::optional<QString> style;
  std::optional<QString> imageUrl;
  std::optional<QString> text;
  std::optional<qint64> indent;
  std::optional<qint64> offset;
  std::optional<qint64> border;

  ZARIZO_TABLE_RECORD(SlackMessageBlockElementEntity)
};

} // namespace zarizo
