/*
 * Checks a time field split into hour, minute and AM/PM parts, together with the list of times
 * shown with it. Typed text is held per part and becomes a time when the part is left, while arrow
 * steps change the shown parts and mostly wait for that same moment. The list is built separately
 * from the selected, start and end times. The widget tests send real key and mouse events, so they
 * need an active window and drained events before focus and reported values can be relied on.
 */
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"

#include "components/recurrence/scoped_time_zone.h"
#include "config/theme/theme_context.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "editor_test_dates.h"

using namespace zarizo;
using zarizo::test::at;

namespace {

// Makes a start field whose event lasts one hour. The selected time doubles as the start, and the
// last flag, which the end date test sets, stays false.
DesktopTimeFieldState field(const QDateTime &selected) {
  return DesktopTimeFieldState(selected, selected, selected.addSecs(3600), false, false);
}

// One part is typed into and left; the other parts keep what they had from selected.
struct TypingCase {
  const char *name;
  QDateTime selected;
  TimeFieldPart part;
  const char *typed;
  const char *shown; // after leaving the part
  QDateTime committed;
};

class TimeTyping : public ::testing::TestWithParam<TypingCase> {};

// leave() both rewrites the text of the part in its full two-digit or AM/PM form and returns the
// time that results, so the two are checked separately.
TEST_P(TimeTyping, LeavingAPartCompletesItAndCommits) {
  const TypingCase &c = GetParam();
  DesktopTimeFieldState s = field(c.selected);
  s.type(c.part, QString::fromLatin1(c.typed));
  const QDateTime value = s.leave(c.part);
  EXPECT_EQ(s.text(c.part), QString::fromLatin1(c.shown));
  EXPECT_EQ(value, c.committed);
}

// An hour above 12 sets the meridiem itself: "15" shows 03 and gives 15:30, and "24" wraps to 00.
// "00" and an empty hour keep the meridiem, so "00" is 0:30 in the morning and 12:30 in the
// afternoon. Minutes wrap without a carry: 75 - 60 = 15, and the hour stays 10. Text that is
// neither AM nor PM leaves the meridiem as it was.
INSTANTIATE_TEST_SUITE_P(
    Parts, TimeTyping,
    ::testing::Values(
        TypingCase{"hour9", at(2025, 3, 3, 10, 30), TimeFieldPart::hour, "9", "09", at(2025, 3, 3, 9, 30)},
        TypingCase{"hour15", at(2025, 3, 3, 10, 30), TimeFieldPart::hour, "15", "03", at(2025, 3, 3, 15, 30)},
        TypingCase{"hour24", at(2025, 3, 3, 10, 30), TimeFieldPart::hour, "24", "00", at(2025, 3, 3, 0, 30)},
        TypingCase{"hourEmpty", at(2025, 3, 3, 10, 30), TimeFieldPart::hour, "", "12", at(2025, 3, 3, 0, 30)},
        TypingCase{"hour00AM", at(2025, 3, 3, 10, 30), TimeFieldPart::hour, "00", "00",
                   at(2025, 3, 3, 0, 30)},
        TypingCase{"hour00PM", at(2025, 3, 3, 15, 30), TimeFieldPart::hour, "00", "00",
                   at(2025, 3, 3, 12, 30)},
        TypingCase{"minute75", at(2025, 3, 3, 10, 30), TimeFieldPart::minute, "75", "15",
                   at(2025, 3, 3, 10, 15)},
        TypingCase{"minute5", at(2025, 3, 3, 10, 30), TimeFieldPart::minute, "5", "05",
                   at(2025, 3, 3, 10, 5)},
        TypingCase{"lettersDropped", at(2025, 3, 3, 10, 30), TimeFieldPart::minute, "x4", "04",
                   at(2025, 3, 3, 10, 4)},
        TypingCase{"pm", at(2025, 3, 3, 10, 30), TimeFieldPart::meridiem, "pm", "PM", at(2025, 3, 3, 22, 30)},
        TypingCase{"xKeepsMeridiem", at(2025, 3, 3, 22, 30), TimeFieldPart::meridiem, "x", "PM",
                   at(2025, 3, 3, 22, 30)}),
    [](const auto &info) { return info.param.name; });

struct ArrowCase {
  const char *name;
  QDateTime selected;
  TimeFieldPart part;
  bool up;
  const char *shown; // hh:mm AP after the step
  // Empty when the step only changes what is shown and the time is not handed out yet.
  std::optional<QDateTime> committedAtOnce;
};

class TimeArrows : public ::testing::TestWithParam<ArrowCase> {};

// step() returns a time only when the hour moves between 11 and 12, in either direction. That is
// where a step flips AM and PM and, at midnight, the date as well.
TEST_P(TimeArrows, StepThePartAndCommitOnlyAcrossElevenAndTwelve) {
  const ArrowCase &c = GetParam();
  DesktopTimeFieldState s = field(c.selected);
  const std::optional<QDateTime> committed = s.step(c.part, c.up);
  // The three parts are joined into one string so that a case can state the whole display at once.
  EXPECT_EQ(s.text(TimeFieldPart::hour) + QLatin1Char(':') + s.text(TimeFieldPart::minute) +
                QLatin1Char(' ') + s.text(TimeFieldPart::meridiem),
            QString::fromLatin1(c.shown));
  EXPECT_EQ(committed, c.committedAtOnce);
}

// 23:59 plus a minute lands on 00:00 of the next day, and midnight minus a minute on 23:59 of the
// day before, both committed at once. From 12:59 to 01:00 PM the hour passes from 12 to 1, which
// keeps the meridiem, so nothing is committed. A step on the meridiem toggles it and also waits.
INSTANTIATE_TEST_SUITE_P(
    Steps, TimeArrows,
    ::testing::Values(
        ArrowCase{"lastMinuteOfTheDayUp", at(2025, 3, 3, 23, 59), TimeFieldPart::minute, true, "12:00 AM",
                  at(2025, 3, 4, 0, 0)},
        ArrowCase{"midnightDown", at(2025, 3, 4, 0, 0), TimeFieldPart::minute, false, "11:59 PM",
                  at(2025, 3, 3, 23, 59)},
        ArrowCase{"beforeNoonUp", at(2025, 3, 3, 11, 59), TimeFieldPart::minute, true, "12:00 PM",
                  at(2025, 3, 3, 12, 0)},
        ArrowCase{"noonDown", at(2025, 3, 3, 12, 0), TimeFieldPart::minute, false, "11:59 AM",
                  at(2025, 3, 3, 11, 59)},
        ArrowCase{"afterNoonUp", at(2025, 3, 3, 12, 59), TimeFieldPart::minute, true, "01:00 PM",
                  std::nullopt},
        ArrowCase{"minuteUp", at(2025, 3, 3, 9, 10), TimeFieldPart::minute, true, "09:11 AM", std::nullopt},
        ArrowCase{"hour12Up", at(2025, 3, 3, 12, 10), TimeFieldPart::hour, true, "01:10 PM", std::nullopt},
        ArrowCase{"hour1Down", at(2025, 3, 3, 1, 10), TimeFieldPart::hour, false, "12:10 AM", std::nullopt},
        ArrowCase{"meridiem", at(2025, 3, 3, 1, 10), TimeFieldPart::meridiem, true, "01:10 PM",
                  std::nullopt}),
    [](const auto &info) { return info.param.name; });

// When the end falls on the start's day, the rows begin a quarter of an hour after the start and
// cover 24 hours, 24 * 4 = 96 rows. From 20:00 that is 20:15 up to 20:00 on the next day, so an
// end past midnight can be picked too.
TEST(TimeList, AnEndOnTheStartsDayRunsADayFromTheStartWithLengths) {
  const DesktopTimeList list =
      DesktopTimeList::build(true, at(2025, 3, 3, 21, 0), at(2025, 3, 3, 20, 0), at(2025, 3, 3, 21, 0));
  ASSERT_EQ(list.times.size(), 96u);
  EXPECT_EQ(list.times.front(), at(2025, 3, 3, 20, 15));
  EXPECT_EQ(list.times.back(), at(2025, 3, 4, 20, 0));
  EXPECT_EQ(list.times[list.selectedIndex], at(2025, 3, 3, 21, 0));
  // 20:15, 20:30 and 20:45 come first. The offset leaves two rows above the selected one: (3 - 2)
  // * 36 = 36.
  EXPECT_EQ(list.selectedIndex, 3);
  EXPECT_EQ(list.scrollOffset(), 36);
  // Lengths are given in hours and minutes without days, and a zero part is left out: 1575 = 26 *
  // 60 + 15 reads "26h 15m".
  const std::pair<qint64, const char *> lengths[] = {{15, "15m"},    {45, "45m"},   {60, "1h"},
                                                     {90, "1h 30m"}, {1440, "24h"}, {1575, "26h 15m"}};
  for (const auto &[minutes, text] : lengths)
    EXPECT_EQ(DesktopTimeList::durationText(minutes), QString::fromLatin1(text));
}

TEST(TimeList, AStartOffTheGridIsARowOfItsOwnAndTheTopIsNeverPassed) {
  const DesktopTimeList start =
      DesktopTimeList::build(false, at(2025, 3, 3, 10, 7), at(2025, 3, 3, 10, 7), at(2025, 3, 3, 11, 7));
  // The 96 quarter hours of the day plus the row for 10:07, which is sorted in between 10:00 and
  // 10:15.
  ASSERT_EQ(start.times.size(), 97u);
  EXPECT_EQ(start.times[start.selectedIndex - 1], at(2025, 3, 3, 10, 0));
  EXPECT_EQ(start.times[start.selectedIndex], at(2025, 3, 3, 10, 7));
  EXPECT_EQ(start.times[start.selectedIndex + 1], at(2025, 3, 3, 10, 15));
  EXPECT_EQ(start.scrollOffset(), (start.selectedIndex - 2) * 36);

  const DesktopTimeList midnight =
      DesktopTimeList::build(false, at(2025, 3, 3, 0, 15), at(2025, 3, 3, 0, 15), at(2025, 3, 3, 1, 15));
  // Row 1 has just one row above it, so (1 - 2) * 36 would be negative; the offset stops at 0.
  EXPECT_EQ(midnight.selectedIndex, 1);
  EXPECT_EQ(midnight.scrollOffset(), 0);

  // An end on a later day lists that whole day.
  const DesktopTimeList later =
      DesktopTimeList::build(true, at(2025, 3, 5, 9, 0), at(2025, 3, 3, 20, 0), at(2025, 3, 5, 9, 0));
  EXPECT_EQ(later.times.front(), at(2025, 3, 5, 0, 0));
  EXPECT_EQ(later.times.back(), at(2025, 3, 5, 23, 45));
}

// On this day the New York clocks jump from 2:00 to 3:00, so the quarter hours between do not
// exist. Were they mapped onto the hour after, the same times would appear twice; the strict
// comparison of neighbours catches a repeat as well as a wrong order.
TEST(TimeList, ADaylightSavingDayHasNoTwinRows) {
  test::ScopedTimeZone zone("America/New_York");
  const QDateTime selected(QDate(2025, 3, 9), QTime(9, 0));
  const DesktopTimeList list = DesktopTimeList::build(false, selected, selected, selected.addSecs(3600));
  for (std::size_t i = 1; i < list.times.size(); ++i)
    EXPECT_LT(list.times[i - 1], list.times[i]);
  EXPECT_EQ(list.times[list.selectedIndex], selected);
}

// The picked end, 3 March at 11:00, lies before the start on the 5th. The end is kept as picked
// and the start is set 60 minutes ahead of it, at 10:00 on the 3rd, so the event never ends before
// it begins.
TEST(TimeEndDate, AnEndPickedBeforeTheStartMovesTheStartBack) {
  DesktopTimeFieldState s(at(2025, 3, 5, 11, 0), at(2025, 3, 5, 10, 0), at(2025, 3, 5, 11, 0), false, true);
  const QDateTime value = s.pickEndDate(at(2025, 3, 3, 11, 0), 60);
  EXPECT_EQ(value, at(2025, 3, 3, 11, 0));
  EXPECT_EQ(s.endDateTime(), at(2025, 3, 3, 11, 0));
  EXPECT_EQ(s.startDateTime(), at(2025, 3, 3, 10, 0));
}

// Installs the theme once for the suite, before a test builds its first widget.
class TimeFieldWidget : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ThemeContext::install(); }
};

TEST_F(TimeFieldWidget, TypingAndMovingToTheNextPartReportsAtOnce) {
  // Declared before the window, so it outlives the field that writes to it through the callback.
  std::vector<QDateTime> reported;
  QWidget window;
  // The window is the parent and deletes the field, so the test does not.
  auto *f = new CalendarDesktopTimeFieldSimpleCreate(
      at(2025, 3, 3, 10, 30), false, false, at(2025, 3, 3, 10, 30), at(2025, 3, 3, 11, 30),
      [&](const QDateTime &v) { reported.push_back(v); }, &window);
  f->resize(160, 240);
  window.show();
  // Key focus needs an active window; without it focusPart() could not be seen in hasFocus().
  QApplication::setActiveWindow(&window);
  EXPECT_EQ(f->dateButton(), nullptr);
  f->focusPart(TimeFieldPart::hour);
  test::drainEvents();
  // 9 is a whole hour (no second digit keeps it one): the keys go on to
  // the minute at once, which completes and reports the hour.
  QTest::keyClicks(f->input(TimeFieldPart::hour), QStringLiteral("9"));
  test::drainEvents();
  EXPECT_TRUE(f->input(TimeFieldPart::minute)->hasFocus());
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), at(2025, 3, 3, 9, 30));
  EXPECT_EQ(f->state().text(TimeFieldPart::hour), QStringLiteral("09"));
  // Up on the minute does not reach the input, and commits on leaving.
  QTest::keyClick(f->input(TimeFieldPart::minute), Qt::Key_Up);
  // The arrow changes the state and what it shows, but the text of the input stays empty. The new
  // minute is reported when the Right key leaves the part.
  EXPECT_EQ(f->state().text(TimeFieldPart::minute), QStringLiteral("31"));
  EXPECT_TRUE(f->input(TimeFieldPart::minute)->text().isEmpty());
  QTest::keyClick(f->input(TimeFieldPart::minute), Qt::Key_Right);
  test::drainEvents();
  EXPECT_EQ(reported.back(), at(2025, 3, 3, 9, 31));
  // 9:31 is off the quarter-hour grid, so the list has been rebuilt with a row of its own for it.
  EXPECT_EQ(f->timeList()->list().times[f->timeList()->list().selectedIndex], at(2025, 3, 3, 9, 31));
}

// Selected also serves as the start of the field; the end is set one hour later.
struct KeyedTimeCase {
  const char *name;
  QDateTime selected;
  const char *keys; // typed into whatever has the focus, after a click on the hour
  QDateTime committed;
};

// Joins the fixture with the parameter interface, so the parameterised tests get the same theme
// setup.
class TimeFieldKeys : public TimeFieldWidget, public ::testing::WithParamInterface<KeyedTimeCase> {};

// Digits typed into the hour run on into the minutes once the hour can
// take no more; Return then keeps the typed time.
TEST_P(TimeFieldKeys, TypedDigitsFillTheHourThenTheMinutes) {
  const KeyedTimeCase &c = GetParam();
  std::vector<QDateTime> reported;
  QWidget window;
  auto *f = new CalendarDesktopTimeFieldSimpleCreate(
      c.selected, false, false, c.selected, c.selected.addSecs(3600),
      [&](const QDateTime &v) { reported.push_back(v); }, &window);
  f->resize(160, 240);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // A click on the box around the part, not on the input, has to give the input the focus.
  QTest::mouseClick(f->box(TimeFieldPart::hour), Qt::LeftButton);
  test::drainEvents();
  ASSERT_TRUE(f->input(TimeFieldPart::hour)->hasFocus());
  // The focused widget is looked up again for each key, because a digit may have moved the focus
  // on. Draining in between lets such a move finish before the next key is sent.
  for (const char *k = c.keys; *k; ++k) {
    QTest::keyClick(QApplication::focusWidget(), *k);
    test::drainEvents();
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  test::drainEvents();
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), c.committed) << reported.back().toString().toStdString();
}

// A first digit of 3 or more cannot begin a two-digit hour, so in "930" the 9 moves on at once and
// 30 goes to the minutes. A 1 waits for a second digit, and Return completes it as 01:30. An hour
// up to 12 keeps the current meridiem: "1145" typed at 15:00 gives 23:45, and "12" gives 0:30 in
// the morning. After full minutes a lone "a" or "p" reaches the meridiem, so "930p" is 21:30.
INSTANTIATE_TEST_SUITE_P(
    Typed, TimeFieldKeys,
    ::testing::Values(KeyedTimeCase{"threeDigits", at(2025, 3, 3, 10, 15), "930", at(2025, 3, 3, 9, 30)},
                      KeyedTimeCase{"fourDigits", at(2025, 3, 3, 9, 30), "1145", at(2025, 3, 3, 11, 45)},
                      KeyedTimeCase{"fourDigitsAfternoon", at(2025, 3, 3, 15, 0), "1145",
                                    at(2025, 3, 3, 23, 45)},
                      KeyedTimeCase{"leadingZeros", at(2025, 3, 3, 9, 30), "0905", at(2025, 3, 3, 9, 5)},
                      KeyedTimeCase{"twentyFourHour", at(2025, 3, 3, 9, 30), "2359", at(2025, 3, 3, 23, 59)},
                      KeyedTimeCase{"afternoonHour", at(2025, 3, 3, 9, 30), "15", at(2025, 3, 3, 15, 30)},
                      KeyedTimeCase{"twelveAM", at(2025, 3, 3, 9, 30), "12", at(2025, 3, 3, 0, 30)},
                      KeyedTimeCase{"twelvePM", at(2025, 3, 3, 14, 30), "12", at(2025, 3, 3, 12, 30)},
                      KeyedTimeCase{"oneDigit", at(2025, 3, 3, 9, 30), "7", at(2025, 3, 3, 7, 30)},
                      KeyedTimeCase{"oneWaitsForASecond", at(2025, 3, 3, 9, 30), "1", at(2025, 3, 3, 1, 30)},
                      KeyedTimeCase{"minuteOfOneDigit", at(2025, 3, 3, 9, 30), "85", at(2025, 3, 3, 8, 5)},
                      KeyedTimeCase{"loneP", at(2025, 3, 3, 10, 15), "930p", at(2025, 3, 3, 21, 30)},
                      KeyedTimeCase{"loneA", at(2025, 3, 3, 15, 0), "1145a", at(2025, 3, 3, 11, 45)}),
    [](const auto &info) { return info.param.name; });

TEST_F(TimeFieldWidget, AnEndFieldShowsItsDate) {
  CalendarDesktopTimeFieldSimpleCreate f(at(2025, 3, 3, 11, 0), false, true, at(2025, 3, 3, 10, 0),
                                         at(2025, 3, 3, 11, 0), {});
  // Just the end field has a date button; the start field in the typing test has none.
  ASSERT_NE(f.dateButton(), nullptr);
  EXPECT_EQ(f.dateButton()->findChild<QLabel *>(QStringLiteral("dropdownLabel"))->text(),
            QStringLiteral("Mon, Mar 3"));
}

} // namespace
