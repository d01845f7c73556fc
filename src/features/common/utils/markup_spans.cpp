#include "features/common/utils/markup_spans.h"

#include "config/theme/theme_context.h"

#include <QRegularExpression>

namespace zarizo::Utils {
namespace {

constexpr QChar kZeroWidthSpace(0x200B);
// Markup nested deeper than this is shown as it stands.
constexpr int kMaxMarkupDepth = 32;

struct MarkupInput {
  const std::optional<QString> &channelId;
  const std::vector<MarkupChannel> &channels;
  const std::vector<MarkupGroup> &groups;
  const std::vector<MarkupMember> &members;
};

// "." of the patterns: anything but a line break, as little as possible.
#define ZARIZO_LINE "[^\\n\\r\\x{2028}\\x{2029}]*?"

const QRegularExpression &rulePattern(int rule) {
  static const QRegularExpression patterns[] = {
      QRegularExpression(QStringLiteral("~_(" ZARIZO_LINE ")_~")),
      QRegularExpression(QStringLiteral("\\[(" ZARIZO_LINE ")\\]\\((" ZARIZO_LINE ")\\)")),
      QRegularExpression(QStringLiteral("\\*\\*(" ZARIZO_LINE ")\\*\\*")),
      QRegularExpression(QStringLiteral("\\*(" ZARIZO_LINE ")\\*")),
      QRegularExpression(QStringLiteral("`(" ZARIZO_LINE ")`")),
      QRegularExpression(
          QStringLiteral("@([^@\\n]+)|\\x{200B}@([\\s\\S]*?)\\x{200B}|\\x{200B}#([\\s\\S]*?)\\x{200B}"),
          QRegularExpression::UseUnicodePropertiesOption),
  };
  return patterns[rule];
}
#undef ZARIZO_LINE

InlineSpans convert(const QString &text, const MarkupInput &in, int depth);

InlineSpan wrap(InlineSpans children) {
  InlineSpan span;
  span.children = std::move(children);
  return span;
}

void addMention(const QRegularExpressionMatch &m, const MarkupInput &in, InlineSpans &out) {
  const QString whole = m.captured(0);
  QString name = whole;
  name.remove(QLatin1Char('@'));
  name.remove(kZeroWidthSpace);

  std::optional<QString> meId;
  if (in.channelId)
    for (const MarkupChannel &c : in.channels)
      if (c.id == *in.channelId) {
        meId = c.meId;
        break;
      }

  std::optional<QString> label;
  QColor color = ThemeContext::secondary();
  // Empty names would be a prefix of every mention, so they never match.
  for (const MarkupMember &member : in.members) {
    if (member.displayName && !member.displayName->isEmpty() && name.startsWith(*member.displayName)) {
      label = QStringLiteral("@") + *member.displayName;
      if (meId && member.id == *meId)
        color = ThemeContext::primary();
      break;
    }
  }
  if (!label)
    for (const MarkupGroup &group : in.groups) {
      if (!group.handle.isEmpty() && name.startsWith(group.handle)) {
        label = QStringLiteral("@") + group.handle;
        if (meId && group.users.contains(*meId))
          color = ThemeContext::primary();
        break;
      }
    }
  // Channels are the "#" references between zero-width spaces.
  if (!label && m.capturedStart(3) >= 0) {
    const QString channelName = name.startsWith(QLatin1Char('#')) ? name.mid(1) : name;
    for (const MarkupChannel &channel : in.channels)
      if (!channel.name.isEmpty() && channelName.startsWith(channel.name)) {
        label = QStringLiteral("#") + channel.name;
        break;
      }
  }
  if (!label && (name == QLatin1String("here") || name == QLatin1String("channel")))
    label = QStringLiteral("@") + name;

  if (!label) {
    out.push_back(InlineSpan::plain(whole));
    return;
  }
  InlineSpan mention = InlineSpan::plain(*label);
  mention.color = color;
  out.push_back(mention);
  QString rest = whole;
  rest.remove(*label);
  if (!rest.isEmpty())
    out.push_back(InlineSpan::plain(rest));
}

void addMatch(int rule, const QRegularExpressionMatch &m, const MarkupInput &in, int depth,
              InlineSpans &out) {
  switch (rule) {
  case 0: {
    InlineSpan span = wrap(convert(m.captured(1), in, depth + 1));
    span.italic = true;
    span.lineThrough = true;
    out.push_back(std::move(span));
    return;
  }
  case 1: {
    InlineSpan span = wrap(convert(m.captured(1), in, depth + 1));
    span.kind = InlineSpan::Kind::link;
    span.url = m.captured(2);
    span.color = ThemeContext::primary();
    out.push_back(std::move(span));
    return;
  }
  case 2: {
    InlineSpan span = wrap(convert(m.captured(1), in, depth + 1));
    span.fontWeight = 700;
    out.push_back(std::move(span));
    return;
  }
  case 3: {
    InlineSpan span = wrap(convert(m.captured(1), in, depth + 1));
    span.italic = true;
    out.push_back(std::move(span));
    return;
  }
  case 4: {
    InlineSpan span = wrap(convert(m.captured(1), in, depth + 1));
    span.kind = InlineSpan::Kind::code;
    span.color = QColor::fromRgb(0xFF9800);
    span.background = ThemeContext::surfaceVariant();
    out.push_back(std::move(span));
    return;
  }
  default:
    addMention(m, in, out);
    return;
  }
}

InlineSpans convert(const QString &text, const MarkupInput &in, int depth) {
  if (text.isEmpty())
    return {InlineSpan::plain(QString())};
  if (depth > kMaxMarkupDepth)
    return {InlineSpan::plain(text)};
  InlineSpans out;
  QString rest = text;
  for (int rule = 0; rule < 6; ++rule) {
    qsizetype pos = 0;
    auto it = rulePattern(rule).globalMatch(rest);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      if (m.capturedStart() > pos)
        out.push_back(InlineSpan::plain(rest.mid(pos, m.capturedStart() - pos)));
      addMatch(rule, m, in, depth, out);
      pos = m.capturedEnd();
    }
    rest = rest.mid(pos);
  }
  if (!rest.isEmpty())
    out.push_back(InlineSpan::plain(rest));
  return out;
}

} // namespace

InlineSpans highlightSearchQuery(const QString &query, const QString &text) {
  if (query.isEmpty())
    return {InlineSpan::plain(text)};
  const QRegularExpression re(QRegularExpression::escape(query), QRegularExpression::CaseInsensitiveOption);
  InlineSpans out;
  qsizetype pos = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedLength() == 0)
      break;
    if (m.capturedStart() > pos)
      out.push_back(InlineSpan::plain(text.mid(pos, m.capturedStart() - pos)));
    InlineSpan hit = InlineSpan::plain(m.captured(0));
    hit.color = QColor::fromRgb(0xFFEB3B);
    out.push_back(hit);
    pos = m.capturedEnd();
  }
  if (pos < text.size() || out.empty())
    out.push_back(InlineSpan::plain(text.mid(pos)));
  return out;
}

InlineSpans markdownTextToTextSpan(const QString &text, const std::optional<QString> &channelId,
                                   const std::vector<MarkupChannel> &channels,
                                   const std::vector<MarkupGroup> &groups,
                                   const std::vector<MarkupMember> &members) {
  return convert(text, MarkupInput{channelId, channels, groups, members}, 0);
}

} // namespace zarizo::Utils
