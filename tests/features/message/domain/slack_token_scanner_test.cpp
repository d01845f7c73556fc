// The token scanner against the one regular expression that used to define
// the Slack tokens: on hand-picked edges and on random markup built from the
// pieces that matter, both find the same tokens with the same parts.
#include "features/message/domain/entities/slack/slack_markup.h"

#include "support/print_qstring.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zarizo {
namespace token_scanner_test {

// The group numbers are a contract with referenceTokens: 1 user, 2 to 4 date, 5 and 6 code link, 7
// emoji, 8 code. Order matters too, since plain code would also match a code link and must come
// after it. Without the Unicode option \s and \d are ASCII only, so a no-break space does not end
// an emoji name.
const QRegularExpression &referencePattern() {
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

// "kind@start-end[part|part|part]" for each token, in order.
QStringList referenceTokens(const QString &text) {
  QStringList out;
  for (auto it = referencePattern().globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    QString kind, parts;
    // A group that took no part starts at -1, which is how the kind is recognised. Broadcasts have
    // no group and are told by their full text, and whatever is left is a link.
    if (m.capturedStart(1) >= 0)
      kind = QStringLiteral("user"), parts = m.captured(1);
    else if (m.capturedStart(2) >= 0)
      kind = QStringLiteral("date"), parts = m.captured(2) + u'|' + m.captured(3) + u'|' + m.captured(4);
    else if (m.captured(0) == QLatin1String("<!channel>") || m.captured(0) == QLatin1String("<!here>"))
      kind = QStringLiteral("broadcast");
    else if (m.capturedStart(5) >= 0)
      kind = QStringLiteral("codeLink"), parts = m.captured(5) + u'|' + m.captured(6);
    else if (m.capturedStart(7) >= 0)
      kind = QStringLiteral("emoji"), parts = m.captured(7);
    else if (m.capturedStart(8) >= 0)
      kind = QStringLiteral("code"), parts = m.captured(8);
    else
      kind = QStringLiteral("link");
    // The parts go in last, so a percent sign followed by a digit in the text is not taken for a
    // placeholder.
    out << QStringLiteral("%1@%2-%3[%4]").arg(kind).arg(m.capturedStart()).arg(m.capturedEnd()).arg(parts);
  }
  return out;
}

QStringList scannedTokens(const QString &text) {
  // Indexed by the numeric value of SlackToken::Kind, so the order must follow that enum.
  static const char *const kinds[] = {"user", "date", "broadcast", "link", "codeLink", "emoji", "code"};
  QStringList out;
  // Each search resumes at the end of the last token, as globalMatch does. A token whose end did
  // not move forward would make this loop endless.
  for (auto t = nextSlackToken(text, 0); t; t = nextSlackToken(text, t->end)) {
    // The reference leaves links and broadcasts without parts, so the scanner's first must be
    // empty for them.
    QString parts = t->first.toString();
    if (t->kind == SlackToken::Kind::date)
      parts += u'|' + t->second.toString() + u'|' + t->third.toString();
    else if (t->kind == SlackToken::Kind::codeLink)
      parts += u'|' + t->second.toString();
    out << QStringLiteral("%1@%2-%3[%4]")
               .arg(QLatin1String(kinds[int(t->kind)]))
               .arg(t->start)
               .arg(t->end)
               .arg(parts);
  }
  return out;
}

TEST(SlackTokenScanner, EdgesMatchTheReferencePattern) {
  // Near misses matter as much as tokens. <@> gives nothing because a name needs a character, and
  // :x::skin-tone-7: gives two emoji, x and skin-tone-7, because only tones 2 to 6 join the name
  // before them.
  const char *const cases[] = {
      "<@U1> <@> <@U2",
      "<!date^1700000000^{date_short} at {time}|Nov 14}|x>",
      "<!date^12^{a}|>b> <!date^^{a}|b> <!date^1^{}|b> <!date^1^{a}|b",
      "<!channel> <!here> <!everyone> <!channel",
      "<https://a.io/x_y|label|more> https://b.io/p?q=1 http://c <http://> https:// <https://d.io",
      "httpx://no http:/one <<https://twice>",
      "`<https://a|b>` `<|b>` `<a|>` `<a|b>x` `plain` `` ```triple```",
      ":smile: :a b: :thumbsup::skin-tone-2: :x::skin-tone-7: :y::skin-tone-3x: :: :tail",
      ":smile:   \n\tnext :e:\u00a0nbsp :f:\u3000ideographic :g:\u2028sep",
      "caf\u00e9 :\u00e9mo\u00ef: <@\u00dcser> `co\u2028de`",
      "<@U1|name> <#C1|general> <mailto:a@b.c|a@b.c>",
  };
  for (const char *c : cases) {
    const QString text = QString::fromUtf8(c);
    EXPECT_EQ(scannedTokens(text), referenceTokens(text)) << c;
  }
}

TEST(SlackTokenScanner, RandomMarkupMatchesTheReferencePattern) {
  const QStringList pieces = {
      "<",          ">", "@",    "!",        "|",       "`",     ":",       "::",         "^",
      "{",          "}", "}|",   " ",        "\n",      "\t",    "\u000b",  "\u00a0",     "x",
      "9",          "s", "http", "https://", "http://", "<@U1>", "<!date^", "<!channel>", "<!here>",
      "skin-tone-", "3", "_",    "*",        "~",       "&gt;",  "\u00e9",  "\U0001F600"};
  // The fixed seed repeats the same texts in each run, so a failure can be reproduced.
  QRandomGenerator rng(20261215);
  for (int round = 0; round < 20000; ++round) {
    QString text;
    // The upper bound is exclusive, so a text has 1 to 27 pieces.
    const int count = int(rng.bounded(1, 28));
    for (int i = 0; i < count; ++i)
      text += pieces[int(rng.bounded(pieces.size()))];
    // Stops at the first mismatch, which keeps one scanner error from flooding the log over 20000
    // rounds.
    ASSERT_EQ(scannedTokens(text), referenceTokens(text)) << text.toStdString();
  }
}

} // namespace token_scanner_test
} // namespace zarizo
