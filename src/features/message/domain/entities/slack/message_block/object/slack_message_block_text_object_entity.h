/*
 * Describes a block's text object and the spellings of its kind. Its members are optional, which
 * keeps an absent flag apart from false and an absent text apart from an empty one.
 */
#pragma once

#include "platform/json/record_table.h"

namespace zarizo {

enum class SlackMessageBlockTextObjectEntityType { plainText, mrkdwn };

namespace record {
template <> struct EnumTraits<SlackMessageBlockTextObjectEntityType> {
  static constexpr const char *typeName = "SlackMessageBlockTextObjectEntityType";
  // The snake_case spelling comes first here, while the field tables put it second.
  static constexpr EnumEntry<SlackMessageBlockTextObjectEntityType> entries[] = {
      {SlackMessageBlockTextObjectEntityType::plainText, "plain_text", "plainText"},
      {SlackMessageBlockTextObjectEntityType::mrkdwn, "mrkdwn", "mrkdwn"},
  };
};
} // namespace record

// The text object a block carries under "text".
struct SlackMessageBlockTextObjectEntity {
  std::optional<record::OpenEnum<SlackMessageBlockTextObjectEntityType>> type;
  std::optional<QString> text;
  std::optional<bool> emoji;
  std::optional<bool> verbatim;

  ZARIZO_TABLE_RECORD(SlackMessageBlockTextObjectEntity)
};

} // namespace zarizo
