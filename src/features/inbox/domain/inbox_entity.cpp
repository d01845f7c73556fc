/*
 * Turns inbox items and whole day lists into JSON and back, answers questions about an item from
 * its links, and builds the text ids that tie rows to their state. Where an item's link decides
 * the answer, the mail is asked before the chat message, and an item with neither gets a neutral
 * fallback. Reading a single item is strict and throws, while reading a day list catches that for
 * each element and goes on.
 */
#include "features/inbox/domain/inbox_entity.h"

namespace zarizo {

// An unset change, or a null suggestion pointer, means "keep". To take the triage or any other
// optional part off an item, assign the field directly on the copy.
InboxEntity InboxEntity::copyWith(const Changes &c) const {
  InboxEntity out = *this;
  if (c.id)
    out.id = *c.id;
  if (c.title)
    out.title = *c.title;
  if (c.description)
    out.description = c.description;
  if (c.linkedMail)
    out.linkedMail = c.linkedMail;
  if (c.linkedMessage)
    out.linkedMessage = c.linkedMessage;
  if (c.config)
    out.config = c.config;
  if (c.suggestion)
    out.suggestion = c.suggestion;
  if (c.isPinned)
    out.isPinned = c.isPinned;
  if (c.isSuggestion)
    out.isSuggestion = c.isSuggestion;
  return out;
}

// The local flag reaches only the two links; config and suggestion have one form. Absent parts are
// written as null rather than left out, which fromJson treats the same as a missing key.
OrderedJson InboxEntity::toJson(bool local) const {
  OrderedJson j = OrderedJson::object();
  j["id"] = id.toStdString();
  j["title"] = title.toStdString();
  j["description"] = record_json::optText(description);
  j["linked_mail"] = linkedMail ? linkedMail->toJson(local) : OrderedJson();
  j["linked_message"] = linkedMessage ? linkedMessage->toJson(local) : OrderedJson();
  j["config"] = config ? config->toJson() : OrderedJson();
  j["suggestion"] = suggestion ? suggestion->toJson() : OrderedJson();
  j["is_pinned"] = record_json::optBool(isPinned);
  j["is_suggestion"] = record_json::optBool(isSuggestion);
  return j;
}

InboxEntity InboxEntity::fromJson(const OrderedJson &json) {
  if (!json.is_object())
    throw RecordFormatError("an inbox item is not an object");
  InboxEntity e;
  e.id = record_json::requireText(json, "id");
  e.title = record_json::requireText(json, "title");
  e.description = record_json::optText(json, "description");
  // Gives a pointer into json, or null for a missing key as well as for an explicit null, so
  // either leaves the field empty. A part that is present but malformed still throws and fails the
  // whole item.
  const auto present = [&](const char *key) -> const OrderedJson * {
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
  };
  if (const OrderedJson *m = present("linked_mail"))
    e.linkedMail = LinkedMailEntity::fromJson(*m, true);
  if (const OrderedJson *m = present("linked_message"))
    e.linkedMessage = LinkedMessageEntity::fromJson(*m, true);
  if (const OrderedJson *c = present("config"))
    e.config = InboxConfigEntity::fromJson(*c);
  if (const OrderedJson *s = present("suggestion"))
    e.suggestion = std::make_shared<const InboxSuggestionEntity>(InboxSuggestionEntity::fromJson(*s));
  e.isPinned = record_json::optBool(json, "is_pinned");
  e.isSuggestion = record_json::optBool(json, "is_suggestion");
  return e;
}

QDateTime InboxEntity::inboxDatetime() const {
  if (linkedMail)
    return linkedMail->date;
  if (linkedMessage)
    return linkedMessage->date;
  return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// The dots come on top of the limit: 120 units stay as they are, 121 units come back as 123.
QString InboxEntity::shortTitle() const {
  constexpr qsizetype kMax = 120;
  return title.size() > kMax ? title.left(kMax) + QStringLiteral("...") : title;
}

// True for a reply only. A message whose threadId equals its own messageId starts the thread and
// does not count, nor does one with an empty threadId; a mail without a linked message gives false
// whatever its thread.
bool InboxEntity::isThread() const {
  return linkedMessage && !linkedMessage->threadId.isEmpty() &&
         linkedMessage->threadId != linkedMessage->messageId;
}

QString InboxEntity::messageId() const {
  if (linkedMail)
    return linkedMail->messageId;
  return linkedMessage ? linkedMessage->messageId : QString();
}

// The prefix keeps a suggestion row apart from the plain row of the same message: "42" against
// "suggestion_42".
QString InboxEntity::inboxIdWithCheckSuggestion() const {
  return (isSuggestion.value_or(false) ? QStringLiteral("suggestion_") : QString()) + messageId();
}

// Mails group by thread but chat messages by channel, so two messages of one channel share a group
// even when they belong to different threads.
QString InboxEntity::inboxGroupIdWithCheckSuggestion() const {
  const QString group = linkedMail      ? linkedMail->threadId
                        : linkedMessage ? linkedMessage->channelId
                                        : QString();
  return (isSuggestion.value_or(false) ? QStringLiteral("suggestion_") : QString()) + group;
}

// A stored isRead wins in both directions: with isRead false, a mail lacking the "UNREAD" label is
// still unread. Only without it do the mail's labels or the channel callback decide, and an empty
// callback counts as read.
bool InboxEntity::getIsUnread(
    const std::function<std::optional<bool>(const QString &)> &hasUnreadChannel) const {
  if (config && config->isRead)
    return !*config->isRead;
  if (linkedMail)
    return linkedMail->labelIds && linkedMail->labelIds->contains(QStringLiteral("UNREAD"));
  if (linkedMessage)
    return hasUnreadChannel ? hasUnreadChannel(linkedMessage->channelId).value_or(false) : false;
  return false;
}

// Suggestions compare by pointer, not content. Copies of one item stay equal, but two items parsed
// separately from the same JSON differ as soon as they carry a suggestion.
bool InboxEntity::operator==(const InboxEntity &o) const {
  return id == o.id && linkedMail == o.linkedMail && linkedMessage == o.linkedMessage && config == o.config &&
         isPinned == o.isPinned && isSuggestion == o.isSuggestion && suggestion == o.suggestion;
}

OrderedJson InboxFetchListEntity::toJson() const {
  OrderedJson items = OrderedJson::array();
  for (const InboxEntity &e : inboxes)
    items.push_back(e.toJson(true));
  OrderedJson dates = OrderedJson::array();
  // A UTC date goes through isoUtc; any other is written as bare wall-clock text without an
  // offset, such as "2024-05-01T09:30:00.000".
  for (const QDateTime &d : separator)
    dates.push_back((d.timeSpec() == Qt::UTC ? record_json::isoUtc(d)
                                             : d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
                        .toStdString());
  OrderedJson j = OrderedJson::object();
  j["inboxes"] = std::move(items);
  j["separator"] = std::move(dates);
  return j;
}

InboxFetchListEntity InboxFetchListEntity::fromJson(const OrderedJson &json) {
  // Returns a reference into json, so json must outlive its use. The iterator is dereferenced only
  // after a non-object and a missing key are ruled out.
  const auto list = [&](const char *key) -> const OrderedJson & {
    const auto it = json.is_object() ? json.find(key) : json.end();
    if (!json.is_object() || it == json.end() || !it->is_array())
      throw RecordFormatError(std::string("a day list has no list \"") + key + "\"");
    return *it;
  };
  const OrderedJson &items = list("inboxes");
  const OrderedJson &dates = list("separator");
  InboxFetchListEntity out;
  out.inboxes.reserve(items.size());
  for (const OrderedJson &item : items) {
    try {
      out.inboxes.push_back(InboxEntity::fromJson(item));
    } catch (const std::exception &) {
      // A damaged item costs only itself; the rest of the day still paints.
    }
  }
  // Entries that are not text, or do not parse, are dropped silently, so the result can hold fewer
  // separators than were stored; the order of the rest is kept.
  for (const OrderedJson &d : dates) {
    try {
      if (d.is_string())
        out.separator.push_back(record_json::parseIso(QString::fromStdString(d.get<std::string>())));
    } catch (const std::exception &) {
    }
  }
  return out;
}

namespace inbox_ids {
// The sample triage finds a suggestion's message by comparing this exact text with the
// suggestion's id, so a changed format would break that match. The same holds for messageRowId.
QString mailRowId(MailEntityType type, const QString &hostMail, const QString &messageId) {
  return QStringLiteral("mail_") + mailEntityTypeName(type) + QLatin1Char('_') + hostMail + QLatin1Char('_') +
         messageId;
}

QString messageRowId(const QString &teamId, const QString &channelId, const QString &ts) {
  return QStringLiteral("message_slack_") + teamId + QLatin1Char('_') + channelId + QLatin1Char('_') + ts;
}

// Unlike mailRowId this leaves out the host address: the same type and message id under two of a
// user's accounts give one state id.
QString mailConfigId(const QString &userId, MailEntityType type, const QString &messageId) {
  return userId + QStringLiteral("_mail_") + mailEntityTypeName(type) + QLatin1Char('_') + messageId;
}

QString messageConfigId(const QString &userId, const QString &teamId, const QString &channelId,
                        const QString &ts) {
  return userId + QStringLiteral("_message_slack_") + teamId + QLatin1Char('_') + channelId +
         QLatin1Char('_') + ts;
}

// A linked message's messageId serves as the ts here. An item with no link falls back to its own
// id: user "u1" and item "x" give "u1_x".
QString configIdOf(const InboxEntity &item, const QString &userId) {
  if (item.linkedMail)
    return mailConfigId(userId, item.linkedMail->type, item.linkedMail->messageId);
  if (item.linkedMessage)
    return messageConfigId(userId, item.linkedMessage->teamId, item.linkedMessage->channelId,
                           item.linkedMessage->messageId);
  return userId + QLatin1Char('_') + item.id;
}
} // namespace inbox_ids

} // namespace zarizo
