#pragma once

#include "features/common/domain/linked_mail_entity.h"
#include "features/common/domain/linked_message_entity.h"
#include "features/inbox/domain/inbox_config_entity.h"
#include "features/inbox/domain/inbox_suggestion_entity.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// One inbox item: a mail or a chat message with its shared state and triage.
struct InboxEntity {
  QString id;
  QString title;
  std::optional<QString> description = {};
  std::optional<LinkedMailEntity> linkedMail = {};
  std::optional<LinkedMessageEntity> linkedMessage = {};
  std::optional<InboxConfigEntity> config = {};
  // Shared so that equality can ask "the very same triage" and so that the
  // controller can attach it to every copy of a row cheaply.
  std::shared_ptr<const InboxSuggestionEntity> suggestion = {};
  std::optional<bool> isPinned = {};
  std::optional<bool> isSuggestion = {};

  struct Changes {
    std::optional<QString> id = {};
    std::optional<QString> title = {};
    std::optional<QString> description = {};
    std::optional<LinkedMailEntity> linkedMail = {};
    std::optional<LinkedMessageEntity> linkedMessage = {};
    std::optional<InboxConfigEntity> config = {};
    std::shared_ptr<const InboxSuggestionEntity> suggestion = {};
    std::optional<bool> isPinned = {};
    std::optional<bool> isSuggestion = {};
  };
  InboxEntity copyWith(const Changes &changes) const;

  // Throws CryptoError when the backend form cannot encrypt.
  OrderedJson toJson(bool local = false) const;
  // Throws RecordFormatError.
  static InboxEntity fromJson(const OrderedJson &json);

  // The linked mail's date, else the message's, else the epoch in local time.
  QDateTime inboxDatetime() const;
  // The first 120 UTF-16 units, "..." after a longer title.
  QString shortTitle() const;
  bool isThread() const;
  // The linked mail's message id, else the linked message's.
  QString messageId() const;
  QString inboxIdWithCheckSuggestion() const;
  QString inboxGroupIdWithCheckSuggestion() const;
  // Unread test; hasUnreadChannel answers for a Slack channel id (nullopt:
  // the channel is not known, which counts as read).
  bool
  getIsUnread(const std::function<std::optional<bool>(const QString &channelId)> &hasUnreadChannel) const;

  // Title and description take no part: the same item whatever it reads now.
  bool operator==(const InboxEntity &other) const;
};

// One published day list and the dates at which its loaded pages meet.
struct InboxFetchListEntity {
  std::vector<InboxEntity> inboxes;
  std::vector<QDateTime> separator;

  // Items always in the local form.
  OrderedJson toJson() const;
  // Drops an element that does not read; throws RecordFormatError only when
  // "inboxes" or "separator" is not a list.
  static InboxFetchListEntity fromJson(const OrderedJson &json);
};

// Identities of inbox rows and of their shared state rows. A Slack ts is
// unique only inside its channel, so chat identities carry team, channel and
// ts.
namespace inbox_ids {
QString mailRowId(MailEntityType type, const QString &hostMail, const QString &messageId);
QString messageRowId(const QString &teamId, const QString &channelId, const QString &ts);
QString mailConfigId(const QString &userId, MailEntityType type, const QString &messageId);
QString messageConfigId(const QString &userId, const QString &teamId, const QString &channelId,
                        const QString &ts);
// The state id of an item (mail or chat), for the given user.
QString configIdOf(const InboxEntity &item, const QString &userId);
} // namespace inbox_ids

} // namespace zarizo
