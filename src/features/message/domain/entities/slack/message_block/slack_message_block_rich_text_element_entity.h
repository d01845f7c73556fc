#pragma once

#include "platform/json/record_table.h"

namespace zarizo {

enum class SlackMessageBlockRichTextElementEntityType {
  channel,
  emoji,
  link,
  text,
  user,
  usergroup,
  broadcast,
  richTextSection,
  richTextPreformatted,
  date,
  color,
  richTextList,
  richTextQuote,
};

namespace record {
template <> struct EnumTraits<SlackMessageBlockRichTextElementEntityType> {
  using E = SlackMessageBlockRichTextElementEntityType;
  static constexpr const char *typeName = "SlackMessageBlockRichTextElementEntityType";
  static constexpr EnumEntry<E> entries[] = {
      {E::channel, "channel", "channel"},
      {E::emoji, "emoji", "emoji"},
      {E::link, "link", "link"},
      {E::text, "text", "text"},
      {E::user, "user", "user"},
      {E::usergroup, "usergroup", "usergroup"},
      {E::broadcast, "broadcast", "broadcast"},
      {E::richTextSection, "rich_text_section", "richTextSection"},
      {E::richTextPreformatted, "rich_text_preformatted", "richTextPreformatted"},
      {E::date, "date", "date"},
      {E::color, "color", "color"},
      {E::richTextList, "rich_text_list", "richTextList"},
      {E::richTextQuote, "rich_text_quote", "richTextQuote"},
  };
};
} // namespace record

// One leaf of a rich-text container: a run of text, a link, an emoji, a
// mention, a date, a colour, or a list item's section (whose own elements
// stay raw and are read when asked for).
struct SlackMessageBlockRichTextElementEntity {
  std::optional<record::OpenEnum<SlackMessageBlockRichTextElementEntityType>> type;
  std::optional<QMap<QString, bool>> style;
  std::optional<QString> name;
  std::optional<QString> unicode;
  std::optional<QString> url;
  std::optional<QString> text;
  std::optional<bool> unsafe;
  std::optional<QString> userId;
  std::optional<QString> usergroupId;
  std::optional<QString> channelId;
  std::optional<QString> range;
  std::optional<QString> fallback;
  std::optional<QString> value;
  std::optional<Json> elements;
  std::optional<qint64> indent;
  std::optional<qint64> offset;

  ZARIZO_TABLE_RECORD(SlackMessageBlockRichTextElementEntity)

  bool hasStyle(const char *flag) const { return style && style->value(QLatin1String(flag), false); }
};

} // namespace zarizo
