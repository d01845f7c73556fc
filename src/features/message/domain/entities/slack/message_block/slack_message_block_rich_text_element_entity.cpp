/*
 * Ties the members of a rich-text leaf to their names in one table, which the macro at the end
 * takes to implement the record. One struct serves all leaf kinds, so a given leaf fills only some
 * of the optional members.
 */
#include "features/message/domain/entities/slack/message_block/slack_message_block_rich_text_element_entity.h"

namespace zarizo {
namespace {
using namespace record;
// The two names differ only where a member has two words, as in "userId" and "user_id". The style
// is a map of flags, which hasStyle reads with false for a missing one. Nested elements are a raw
// list of objects, not records of this type.
const auto kSlackMessageBlockRichTextElementEntityFields = std::tuple{
    field("type", "type", &SlackMessageBlockRichTextElementEntity::type),
    field("style", "style", &SlackMessageBlockRichTextElementEntity::style),
    field("name", "name", &SlackMessageBlockRichTextElementEntity::name),
    field("unicode", "unicode", &SlackMessageBlockRichTextElementEntity::unicode),
    field("url", "url", &SlackMessageBlockRichTextElementEntity::url),
    field("text", "text", &SlackMessageBlockRichTextElementEntity::text),
    field("unsafe", "unsafe", &SlackMessageBlockRichTextElementEntity::unsafe),
    field("userId", "user_id", &SlackMessageBlockRichTextElementEntity::userId),
    field("usergroupId", "usergroup_id", &SlackMessageBlockRichTextElementEntity::usergroupId),
    field("channelId", "channel_id", &SlackMessageBlockRichTextElementEntity::channelId),
    field("range", "range", &SlackMessageBlockRichTextElementEntity::range),
    field("fallback", "fallback", &SlackMessageBlockRichTextElementEntity::fallback),
    field("value", "value", &SlackMessageBlockRichTextElementEntity::value),
    rawField<Shape::objectList>("elements", "elements", &SlackMessageBlockRichTextElementEntity::elements),
    field("indent", "indent", &SlackMessageBlockRichTextElementEntity::indent),
    field("offset", "offset", &SlackMessageBlockRichTextElementEntity::offset),
};
} // namespace

ZARIZO_TABLE_RECORD_IMPL(SlackMessageBlockRichTextElementEntity,
                         kSlackMessageBlockRichTextElementEntityFields)

} // namespace zarizo
