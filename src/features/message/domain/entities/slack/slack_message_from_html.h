#pragma once

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_member_entity.h"
#include "features/message/domain/entities/slack/slack_message_entity.h"

#include <QList>
#include <QString>

namespace zarizo {

// The mentions a chip can name: the ones the user picked in the editor are
// tried before the known ones, so that a namesake never takes a chip.
struct MentionCandidates {
  QList<MessageMemberEntity> members;
  QList<MessageGroupEntity> groups;
  QList<MessageChannelEntity> channels;
};

struct SlackMessageFromHtmlArgs {
  MessageChannelEntity channel;
  QString html{};
  QString userId{};
  QList<SlackMessageFileEntity> files{};
  MentionCandidates picked{};
  MentionCandidates known{};
  std::optional<QString> id{}; // the ts of the message being edited
};

// The editor's HTML as a local temporary Slack message of rich-text blocks.
// Every element is taken once, in its place: mentions, emoji and links
// inside paragraphs stay where they stand.
SlackMessageEntity slackMessageFromHtml(const SlackMessageFromHtmlArgs &args);

} // namespace zarizo
