#pragma once

// One record of a Gmail mailbox's history list: the messages added and
// deleted and the labels added to and removed from messages since a history
// id. Each list keeps the provider's order.

#include "features/mail/domain/gmail_message.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zarizo {

struct GmailLabelChange {
  GmailMessage message;
  QStringList labelIds;
};

struct GmailHistoryRecord {
  QString id;
  QList<GmailMessage> messagesAdded;
  QList<GmailMessage> messagesDeleted;
  QList<GmailLabelChange> labelsAdded;
  QList<GmailLabelChange> labelsRemoved;

  // The numeric history id, 0 when it does not read as one.
  quint64 number() const { return id.toULongLong(); }
  static GmailHistoryRecord fromJson(const JsonView &json);
};

} // namespace zarizo
