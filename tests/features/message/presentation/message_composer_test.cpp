/*
 * Drives a MessageComposer with key presses or postMessage and checks what reaches its send
 * callback, what stays in the input and what the toolbar and send button show. The channel, the
 * send and the mention search are callbacks in the options, so the tests decide each answer and
 * keep the arguments they were called with. Send and search are coroutines, so events are run
 * before results are read. Key routing and draft tags are plain functions, tested by their inputs
 * alone. The geometry tests show the host widget first, because they measure a real layout.
 */
#include "features/message/presentation/message_composer.h"

#include "config/theme/theme_context.h"
#include "features/message/presentation/message_input_field.h"
#include "platform/async/clock.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// A key press with the two facts that can change its meaning: tagList for an open mention list and
// empty for an input without text.
struct InputKeyCase {
  const char *what;
  int key;
  Qt::KeyboardModifiers mods;
  bool tagList;
  bool empty;
  InputKeyAction action;
};

class InputKeys : public ::testing::TestWithParam<InputKeyCase> {};

TEST_P(InputKeys, RouteToTheirAction) {
  const InputKeyCase &c = GetParam();
  EXPECT_EQ(inputKeyAction(c.key, c.mods, c.tagList, c.empty), c.action) << c.what;
}

using IA = InputKeyAction;
// The Up rows show the order of precedence: with the mention list open it moves there even in an
// empty input; otherwise it leaves an empty input for the newest message, and in text it is left
// to the caret unless Ctrl is held. Enter likewise picks from an open list before it sends. Escape
// stays escape with the list open.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputKeys,
    ::testing::Values(
        InputKeyCase{"enter sends", Qt::Key_Return, Qt::NoModifier, false, false, IA::send},
        InputKeyCase{"keypad enter sends", Qt::Key_Enter, Qt::KeypadModifier, false, false, IA::send},
        InputKeyCase{"shift enter breaks the line", Qt::Key_Return, Qt::ShiftModifier, false, false,
                     IA::newLine},
        InputKeyCase{"enter picks a mention", Qt::Key_Return, Qt::NoModifier, true, false, IA::tagEnter},
        InputKeyCase{"tab picks a mention", Qt::Key_Tab, Qt::NoModifier, true, false, IA::tagEnter},
        InputKeyCase{"down moves in the mentions", Qt::Key_Down, Qt::NoModifier, true, false, IA::tagNext},
        InputKeyCase{"up moves in the mentions", Qt::Key_Up, Qt::NoModifier, true, true, IA::tagPrevious},
        InputKeyCase{"up in an empty input", Qt::Key_Up, Qt::NoModifier, false, true, IA::focusLastMessage},
        InputKeyCase{"up in text moves the caret", Qt::Key_Up, Qt::NoModifier, false, false, IA::none},
        InputKeyCase{"escape", Qt::Key_Escape, Qt::NoModifier, true, false, IA::escape},
        InputKeyCase{"ctrl enter sends too", Qt::Key_Return, Qt::ControlModifier, false, false, IA::send},
        InputKeyCase{"ctrl up in text goes to the newest message", Qt::Key_Up, Qt::ControlModifier, false,
                     false, IA::focusLastMessage}));

MessageChannelEntity composerChannel() {
  SlackMessageChannelEntity c;
  c.id = QStringLiteral("C1");
  c.name = QStringLiteral("general");
  c.isChannel = true;
  return MessageChannelEntity(c, QStringLiteral("T1"), QStringLiteral("ME"), QStringLiteral("general"));
}

// The callbacks made here capture this. Each test's host is a local of the test body and takes its
// composer with it, so no composer outlives the fixture's members.
class Composer : public ::testing::Test {
protected:
  // The clock goes in before a composer exists, so that time the composer asks for is counted on
  // clock_.
  void SetUp() override {
    ThemeContext::install();
    Clock::setInstance(&clock_);
  }
  // clock_ is destroyed with the fixture, so the process-wide pointer to it must be cleared first.
  void TearDown() override { Clock::setInstance(nullptr); }

  // The host owns the returned composer. answer is captured by value, since a send runs long after
  // this function has returned, and it is asked anew at each send.
  MessageComposer *make(QWidget &host, std::function<bool()> answer) {
    MessageComposerOptions o;
    o.channel = [] { return std::optional<MessageChannelEntity>(composerChannel()); };
    o.send = [this, answer](SlackMessageFromHtmlArgs args) -> QCoro::Task<bool> {
      // Recorded before the answer is given, so a failed send is counted in sent_ as well.
      sent_.append(args);
      co_return answer();
    };
    o.onSent = [this] { ++onSent_; };
    return new MessageComposer(std::move(o), &host);
  }
  // Adds at the caret and does not replace what is there, so a test can call it again to go on
  // with the same text.
  static void type(MessageComposer *c, const QString &text) {
    c->field()->setFocus();
    QTest::keyClicks(c->field(), text);
  }

  // Moves only when a test calls advance, which makes the one-second check exact and free of
  // waiting.
  test::VirtualClock clock_;
  QList<SlackMessageFromHtmlArgs> sent_;
  int onSent_ = 0;
};

TEST_F(Composer, AFailedEditComesBackWithItsTargetAndSendIsRedForASecond) {
  QWidget host;
  MessageComposer *c = make(host, [] { return false; });
  type(c, QStringLiteral("fixed typo"));
  // Set after typing, this turns the next send into an edit of that message; the id shows up again
  // in the sent arguments.
  c->field()->controller().editingMessageId = QStringLiteral("111.1");
  auto t = c->postMessage();
  QCoreApplication::processEvents();
  ASSERT_EQ(sent_.size(), 1);
  EXPECT_EQ(sent_[0].id, QStringLiteral("111.1"));
  EXPECT_TRUE(sent_[0].html.contains(QStringLiteral("fixed typo")));
  // Text and target come back together. With the text alone, a second try would post a new message
  // and not change the old one.
  EXPECT_EQ(c->field()->toPlainText(), QStringLiteral("fixed typo"));
  EXPECT_EQ(c->field()->controller().editingMessageId, QStringLiteral("111.1"));
  EXPECT_TRUE(c->sendFailed());
  EXPECT_EQ(c->sendColor(), ThemeContext::error());
  // The two steps pin the limit: at 999 ms the button is still red, at 1000 ms it has its usual
  // colour again.
  clock_.advance(999);
  EXPECT_TRUE(c->sendFailed());
  clock_.advance(1);
  EXPECT_FALSE(c->sendFailed());
  EXPECT_EQ(c->sendColor(), ThemeContext::primary());
  // onSent is for messages that went out, so a failed send leaves it at 0.
  EXPECT_EQ(onSent_, 0);
}

TEST_F(Composer, ASentMessageLeavesTheInputEmpty) {
  QWidget host;
  MessageComposer *c = make(host, [] { return true; });
  type(c, QStringLiteral("hello"));
  auto t = c->postMessage();
  QCoreApplication::processEvents();
  EXPECT_EQ(sent_.size(), 1);
  EXPECT_TRUE(c->field()->toPlainText().isEmpty());
  EXPECT_FALSE(c->sendFailed());
  EXPECT_EQ(onSent_, 1);
}

// The toolbar shows the empty input's formats after a send: a message
// that ended in a quote does not leave Quote lit over a plain line.
TEST_F(Composer, AfterSendingAQuoteTheToolbarShowsThePlainEmptyInput) {
  QWidget host;
  MessageComposer *c = make(host, [] { return true; });
  host.show();
  type(c, QStringLiteral("see this"));
  QTest::keyClick(c->field(), Qt::Key_Return, Qt::ShiftModifier);
  // The "> " at the start of the new line turns it into a quote while it is typed.
  QTest::keyClicks(c->field(), QStringLiteral("> quoted"));
  auto *toolbar = host.findChild<MessageFormatToolbar *>();
  ASSERT_NE(toolbar, nullptr);
  QAbstractButton *quote = toolbar->button(InputFormat::quote);
  // Checked before the send, because a button that was never lit would also pass the last
  // expectation.
  ASSERT_TRUE(quote && quote->isChecked());
  QTest::keyClick(c->field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent_.size() == 1; }, 2000));
  EXPECT_TRUE(c->field()->toPlainText().isEmpty());
  // The field and the button are checked apart, since the field could be plain again while the
  // toolbar still shows its old state.
  EXPECT_FALSE(c->field()->isFormatActive(InputFormat::quote));
  EXPECT_FALSE(quote->isChecked());
}

// Blanks are stopped before the send callback is reached, and the input is left as it was, not
// cleared as after a send.
TEST_F(Composer, BlanksAloneSendNothingAndStay) {
  QWidget host;
  MessageComposer *c = make(host, [] { return true; });
  type(c, QStringLiteral("   "));
  auto t = c->postMessage();
  QCoreApplication::processEvents();
  EXPECT_TRUE(sent_.isEmpty());
  EXPECT_EQ(c->field()->toPlainText(), QStringLiteral("   "));
}

TEST_F(Composer, PickingAMentionInsertsItsChipAndRemembersTheMember) {
  QWidget host;
  MessageComposerOptions o;
  o.channel = [] { return std::optional<MessageChannelEntity>(composerChannel()); };
  // Answers any query with the same single member, so the list has one entry and Return has one
  // thing to pick. No send callback is given, as nothing is sent here.
  o.search = [](QString) -> QCoro::Task<MentionSearchResult> {
    SlackMessageMemberEntity m;
    m.id = QStringLiteral("U1");
    m.name = QStringLiteral("ann");
    MentionSearchResult r;
    r.members = {MessageMemberEntity(m)};
    co_return r;
  };
  auto *c = new MessageComposer(std::move(o), &host);
  type(c, QStringLiteral("hi @"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(c->field()->controller().tagListVisible);
  ASSERT_EQ(c->mentions().suggestions().size(), 1);
  // With the list open, Return picks the entry and does not send.
  QTest::keyClick(c->field(), Qt::Key_Return);
  // A zero-width space on each side marks where the chip begins and ends. The input then holds "hi
  // ", the mark, "@ann", the mark and a space.
  const QChar z(0x200B);
  EXPECT_EQ(c->field()->plainText(), QStringLiteral("hi ") + z + "@ann" + z + " ");
  // The caret ends up behind the added space, so the next letter is typed outside the chip.
  EXPECT_EQ(c->field()->textCursor().position(), c->field()->toPlainText().size());
  EXPECT_FALSE(c->field()->controller().tagListVisible);
  ASSERT_EQ(c->field()->controller().members.size(), 1);
  EXPECT_EQ(c->field()->controller().members[0].id(), QStringLiteral("U1"));
  // The chip goes out as its text, which the outgoing conversion reads.
  EXPECT_EQ(c->field()->html(), QStringLiteral("<p>hi ") + z + "@ann" + z + " </p>");
}

TEST(DraftDebounce, EachDraftHasItsOwnTag) {
  const ChatDraftKey a{QStringLiteral("T1"), QStringLiteral("C1"), std::nullopt};
  const ChatDraftKey b{QStringLiteral("T1"), QStringLiteral("C2"), std::nullopt};
  const ChatDraftKey thread{QStringLiteral("T1"), QStringLiteral("C1"), QStringLiteral("1.1")};
  EXPECT_NE(draftDebounceTag(a), draftDebounceTag(b));
  // The same channel as a, with only the thread's timestamp added, so a tag made from team and
  // channel alone would fail here.
  EXPECT_NE(draftDebounceTag(a), draftDebounceTag(thread));
  // A copy gives the same tag, so the tag depends on the key's values and not on the object or the
  // call.
  EXPECT_EQ(draftDebounceTag(a), draftDebounceTag(ChatDraftKey(a)));
}

TEST_F(Composer, TheInputIsAtLeastOneLineHighAndGrowsWithItsText) {
  QWidget host;
  host.resize(600, 200);
  MessageComposer *c = make(host, [] { return true; });
  c->resize(600, 100);
  host.show();
  QCoreApplication::processEvents();
  // Taken while the input is empty, after events have laid it out; the growth below is measured
  // against it.
  const int oneLine = c->field()->height();
  EXPECT_GE(oneLine, c->field()->fontMetrics().lineSpacing());
  type(c, QStringLiteral("a"));
  // Shift with Return breaks the line, where Return alone would send the text.
  QTest::keyClick(c->field(), Qt::Key_Return, Qt::ShiftModifier);
  type(c, QStringLiteral("b"));
  QCoreApplication::processEvents();
  EXPECT_GT(c->field()->height(), oneLine);
}

// A code block's long line wraps at the input's width, inside its grey box
// and clear of the box's edge; the wrapping adds nothing to the text sent.
TEST_F(Composer, ALongCodeLineWrapsInsideTheInputAndGoesOutAsTyped) {
  QWidget host;
  host.resize(420, 240);
  MessageComposer *c = make(host, [] { return true; });
  c->resize(420, 200);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  MessageInputField *field = c->field();
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
  QString longLine;
  for (int i = 0; i < 12; ++i)
    longLine += QStringLiteral("word_%1 call(%1) ").arg(i);
  // The loop leaves a space at the end. It is removed so that the comparisons below do not depend
  // on how trailing blanks are treated.
  longLine = longLine.trimmed();
  const QString second = QStringLiteral("second line");
  // Three backticks open a code block as they are typed and do not stay in the text, as the
  // comparison of plainText shows.
  QTest::keyClicks(field, QStringLiteral("```"));
  QTest::keyClicks(field, longLine);
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(field, second);
  ASSERT_TRUE(field->isFormatActive(InputFormat::codeBlock));
  // The only line break is the one typed with Shift and Return; a wrapped line adds none.
  EXPECT_EQ(field->plainText(), longLine + QLatin1Char('\n') + second);
  QCoreApplication::processEvents();

  // Where the input shows its text, in the viewport's coordinates.
  QWidget *viewport = field->viewport();
  // The viewport is cut to the composer's own rectangle, so a viewport wider than the composer
  // cannot make hidden text count as shown.
  const QRect shown = viewport->rect().intersected(QRect(viewport->mapFrom(c, QPoint(0, 0)), c->size()));
  const QTextBlock first = field->document()->firstBlock();
  ASSERT_TRUE(first.isValid() && first.layout());
  // If the line did not wrap, the edge checks below would say nothing about wrapping.
  EXPECT_GT(first.layout()->lineCount(), 1) << "the long line wraps";
  QAbstractTextDocumentLayout *layout = field->document()->documentLayout();
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    const QPointF at = layout->blockBoundingRect(b).topLeft();
    for (int i = 0; i < b.layout()->lineCount(); ++i) {
      const QTextLine line = b.layout()->lineAt(i);
      const QRectF glyphs = line.naturalTextRect().translated(at);
      EXPECT_GE(glyphs.left(), shown.left()) << b.text().toStdString() << " line " << i;
      // QRect::right() is the last pixel inside, one less than the edge: a rectangle from 0 that
      // is 400 wide gives 399, while the text may reach 400.
      EXPECT_LE(glyphs.right(), shown.right() + 1) << b.text().toStdString() << " line " << i;
    }
  }

  // The code fill runs a little way left of the first glyph.
  const QImage image = viewport->grab().toImage();
  const QTextLine top = first.layout()->lineAt(0);
  const QPointF firstAt = layout->blockBoundingRect(first).topLeft();
  // A row of pixels through the middle of the first line, where the fill must be seen beside the
  // text.
  const int y = int(firstAt.y() + top.y() + top.height() / 2);
  const int glyphLeft = int(firstAt.x() + top.naturalTextRect().left());
  const QRgb fill = ThemeContext::surfaceVariant().rgb();
  // Stays at -1 when the fill colour is not found left of the first glyph.
  int fillLeft = -1;
  for (int x = 0; x <= glyphLeft && x < image.width(); ++x)
    if (image.pixel(x, y) == fill) {
      fillLeft = x;
      break;
    }
  ASSERT_GE(fillLeft, 0) << "the code block has its fill";
  // With the first glyph at x 16 and the fill from x 8, the inset is 8; anything under 4 fails.
  EXPECT_GE(glyphLeft - fillLeft, 4) << "the code is inset in its box";
  // The fill must run without a gap from its edge to the glyph, which also rules out a lone pixel
  // that happens to match.
  for (int x = fillLeft; x < glyphLeft; ++x)
    EXPECT_EQ(image.pixel(x, y), fill) << "x " << x;

  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent_.size() == 1; }, 2000));
  QTextDocument out;
  // The sent HTML is read into a fresh document, so a soft wrap that had been written out as a
  // line break would show up as an extra newline.
  out.setHtml(sent_[0].html);
  EXPECT_EQ(out.toPlainText(), longLine + QLatin1Char('\n') + second) << sent_[0].html.toStdString();
}

} // namespace
} // namespace zarizo
