#include "features/mail/domain/gmail_history.h"

namespace zarizo {

namespace {

QStringList textsAt(const JsonView &json, const char *key) {
  QStringList out;
  json.member(key).forEach([&out](const JsonView &item) {
    if (item.isText())
      out << item.qtext();
  });
  return out;
}

template <class F> void eachItem(const JsonView &json, const char *key, F f) {
  json.member(key).forEach([&f](const JsonView &item) {
    if (item.member("message").isObject())
      f(item);
  });
}

} // namespace

GmailHistoryRecord GmailHistoryRecord::fromJson(const JsonView &json) {
  GmailHistoryRecord r;
  if (const JsonView id = json.member("id"); id.isText())
    r.id = id.qtext();
  else if (id.isNumber())
    r.id = QString::number(id.integer());
  eachItem(json, "messagesAdded",
           [&r](const JsonView &item) { r.messagesAdded << GmailMessage::fromJson(item.member("message")); });
  eachItem(json, "messagesDeleted", [&r](const JsonView &item) {
    r.messagesDeleted << GmailMessage::fromJson(item.member("message"));
  });
  eachItem(json, "labelsAdded", [&r](const JsonView &item) {
    r.labelsAdded << GmailLabelChange{GmailMessage::fromJson(item.member("message")),
                                      textsAt(item, "labelIds")};
  });
  eachItem(json, "labelsRemoved", [&r](const JsonView &item) {
    r.labelsRemoved << GmailLabelChange{GmailMessage::fromJson(item.member("message")),
                                        textsAt(item, "labelIds")};
  });
  return r;
}

} // namespace zarizo
