#pragma once

// The seeded world's data, written here: the same for a given seed number.

#include "platform/json/json.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/fake_slack/fake_slack.h"

#include <QDateTime>
#include <QMap>

#include <vector>

namespace zarizo::test {

struct LocalWorldOptions;

struct WorldSeed {
  FakeGmailAccount gmail;
  FakeGraphAccount outlook;
  // Calendar resources by id; every event names its calendar in "x-calendar".
  QMap<QString, Json> googleCalendars;
  QList<Json> googleEvents;
  QMap<QString, Json> graphCalendars;
  QList<Json> graphEvents;
  // Task rows (title and description sealed with the deployment's key).
  std::vector<Json> tasks;
  // The workspace's members, conversations and history.
  std::vector<Json> slackMembers;
  std::vector<Json> slackConversations;
  std::map<QString, std::vector<Json>> slackHistory;
  std::map<QString, std::vector<QString>> slackChannelMembers;

  void applySlack(FakeSlackWorkspace &workspace) const;
};

WorldSeed makeWorldSeed(quint32 seed, const LocalWorldOptions &options);

// Google's other contacts of the Gmail account.
Json worldOtherContacts(quint32 seed);
// The start of a Google or Graph event (its date at midnight UTC when all-day).
QDateTime worldEventStart(const Json &event);
// The bytes of every seeded image file.
QByteArray worldFileBytes();
// The n-th mail live mode delivers.
Json worldLiveMail(quint32 seed, int n);
// The n-th Outlook mail live mode delivers (unread, in the inbox).
Json worldLiveOutlookMail(quint32 seed, int n);

} // namespace zarizo::test
