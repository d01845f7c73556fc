/*
 * Checks the month grid picker on two levels: locale data and date arithmetic are run from tables
 * of cases with no widget at all, then a fixture builds the real control and works it through
 * button taps, key events and a virtual clock. The fixture's date callback appends to one list, so
 * a test can tell a reported date from a mere change of month or mode. Page turns run on the
 * virtual clock, so a test advances it before it reads the month a turn leads to. The current date
 * is passed in, which keeps results independent of the day of the run.
 */
#include "components/controls/button/zarizo_button.h"
#include "components/controls/calendar_date_picker/month_grid_picker.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// ---- the locale ----

TEST(PickerLocalizations, FirstDayOfWeekAndDayNamesComeFromTheLocale) {
  // A null in headers or monthYear skips that comparison, so the ar_EG row checks just the
  // Saturday start (6) and the number of names.
  const struct {
    const char *locale;
    int firstDay;        // 0 = Sunday
    const char *headers; // the grid's header row, joined
    const char *monthYear;
  } cases[] = {
      {"en_US", 0, "SMTWTFS", "March 2024"}, {"en_GB", 1, "MTWTFSS", "March 2024"},
      {"de_DE", 1, "MDMDFSS", "März 2024"},  {"fr_FR", 1, "LMMJVSD", "mars 2024"},
      {"ar_EG", 6, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    const PickerLocalizations l10n{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(l10n.firstDayOfWeekIndex(), c.firstDay) << c.locale;
    const QStringList names = l10n.narrowWeekdays();
    ASSERT_EQ(names.size(), 7) << c.locale;
    // The names are indexed from Sunday whatever the locale, so the header row is a rotation by
    // firstDay: for en_GB the indices run 1, 2, 3, 4, 5, 6, 0 and give MTWTFSS.
    QString row;
    for (int i = 0; i < 7; ++i)
      row += names[(c.firstDay + i) % 7];
    if (c.headers) {
      EXPECT_EQ(row, QString::fromUtf8(c.headers)) << c.locale;
    }
    if (c.monthYear) {
      EXPECT_EQ(l10n.formatMonthYear(QDate(2024, 3, 14)), QString::fromUtf8(c.monthYear)) << c.locale;
    }
  }
  EXPECT_EQ(PickerLocalizations(QLocale(QStringLiteral("en_US"))).formatDecimal(2024), QStringLiteral("2024"))
      << "no grouping in years and days";
}

// ---- grid arithmetic ----

TEST(MonthGrid, LeadingBlanksAndWeekRows) {
  // Rows are the blanks plus the days of the month, rounded up to whole weeks. December 2024 in a
  // Monday week has 6 blanks and 31 days, 37 cells, so six rows; February 2024 in a Saturday week
  // has 5 + 29 = 34 cells, so five.
  const struct {
    int year, month, firstDay;
    int blanks, rows;
  } cases[] = {
      {2024, 9, 0, 0, 5},  // 1 September 2024 is a Sunday
      {2024, 9, 1, 6, 6},  // ... the last day of a Monday week
      {2024, 12, 1, 6, 6}, // 31 days from the week's last day: six rows
      {2026, 2, 0, 0, 4},  // February 2026 starts on Sunday and fills four rows
      {2024, 2, 6, 5, 5},  // leap February, Saturday weeks (1st is a Thursday)
  };
  for (const auto &c : cases) {
    EXPECT_EQ(MonthGrid::leadingBlankCells(c.year, c.month, c.firstDay), c.blanks)
        << c.year << "-" << c.month;
    EXPECT_EQ(MonthGrid::weekRows(c.year, c.month, c.firstDay), c.rows) << c.year << "-" << c.month;
  }
  // Seven rows of 34 take 238, and 300 less 46 leaves 254.
  EXPECT_LE(7 * 34, 300 - 46) << "header and six week rows fit the page";
}

TEST(MonthGrid, PagingBounds) {
  // Pages count calendar months, not spans of days, so 31 December 1969 still makes December 1969
  // page 0. December 2025 is 56 years on, 56 * 12 = 672, and December 2035 is page 792, the last
  // of 793.
  const QDate first(1969, 12, 31), last(2035, 12, 4);
  const struct {
    QDate month;
    int page;
    bool isFirst, isLast;
  } cases[] = {
      {QDate(1969, 12, 1), 0, true, false},
      {QDate(1970, 1, 1), 1, false, false},
      {QDate(2025, 12, 1), 672, false, false},
      {QDate(2035, 12, 1), 792, false, true},
  };
  EXPECT_EQ(MonthGrid::pageCount(first, last), 793);
  for (const auto &c : cases) {
    EXPECT_EQ(MonthGrid::monthDelta(first, c.month), c.page);
    EXPECT_EQ(MonthGrid::monthForPage(first, c.page), c.month);
    EXPECT_EQ(MonthGrid::isFirstMonth(c.month, first), c.isFirst) << c.page;
    EXPECT_EQ(MonthGrid::isLastMonth(c.month, last), c.isLast) << c.page;
  }
}

TEST(MonthGrid, YearCellsAndScrollOffsets) {
  const QDate first(1970, 1, 1);
  // Fewer than 18 years are padded to 18 cells, and half of the padding, rounded down, goes in
  // front. Ten years from 1970 give (18 - 10) / 2 = 4, so cell 0 stands for 1966; with 17 years
  // the single spare cell goes to the end and the shift is 0.
  const struct {
    QDate last;
    int items, cells, shift, firstCellYear;
  } grids[] = {
      {QDate(2035, 12, 1), 66, 66, 0, 1970},
      {QDate(1979, 1, 1), 10, 18, 4, 1966},
      {QDate(1987, 1, 1), 18, 18, 0, 1970},
      {QDate(1986, 1, 1), 17, 18, 0, 1970},
  };
  for (const auto &g : grids) {
    const int items = MonthGrid::yearItemCount(first, g.last);
    EXPECT_EQ(items, g.items);
    EXPECT_EQ(MonthGrid::yearCellCount(items), g.cells);
    EXPECT_EQ(MonthGrid::yearShift(items), g.shift);
    EXPECT_EQ(MonthGrid::yearForCell(0, first, items), g.firstCellYear);
  }
  // The year's row is brought to the third visible row: 2025 is index 55, row 18, so (18 - 2) * 52
  // = 832. The value is not clamped here, hence -104 for 1972 in row 0. With 17 years the offset
  // is 0, although 1980 sits in row 3.
  const struct {
    int year, items;
    double offset;
  } offsets[] = {{2025, 66, (55 / 3 - 2) * 52.0}, {1976, 66, 0}, {1972, 66, -104}, {1980, 17, 0}};
  for (const auto &o : offsets)
    EXPECT_EQ(MonthGrid::scrollOffsetForYear(QDate(o.year, 6, 1), first, o.items), o.offset) << o.year;
}

TEST(MonthGrid, YearTapStaysInRange) {
  const QDate first(1969, 12, 31), last(2035, 6, 4);
  // A tapped year is joined to the displayed month at day 1, and the result is held between first
  // and last. March 1969 falls before 31 December 1969 and gives that date; 1 December 2035 falls
  // after 4 June 2035 and gives the last date.
  const struct {
    int year;
    int displayedMonth;
    QDate expected;
  } cases[] = {
      {2030, 3, QDate(2030, 3, 1)},
      {1969, 3, first}, // earlier in the year than the first date
      {2035, 6, QDate(2035, 6, 1)},
      {2035, 12, last}, // past the last date
  };
  for (const auto &c : cases)
    EXPECT_EQ(MonthGrid::yearTapValue(c.year, QDate(2025, c.displayedMonth, 1), first, last), c.expected)
        << c.year;
}

TEST(MonthGrid, ArrowKeysMoveTheFocusedDayWithinTheRange) {
  // Left and Right swap their sign under a right-to-left layout, while Up and Down stay a week
  // back and a week forward. An empty delta marks a key the grid does not treat as a move.
  const struct {
    int key;
    Qt::LayoutDirection dir;
    std::optional<int> delta;
  } keys[] = {{Qt::Key_Left, Qt::LeftToRight, -1},       {Qt::Key_Right, Qt::LeftToRight, 1},
              {Qt::Key_Left, Qt::RightToLeft, 1},        {Qt::Key_Right, Qt::RightToLeft, -1},
              {Qt::Key_Up, Qt::RightToLeft, -7},         {Qt::Key_Down, Qt::LeftToRight, 7},
              {Qt::Key_A, Qt::LeftToRight, std::nullopt}};
  for (const auto &k : keys)
    EXPECT_EQ(MonthGrid::arrowDayDelta(k.key, k.dir), k.delta) << k.key;
  const QDate first(2024, 1, 1), last(2024, 12, 31);
  EXPECT_EQ(MonthGrid::moveFocusedDay(QDate(2024, 1, 31), 1, first, last), QDate(2024, 2, 1));
  // A step that would leave the range is dropped, not shortened: 3 January less 7 days is in 2023,
  // so the day stays put instead of going to 1 January.
  EXPECT_EQ(MonthGrid::moveFocusedDay(QDate(2024, 1, 3), -7, first, last), QDate(2024, 1, 3));
  EXPECT_EQ(MonthGrid::moveFocusedDay(QDate(2024, 12, 30), 7, first, last), QDate(2024, 12, 30));
}

// ---- the control ----

class MonthGridPickerTest : public ::testing::Test {
protected:
  void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
  // Builds a picker whose reports land in reported_. The callback holds this fixture, so the
  // picker must not outlive it; the tests keep it in a local. Passing shown as false leaves the
  // widget hidden, for a test that needs the state before the grid has had focus.
  std::unique_ptr<MonthGridPicker> make(QDate initial, QDate first = QDate(1969, 12, 31),
                                        QDate last = QDate(2035, 12, 4), bool shown = true) {
    MonthGridPicker::Options o;
    o.initialDate = initial;
    o.firstDate = first;
    o.lastDate = last;
    o.currentDate = QDate(2025, 12, 6);
    o.onDateChanged = [this](const QDate &d) { reported_.push_back(d); };
    auto picker = std::make_unique<MonthGridPicker>(std::move(o),
                                                    PickerLocalizations(QLocale(QStringLiteral("en_US"))));
    if (shown)
      picker->show();
    return picker;
  }
  // Exists before a test body makes its picker, so the picker's animations start on virtual time.
  test::ScopedVirtualClock clock_;
  std::vector<QDate> reported_;
};

TEST_F(MonthGridPickerTest, DayTapReportsTheDayAndSelectsIt) {
  auto picker = make(QDate(2025, 12, 6));
  EXPECT_EQ(picker->modeToggleTitle(), QStringLiteral("December 2025"));
  EXPECT_EQ(picker->weekdayHeaders().join(QString()), QStringLiteral("SMTWTFS"));
  EXPECT_EQ(picker->leadingBlankCount(), 1); // 1 December 2025 is a Monday
  ASSERT_NE(picker->dayButton(24), nullptr);
  picker->dayButton(24)->onTap();
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0], QDate(2025, 12, 24));
  EXPECT_EQ(picker->selectedDate(), QDate(2025, 12, 24));
  EXPECT_EQ(picker->focusedDay(), QDate(2025, 12, 24));
}

TEST_F(MonthGridPickerTest, ArrowsStopAtTheEndsOfTheRangeButDaysDoNot) {
  const struct {
    QDate initial;
    bool previous, next;
  } cases[] = {
      {QDate(1969, 12, 31), false, true}, {QDate(2030, 5, 5), true, true}, {QDate(2035, 12, 1), true, false}};
  for (const auto &c : cases) {
    auto picker = make(c.initial);
    // Both arrows compare months: 1 December 2035 is three days short of the last date, yet the
    // next arrow is off because December is the last month.
    EXPECT_EQ(!picker->previousMonthButton()->isNotActionable(), c.previous)
        << c.initial.toString().toStdString();
    EXPECT_EQ(!picker->nextMonthButton()->isNotActionable(), c.next) << c.initial.toString().toStdString();
  }
  // Past the last date, within its month, a day still reports.
  auto picker = make(QDate(2035, 12, 1));
  picker->dayButton(20)->onTap();
  EXPECT_EQ(reported_.back(), QDate(2035, 12, 20));
}

TEST_F(MonthGridPickerTest, PagingChangesTheDisplayedMonthAndReportsNothing) {
  auto picker = make(QDate(2025, 12, 6));
  picker->showNextMonth();
  EXPECT_TRUE(picker->isPaging());
  clock_->advance(MonthGridPicker::kPageMs + 20);
  EXPECT_FALSE(picker->isPaging());
  EXPECT_EQ(picker->displayedMonth(), QDate(2026, 1, 1));
  EXPECT_EQ(picker->modeToggleTitle(), QStringLiteral("January 2026"));
  EXPECT_EQ(picker->lastAnnouncement(), QStringLiteral("January 2026"));
  picker->showPreviousMonth();
  picker->showPreviousMonth(); // a second press while paging lands on the month before
  // Room for two turns one after the other: January 2026 to December, then to November 2025.
  clock_->advance(2 * MonthGridPicker::kPageMs + 40);
  EXPECT_EQ(picker->displayedMonth(), QDate(2025, 11, 1));
  EXPECT_TRUE(reported_.empty());
}

TEST_F(MonthGridPickerTest, YearModeRoundTrip) {
  auto picker = make(QDate(2025, 3, 10));
  picker->modeToggleButton()->onTap();
  EXPECT_EQ(picker->mode(), PickerMode::year);
  // 250 ms is enough for the toggle to come to rest at half a turn; the mode itself has already
  // changed at the tap.
  clock_->advance(250);
  EXPECT_DOUBLE_EQ(picker->modeToggleTurns(), 0.5);
  EXPECT_EQ(picker->lastAnnouncement(), QStringLiteral("2025"));
  // The selected year's row is the third visible row.
  EXPECT_DOUBLE_EQ(picker->yearScrollOffset(), (2025 - 1969) / 3 * 52.0 - 2 * 52.0);
  for (int year = 1969; year <= 2035; ++year)
    ASSERT_FALSE(picker->yearButton(year)->isNotActionable())
        << "every year of the range is tappable " << year;
  EXPECT_TRUE(picker->yearButton(2025)->isSelected());
  // Back without a year: same month, nothing reported.
  picker->modeToggleButton()->onTap();
  EXPECT_EQ(picker->mode(), PickerMode::day);
  EXPECT_EQ(picker->displayedMonth(), QDate(2025, 3, 1));
  // A year shows its month in day mode; a year before the first date's month clamps.
  picker->modeToggleButton()->onTap();
  // The displayed month is March, so this tap asks for March 1969, which is held to the first
  // date, 31 December 1969. The selected date stays as it was, because a year tap changes what is
  // shown and picks no day.
  picker->yearButton(1969)->onTap();
  EXPECT_EQ(picker->mode(), PickerMode::day);
  EXPECT_EQ(picker->displayedMonth(), QDate(1969, 12, 1));
  EXPECT_EQ(picker->selectedDate(), QDate(2025, 3, 10));
  EXPECT_TRUE(reported_.empty());
}

TEST_F(MonthGridPickerTest, ANewInitialDateShowsAndSelectsItInTheSameMode) {
  auto picker = make(QDate(2025, 12, 6));
  picker->setInitialDate(QDate(2027, 4, 9));
  EXPECT_EQ(picker->displayedMonth(), QDate(2027, 4, 1));
  EXPECT_EQ(picker->selectedDate(), QDate(2027, 4, 9));
  EXPECT_EQ(picker->modeToggleTitle(), QStringLiteral("April 2027"));
  picker->toggleMode();
  // In year mode the new date moves the selection among the years and leaves the mode alone.
  picker->setInitialDate(QDate(2030, 1, 2));
  EXPECT_EQ(picker->mode(), PickerMode::year);
  EXPECT_TRUE(picker->yearButton(2030)->isSelected());
  EXPECT_TRUE(reported_.empty());
}

TEST_F(MonthGridPickerTest, ShortRangesGreyTheYearsAroundIt) {
  // Ten years are padded to 18 cells with 4 in front, so the grid runs from 1966 to 1966 + 17 =
  // 1983. The padding years have buttons, but they cannot be tapped.
  auto picker = make(QDate(1975, 6, 1), QDate(1970, 1, 1), QDate(1979, 12, 31));
  picker->toggleMode();
  EXPECT_EQ(picker->yearScrollOffset(), 0);
  ASSERT_NE(picker->yearButton(1966), nullptr);
  EXPECT_TRUE(picker->yearButton(1966)->isNotActionable());
  EXPECT_FALSE(picker->yearButton(1970)->isNotActionable());
  EXPECT_TRUE(picker->yearButton(1983)->isNotActionable());
}

TEST_F(MonthGridPickerTest, KeyboardMovesTheFocusedDay) {
  auto picker = make(QDate(2025, 12, 30), QDate(1969, 12, 31), QDate(2035, 12, 4), false);
  QWidget *grid = picker->dayGridFocusArea();
  // No day focused yet (the grid never had focus): an arrow does nothing.
  QKeyEvent early(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // Sent straight to the grid, so the key arrives although the widget is hidden and has no focus.
  QCoreApplication::sendEvent(grid, &early);
  EXPECT_FALSE(picker->focusedDay());
  picker->show();
  picker->activateWindow();
  grid->setFocus(Qt::TabFocusReason);
  // setFocus delivers a focus event only once the window is active, which a test platform may not
  // grant; sending one by hand makes the grid take up its day either way.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(grid, &in);
  EXPECT_EQ(picker->focusedDay(), QDate(2025, 12, 30));
  QTest::keyClick(grid, Qt::Key_Down);
  // 30 December plus 7 days crosses into 2026. The focused day changes at once, while the page
  // turn needs the clock.
  EXPECT_EQ(picker->focusedDay(), QDate(2026, 1, 6));
  clock_->advance(MonthGridPicker::kPageMs + 20);
  EXPECT_EQ(picker->displayedMonth(), QDate(2026, 1, 1)) << "the page follows the focused day";
  QTest::keyClick(grid, Qt::Key_Return);
  // Return acts as a tap on the focused day. A count of one also shows that the arrow key reported
  // nothing.
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0], QDate(2026, 1, 6));
}

} // namespace
