#pragma once

#include "features/message/domain/entities/slack/slack_markup.h"
#include "features/message/domain/entities/slack/slack_message_entity.h"

namespace zarizo {

// The conversions of one Slack message: the message view's HTML (and its
// editor form with context.forEdit) and the plain-text snippet of previews
// and the inbox (before its character references are decoded).
QString slackMessageToHtml(const SlackMessageEntity &message, const MessageChannelEntity &channel,
                           const SlackMarkupContext &context);
QString slackMessageToSnippet(const SlackMessageEntity &message, const MessageChannelEntity &channel,
                              const SlackMarkupContext &context);

// One rich-text leaf (a JSON object) as plain text; throws JsonFormatError
// for a value of the wrong kind.
QString richTextElementToString(const Json &leaf, const SlackMarkupContext &context);

} // namespace zarizo
