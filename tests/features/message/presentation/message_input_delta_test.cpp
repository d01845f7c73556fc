/*
 * Checks the conversions between the input's delta, its HTML and the rich text document of the
 * editor. Helpers build deltas by hand; the tests send them through another form, read them back
 * and compare deltas, block kinds or plain text. One test goes the longer way through a sent
 * MessageEntity and the edit HTML it writes. In a delta the format of a line sits on the "\n" that
 * ends it, and the format of a run on the run itself.
 */
#include "features/message/presentation/message_input_delta.h"

#include "features/message/domain/entities/message_entity.h"
#include "features/message/presentation/message_input_field.h"
#include "support/print_qstring.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// A zero-width space: one stands on each side of a chip's label in deltas and HTML.
const QString z = QStringLiteral("\u200B");

// A key given twice keeps its last value, since each pair is assigned into the map.
QVariantMap attrs(std::initializer_list<std::pair<const char *, QVariant>> list) {
  QVariantMap out;
  for (const auto &[k, v] : list)
    out[QString::fromLatin1(k)] = v;
  return out;
}

// Runs are inserted in the order given, and each line needs its own "\n" entry: "a" followed by
// "\n" with a list attribute is one list item.
Delta lines(std::initializer_list<std::pair<QString, QVariantMap>> runsAndBreaks) {
  Delta d;
  for (const auto &[text, a] : runsAndBreaks)
    d.insert(text, a);
  return d;
}

// Every kind of line and run survives delta -> HTML -> delta and
// delta -> editor -> delta unchanged.
TEST(MessageInputDelta, RoundTripsThroughHtmlAndTheEditor) {
  // The name holds a blank, so the second mark and not the first blank ends the label. The blank
  // after that mark is ordinary text.
  const QString chip = z + QStringLiteral("@Ann Lee") + z + QStringLiteral(" ");
  const struct {
    const char *what;
    Delta delta;
  } cases[] = {
      {"plain line", lines({{QStringLiteral("hello"), {}}, {QStringLiteral("\n"), {}}})},
      {"empty line between", lines({{QStringLiteral("a"), {}},
                                    {QStringLiteral("\n"), {}},
                                    {QStringLiteral("\n"), {}},
                                    {QStringLiteral("b"), {}},
                                    {QStringLiteral("\n"), {}}})},
      {"formatted runs", lines({{QStringLiteral("b"), attrs({{"bold", true}})},
                                {QStringLiteral("i"), attrs({{"italic", true}})},
                                {QStringLiteral("s"), attrs({{"strike", true}})},
                                {QStringLiteral("c"), attrs({{"code", true}})},
                                {QStringLiteral("bi"), attrs({{"bold", true}, {"italic", true}})},
                                {QStringLiteral("\n"), {}}})},
      {"nested lists", lines({{QStringLiteral("one"), {}},
                              {QStringLiteral("\n"), attrs({{"list", "ordered"}})},
                              {QStringLiteral("inner"), {}},
                              {QStringLiteral("\n"), attrs({{"list", "bullet"}, {"indent", 1}})},
                              {QStringLiteral("two"), {}},
                              {QStringLiteral("\n"), attrs({{"list", "ordered"}})},
                              {QStringLiteral("after"), {}},
                              {QStringLiteral("\n"), {}}})},
      {"quote of two lines", lines({{QStringLiteral("said"), {}},
                                    {QStringLiteral("\n"), attrs({{"blockquote", true}})},
                                    {QStringLiteral("this"), attrs({{"bold", true}})},
                                    {QStringLiteral("\n"), attrs({{"blockquote", true}})}})},
      {"code block", lines({{QStringLiteral("int a = 1;"), {}},
                            {QStringLiteral("\n"), attrs({{"code-block", true}})},
                            {QStringLiteral("  a < 2"), {}},
                            {QStringLiteral("\n"), attrs({{"code-block", true}})}})},
      {"chip in text",
       lines({{QStringLiteral("hi ") + chip + QStringLiteral("there"), {}}, {QStringLiteral("\n"), {}}})},
      {"link", lines({{QStringLiteral("site"), attrs({{"link", "https://example.com/a?b=1&c"}})},
                      {QStringLiteral("\n"), {}}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString html = deltaToHtml(c.delta);
    EXPECT_EQ(htmlToDelta(html), c.delta) << html.toStdString();
    // A new document for each case, so blocks of one case cannot show up in the next.
    QTextDocument doc;
    deltaToDocument(c.delta, doc);
    EXPECT_EQ(deltaFromDocument(doc), c.delta);
  }
}

TEST(MessageInputDelta, ChipsAreOneObjectInTheEditorAndTextInTheHtml) {
  const QString chip = z + QStringLiteral("@Ann Lee") + z + QStringLiteral(" ");
  QTextDocument doc;
  deltaToDocument(lines({{QStringLiteral("hi ") + chip, {}}, {QStringLiteral("\n"), {}}}), doc);
  // The ten characters from mark to mark shrink to one U+FFFC. The final "\n" of the delta is the
  // end of the block and adds no character.
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("hi \uFFFC ")) << "one object, then its blank";
  EXPECT_EQ(deltaToHtml(deltaFromDocument(doc)), QStringLiteral("<p>hi ") + chip + QStringLiteral("</p>"));
}

// What the outgoing conversion reads and the edit form it writes back:
// the editor gets lists, quotes, code and chips again.
TEST(MessageInputDelta, EditorToMessageAndBackKeepsItsStructure) {
  SlackMessageMemberEntity ann;
  ann.id = QStringLiteral("U1");
  ann.name = QStringLiteral("ann");
  const MessageMemberEntity member(ann);
  SlackMessageChannelEntity sc;
  sc.id = QStringLiteral("C1");
  sc.isChannel = true;
  const MessageChannelEntity channel(sc, QStringLiteral("T1"), QStringLiteral("ME"),
                                     QStringLiteral("general"));
  // The label comes from displayName() and not from a fixed string, so the test does not depend on
  // which of the member's names is shown.
  const QString chip =
      z + QStringLiteral("@") + member.displayName().value_or(QString()) + z + QStringLiteral(" ");

  const Delta written = lines({
      {QStringLiteral("hello "), {}},
      {chip, {}},
      {QStringLiteral("\n"), {}},
      {QStringLiteral("first"), {}},
      {QStringLiteral("\n"), attrs({{"list", "bullet"}})},
      {QStringLiteral("deeper"), {}},
      {QStringLiteral("\n"), attrs({{"list", "bullet"}, {"indent", 1}})},
      {QStringLiteral("quoted"), {}},
      {QStringLiteral("\n"), attrs({{"blockquote", true}})},
      {QStringLiteral("x = 1"), {}},
      {QStringLiteral("\n"), attrs({{"code-block", true}})},
  });
  QTextDocument editor;
  deltaToDocument(written, editor);

  SlackMessageFromHtmlArgs args{channel, inputDocumentHtml(editor), QStringLiteral("ME")};
  args.picked.members = {member};
  const MessageEntity sent = MessageEntity::fromHtml(args);
  SlackMarkupContext ctx;
  ctx.members = {member};
  ctx.forEdit = true;
  const QString editHtml = sent.toHtml(channel, ctx);

  QTextDocument again;
  // Loading into a second document means that what is found below comes from the edit HTML and not
  // from the first editor.
  setInputDocumentHtml(again, editHtml);
  const Delta back = deltaFromDocument(again);
  QStringList shown;
  for (QTextBlock b = again.begin(); b.isValid(); b = b.next()) {
    // Qt counts list indents from 1, so the bullet without an indent reads "list1" and the one
    // with delta indent 1 reads "list2". A block outside a list leaves the kind empty.
    QString kind = b.textList() ? QStringLiteral("list%1").arg(b.textList()->format().indent()) : QString();
    // Order matters: quote replaces a list kind and code replaces both, so a block gets one name.
    if (b.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt() > 0)
      kind = QStringLiteral("quote");
    if (b.blockFormat().property(kInputCodeBlock).toBool())
      kind = QStringLiteral("code");
    shown << kind + QLatin1Char(':') + b.text().trimmed();
  }
  EXPECT_EQ(shown, (QStringList{QStringLiteral(":hello \uFFFC"), QStringLiteral("list1:first"),
                                QStringLiteral("list2:deeper"), QStringLiteral("quote:quoted"),
                                QStringLiteral("code:x = 1")}))
      << editHtml.toStdString();
  // `chip` ends in a blank, so this also fails if the blank after the second mark is lost.
  EXPECT_TRUE(back.toPlainText().contains(chip)) << "the chip is whole again";
}

// A mention stays inline although it comes in a paragraph tag, and the missing blank after it is
// added. An emoji gives its character when `unicode` holds a code point, and its name between
// colons when that is "null". In the preformatted case the last "\n" ends line y and opens no
// third line.
TEST(MessageInputDelta, ReadsTheEditFormOfASentMessage) {
  const struct {
    const char *html;
    const char *plain; // lines joined by "|"
  } cases[] = {
      {"hello <p class=\"user-mention\" data-user-id=\"U1\">@Ann</p>there", "hello \u200B@Ann\u200B there"},
      {"<emoji class=\"emoji\" src=\"null\" name=\"thumbsup\" unicode=\"1f44d\" single=\"false\"></emoji> ok",
       "\U0001F44D ok"},
      {"<emoji class=\"emoji\" src=\"https://e/x.png\" name=\"party\" unicode=\"null\"></emoji>", ":party:"},
      {"a<br/>b", "a|b"},
      {"<pre>x\ny\n</pre>", "x|y"},
      {"", ""},
  };
  for (const auto &c : cases) {
    QString plain = htmlToDelta(QString::fromUtf8(c.html)).toPlainText();
    // Drops the "\n" of the last line: "x\ny\n" becomes "x\ny" and then "x|y". chop() does nothing
    // on an empty string, so the empty case holds with or without that "\n".
    plain.chop(1);
    plain.replace(QLatin1Char('\n'), QLatin1Char('|'));
    EXPECT_EQ(plain, QString::fromUtf8(c.plain)) << c.html;
  }
}

} // namespace
} // namespace zarizo
