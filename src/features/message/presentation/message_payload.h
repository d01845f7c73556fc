#pragma once

#include "features/message/domain/entities/message_entity.h"

#include <QMap>
#include <QString>

#include <optional>

namespace zarizo {

using ChatPayload = QMap<QString, QString>;

// Whether a payload is for this screen: "isHome" ones for the screens
// outside the chat tab, the others for the chat tab.
bool payloadIsForScreen(const ChatPayload &payload, bool inChatTab);

struct PayloadStep {
  enum class Kind {
    none,        // not for this conversation (yet); the payload stays
    loadRecent,  // the message is not loaded: ask for the latest page
    giveUp,      // asked often enough: clear the payload
    showMessage, // scroll to it (unless it is the newest) and clear
    openThread,  // open the parent's thread; the thread shows the reply
  };
  Kind kind = Kind::none;
  int index = -1;           // the message's (or parent's) place, newest first
  QString messageId;        // the message, or the reply in a thread
  QString threadId;         // the parent, for a reply
  bool closeThread = false; // a payload without a thread closes the open one
};

// How many times a screen asks for the latest page while looking for a
// payload's message before the payload is dropped.
inline constexpr int kPayloadLoadTries = 3;

// What to do with the pending payload for the conversation shown.
// messages: the loaded ones, newest first; tries: latest pages asked so far.
PayloadStep decidePayload(const ChatPayload &payload, bool inChatTab, const QString &shownChannelId,
                          const QList<MessageEntity> &messages, bool loading, int tries);

} // namespace zarizo
