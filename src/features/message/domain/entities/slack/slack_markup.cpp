#include "features/message/domain/entities/slack/slack_markup.h"

#include "features/common/utils/date_format.h"
#include "features/common/utils/format_utils.h"

#include <QDateTime>
#include <QRegularExpression>

namespace zarizo {

namespace {

// Placeholders stand for tokens and style marks while the styles run, so
// that the style patterns never see a token's inside. They are private-use
// characters; the same characters in the input are replaced first.
constexpr char16_t kTokenBase = 0xE000; // up to 0xEFFF: tokens by index
constexpr char16_t kMarkBase = 0xF000;  // style marks
// escapedGt is Slack's "&gt;": only that one opens a quote, not a stray ">".
enum Mark : char16_t {
  quoteOpen,
  quoteClose,
  delOpen,
  delClose,
  emOpen,
  emClose,
  strongOpen,
  strongClose,
  escapedGt,
  markCount
};
const char *const kMarkHtml[] = {"<blockquote>", "</blockquote>", "<del>",     "</del>", "<em>",
                                 "</em>",        "<strong>",      "</strong>", "&gt;"};
constexpr int kMaxTokens = 0x1000;

bool isPlaceholder(char16_t c) {
  return c >= kTokenBase && c < kMarkBase + markCount;
}

QString esc(const QString &text) {
  // Most texts need no escape: hand the same (shared) string back.
  for (const QChar c : text)
    if (c == u'&' || c == u'<' || c == u'>' || c == u'"')
      return text.toHtmlEscaped();
  return text;
}

QString broadcastHtml(const SlackMarkupContext &ctx, QLatin1String range) {
  return QStringLiteral("<%1 class=\"broadcast-mention\" data-range=\"%2\">@%2</%1>")
      .arg(ctx.mentionTag(), range);
}

// Code text: literal, but the two broadcasts still become chips.
QString codeContentHtml(const QString &raw, const SlackMarkupContext &ctx) {
  static const QRegularExpression broadcast(QStringLiteral("<!(channel|here)>"));
  QString out;
  qsizetype last = 0;
  for (auto it = broadcast.globalMatch(raw); it.hasNext();) {
    const auto m = it.next();
    out += esc(unescapeSlackText(QStringView(raw).mid(last, m.capturedStart() - last)));
    out += broadcastHtml(ctx, m.captured(1) == QLatin1String("here") ? QLatin1String("here")
                                                                     : QLatin1String("channel"));
    last = m.capturedEnd();
  }
  return out + esc(unescapeSlackText(QStringView(raw).mid(last)));
}

} // namespace

const QRegularExpression &tokenPattern() {
  static const QRegularExpression re(QStringLiteral("<@([^>]+)>"
                                                    "|<!date\\^(\\d+)\\^\\{([^>]+)\\}\\|([^>]+)>"
                                                    "|<!(?:channel|here)>"
                                                    "|(?:<)?(?:https?:\\/\\/[^\\s|>]+)(?:\\|[^>]*)?(?:>)?"
                                                    "|`<([^|>]+)\\|([^>]+)>`"
                                                    "|:([^:\\s]+(?:::skin-tone-[2-6])?):\\s*"
                                                    "|`([^`]+)`"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}

QString formatSlackDate(const QString &seconds, const QString &format, const QString &fallback) {
  bool ok = false;
  const qint64 secs = seconds.toLongLong(&ok);
  const QDateTime time = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
  if (!ok || !time.isValid())
    return fallback;
  if (format == QLatin1String("time"))
    return Utils::formatDateSkeleton(time, QStringLiteral("jm"));
  if (format == QLatin1String("date_short_pretty"))
    return Utils::formatDateSkeleton(time, QStringLiteral("MMMd"));
  if (format == QLatin1String("date_long_pretty"))
    return Utils::formatDatePattern(time, QStringLiteral("EEEE")) + QLatin1String(", ") +
           Utils::formatDatePattern(time, QStringLiteral("MMMM")) + QLatin1Char(' ') +
           QString::number(time.date().day()) + Utils::getOrdinalSuffix(time.date().day());
  return fallback;
}

namespace {

QString tokenHtml(const QRegularExpressionMatch &m, const SlackMarkupContext &ctx) {
  const QString whole = m.captured(0);
  const QLatin1String tag = ctx.mentionTag();
  if (m.capturedStart(1) >= 0) {
    const QString id = unescapeSlackText(m.captured(1));
    QString shownId = id, name = id;
    if (auto member = getMemberFromUserId(ctx.members, id)) {
      shownId = member->payload().id.value_or(id);
      name = member->displayName().value_or(QString());
    }
    return QStringLiteral("<%1 class=\"user-mention\" data-user-id=\"%2\">@%3</%1>")
        .arg(tag, esc(shownId), esc(name));
  }
  if (m.capturedStart(2) >= 0)
    return QLatin1Char(' ') +
           esc(formatSlackDate(m.captured(2), m.captured(3), unescapeSlackText(m.captured(4)))) +
           QLatin1Char(' ');
  if (whole == QLatin1String("<!channel>"))
    return broadcastHtml(ctx, QLatin1String("channel"));
  if (whole == QLatin1String("<!here>"))
    return broadcastHtml(ctx, QLatin1String("here"));
  if (m.capturedStart(5) >= 0)
    return QStringLiteral("<code><a href=\"%1\" class=\"link\">%2</a></code>")
        .arg(esc(unescapeSlackText(m.captured(5))), codeContentHtml(m.captured(6), ctx));
  if (m.capturedStart(7) >= 0) {
    const QString shortName = unescapeSlackText(m.captured(7));
    for (const auto &emoji : ctx.emojis)
      if (emoji.payload().name == shortName)
        return QStringLiteral("<emoji class=\"emoji\" src=\"%1\" name=\"%2\"></emoji>")
            .arg(esc(emoji.payload().url.value_or(QStringLiteral("null"))), esc(shortName));
    std::optional<StandardEmoji> standard;
    if (ctx.standardEmoji)
      standard = ctx.standardEmoji(shortName);
    return QStringLiteral("<emoji class=\"emoji\" src=\"null\" name=\"%1\" unicode=\"%2\"></emoji>")
        .arg(standard ? esc(standard->name.toLower()) : QStringLiteral("null"),
             standard ? esc(standard->codePoints.toLower()) : QStringLiteral("null"));
  }
  if (m.capturedStart(8) >= 0)
    return QLatin1String("<code>") + codeContentHtml(m.captured(8), ctx) + QLatin1String("</code>");
  // A link, bare or in brackets, with or without a label.
  const QStringList pieces = whole.split(u'|');
  QString href = pieces[0];
  href.remove(u'<').remove(u'>');
  QString label = pieces.size() >= 2 ? QString(pieces[1]).remove(u'>') : href;
  return QStringLiteral("<a href=\"%1\" class=\"link\">%2</a>")
      .arg(esc(unescapeSlackText(href)), esc(unescapeSlackText(label)));
}

// The pass of the pattern M([^M]+)M, left to right without overlaps, as a
// scan: it runs on every message.
void replaceStyle(QString &skeleton, char16_t marker, Mark open, Mark close) {
  QString out;
  out.reserve(skeleton.size() + 8);
  const qsizetype n = skeleton.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = skeleton[i];
    if (c != marker) {
      out += c;
      ++i;
      continue;
    }
    const qsizetype end = skeleton.indexOf(QChar(marker), i + 1);
    if (end < 0) {
      out += QStringView(skeleton).mid(i);
      break;
    }
    if (end == i + 1) {
      out += c;
      ++i;
      continue;
    }
    out += QChar(char16_t(kMarkBase + open));
    out += QStringView(skeleton).mid(i + 1, end - i - 1);
    out += QChar(char16_t(kMarkBase + close));
    i = end + 1;
  }
  skeleton = out;
}

bool isRegexSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// Quotes: from Slack's "&gt;", blanks and line breaks after it dropped, to
// the end of the line.
void replaceQuotes(QString &skeleton) {
  const QChar gt(char16_t(kMarkBase + escapedGt));
  QString out;
  out.reserve(skeleton.size() + 8);
  const qsizetype n = skeleton.size();
  qsizetype i = 0;
  while (i < n) {
    if (skeleton[i] != gt) {
      out += skeleton[i];
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    while (j < n && isRegexSpace(skeleton[j]))
      ++j;
    qsizetype end = skeleton.indexOf(u'\n', j);
    if (end < 0)
      end = n;
    out += QChar(char16_t(kMarkBase + quoteOpen));
    out += QStringView(skeleton).mid(j, end - j);
    out += QChar(char16_t(kMarkBase + quoteClose));
    i = end;
  }
  skeleton = out;
}

// Slack's three escapes undone; "&gt;" becomes `gt`.
QString unescapeSlack(QStringView text, QChar gt) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      const QStringView rest = text.mid(i);
      if (rest.startsWith(u"&amp;")) {
        out += u'&';
        i += 4;
        continue;
      }
      if (rest.startsWith(u"&lt;")) {
        out += u'<';
        i += 3;
        continue;
      }
      if (rest.startsWith(u"&gt;")) {
        out += gt;
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Plain text between tokens: Slack's escapes undone, "&gt;" kept as its mark.
QString unescapePlain(QStringView text, bool plainText) {
  if (!text.contains(u'&'))
    return text.toString();
  return unescapeSlack(text, plainText ? QChar(u'>') : QChar(char16_t(kMarkBase + escapedGt)));
}

} // namespace

QString unescapeSlackText(QStringView text) {
  return unescapeSlack(text, QChar(u'>'));
}

QString convertSlackTextToHtml(const QString &input, const SlackMarkupContext &ctx, bool verbatim,
                               bool plainText) {
  QString text = input;
  for (QChar &c : text)
    if (isPlaceholder(c.unicode()))
      c = QChar(0xFFFD);

  // 1. Tokens out, the plain text between them unescaped.
  QStringList tokens;
  QString skeleton;
  qsizetype last = 0;
  for (auto it = tokenPattern().globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    if (tokens.size() >= kMaxTokens)
      break;
    skeleton += unescapePlain(QStringView(text).mid(last, m.capturedStart() - last), plainText);
    skeleton += QChar(char16_t(kTokenBase + tokens.size()));
    tokens.push_back(tokenHtml(m, ctx));
    last = m.capturedEnd();
  }
  skeleton += unescapePlain(QStringView(text).mid(last), plainText);

  // 2. Styles over the plain text (a token counts as one character). Each
  // pass needs its markers; most texts have none.
  if (skeleton.contains(QChar(char16_t(kMarkBase + escapedGt))))
    replaceQuotes(skeleton);
  if (skeleton.count(u'~') >= 2)
    replaceStyle(skeleton, u'~', delOpen, delClose);
  if (skeleton.count(u'_') >= 2)
    replaceStyle(skeleton, u'_', emOpen, emClose);
  if (skeleton.count(u'*') >= 2)
    replaceStyle(skeleton, u'*', strongOpen, strongClose);

  // 3. Escape and put the elements in.
  QString out;
  out.reserve(skeleton.size() * 2);
  qsizetype runStart = 0;
  const auto flushRun = [&](qsizetype end) {
    if (end > runStart)
      out += QStringView(skeleton).mid(runStart, end - runStart);
  };
  for (qsizetype i = 0; i < skeleton.size(); ++i) {
    const char16_t u = skeleton[i].unicode();
    const char *replacement = nullptr;
    if (u >= kTokenBase && u < kTokenBase + kMaxTokens) {
      flushRun(i);
      out += tokens.value(u - kTokenBase);
      runStart = i + 1;
      continue;
    }
    if (u >= kMarkBase && u < kMarkBase + markCount)
      replacement = kMarkHtml[u - kMarkBase];
    else if (u == u'\n')
      replacement = "<br/>";
    else if (u == u'&')
      replacement = "&amp;";
    else if (u == u'<')
      replacement = "&lt;";
    else if (u == u'>')
      replacement = "&gt;";
    else if (u == u'"')
      replacement = "&quot;";
    if (replacement) {
      flushRun(i);
      out += QLatin1String(replacement);
      runStart = i + 1;
    }
  }
  flushRun(skeleton.size());
  if (!verbatim)
    out = QLatin1String("<span style=\"padding-right: 18px;\">") + out + QLatin1String("</span>");
  return out;
}

} // namespace zarizo

namespace zarizo {

QString convertSlackTextToString(const QString &input, const SlackMarkupContext &ctx) {
  static const QRegularExpression quote(QStringLiteral("&gt;\\s*(.*?)(?=\\n|\\z)"));
  QString text = input;
  text.replace(quote, QStringLiteral("> \\1"));
  QString out;
  qsizetype last = 0;
  for (auto it = tokenPattern().globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const QString whole = m.captured(0);
    if (m.capturedStart(1) >= 0) {
      const QString id = m.captured(1);
      if (auto member = getMemberFromUserId(ctx.members, id)) {
        out += u'@' + member->displayName().value_or(QString());
        continue;
      }
      bool found = false;
      for (const auto &group : ctx.groups)
        if (group.payload().id == id) {
          out += u'@' + group.payload().handle.value_or(QString());
          found = true;
          break;
        }
      if (!found)
        out += u'@' + id;
    } else if (m.capturedStart(2) >= 0) {
      out += u' ' + formatSlackDate(m.captured(2), m.captured(3), m.captured(4)) + u' ';
    } else if (m.capturedStart(5) >= 0) {
      out += u'`' + m.captured(6) + u'`';
    } else if (m.capturedStart(7) >= 0) {
      std::optional<StandardEmoji> standard;
      if (ctx.standardEmoji)
        standard = ctx.standardEmoji(m.captured(7));
      out += standard ? standard->character : m.captured(7);
    } else if (m.capturedStart(8) >= 0 || whole.startsWith(QLatin1String("<!"))) {
      out += whole;
    } else {
      const QStringList pieces = whole.split(u'|');
      out +=
          pieces.size() >= 2 ? QString(pieces[1]).remove(u'>') : QString(pieces[0]).remove(u'<').remove(u'>');
    }
  }
  out += QStringView(text).mid(last);
  out.replace(QLatin1String("<!channel>"), QLatin1String("@channel"));
  out.replace(QLatin1String("<!here>"), QLatin1String("@here"));
  return out;
}

} // namespace zarizo
