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

// The ids a message refers to: "userIds", "groupIds" and "emojiIds" (emoji
// names without colons), each without repeats; the empty map for a message
// without author.
QMap<QString, QStringList> slackMessageUserGroupEmojiIds(const SlackMessageEntity &message);

// Whether the message mentions userId directly, through a known group that
// holds the user, or by a broadcast.
bool slackMessageIsUserTagged(const SlackMessageEntity &message, const QList<MessageGroupEntity> &groups,
                              const QList<MessageMemberEntity> &members, const QString &userId);

// One rich-text leaf (a JSON object) as plain text; throws JsonFormatError
// for a value of the wrong kind.
QString richTextElementToString(const Json &leaf, const SlackMarkupContext &context);

} // namespace zarizo
