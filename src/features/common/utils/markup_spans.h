#pragma once

#include "components/controls/text_span/text_span.h"

#include <QStringList>

namespace zarizo {

// What the chat markup needs to know of a workspace to colour mentions.
struct MarkupMember {
  QString id; // chat user id
  std::optional<QString> displayName;
};
struct MarkupGroup {
  QString handle;
  QStringList users; // chat user ids
};
struct MarkupChannel {
  QString id;
  QString name;
  std::optional<QString> meId; // the signed-in user's id in that workspace
};

namespace Utils {

// The text as spans, every case-insensitive literal occurrence of query
// coloured yellow (#FFEB3B); one span of the whole text for an empty query.
InlineSpans highlightSearchQuery(const QString &query, const QString &text);

// An inbox title carrying chat markup as rich text: ~_strike_~, [label](url)
// links, **bold**, *italic*, `code`, and @mentions of members, groups,
// channels and @here/@channel, coloured primary when they name the
// signed-in user of the current channel's workspace.
InlineSpans markdownTextToTextSpan(const QString &text, const std::optional<QString> &channelId,
                                   const std::vector<MarkupChannel> &channels,
                                   const std::vector<MarkupGroup> &groups,
                                   const std::vector<MarkupMember> &members);

} // namespace Utils
} // namespace zarizo
