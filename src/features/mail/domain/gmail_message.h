#pragma once

// Gmail API v1 resources as the mail records hold them: Message with its
// MessagePart tree, and Label. Each writes the API's own JSON form with only
// the members that are set, in the order the typed API client writes them,
// so a cached message reads back and writes out unchanged.

#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

struct GmailHeader {
  std::optional<QString> name;
  std::optional<QString> value;
  bool operator==(const GmailHeader &) const = default;
};

struct GmailMessagePartBody {
  std::optional<QString> attachmentId{};
  std::optional<QString> data{}; // Base64 (URL-safe alphabet)
  std::optional<qint64> size{};
  bool operator==(const GmailMessagePartBody &) const = default;
};

struct GmailMessagePart {
  std::optional<GmailMessagePartBody> body{};
  std::optional<QString> filename{};
  std::optional<QList<GmailHeader>> headers{};
  std::optional<QString> mimeType{};
  std::optional<QString> partId{};
  std::optional<QList<GmailMessagePart>> parts{};

  // MessagePartX.toMap
  Json toMap() const;
  static GmailMessagePart fromJson(const JsonView &json);
  bool operator==(const GmailMessagePart &) const = default;
};

struct GmailMessage {
  std::optional<QString> historyId{};
  std::optional<QString> id{};
  std::optional<QString> internalDate{}; // milliseconds since the epoch, as text
  std::optional<QStringList> labelIds{};
  std::optional<GmailMessagePart> payload{};
  std::optional<QString> raw{};
  std::optional<qint64> sizeEstimate{};
  std::optional<QString> snippet{};
  std::optional<QString> threadId{};

  // MessageX.toMap
  Json toMap() const;
  static GmailMessage fromJson(const JsonView &json);
  // MessageX.copyWith: each given value replaces the present one.
  GmailMessage copyWith(std::optional<QStringList> labelIds,
                        std::optional<GmailMessagePart> payload = std::nullopt,
                        std::optional<QString> snippet = std::nullopt) const;
  bool operator==(const GmailMessage &) const = default;
};

struct GmailLabelColor {
  std::optional<QString> backgroundColor;
  std::optional<QString> textColor;
  bool operator==(const GmailLabelColor &) const = default;
};

struct GmailLabel {
  std::optional<GmailLabelColor> color{};
  std::optional<QString> id{};
  std::optional<QString> labelListVisibility{};
  std::optional<QString> messageListVisibility{};
  std::optional<qint64> messagesTotal{};
  std::optional<qint64> messagesUnread{};
  std::optional<QString> name{};
  std::optional<qint64> threadsTotal{};
  std::optional<qint64> threadsUnread{};
  std::optional<QString> type{};

  // LabelX.toMap
  Json toMap() const;
  static GmailLabel fromJson(const JsonView &json);
  // LabelX.copyWith: the message counters, each the given value or the present one.
  GmailLabel copyWith(std::optional<qint64> messagesTotal, std::optional<qint64> messagesUnread) const;
  bool operator==(const GmailLabel &) const = default;
};

namespace mail_json {
// Readers shared by the mail records: missing or null gives nullopt; another
// kind of value throws JsonFormatError naming the key.
std::optional<QString> optText(const JsonView &object, const char *key);
std::optional<qint64> optInt(const JsonView &object, const char *key); // any number, fraction cut off
std::optional<bool> optBool(const JsonView &object, const char *key);
std::optional<QStringList> optTextList(const JsonView &object, const char *key);
// A list member read element by element; fn gets each element.
template <class F> bool forEachOf(const JsonView &object, const char *key, F &&fn) {
  const JsonView list = object.member(key);
  if (list.isNull())
    return false;
  if (!list.isList())
    throw JsonFormatError(std::string("\"") + key + "\" must be a list");
  list.forEach(fn);
  return true;
}
void requireObject(const JsonView &value, const char *what);
void putText(Json &out, const char *key, const std::optional<QString> &value);
void putInt(Json &out, const char *key, const std::optional<qint64> &value);
void putBool(Json &out, const char *key, const std::optional<bool> &value);
void putTextList(Json &out, const char *key, const std::optional<QStringList> &value);
} // namespace mail_json

} // namespace zarizo
