/*
 * Checks two readings of a mail's markup: the short plain text that HtmlSnippet::extract makes,
 * and the split into new and quoted markup by extractQuotedHtml. Snippets are compared as text,
 * including where a long one is cut. The split is compared as markup, so wrappers, order and the
 * line break between joined quotes count too.
 */
#include "platform/web/mail_html.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// Sentence i is one letter, 'a' + i, repeated length - 1 times and closed by a full stop. With
// single blanks between them, count sentences take count * length + count - 1 characters.
QString sentences(int count, int length) {
  QString out;
  for (int i = 0; i < count; ++i) {
    const QString s = QString(length - 1, QChar(u'a' + i)) + u'.';
    out += (i ? QStringLiteral(" ") : QString()) + s;
  }
  return out;
}

TEST(HtmlSnippet, Extract) {
  // 40 words of six characters and a blank each make 280 characters, well past the cut.
  QString words;
  for (int i = 0; i < 40; ++i)
    words += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
  QString wordsCut;
  for (int i = 0; i < 23; ++i) // 23 words of 6 and their blanks: 160
    wordsCut += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
  // Trimming drops the blank after the last word, 23 * 7 - 1 = 160, and the ellipsis comes on top
  // of that.
  wordsCut = wordsCut.trimmed() + QChar(0x2026);
  // With no blank to cut at, the expected text is 159 characters and the ellipsis, 160 in all.
  const QString solid(400, u'x');
  struct Case {
    const char *label;
    QString html;
    QString snippet;
  };
  // In the doubly escaped case "a&amp;lt;b" first becomes "a&lt;b" and then "a<b". A zero-width
  // space followed by a tab comes out as one blank, as does a run of blanks.
  const Case cases[] = {
      {"paragraphs", QStringLiteral("<p>Hello</p><p>World</p>"), QStringLiteral("Hello World")},
      {"blank", QStringLiteral(" \n\t "), QString()},
      {"tags only", QStringLiteral("<img src=x><br>"), QString()},
      {"gmail quote", QStringLiteral("<div>New text</div><div class=\"gmail_quote\">On Mon wrote: old</div>"),
       QStringLiteral("New text")},
      {"plain quote header line", QStringLiteral("Thanks<br>On Mon, 1 Jan 2024 Ann wrote:<br>&gt; old"),
       QStringLiteral("Thanks")},
      {"escaped reference decoded twice", QStringLiteral("a&amp;lt;b"), QStringLiteral("a<b")},
      {"scripts, styles and signatures",
       QStringLiteral("<style>p{}</style><script>x()</script>Hi<div class=gmail_signature>Ann</div>"),
       QStringLiteral("Hi")},
      {"zero-width spaces and tabs", QStringLiteral(u"a\u200B\tb   c"), QStringLiteral("a b c")},
      {"whole sentences", sentences(8, 50), sentences(3, 50)},
      {"whole words", words, wordsCut},
      {"no blanks", solid, QString(159, u'x') + QChar(0x2026)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(HtmlSnippet::extract(c.html), c.snippet);
  }
  // Three sentences take 3 * 50 + 2 = 152 characters and a fourth would make 203, so the snippet
  // ends after the third, without an ellipsis.
  EXPECT_EQ(sentences(3, 50).size(), 152);
}

// Once a reply header is found, what follows it goes to the quote as well: "tail" leaves its
// wrapper, and the wrapper stays in main around "Thanks" alone.
TEST(QuoteFolding, SplitsNewTextFromQuotes) {
  struct Case {
    const char *label;
    const char *html;
    const char *main;
    // Empty when there is nothing to fold. That includes a mail that is all quote, whose quote is
    // then given as main so that something is shown.
    const char *quoted;
  };
  const Case cases[] = {
      {"empty", "  ", "", ""},
      {"gmail quote with nested blockquote",
       R"(<div>New</div><div class="gmail_quote"><div class="gmail_attr">On Mon, Ann wrote:</div><blockquote>old</blockquote></div>)",
       "<div>New</div>",
       R"(<div class="gmail_quote"><div class="gmail_attr">On Mon, Ann wrote:</div><blockquote>old</blockquote></div>)"},
      {"two blockquotes in order", "<p>a</p><blockquote>one</blockquote><blockquote>two</blockquote>",
       "<p>a</p>", "<blockquote>one</blockquote>\n<blockquote>two</blockquote>"},
      {"reply header inside a wrapper, children tested first",
       R"(<div dir="ltr">Thanks<div>On Mon, Ann wrote:</div><div>old text</div>tail</div>)",
       R"(<div dir="ltr">Thanks</div>)", "<div>On Mon, Ann wrote:</div><div>old text</div>tail"},
      {"header block widened to its container",
       R"(<p>Hi</p><div id="rply"><font><b>From:</b> Ann<br><b>Sent:</b> Monday</font></div><div>old &lt;x&gt;</div>)",
       "<p>Hi</p>",
       R"(<div id="rply"><font><b>From:</b> Ann<br><b>Sent:</b> Monday</font></div><div>old &lt;x&gt;</div>)"},
      {"outlook container", R"(<p>Hi</p><div id="mail-editor-reference-message-container"><p>old</p></div>)",
       "<p>Hi</p>", R"(<div id="mail-editor-reference-message-container"><p>old</p></div>)"},
      {"all quote is shown unfolded", "<blockquote>only</blockquote><script>x()</script>",
       "<blockquote>only</blockquote>", ""},
      {"scripts and styles leave", "<style>p{}</style><p>a</p><script>x()</script>", "<p>a</p>", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const EmailContent content = extractQuotedHtml(QString::fromUtf8(c.html));
    EXPECT_EQ(content.main, QString::fromUtf8(c.main));
    EXPECT_EQ(content.quoted, QString::fromUtf8(c.quoted));
  }
}

} // namespace
} // namespace zarizo
