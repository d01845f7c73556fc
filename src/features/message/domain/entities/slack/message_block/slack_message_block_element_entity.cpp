/*
 * Ties the members of a block's element to their names in one table, which the macro at the end
 * takes to implement the record.
 */
#include "features/message/domain/entities/slack/message_block/slack_message_block_element_entity.h"

namespace zarizo {
namespace {
using namespace record;
// Only elements is a list of records, hence its recordListField. The style is a single string
// here, not the map of flags a leaf has.
const auto kSlackMessageBlockElementEntityFields = std::tuple{
    field("type", "type", &SlackMessageBlockElementEntity::type),
    recordListField("elements", "elements", &SlackMessageBlockElementEntity::elements),
    field("style", "style", &SlackMessageBlockElementEntity::style),
    field("imageUrl", "image_url", &SlackMessageBlockElementEntity::imageUrl),
    field("text", "text", &SlackMessageBlockElementEntity::text),
    field("indent", "indent", &SlackMessageBlockElementEntity::indent),
    field("offset", "offset", &SlackMessageBlockElementEntity::offset),
    field("border", "border", &SlackMessageBlockElementEntity::border),
};
} // namespace

ZARIZO_TABLE_RECORD_IMPL(SlackMessageBlockElementEntity, kSlackMessageBlockElementEntityFields)

} // namespace zarizo
