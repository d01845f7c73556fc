/*
 * Ties each member of the text object to its two names in one table, from which the macro at the
 * end implements the record. No name here has a second word, so both spellings agree.
 */
#include "features/message/domain/entities/slack/message_block/object/slack_message_block_text_object_entity.h"

namespace zarizo {
namespace {
using namespace record;
const auto kSlackMessageBlockTextObjectEntityFields = std::tuple{
    field("type", "type", &SlackMessageBlockTextObjectEntity::type),
    field("text", "text", &SlackMessageBlockTextObjectEntity::text),
    field("emoji", "emoji", &SlackMessageBlockTextObjectEntity::emoji),
    field("verbatim", "verbatim", &SlackMessageBlockTextObjectEntity::verbatim),
};
} // namespace

ZARIZO_TABLE_RECORD_IMPL(SlackMessageBlockTextObjectEntity, kSlackMessageBlockTextObjectEntityFields)

} // namespace zarizo
