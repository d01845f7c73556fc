#pragma once

// Our own mirror of a Microsoft Graph v1.0 message. One reader serves the
// Graph answers and the cache; the writer leaves out unset members. Graph
// gives every time in UTC, and a time written without a zone is read as UTC
// too, so that screens can turn it into local time before showing it.

#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

struct GraphEmailAddress {
  std::optional<QString> name;
  std::optional<QString> address;
  bool operator==(const GraphEmailAddress &) const = default;
};

struct GraphRecipient {
  std::optional<GraphEmailAddress> emailAddress;
  Json toJson() const;
  static GraphRecipient fromJson(const JsonView &json);
  bool operator==(const GraphRecipient &) const = default;
};

struct GraphItemBody {
  std::optional<QString> contentType; // "text" or "html"
  std::optional<QString> content;
  bool operator==(const GraphItemBody &) const = default;
};

// Graph's follow-up flag; its times are Graph dateTimeTimeZone objects,
// kept as they came.
struct GraphFollowupFlag {
  std::optional<QString> flagStatus;
  std::optional<Json> completedDateTime;
  std::optional<Json> dueDateTime;
  std::optional<Json> startDateTime;
  bool operator==(const GraphFollowupFlag &) const = default;
};

struct GraphFileAttachment {
  std::optional<QString> id;
  std::optional<QString> name;
  std::optional<QString> contentType;
  std::optional<qint64> size;
  std::optional<bool> isInline;
  std::optional<QDateTime> lastModifiedDateTime;
  std::optional<QString> contentId;
  std::optional<QString> contentBytes; // Base64
  bool operator==(const GraphFileAttachment &) const = default;
};

struct OutlookMailMessage {
  std::optional<QString> id{};
  std::optional<QString> subject{};
  std::optional<QString> bodyPreview{};
  std::optional<bool> hasAttachments{};
  std::optional<QString> conversationId{};
  std::optional<QString> importance{};
  std::optional<QDateTime> receivedDateTime{};
  std::optional<QDateTime> sentDateTime{};
  std::optional<QDateTime> createdDateTime{};
  std::optional<QDateTime> lastModifiedDateTime{};
  std::optional<GraphRecipient> sender{};
  std::optional<GraphRecipient> from{};
  std::optional<QList<GraphRecipient>> toRecipients{};
  std::optional<QList<GraphRecipient>> ccRecipients{};
  std::optional<QList<GraphRecipient>> bccRecipients{};
  std::optional<GraphItemBody> body{};
  std::optional<bool> isRead{};
  std::optional<QString> parentFolderId{};
  std::optional<GraphFollowupFlag> flag{};
  // The Message-ID header; ours on a mail we send, so that a send cut short
  // by a quit can be looked for before it is made again.
  std::optional<QString> internetMessageId{};
  // Not a Graph property: the common label ids the Graph source derives from
  // the folder, the read state and the flag.
  std::optional<QStringList> labelIds{};
  std::optional<QList<GraphFileAttachment>> attachments{};

  Json toJson() const;
  // Throws JsonFormatError for a time that is not ISO 8601 or a value of the
  // wrong kind.
  static OutlookMailMessage fromJson(const JsonView &json);
  // Only the label ids are ever replaced.
  OutlookMailMessage copyWith(std::optional<QStringList> labelIds) const;
  // Created and last modified within five seconds of each other.
  bool isCreated() const;
  static bool isLikelyNewMessage(const QDateTime &a, const QDateTime &b);
  bool operator==(const OutlookMailMessage &) const = default;
};

} // namespace zarizo
