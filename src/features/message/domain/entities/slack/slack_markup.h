#pragma once

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_member_entity.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zarizo {

// One entry of the standard emoji catalogue as the renderers need it.
struct StandardEmoji {
  QString character;  // "✅"
  QString codePoints; // "2705", "1f44d-1f3fd"
  QString name;       // "white heavy check mark"
};
// Finds a standard emoji by short name, character, code points or name;
// nothing when the catalogue has no such entry.
using StandardEmojiLookup = std::function<std::optional<StandardEmoji>(const QString &)>;

// What the markup converter looks names up in.
struct SlackMarkupContext {
  QList<MessageChannelEntity> channels{};
  QList<MessageEmojiEntity> emojis{};
  QList<MessageGroupEntity> groups{};
  QList<MessageMemberEntity> members{};
  bool forEdit = false;
  StandardEmojiLookup standardEmoji{};

  QLatin1String mentionTag() const { return forEdit ? QLatin1String("p") : QLatin1String("span"); }
};

// Slack markup ("*bold* <@U1> <https://a|label> :smile:") to the message
// view's HTML. Tokens are taken out first and styles run over the plain text
// between them only, so markers inside addresses and short names stay
// literal; every piece of input is escaped and only our elements come out.
// plainText: a text that was not written in markup and was escaped for it;
// its ">" opens no quote.
QString convertSlackTextToHtml(const QString &text, const SlackMarkupContext &context, bool verbatim = true,
                               bool plainText = false);
// The same HTML written onto out.
class HtmlBuffer;
void appendSlackTextHtml(HtmlBuffer &out, const QString &text, const SlackMarkupContext &context,
                         bool verbatim = true, bool plainText = false);

// The text of a date token: "time", "date_short_pretty" and
// "date_long_pretty" are formatted, any other format gives the fallback.
QString formatSlackDate(const QString &seconds, const QString &format, const QString &fallback);

// Slack markup as plain text for previews: mentions and links by their
// names, emoji as characters; the style markers stay.
QString convertSlackTextToString(const QString &text, const SlackMarkupContext &context);

// One Slack token of a markup text: a mention "<@U1>", a date
// "<!date^secs^{format}|fallback>", a broadcast "<!channel>" or "<!here>", a
// link (bare or "<https://a|label>"), a link in code "`<a|text>`", an emoji
// short name ":smile:" (with "::skin-tone-N"; the blanks after it belong to
// it), or code "`text`".
struct SlackToken {
  enum class Kind { user, date, broadcast, link, codeLink, emoji, code };
  Kind kind = Kind::link;
  qsizetype start = 0; // the token is text[start, end)
  qsizetype end = 0;
  // user: the id. date: seconds, format, fallback. codeLink: address, text.
  // emoji: the short name. code: the text. broadcast, link: nothing (the
  // whole token is read).
  QStringView first, second, third;
};

// The first token at or after from, scanning left to right (the leftmost
// token wins; at one place the kinds are tried in the order above);
// nothing when there is none.
std::optional<SlackToken> nextSlackToken(QStringView text, qsizetype from);

// Slack's own escapes (&amp; &lt; &gt;) undone.
QString unescapeSlackText(QStringView text);

} // namespace zarizo
