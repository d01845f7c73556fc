#pragma once

#include "features/auth/domain/user_entity.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zarizo {

struct LocalPrefEntity;
class RealtimeChannel;

// A row change handed to its owner: the owner's reader makes the record
// and its handler applies it. Made with recordCallback<Record>(reader, apply).
using RecordCallback = std::function<void(const Json &row)>;

// Wraps an owner's reader (Json -> Record, throwing on a row it cannot
// read) and its handler: a row the reader refuses is dropped, unseen by
// the handler.
template <class Record, class Reader, class Apply> RecordCallback recordCallback(Reader read, Apply apply) {
  return [read = std::move(read), apply = std::move(apply)](const Json &row) {
    std::optional<Record> record;
    try {
      record.emplace(read(row));
    } catch (...) {
      return;
    }
    apply(*record);
  };
}

// The handlers of the user channel, in their fixed order. Broadcasts are
// hints: their handlers get identifiers to refetch from the owning service,
// never content to apply.
struct UserChannelCallbacks {
  std::function<void(const QString &id)> onInboxConfigDeleted;                        // 1
  std::function<void(const QString &id)> onTaskDeleted;                               // 2
  std::function<void(const QString &calendarId)> onGcalChanged;                       // 3
  std::function<void(const QString &historyId, const QString &email)> onGmailChanged; // 4
  std::function<void(const QString &eventId)> onOutlookCalChanged;                    // 5
  std::function<void(const QString &messageId, const QString &email, const QString &changeType)>
      onOutlookMailChanged; // 6
  // The chat event {"messageEventType": "slack", "_messageEvent": {...}}
  // (MessageEventEntity's JSON), reduced to what identifies the message.
  RecordCallback onSlackChanged; // 7
  // The auth state's own handler of the user's "users" row.
  std::function<void(const UserEntity &user)> onUserChanged; // the repository's 8th
  RecordCallback onInboxConfigChanged;                       // 8
  RecordCallback onMessageUnreadChanged;                     // 9
  // The "tasks" row in its backend form (title and description encrypted).
  RecordCallback onTaskChanged; // 10
  // Handed the channel before it joins, for owners that take its broadcasts
  // whole (the calendar notices carry a secret the handlers above drop).
  std::function<void(RealtimeChannel &channel)> beforeSubscribe;
  // The channel is joined again after it was lost (a dropped connection, an
  // error, a time-out): what changed meanwhile was told to nobody.
  std::function<void()> onRejoined;
};

// The accounts connected on this device, against which broadcasts are
// checked: one naming an account that is not connected here is dropped.
struct ConnectedAccounts {
  QStringList gmailAddresses;
  QStringList outlookMailAddresses;
  QStringList slackTeamIds;
  bool hasGoogleCalendar = false;
  bool hasOutlookCalendar = false;
  // When known (the calendar list), a "gcal_changed" must name one of them.
  std::optional<QStringList> googleCalendarIds;

  // Made where the preferences are read (the preference feature).
  static ConnectedAccounts fromPreferences(const LocalPrefEntity &preferences);
};

} // namespace zarizo
