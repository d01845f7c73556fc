#pragma once

#include "features/message/domain/entities/message_wrapper.h"
#include "features/message/domain/entities/slack/message_block/slack_message_block_element_entity.h"
#include "features/message/domain/entities/slack/message_block/slack_message_block_entity.h"

#include <QList>

namespace zarizo {

using MessageBlockInegrationType = MessageProviderType;

enum class MessageBlockEntityType {
  actions,
  context,
  divider,
  file,
  header,
  image,
  input,
  richText,
  section,
  video
};
enum class MessageBlockRichTextElementEntityType {
  channel,
  emoji,
  link,
  text,
  user,
  usergroup,
  broadcast,
  richTextSection,
  date,
  color
};

class MessageBlockTextObjectEntity : public MessageWrapper<SlackMessageBlockTextObjectEntity> {
public:
  using MessageWrapper::MessageWrapper;
  QString text() const { return payload().text.value_or(QString()); }
  Json toJson() const { return wrapper::write("type", "_slackObject", payload().toJson()); }
  bool operator==(const MessageBlockTextObjectEntity &o) const { return identity() == o.identity(); }
};

class MessageBlockRichTextElementEntity : public MessageWrapper<SlackMessageBlockRichTextElementEntity> {
public:
  using MessageWrapper::MessageWrapper;
  std::optional<QString> text() const { return payload().text; }
  std::optional<QString> userId() const { return payload().userId; }
  std::optional<QString> value() const { return payload().value; }
  // The raw "elements" read as leaves again; throws when one does not read.
  QList<MessageBlockRichTextElementEntity> elements() const;
  // Absent for the list, preformatted and quote leaves and for kinds this
  // build does not know.
  std::optional<MessageBlockRichTextElementEntityType> elementType() const;
  Json toJson() const { return wrapper::write("type", "_slackRichTextElement", payload().toJson()); }
  bool operator==(const MessageBlockRichTextElementEntity &o) const { return identity() == o.identity(); }
};

// The one wrapper that compares by value: the renderers deduplicate
// containers by content.
class MessageBlockElementEntity : public MessageWrapper<SlackMessageBlockElementEntity> {
public:
  using MessageWrapper::MessageWrapper;
  QString text() const { return payload().text.value_or(QString()); }
  QList<MessageBlockRichTextElementEntity> elements() const;
  Json toJson() const { return wrapper::write("type", "_slackRichText", payload().toJson()); }
  bool operator==(const MessageBlockElementEntity &o) const { return payload() == o.payload(); }
  friend std::size_t qHash(const MessageBlockElementEntity &e, std::size_t seed = 0) {
    return qHash(e.payload(), seed);
  }
};

class MessageBlockEntity : public MessageWrapper<SlackMessageBlockEntity> {
public:
  using MessageWrapper::MessageWrapper;
  std::optional<MessageBlockTextObjectEntity> text() const;
  // The raw "elements" read as containers; throws when one does not read.
  QList<MessageBlockElementEntity> elements() const;
  std::optional<MessageBlockEntityType> blockType() const;
  Json toJson() const { return wrapper::write("type", "_slackMessageBlock", payload().toJson()); }
  bool operator==(const MessageBlockEntity &o) const { return identity() == o.identity(); }
};

} // namespace zarizo
