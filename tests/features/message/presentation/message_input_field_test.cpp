/*
 * Drives the message input with key events and pastes, and reads the outcome from its document,
 * its active formats and its toolbar. linesOf() turns the document into lines with a kind, so the
 * tests can compare what was typed with what the editor made of it. Two tables cover typed
 * shortcuts and format keys; single tests cover the toolbar, leaving a format, list nesting and
 * pasted files. The order of keys matters, since caret and formats carry over from one key to the
 * next.
 */
#include "features/message/presentation/message_input_field.h"

#include "features/message/presentation/message_input_delta.h"
#include "support/print_qstring.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// The lines of the input as (text, block kind), with the inline code runs.
struct Line {
  QString text;
  QString kind; // "", "ordered", "bullet", "blockquote", "code-block"
  bool operator==(const Line &) const = default;
};

// Text runs pile up until an op that is exactly "\n" closes the line and gives its kind. Text
// after the last "\n" is not returned. `codeRuns` is optional, and it is appended to without being
// cleared.
QList<Line> linesOf(const MessageInputField &field, QStringList *codeRuns = nullptr) {
  QList<Line> out;
  QString text;
  for (const DeltaOp &op : deltaFromDocument(*field.document()).ops) {
    if (op.insert != QLatin1String("\n")) {
      text += op.insert;
      if (codeRuns && op.attributes.value(QStringLiteral("code")).toBool())
        codeRuns->append(op.insert);
      continue;
    }
    QString kind = op.attributes.value(QStringLiteral("list")).toString();
    // A quote or code mark overrides a list kind, and code-block is tried last, so it wins if a
    // line has both.
    for (const char *k : {"blockquote", "code-block"})
      if (op.attributes.value(QString::fromLatin1(k)).toBool())
        kind = QString::fromLatin1(k);
    out.append({text, kind});
    text.clear();
  }
  return out;
}

struct TypedCase {
  const char *what;
  QString before; // typed first, then formatted by `prepare`
  InputFormat prepare;
  // Needed because `{}` for `prepare` is still a value of InputFormat and cannot mean "no format".
  bool usePrepare;
  QString typed;
  QList<Line> lines;
  QStringList code;
};

class TypedShortcuts : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedShortcuts, TurnTheLineOrTheWordIntoTheirFormat) {
  const TypedCase &c = GetParam();
  MessageInputField field;
  QTest::keyClicks(&field, c.before);
  if (c.usePrepare)
    field.toggleFormat(c.prepare);
  QTest::keyClicks(&field, c.typed);
  QStringList code;
  EXPECT_EQ(linesOf(field, &code), c.lines) << c.what;
  // This check has to come second, as linesOf() fills `code` during the one above.
  EXPECT_EQ(code, c.code) << c.what;
}

// The marker goes away when it takes effect: "1. milk" leaves "milk" in an ordered line, and "  -
// a" keeps its two leading blanks and gives "  a". List and quote markers are typed with a blank
// after them, while three backquotes need none. In "run `abc` now" the pair vanishes, "abc" is
// code and the text after it is plain again. Inside a numbered list or a code block the same
// characters stay text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedShortcuts,
    ::testing::Values(
        TypedCase{"1. starts a numbered list", {}, {}, false, "1. ", {{"", "ordered"}}, {}},
        TypedCase{"then the text goes in the item", {}, {}, false, "1. milk", {{"milk", "ordered"}}, {}},
        TypedCase{"1. inside a numbered list is text",
                  {},
                  InputFormat::orderedList,
                  true,
                  "1. ",
                  {{"1. ", "ordered"}},
                  {}},
        TypedCase{"a hyphen starts a bullet list", {}, {}, false, "- a", {{"a", "bullet"}}, {}},
        TypedCase{"an asterisk too", {}, {}, false, "* a", {{"a", "bullet"}}, {}},
        TypedCase{"blanks before it stay", {}, {}, false, "  - a", {{"  a", "bullet"}}, {}},
        TypedCase{"> starts a quote", {}, {}, false, "> said", {{"said", "blockquote"}}, {}},
        TypedCase{"not at the line's start: text", {}, {}, false, "a - b", {{"a - b", ""}}, {}},
        TypedCase{"2. is text", {}, {}, false, "2. b", {{"2. b", ""}}, {}},
        TypedCase{"three backquotes open a code block", {}, {}, false, "```x", {{"x", "code-block"}}, {}},
        TypedCase{"a word between backquotes is code",
                  {},
                  {},
                  false,
                  "run `abc` now",
                  {{"run abc now", ""}},
                  {"abc"}},
        TypedCase{"an empty pair is text", {}, {}, false, "``", {{"``", ""}}, {}},
        TypedCase{"backquotes in a code block are text",
                  {},
                  InputFormat::codeBlock,
                  true,
                  "a``b",
                  {{"a``b", "code-block"}},
                  {}}));

struct KeyCase {
  const char *what;
  int key;
  Qt::KeyboardModifiers mods;
  std::optional<InputFormat> turnsOn; // none: the key changes nothing
};

class FormatKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FormatKeys, ToggleTheirFormat) {
  const KeyCase &c = GetParam();
  MessageInputField field;
  QTest::keyClicks(&field, QStringLiteral("word"));
  QTest::keyClick(&field, Qt::Key(c.key), c.mods);
  // The shortcut must not type a character of its own, such as the 7 of Ctrl+Shift+7.
  EXPECT_EQ(field.plainText(), QStringLiteral("word")) << c.what;
  // Looks at every button, so a key that turns on a second format fails too. With no `turnsOn` the
  // comparison is false for each format, so they must all be off.
  for (const InputFormatButton &b : inputFormatButtons())
    EXPECT_EQ(field.isFormatActive(b.format), c.turnsOn == b.format) << c.what << " " << qPrintable(b.title);
  if (c.turnsOn) {
    QTest::keyClick(&field, Qt::Key(c.key), c.mods);
    EXPECT_FALSE(field.isFormatActive(*c.turnsOn)) << c.what << " (twice)";
  }
}

constexpr auto kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// Modifiers decide between formats on the same key: Ctrl+Shift+C is inline code, and with Alt
// added it is a code block. With Shift held a layout may report 7 as an ampersand, so both keys
// must toggle the numbered list.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatKeys,
    ::testing::Values(KeyCase{"bold", Qt::Key_B, Qt::ControlModifier, InputFormat::bold},
                      KeyCase{"italic", Qt::Key_I, Qt::ControlModifier, InputFormat::italic},
                      KeyCase{"strike", Qt::Key_X, kCtrlShift, InputFormat::strike},
                      KeyCase{"inline code", Qt::Key_C, kCtrlShift, InputFormat::inlineCode},
                      KeyCase{"numbers", Qt::Key_7, kCtrlShift, InputFormat::orderedList},
                      KeyCase{"numbers as the shifted key", Qt::Key_Ampersand, kCtrlShift,
                              InputFormat::orderedList},
                      KeyCase{"bullets", Qt::Key_8, kCtrlShift, InputFormat::bulletList},
                      KeyCase{"quote", Qt::Key_9, kCtrlShift, InputFormat::quote},
                      KeyCase{"code block", Qt::Key_C, kCtrlShift | Qt::AltModifier, InputFormat::codeBlock},
                      KeyCase{"no headers", Qt::Key_1, Qt::ControlModifier, std::nullopt},
                      KeyCase{"no headers (6)", Qt::Key_6, Qt::ControlModifier, std::nullopt},
                      KeyCase{"no headers (0)", Qt::Key_0, Qt::ControlModifier, std::nullopt},
                      KeyCase{"no links", Qt::Key_K, Qt::ControlModifier, std::nullopt}));

TEST(MessageFormatToolbar, HasTheEightTogglesThatFollowTheCaret) {
  MessageInputField field;
  MessageFormatToolbar bar(&field);
  QStringList titles;
  for (const InputFormatButton &b : inputFormatButtons())
    titles << b.title;
  EXPECT_EQ(titles, (QStringList{"Bold", "Italic", "Strikethrough", "Inline Code", "List Numbers",
                                 "List Bullets", "Code Block", "Quote"}));
  QTest::keyClicks(&field, QStringLiteral("plain "));
  QAbstractButton *bold = bar.button(InputFormat::bold);
  QAbstractButton *quote = bar.button(InputFormat::quote);
  ASSERT_TRUE(bold && quote);
  EXPECT_EQ(bold->toolTip(), QStringLiteral("Bold (Ctrl+B)"));
  // With nothing selected, the click sets the format for the text typed next: "plain " stays as it
  // was and "loud" is bold.
  bold->click();
  QTest::keyClicks(&field, QStringLiteral("loud"));
  EXPECT_TRUE(bold->isChecked());
  // A quote belongs to the whole line, so "plain " is quoted along with "loud".
  quote->click();
  EXPECT_TRUE(quote->isChecked());
  EXPECT_EQ(linesOf(field), (QList<Line>{{"plain loud", "blockquote"}}));
  // Back at the plain word, the bold toggle is off again.
  QTextCursor c = field.textCursor();
  // Position 2 is inside "plain", after "pl". The cursor is a copy, so the caret moves only once
  // it is set back.
  c.setPosition(2);
  field.setTextCursor(c);
  EXPECT_FALSE(bold->isChecked());
  EXPECT_TRUE(quote->isChecked());
}

TEST(MessageInputField, BackspaceToEmptyStartsPlainAgain) {
  MessageInputField field;
  field.toggleFormat(InputFormat::bold);
  field.toggleFormat(InputFormat::inlineCode);
  QTest::keyClicks(&field, QStringLiteral("a"));
  QTest::keyClick(&field, Qt::Key_Backspace);
  // qWait() runs the event loop, which gives work the field puts off time to happen before the
  // formats are read.
  QTest::qWait(200);
  EXPECT_FALSE(field.isFormatActive(InputFormat::bold));
  EXPECT_FALSE(field.isFormatActive(InputFormat::inlineCode));
}

// A new line on an empty item or quote line ends the list or the quote.
TEST(MessageInputField, ANewLineOnAnEmptyItemEndsTheList) {
  for (const QString &start : {QStringLiteral("- a"), QStringLiteral("1. a"), QStringLiteral("> a")}) {
    MessageInputField field;
    QTest::keyClicks(&field, start);
    const QString kind = linesOf(field).first().kind;
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    // The first key opened a second, empty item. This one makes that item a plain line instead of
    // adding a third, so "b" lands in line two.
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&field, QStringLiteral("b"));
    EXPECT_EQ(linesOf(field), (QList<Line>{{"a", kind}, {"b", ""}})) << qPrintable(start);
  }
}

TEST(MessageInputField, TabNestsAListLine) {
  MessageInputField field;
  QTest::keyClicks(&field, QStringLiteral("- a"));
  QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&field, QStringLiteral("b"));
  QTest::keyClick(&field, Qt::Key_Tab);
  const Delta nested = deltaFromDocument(*field.document());
  // The last op is the "\n" that ends line "b", and it carries the indent of that line.
  EXPECT_EQ(nested.ops.last().attributes.value(QStringLiteral("indent")).toInt(), 1);
  // Qt reports Shift+Tab as Key_Backtab. A missing indent also reads as 0, so the check below
  // holds whether the attribute is removed or set to 0.
  QTest::keyClick(&field, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(
      deltaFromDocument(*field.document()).ops.last().attributes.value(QStringLiteral("indent")).toInt(), 0);
}

// Holds image data, not PNG bytes, and the caller owns the result. The fill matters because a new
// QImage has undefined pixels.
QMimeData *pngOnClipboard() {
  auto *data = new QMimeData();
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  data->setImageData(image);
  return data;
}

TEST(MessageInputField, PastedContentBecomesFilesNamedAfterTheClock) {
  MessageInputField field;
  // The field takes the time for the name from `now`, so a fixed value gives both pastes the same
  // name.
  field.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(22, 25, 4)); };
  QList<PickedFile> pasted;
  field.onPasteFiles = [&](const QList<PickedFile> &files) { pasted += files; };

  std::unique_ptr<QMimeData> image(pngOnClipboard());
  field.pasteMimeData(image.get());
  field.pasteMimeData(image.get());
  ASSERT_EQ(pasted.size(), 2);
  for (const PickedFile &f : pasted) {
    EXPECT_EQ(f.name, QStringLiteral("Clipboard_Dec 13, 2026 22:25:04.png"));
    ASSERT_TRUE(f.bytes.has_value());
    // The picture came without file bytes, so it has been encoded on the way: a PNG file starts
    // with the byte 0x89 and "PNG".
    EXPECT_TRUE(f.bytes->startsWith("\x89PNG"));
    EXPECT_EQ(f.size, f.bytes->size());
  }
  // The same second, the same name: still two uploads.
  EXPECT_NE(pasted[0].identifier, pasted[1].identifier);

  // Bytes of no known kind, and text, paste as text.
  QMimeData unknown;
  unknown.setData(QStringLiteral("application/x-thing"), QByteArray("\x01\x02\x03zz", 5));
  unknown.setText(QStringLiteral("hello"));
  field.pasteMimeData(&unknown);
  EXPECT_EQ(field.plainText(), QStringLiteral("hello"));
  EXPECT_EQ(pasted.size(), 2);

  // Nothing is added to a message being edited.
  field.controller().editingMessageId = QStringLiteral("1.2");
  // The same image gave a file before, so the editing id is what stops it here and the count stays
  // at 2.
  field.pasteMimeData(image.get());
  EXPECT_EQ(pasted.size(), 2);
}

} // namespace
} // namespace zarizo
