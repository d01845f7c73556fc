#include "features/message/presentation/message_payload.h"

namespace zarizo {

bool payloadIsForScreen(const ChatPayload &payload, bool inChatTab) {
  return payload.contains(QStringLiteral("isHome")) != inChatTab;
}

PayloadStep decidePayload(const ChatPayload &payload, bool inChatTab, const QString &shownChannelId,
                          const QList<MessageEntity> &messages, bool loading, int tries) {
  PayloadStep step;
  if (!payloadIsForScreen(payload, inChatTab) ||
      payload.value(QStringLiteral("type")) != QLatin1String("slack"))
    return step;
  const QString channelId = payload.value(QStringLiteral("channelId"));
  const QString messageId = payload.value(QStringLiteral("messageId"));
  const QString threadId = payload.value(QStringLiteral("threadId"));
  if (channelId.isEmpty() || messageId.isEmpty() || channelId != shownChannelId)
    return step;
  step.closeThread = threadId.isEmpty();
  const bool reply = !threadId.isEmpty() && threadId != messageId;
  const QString wanted = reply ? threadId : messageId;
  int at = -1;
  for (int i = 0; i < messages.size(); ++i)
    if (messages[i].payload().ts == wanted) {
      at = i;
      break;
    }
  if (at < 0) {
    if (loading)
      return step;
    // A message that never arrives must not keep asking for pages.
    step.kind = tries >= kPayloadLoadTries ? PayloadStep::Kind::giveUp : PayloadStep::Kind::loadRecent;
    return step;
  }
  step.index = at;
  step.messageId = messageId;
  if (reply) {
    // Also when the parent is the newest message: its thread still opens.
    step.kind = PayloadStep::Kind::openThread;
    step.threadId = threadId;
  } else {
    step.kind = PayloadStep::Kind::showMessage;
  }
  return step;
}

} // namespace zarizo
