/*
 * Maps a layout block between its members and their names through one table, which the macro at
 * the end takes to implement the record. The rows fall into three groups: plain values, the text
 * object as a record of its own, and JSON kept raw with only its outer shape stated.
 */
#include "features/message/domain/entities/slack/message_block/slack_message_block_entity.h"

namespace zarizo {
namespace {
using namespace record;
// A row gives the member's own name, then the snake_case one, as in "blockId" and "block_id"; a
// new member needs a row here to be known to the table. The text is a typed record because
// copyWithText changes single members of it. Shape::object marks one sub-object, Shape::objectList
// a list of them.
const auto kSlackMessageBlockEntityFields = std::tuple{
    field("type", "type", &SlackMessageBlockEntity::type),
    field("blockId", "block_id", &SlackMessageBlockEntity::blockId),
    field("externalId", "external_id", &SlackMessageBlockEntity::externalId),
    field("altText", "alt_text", &SlackMessageBlockEntity::altText),
    field("imageUrl", "image_url", &SlackMessageBlockEntity::imageUrl),
    field("authorName", "author_name", &SlackMessageBlockEntity::authorName),
    field("providerIconUrl", "provider_icon_url", &SlackMessageBlockEntity::providerIconUrl),
    field("providerName", "provider_name", &SlackMessageBlockEntity::providerName),
    field("titleUrl", "title_url", &SlackMessageBlockEntity::titleUrl),
    field("thumbnailUrl", "thumbnail_url", &SlackMessageBlockEntity::thumbnailUrl),
    field("videoUrl", "video_url", &SlackMessageBlockEntity::videoUrl),
    field("dispatchAction", "dispatch_action", &SlackMessageBlockEntity::dispatchAction),
    field("optional", "optional", &SlackMessageBlockEntity::optional),
    recordField("text", "text", &SlackMessageBlockEntity::text),
    rawField<Shape::object>("title", "title", &SlackMessageBlockEntity::title),
    rawField<Shape::object>("slackFile", "slack_file", &SlackMessageBlockEntity::slackFile),
    rawField<Shape::object>("label", "label", &SlackMessageBlockEntity::label),
    rawField<Shape::object>("element", "element", &SlackMessageBlockEntity::element),
    rawField<Shape::object>("hint", "hint", &SlackMessageBlockEntity::hint),
    rawField<Shape::object>("accessory", "accessory", &SlackMessageBlockEntity::accessory),
    rawField<Shape::object>("description", "description", &SlackMessageBlockEntity::description),
    rawField<Shape::objectList>("elements", "elements", &SlackMessageBlockEntity::elements),
    rawField<Shape::objectList>("fields", "fields", &SlackMessageBlockEntity::fields),
};
} // namespace

ZARIZO_TABLE_RECORD_IMPL(SlackMessageBlockEntity, kSlackMessageBlockEntityFields)

} // namespace zarizo
