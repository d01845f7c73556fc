/*
 * Covers a tag editor from its helpers up to the whole widget. The first tests feed numbers or
 * strings to the wrap layout, the placement of the suggestion box and the direction probe, without
 * a window. The rest build an editor through `make`, type into it, move a virtual clock with
 * `settle` and compare what the callbacks recorded. A search waits for a quiet time before it
 * starts, so suggestions appear only after the clock has moved. The window owns the editor; after
 * a test deletes it, `editor_` is stale until the next `make`.
 */
#include "components/controls/tag_editor/chip_input_field.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// --- wrap layout -----------------------------------------------------------

struct WrapCase {
  const char *name;
  std::vector<QSizeF> tags;
  std::vector<QRectF> expectedTags;
  QRectF expectedField;
  double expectedHeight;
};

class ChipWrapLayoutTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ChipWrapLayoutTest, PlacesTagsAndField) {
  const WrapCase &c = GetParam();
  ChipWrapLayoutDelegate delegate{int(c.tags.size()), 1, 0};
  const auto p = delegate.performLayout(100, c.tags, 20);
  ASSERT_EQ(p.tags.size(), c.expectedTags.size());
  for (std::size_t i = 0; i < p.tags.size(); ++i)
    EXPECT_EQ(p.tags[i], c.expectedTags[i]) << "tag " << i;
  ASSERT_TRUE(p.field);
  EXPECT_EQ(*p.field, c.expectedField);
  EXPECT_EQ(p.parentSize, QSizeF(100, c.expectedHeight));
}

// The width is 100 and the field is 20 high. Tags that fit exactly stay on one line, as 60 + 40
// do, and the field then goes below at full width. A tag of 30 does not fit into the 20 left after
// 40 + 40 and wraps. A tag of 150 is cut to 100 and, being first on its line, does not wrap. In
// the last case 40 + 70 is too wide, so the second tag starts at 30, the height of the first, and
// the total is 30 + 20 = 50.
INSTANTIATE_TEST_SUITE_P(Cases, ChipWrapLayoutTest,
                         ::testing::Values(WrapCase{"no_tags", {}, {}, QRectF(0, 0, 100, 20), 20},
                                           WrapCase{"field_fills_rest_of_line",
                                                    {{40, 20}, {40, 20}},
                                                    {QRectF(0, 0, 40, 20), QRectF(40, 0, 40, 20)},
                                                    QRectF(80, 0, 20, 20),
                                                    20},
                                           WrapCase{"tag_too_wide_for_room_wraps",
                                                    {{40, 20}, {40, 20}, {30, 20}},
                                                    {QRectF(0, 0, 40, 20), QRectF(40, 0, 40, 20),
                                                     QRectF(0, 20, 30, 20)},
                                                    QRectF(30, 20, 70, 20),
                                                    40},
                                           WrapCase{"full_line_sends_field_below",
                                                    {{60, 20}, {40, 20}},
                                                    {QRectF(0, 0, 60, 20), QRectF(60, 0, 40, 20)},
                                                    QRectF(0, 20, 100, 20),
                                                    40},
                                           WrapCase{"tag_wider_than_editor_is_cut_and_never_wraps_alone",
                                                    {{150, 20}},
                                                    {QRectF(0, 0, 100, 20)},
                                                    QRectF(0, 20, 100, 20),
                                                    40},
                                           WrapCase{"new_line_starts_below_the_tallest_tag",
                                                    {{40, 30}, {70, 20}},
                                                    {QRectF(0, 0, 40, 30), QRectF(0, 30, 70, 20)},
                                                    QRectF(70, 30, 30, 20),
                                                    50}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- suggestion box placement and text direction ----------------------------

TEST(ChipSuggestionPlacementTest, OpensOnTheRoomierSide) {
  // A row counts as 46. At 700 four rows need 184, so the shift is -(184 + 18 + 46) = -248. Forty
  // rows would need 1840, which is cut to the 700 above: -(700 + 18 + 46) = -764.
  struct Case {
    double top;
    int rows;
    bool above;
    double shift;
  } cases[] = {
      {100, 4, false, -11},                // room below: down by the custom offset
      {700, 4, true, -(4 * 46 + 18 + 46)}, // near the bottom: up by the rows, the offset and one row
      {700, 40, true, -(700 + 18 + 46)},   // more rows than room: limited to the room above
  };
  for (const Case &c : cases) {
    const auto p = placeChipSuggestions(c.top, 40, 800, 0, c.rows, 18, -11);
    EXPECT_EQ(p.above, c.above) << c.top;
    EXPECT_DOUBLE_EQ(p.shift, c.shift) << c.top << " rows " << c.rows;
  }
}

TEST(TextDirectionProbeTest, FollowsTheLastLetter) {
  // The last letter decides, so a mixed text takes the direction of its end. Digits and
  // punctuation after it are skipped, as in the Arabic word before "123,", and a text without
  // letters falls back to left to right.
  struct Case {
    const char *text;
    Qt::LayoutDirection direction;
  } cases[] = {
      {"anna", Qt::LeftToRight},
      {"\u05e9\u05dc\u05d5\u05dd", Qt::RightToLeft},
      {"anna \u05e9\u05dc\u05d5\u05dd", Qt::RightToLeft},
      {"\u05e9\u05dc\u05d5\u05dd anna", Qt::LeftToRight},
      {"\u0645\u0631\u062d\u0628\u0627 123,", Qt::RightToLeft},
      {"123", Qt::LeftToRight},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TextDirectionProbe::getDirectionByEndsText(QString::fromUtf8(c.text)), c.direction) << c.text;
}

// --- the editor --------------------------------------------------------------

class ChipInputFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(600, 400);
    Utils::setMainContext(window_.get());
    other_ = new QLineEdit(window_.get());
    other_->setGeometry(0, 300, 100, 30);
  }
  void TearDown() override {
    editor_ = nullptr;
    Utils::setMainContext(nullptr);
    window_.reset();
    test::drainEvents();
  }

  // Creates a focused editor that shows `length` tags of 60 x 24. The recorded lists and counters
  // are not reset here, so tests that call this in a loop clear the ones they check.
  ChipInputField *make(int length, QList<QVariant> suggestions = {}, int answerDelayMs = 0) {
    ChipInputField::Options o;
    o.length = length;
    length_ = length;
    o.tagBuilder = [](int index, QWidget *parent) {
      auto *tag = new QLabel(QStringLiteral("tag %1").arg(index), parent);
      tag->setFixedSize(60, 24);
      return tag;
    };
    o.onTagChanged = [this](const QString &t) { tags_.append(t); };
    o.onDeleteTagAction = [this] { ++deletes_; };
    o.onSelectOptionAction = [this](const QVariant &v) { selected_.append(v.toString()); };
    o.findSuggestions = [this, suggestions, answerDelayMs](QString query) -> QCoro::Task<QList<QVariant>> {
      ++searches_;
      // An entry for the query wins over the common delay. Answers carry the query they belong to,
      // as in "ab:1", so a test can tell which search filled the list.
      const int wait = delays_.contains(query) ? delays_.value(query) : answerDelayMs;
      if (wait > 0)
        co_await delay(wait);
      if (query.isEmpty())
        co_return QList<QVariant>{};
      QList<QVariant> out;
      for (const QVariant &s : suggestions)
        out.append(query + QLatin1Char(':') + s.toString());
      co_return out;
    };
    o.suggestionBuilder = [](ChipInputField *, const QVariant &s, int, int, bool,
                             const std::optional<QString> &) {
      auto *row = new QLabel(s.toString());
      row->setFixedHeight(46);
      return row;
    };
    editor_ = new ChipInputField(o, window_.get());
    editor_->setGeometry(10, 10, 300, 40);
    editor_->show();
    window_->show();
    QApplication::setActiveWindow(window_.get());
    editor_->textField()->setFocus();
    test::drainEvents();
    return editor_;
  }
  void type(const QString &text) {
    QTest::keyClicks(editor_->textField(), text);
    test::drainEvents();
  }
  void key(Qt::Key k) {
    QTest::keyClick(editor_->textField(), k);
    test::drainEvents();
  }
  void settle(int ms) {
    clock_->advance(ms);
    test::drainEvents();
  }

  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> window_;
  QLineEdit *other_ = nullptr;
  ChipInputField *editor_ = nullptr;
  int length_ = 0;
  QStringList tags_;
  QStringList selected_;
  int deletes_ = 0;
  int searches_ = 0;
  QHash<QString, int> delays_;
};

TEST_F(ChipInputFieldTest, DelimitersEndTags) {
  // Only a delimiter at the very end of the text makes a tag. Typing "a,b" passes through "a,",
  // which gives the tag and leaves "b"; "x,y" set at once ends in "y" and stays whole. A delimiter
  // alone makes no tag.
  struct Case {
    const char *typed;
    const char *pasted; // set at once, as a paste does
    QStringList tags;
    const char *left;
  } cases[] = {
      {"ann,", nullptr, {"ann"}, ""},   {"ann ", nullptr, {"ann"}, ""}, {",", nullptr, {}, ""},
      {" ", nullptr, {}, ""},           {"a,b", nullptr, {"a"}, "b"},   {nullptr, "x,y", {}, "x,y"},
      {nullptr, "word,", {"word"}, ""},
  };
  for (const Case &c : cases) {
    tags_.clear();
    make(0);
    if (c.typed)
      type(QString::fromUtf8(c.typed));
    else
      editor_->textField()->setText(QString::fromUtf8(c.pasted));
    test::drainEvents();
    const char *label = c.typed ? c.typed : c.pasted;
    EXPECT_EQ(tags_, c.tags) << label;
    EXPECT_EQ(editor_->textField()->text(), QString::fromUtf8(c.left)) << label;
    delete editor_;
  }
}

TEST_F(ChipInputFieldTest, DeletingNeverMakesATag) {
  make(0);
  editor_->textField()->setText(QStringLiteral("ab,c"));
  // The text now ends in a delimiter, which would give the tag "ab" had it been typed or pasted.
  // It got there by becoming shorter, so it is left alone.
  key(Qt::Key_Backspace);
  EXPECT_EQ(editor_->textField()->text(), QStringLiteral("ab,"));
  EXPECT_TRUE(tags_.isEmpty());
}

TEST_F(ChipInputFieldTest, BackspaceInEmptyFieldAsksToDeleteTheLastTag) {
  // The request goes out only when there are tags and no text: without tags there is nothing to
  // delete, and with "ab" in the field the key belongs to the text.
  struct Case {
    int length;
    const char *text;
    int deletes;
  } cases[] = {{3, "", 1}, {0, "", 0}, {3, "ab", 0}};
  for (const Case &c : cases) {
    deletes_ = 0;
    make(c.length);
    editor_->textField()->setText(QString::fromUtf8(c.text));
    key(Qt::Key_Backspace);
    EXPECT_EQ(deletes_, c.deletes) << c.length << " '" << c.text << "'";
    delete editor_;
  }
}

TEST_F(ChipInputFieldTest, ArrowsWrapThroughTheSuggestions) {
  // A fresh list starts with index 0 highlighted, so one Up goes to 2 and three Downs come back to
  // 0.
  struct Case {
    std::vector<Qt::Key> keys;
    int highlight;
  } cases[] = {
      {{}, 0},
      {{Qt::Key_Up}, 2},
      {{Qt::Key_Down}, 1},
      {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 0},
      {{Qt::Key_Up, Qt::Key_Down}, 0},
  };
  for (const Case &c : cases) {
    make(0, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    type(QStringLiteral("jo"));
    settle(ChipInputField::debounceMs);
    ASSERT_EQ(editor_->suggestions().value_or(QList<QVariant>{}).size(), 3);
    for (Qt::Key k : c.keys)
      key(k);
    EXPECT_EQ(editor_->highlightedOptionIndex(), c.highlight);
    delete editor_;
  }
}

TEST_F(ChipInputFieldTest, ArrowsStayOnZeroWithoutSuggestions) {
  make(0);
  // With no entries there is nothing to wrap around, so the index must not leave 0 for 1 or -1.
  key(Qt::Key_Down);
  key(Qt::Key_Up);
  EXPECT_EQ(editor_->highlightedOptionIndex(), 0);
}

TEST_F(ChipInputFieldTest, EnterChoosesTheHighlightedSuggestionOrMakesATag) {
  make(0, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  type(QStringLiteral("jo"));
  settle(ChipInputField::debounceMs);
  ASSERT_TRUE(editor_->isOpen());
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(selected_, QStringList{QStringLiteral("jo:2")});
  EXPECT_TRUE(tags_.isEmpty());
  EXPECT_FALSE(editor_->isOpen());
  EXPECT_TRUE(editor_->textField()->text().isEmpty());

  type(QStringLiteral("max"));
  // The clock has not moved since "max" was typed, so no search has answered and Enter takes the
  // text itself.
  key(Qt::Key_Return);
  EXPECT_EQ(tags_, QStringList{QStringLiteral("max")});
  EXPECT_EQ(selected_.size(), 1);
}

TEST_F(ChipInputFieldTest, AnswerOfAnOvertakenSearchIsDropped) {
  make(0, {QStringLiteral("1")});
  delays_.insert(QStringLiteral("a"), 500);
  delays_.insert(QStringLiteral("ab"), 50);
  type(QStringLiteral("a"));
  settle(ChipInputField::debounceMs); // the search for "a" starts, answers at 800
  type(QStringLiteral("b"));
  settle(ChipInputField::debounceMs); // the search for "ab" starts, answers at 650
  // This brings the clock to 660, after the answer for "ab" at 650 and before the one for "a" at
  // 800; the later step takes it to 1160.
  settle(60);
  ASSERT_TRUE(editor_->suggestions());
  EXPECT_EQ(editor_->suggestions()->value(0).toString(), QStringLiteral("ab:1"));
  settle(500); // the old answer arrives and changes nothing
  EXPECT_EQ(editor_->suggestions()->value(0).toString(), QStringLiteral("ab:1"));
  EXPECT_EQ(editor_->validationText(), QStringLiteral("ab"));
  EXPECT_EQ(searches_, 2);
}

TEST_F(ChipInputFieldTest, LeavingTheFieldTurnsTheTypedNameIntoATag) {
  make(0);
  type(QStringLiteral("zoe"));
  // Focus moves without Enter, a delimiter or a clock step, so the tag comes from the loss of
  // focus alone.
  other_->setFocus();
  test::drainEvents();
  EXPECT_EQ(tags_, QStringList{QStringLiteral("zoe")});
  EXPECT_FALSE(editor_->isOpen());
}

TEST_F(ChipInputFieldTest, BoxOpensOnTheRoomierSideOfTheEditor) {
  for (int top : {10, 340}) {
    make(0, {QStringLiteral("1")});
    // Moved before typing, so that the box is placed for the new position. At 340 in a window of
    // 400, the 40 high editor has only 20 below it.
    editor_->move(10, top);
    type(QStringLiteral("jo"));
    settle(ChipInputField::debounceMs);
    QWidget *box = editor_->suggestionBox();
    ASSERT_NE(box, nullptr) << top;
    // The middle of the box is compared in window coordinates, so the exact gap to the editor does
    // not matter.
    const int boxMiddle = box->mapTo(window_.get(), box->rect().center()).y();
    if (top == 10)
      EXPECT_GT(boxMiddle, top + editor_->height());
    else
      EXPECT_LT(boxMiddle, top);
    delete editor_;
  }
}

TEST_F(ChipInputFieldTest, TagsWrapAndTheEditorGrows) {
  make(6); // six 60-wide tags in 300: five on the first line
  // At 1000 the 6 * 60 = 360 of tags fit on one line; at 300 the sixth has to wrap, which makes
  // the editor higher.
  const int oneLine = editor_->heightForWidth(1000);
  EXPECT_GT(editor_->heightForWidth(300), oneLine);
  EXPECT_EQ(editor_->tags().size(), 6);
  EXPECT_EQ(editor_->tags()[5]->objectName(), ChipWrapLayoutDelegate::getTagId(5));
}

} // namespace
