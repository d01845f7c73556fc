#pragma once

#include "features/message/application/message_channel_list_controller.h"

namespace zarizo::message_sample {

// The conversations of the two sample workspaces shown while nobody is
// signed in; their pages are the assets under assets/mock/chat.
MessageChannelMap sampleChannels();
QMap<QString, MessageMemberEntity> sampleMe();
QMap<QString, MessageTeamEntity> sampleTeams();
// The people of the sample conversations, so their rows show names.
QList<MessageMemberEntity> sampleMembers();
// Puts the sample people into the shared member lookups (once each), so
// any screen that shows a sample message names its people, whichever tab
// loaded it first.
void shareSampleMembers();

// "assets/mock/chat/<workspace>/<channel>.json" and, for a thread,
// "assets/mock/chat/<workspace>/threads/<channel>/<thread ts>.json".
QString pagePath(const QString &teamId, const QString &channelId);
QString threadPath(const QString &teamId, const QString &channelId, const QString &threadTs);

} // namespace zarizo::message_sample
