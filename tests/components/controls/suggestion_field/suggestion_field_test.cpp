/*
 * Checks a text field with a suggestion list on a virtual clock, so that delays come out exact.
 * The fixture puts the field and a second line edit into one window, answers a search with three
 * entries named after the text, and records searches and picks. Tests type or press keys, move the
 * clock with `at`, then read the list through `shownFirst`. Times given to `at` count from the
 * start of the test and must not go backwards.
 */
#include "components/controls/suggestion_field/suggestion_field.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The heights follow 36 per item plus 12, and 0 for no items: three items give 3 * 36 + 12 = 120.
// Growth stops at five items, 5 * 36 + 12 = 192.
TEST(SuggestionFieldListTest, HeightFollowsTheNumberOfItems) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 48}, {2, 84}, {3, 120}, {5, 192}, {6, 192}, {7, 192}};
  for (const auto &[n, height] : cases)
    EXPECT_EQ(SuggestionField::listHeightFor(n), height) << n;
}

// Equality looks at the key and the type of the value, not the value itself: 1 and 2 are both ints
// and match, a string does not. Equal entries must hash alike, or hashed containers would keep
// both.
TEST(SuggestionFieldEntryTest, EqualBySearchKeyAndValueType) {
  const SuggestionFieldEntry a{QStringLiteral("Paris"), QVariant(1), {}};
  const SuggestionFieldEntry b{QStringLiteral("Paris"), QVariant(2), {}};
  const SuggestionFieldEntry c{QStringLiteral("Paris"), QVariant(QStringLiteral("x")), {}};
  const SuggestionFieldEntry d{QStringLiteral("Rome"), QVariant(1), {}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(a == d);
}

class SuggestionFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(500, 400);
    Utils::setMainContext(window_.get());
    other_ = new QLineEdit(window_.get());
    other_->setGeometry(0, 350, 100, 30);
    SuggestionField::Options o;
    // Three answers per text, after the delay the test gives that text.
    o.search = [this](QString text) -> QCoro::Task<QList<SuggestionFieldEntry>> {
      calls_.append(text);
      // The delay is looked up when the search starts, so a test has to fill `delays_` before
      // typing; a text without an entry is answered without a wait.
      const int wait = delays_.value(text, 0);
      if (wait > 0)
        co_await delay(wait);
      QList<SuggestionFieldEntry> out;
      for (int i = 1; i <= 3; ++i)
        out.append({text + QLatin1Char('-') + QString::number(i), QVariant(i), {}});
      co_return out;
    };
    o.onSelected = [this](const SuggestionFieldEntry &e) { picked_.append(e.searchKey); };
    field_ = new SuggestionField(o, window_.get());
    field_->setGeometry(20, 20, 300, 36);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    field_->textField()->setFocus();
    test::drainEvents();
  }
  void TearDown() override {
    Utils::setMainContext(nullptr);
    window_.reset();
    test::drainEvents();
  }
  // Moves the clock to the given time since the test started.
  void at(qint64 ms) {
    // Only the difference to `elapsed_` is advanced: `at(400)` followed by `at(899)` moves the
    // clock by 499.
    clock_->advance(ms - elapsed_);
    elapsed_ = ms;
    test::drainEvents();
  }
  void type(const QString &text) {
    QTest::keyClicks(field_->textField(), text);
    test::drainEvents();
  }
  void key(Qt::Key k) {
    QTest::keyClick(field_->textField(), k);
    test::drainEvents();
  }
  QString shownFirst() const {
    const auto &list = field_->currentSuggestions();
    if (!list)
      return QStringLiteral("none");
    return list->isEmpty() ? QStringLiteral("empty") : list->front().searchKey;
  }

  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> window_;
  QLineEdit *other_ = nullptr;
  SuggestionField *field_ = nullptr;
  QHash<QString, int> delays_;
  QStringList calls_;
  QStringList picked_;
  qint64 elapsed_ = 0;
};

// Typing at given times, with answers that take given times; what the list
// shows at given times.
struct TypingCase {
  const char *name;
  std::vector<std::tuple<qint64, const char *, int>>
      keystrokes;                                        // at, text typed, answer delay of the new text
  std::vector<std::pair<qint64, const char *>> expected; // at, first key shown ("none": nothing yet)
};

class SuggestionFieldTypingTest : public SuggestionFieldTest,
                                  public ::testing::WithParamInterface<TypingCase> {};

TEST_P(SuggestionFieldTypingTest, ShowsTheNewestAnswerAfterTheQuietTime) {
  const TypingCase &c = GetParam();
  // The initial suggestions (none given: an empty list) come 100 ms after
  // focus, before the typing starts.
  at(100);
  ASSERT_EQ(shownFirst(), QStringLiteral("empty"));
  QString text;
  std::vector<std::pair<qint64, std::function<void()>>> events;
  for (const auto &[when, typed, answerDelay] : c.keystrokes) {
    text += QString::fromUtf8(typed);
    // Delays are stored under the whole text reached so far, as that is what the search receives:
    // "a", then "ab".
    delays_.insert(text, answerDelay);
    events.emplace_back(100 + when, [this, t = QString::fromUtf8(typed)] { type(t); });
  }
  for (const auto &[when, first] : c.expected)
    events.emplace_back(100 + when, [this, first = QString::fromUtf8(first), when = when, name = c.name] {
      EXPECT_EQ(shownFirst(), first) << name << " at " << when;
    });
  // Keystrokes were added before the checks, and a stable sort keeps that order for equal times,
  // so a check sees a key typed at the same moment.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &[when, fn] : events) {
    at(when);
    fn();
  }
  EXPECT_EQ(calls_.size(), c.keystrokes.size()) << "one search per edit";
}

// A search starts with the edit, and its answer shows 300 ms after it arrives. In the first case
// "ab" is typed at 100, answered at 150 and shown at 450. In the second, "a" is answered at 500
// and would show at 800, so the check at 1000 proves it was dropped. In the third, "a-1" stays
// until the answer from 900 shows at 1200.
INSTANTIATE_TEST_SUITE_P(Cases, SuggestionFieldTypingTest,
                         ::testing::Values(TypingCase{"quick_typing_publishes_once",
                                                      {{0, "a", 50}, {100, "b", 50}},
                                                      {{349, "empty"}, {449, "empty"}, {450, "ab-1"}}},
                                           TypingCase{"late_answer_of_older_text_is_dropped",
                                                      {{0, "a", 500}, {100, "b", 50}},
                                                      {{450, "ab-1"}, {520, "ab-1"}, {1000, "ab-1"}}},
                                           TypingCase{"slow_newer_answer_replaces_shown_one",
                                                      {{0, "a", 50}, {400, "b", 500}},
                                                      {{350, "a-1"}, {1199, "a-1"}, {1200, "ab-1"}}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Keys pressed with three answers shown: the highlighted index after them.
TEST_F(SuggestionFieldTest, ArrowKeysMoveTheHighlightRound) {
  struct Case {
    std::vector<Qt::Key> keys;
    int index;
  } cases[] = {
      {{Qt::Key_Down}, 0},
      {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 0},
      {{Qt::Key_Down, Qt::Key_Up}, 2},
      {{Qt::Key_Up}, 2},
      {{Qt::Key_Up, Qt::Key_Up}, 1},
  };
  type(QStringLiteral("x"));
  at(400);
  ASSERT_EQ(shownFirst(), QStringLiteral("x-1"));
  for (const Case &c : cases) {
    // Without this reset a case would start from the previous index: the four Downs of the second
    // case would then end on 1.
    field_->setHighlightedKey(QString());
    for (Qt::Key k : c.keys)
      key(k);
    EXPECT_EQ(field_->highlightedIndex(), c.index);
  }
}

TEST_F(SuggestionFieldTest, EnterPicksTheHighlightedItem) {
  type(QStringLiteral("x"));
  at(400);
  key(Qt::Key_Return); // nothing highlighted: nothing happens
  EXPECT_TRUE(picked_.isEmpty());
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  // Two Downs lead from no highlight to index 1. The pick puts that entry's key into the field,
  // with the cursor behind its three characters.
  EXPECT_EQ(picked_, QStringList{QStringLiteral("x-2")});
  EXPECT_EQ(field_->textField()->text(), QStringLiteral("x-2"));
  EXPECT_EQ(field_->textField()->cursorPosition(), 3);
  EXPECT_EQ(shownFirst(), QStringLiteral("none"));
  EXPECT_EQ(field_->listBox(), nullptr);
}

TEST_F(SuggestionFieldTest, AnswerStillUnderWayDoesNotReopenThePickedList) {
  delays_.insert(QStringLiteral("xy"), 200);
  type(QStringLiteral("x"));
  at(400);
  type(QStringLiteral("y")); // answers at 600
  // The list for "x" is still up, so the pick comes from it. The answer for "xy" would show at
  // 900, which the check at 1200 has passed.
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  ASSERT_EQ(picked_, QStringList{QStringLiteral("x-1")});
  at(1200);
  EXPECT_EQ(shownFirst(), QStringLiteral("none"));
}

TEST_F(SuggestionFieldTest, ListOpensUnderTheFieldWhileFocused) {
  type(QStringLiteral("x"));
  at(400);
  QWidget *box = field_->listBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  const QPoint fieldTop = field_->mapTo(window_.get(), QPoint(0, 0));
  // The list starts 4 below the field, which is 36 high. After the move further down the same sum
  // gives 120 + 40 = 160.
  EXPECT_EQ(box->mapTo(window_.get(), QPoint(0, 0)).y(), fieldTop.y() + 40);

  other_->setFocus();
  test::drainEvents();
  EXPECT_EQ(field_->listBox(), nullptr);

  field_->setGeometry(20, 120, 300, 36);
  field_->textField()->setFocus();
  type(QStringLiteral("z"));
  at(800);
  ASSERT_NE(field_->listBox(), nullptr);
  EXPECT_EQ(field_->listBox()->mapTo(window_.get(), QPoint(0, 0)).y(), 160);
}

TEST_F(SuggestionFieldTest, EscapeHidesTheListAndRefocusesLater) {
  type(QStringLiteral("x"));
  at(400);
  key(Qt::Key_Escape);
  // Escape leaves an empty list, whereas a pick leaves none at all.
  EXPECT_EQ(shownFirst(), QStringLiteral("empty"));
  EXPECT_EQ(field_->listBox(), nullptr);
  other_->setFocus(); // the application lets a lone Escape leave the field
  test::drainEvents();
  // Focus returns 500 ms after the Escape pressed at 400, so it is checked just before 900 and at
  // 900.
  at(899);
  EXPECT_FALSE(field_->textField()->hasFocus());
  at(900);
  EXPECT_TRUE(field_->textField()->hasFocus());
}

} // namespace
