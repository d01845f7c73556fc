// The calendar tab's app bar: its keys per view, their titles, the tab rule.
#include "features/calendar/presentation/screens/calendar_screen_appbar.h"

#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "features/common/popups/popup_menu.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct Recorded {
  std::vector<std::string> calls;
  std::vector<CalendarView> views;
};

CalendarScreenAppbar::Callbacks recorder(Recorded &r) {
  CalendarScreenAppbar::Callbacks c;
  c.onToday = [&r] { r.calls.push_back("today"); };
  c.onPrevious = [&r] { r.calls.push_back("previous page"); };
  c.onNext = [&r] { r.calls.push_back("next page"); };
  c.onPreviousDay = [&r] { r.calls.push_back("previous day"); };
  c.onNextDay = [&r] { r.calls.push_back("next day"); };
  c.onViewChanged = [&r](CalendarView v) { r.views.push_back(v); };
  return c;
}

// Presses a combination (Ctrl first when asked) and lets go again.
bool press(int qtKey, bool withCtrl) {
  auto &keys = KeyRegistry::instance();
  const LogicalKeyboardKey ctrl = LogicalKeyboardKey::fromQtKey(Qt::Key_Control);
  if (withCtrl)
    keys.dispatch({KeyEvent::Kind::down, ctrl, Qt::Key_Control, QString()});
  const LogicalKeyboardKey key = LogicalKeyboardKey::fromQtKey(qtKey);
  const bool handled = keys.dispatch({KeyEvent::Kind::down, key, qtKey, QString()});
  keys.dispatch({KeyEvent::Kind::up, key, qtKey, QString()});
  if (withCtrl)
    keys.dispatch({KeyEvent::Kind::up, ctrl, Qt::Key_Control, QString()});
  return handled;
}

class CalendarScreenAppbarTest : public ::testing::Test {
protected:
  CalendarScreenAppbarTest() : previousTab_(tabNotifier().value()) {
    tabNotifier().setValue(TabType::calendar);
  }
  ~CalendarScreenAppbarTest() override {
    tabNotifier().setValue(previousTab_);
    KeyRegistry::instance().clearHeldKeys();
  }
  TabType previousTab_;
};

TEST_F(CalendarScreenAppbarTest, KeysPerView) {
  const struct {
    CalendarView view;
    int key;
    bool ctrl;
    const char *call; // nullptr: nothing is called
  } cases[] = {
      {CalendarView::week, Qt::Key_Left, true, "previous page"},
      {CalendarView::week, Qt::Key_Right, true, "next page"},
      {CalendarView::week, Qt::Key_Left, false, "previous day"},
      {CalendarView::week, Qt::Key_Right, false, "next day"},
      {CalendarView::week, Qt::Key_T, true, "today"},
      {CalendarView::threeDays, Qt::Key_Right, true, "next page"},
      {CalendarView::threeDays, Qt::Key_Right, false, "next day"},
      {CalendarView::month, Qt::Key_Left, true, "previous page"},
      // Only the plain arrows are bound in the day view.
      {CalendarView::day, Qt::Key_Left, true, nullptr},
      {CalendarView::day, Qt::Key_Left, false, "previous day"},
      {CalendarView::day, Qt::Key_T, false, nullptr},
  };
  for (const auto &c : cases) {
    Recorded r;
    CalendarScreenAppbar bar(recorder(r));
    bar.resize(900, 56);
    bar.setView(c.view);
    bar.show();
    QCoreApplication::processEvents();
    press(c.key, c.ctrl);
    const std::vector<std::string> expected =
        c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
    EXPECT_EQ(r.calls, expected) << int(c.view) << " key " << c.key << " ctrl " << c.ctrl;
  }
}

TEST_F(CalendarScreenAppbarTest, ViewKeysSwitchOnlyOnTheCalendarTab) {
  const std::pair<int, CalendarView> cases[] = {
      {Qt::Key_1, CalendarView::day},  {Qt::Key_2, CalendarView::twoDays}, {Qt::Key_6, CalendarView::sixDays},
      {Qt::Key_7, CalendarView::week}, {Qt::Key_W, CalendarView::week},    {Qt::Key_M, CalendarView::month},
  };
  for (const auto &[key, view] : cases) {
    Recorded r;
    CalendarScreenAppbar bar(recorder(r));
    bar.setView(view == CalendarView::day ? CalendarView::month : CalendarView::day);
    bar.show();
    QCoreApplication::processEvents();
    press(key, false);
    EXPECT_EQ(r.views, std::vector<CalendarView>{view}) << key;
    EXPECT_EQ(bar.view(), view) << key;
  }
  Recorded r;
  CalendarScreenAppbar bar(recorder(r));
  bar.show();
  QCoreApplication::processEvents();
  tabNotifier().setValue(TabType::mail);
  press(Qt::Key_7, false);
  press(Qt::Key_W, false);
  EXPECT_TRUE(r.views.empty());
}

TEST(CalendarScreenAppbarTitles, PagingTitlesAndViewGlyphs) {
  const struct {
    CalendarView view;
    const char *previous, *next;
  } cases[] = {
      {CalendarView::day, "", ""},
      {CalendarView::twoDays, "Previous 2 days", "Next 2 days"},
      {CalendarView::threeDays, "Previous 3 days", "Next 3 days"},
      {CalendarView::sixDays, "Previous 6 days", "Next 6 days"},
      {CalendarView::week, "Previous week", "Next week"},
      {CalendarView::month, "Previous month", "Next month"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(calendarPageShortcutTitle(c.view, false), QString::fromLatin1(c.previous));
    EXPECT_EQ(calendarPageShortcutTitle(c.view, true), QString::fromLatin1(c.next));
  }
  const std::vector<char32_t> glyphs = {59529, 59601, 59588, 59451, 59452, 59570, 59616, 59505};
  for (std::size_t i = 0; i < calendarTabViews().size(); ++i)
    EXPECT_EQ(calendarTabViewGlyph(calendarTabViews()[i]), glyphs[i]) << i;
}

TEST(CalendarScreenAppbarLayout, WideHidesTheTitle) {
  CalendarScreenAppbar bar({});
  bar.setTitleDate(QDate(2027, 1, 31));
  EXPECT_EQ(bar.titleText(), QStringLiteral("Jan 2027"));
  bar.setLayoutFlags(false, true);
  EXPECT_FALSE(bar.titleVisible());
  bar.setLayoutFlags(false, false);
  EXPECT_TRUE(bar.titleVisible());
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(SideCalendarAppBar, MonthArrowsKeepTheDayOrTakeTheMonthsLastDay) {
  const struct {
    QDate from;
    int months;
    QDate expected;
  } cases[] = {
      {QDate(2027, 1, 31), 1, QDate(2027, 2, 28)},
      {QDate(2028, 1, 31), 1, QDate(2028, 2, 29)}, // a leap year
      {QDate(2027, 3, 31), -1, QDate(2027, 2, 28)},
      {QDate(2027, 1, 15), -1, QDate(2026, 12, 15)}, // into the year before
      {QDate(2026, 12, 31), 1, QDate(2027, 1, 31)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SideCalendarAppBar::monthAway(c.from, c.months), c.expected)
        << c.from.toString(Qt::ISODate).toStdString() << " " << c.months;

  std::vector<QDate> sent;
  SideCalendarAppBar bar([&sent](const QDate &d) { sent.push_back(d); });
  bar.setDate(QDate(2027, 1, 31));
  EXPECT_EQ(bar.titleText(), QStringLiteral("Jan 2027"));
  bar.show();
  const auto click = [](ZarizoButton *b) {
    QTest::mouseClick(b->surface(), Qt::LeftButton, {}, b->surface()->rect().center());
  };
  click(bar.nextButton());
  click(bar.previousButton());
  EXPECT_EQ(sent, (std::vector<QDate>{QDate(2027, 2, 28), QDate(2026, 12, 31)}));
  ASSERT_TRUE(bar.nextButton()->options());
  EXPECT_EQ(bar.nextButton()->options()->message, QStringLiteral("Next month"));
}

} // namespace
} // namespace zarizo
