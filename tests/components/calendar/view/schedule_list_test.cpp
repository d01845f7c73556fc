// The schedule list as the user meets it: texts, sticky labels, taps,
// hover, scroll tracking, and where the component places it.
#include "components/calendar/render/layer_container.h"
#include "components/calendar/view/schedule_list.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "support/virtual_clock.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

WallTime at(int y, int m, int d, int h = 0, int mi = 0) {
  return WallTime::fromFields(y, m, d, h, mi);
}

CalendarItem meeting(WallTime start, int minutes, const char *id, bool allDay = false) {
  CalendarItem i;
  i.startTime = i.actualStartTime = start;
  i.endTime = i.actualEndTime = start.plusSeconds(minutes * 60LL);
  i.exactStartTime = i.startTime;
  i.exactEndTime = i.endTime;
  i.isAllDay = allDay;
  i.id = i.subject = QString::fromLatin1(id);
  return i;
}

TEST(SchedulePaintersTest, WeekHeaderTextsAndLabels) {
  const struct {
    WallTime start, end;
    const char *month, *range;
  } cases[] = {{at(2025, 3, 2), at(2025, 3, 8), "Mar", "  02 - 08"},
               {at(2025, 2, 28), at(2025, 3, 6), "Feb", "  28 -  06"}};
  for (const auto &c : cases) {
    const auto [month, range] = SchedulePainters::weekHeaderParts(c.start, c.end);
    EXPECT_EQ(month, QString::fromLatin1(c.month));
    EXPECT_EQ(range, QString::fromLatin1(c.range));
  }
  EXPECT_EQ(SchedulePainters::weekHeaderAccessibility(at(2025, 3, 2), at(2025, 3, 8)),
            QStringLiteral("March 02 to March 08"));
  EXPECT_EQ(SchedulePainters::dayLabelAccessibility(at(2025, 3, 5)), QStringLiteral("W 05 March 2025"));
}

// A list of 1000 × 600 around Wednesday 5 March 2025, 10:00, weeks from
// Sunday.
struct ListFixture {
  std::vector<CalendarItem> records;
  ScheduleList list{[] { return at(2025, 3, 5, 10); }};
  std::vector<CalendarTapInfo> taps;
  std::vector<WallTime> scrolled;

  explicit ListFixture(std::vector<CalendarItem> items, WallTime display = at(2025, 3, 5)) {
    records = std::move(items);
    list.resize(1000, 600);
    list.setFirstDayOfWeek(7);
    list.setRecords(&records);
    list.setOnTap([this](const CalendarTapInfo &info) { taps.push_back(info); });
    list.setOnAgendaDateScrolled([this](WallTime d) { scrolled.push_back(d); });
    list.reset(display);
  }
  const ScheduleItemRecord &anchor() const { return list.weeks().forwardRecords().at(0); }
  // Content offset -> widget y.
  double y(double contentOffset) const { return contentOffset - list.offset(); }
  void hover(double x, double yy) {
    const QPointF p(x, yy);
    QMouseEvent move(QEvent::MouseMove, p, list.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &move);
  }
  void click(double x, double yy) {
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(x), static_cast<int>(yy)));
  }
};

TEST(ScheduleListTest, OpensAtTodaysRow) {
  ListFixture f({meeting(at(2025, 3, 3, 9), 60, "mon"), meeting(at(2025, 3, 5, 9), 60, "wed")});
  ASSERT_EQ(f.anchor().rowDates.size(), 2u);
  EXPECT_DOUBLE_EQ(f.list.offset(), f.anchor().rowPositions[1]);
  ASSERT_FALSE(f.scrolled.empty());
  EXPECT_EQ(f.scrolled.back(), at(2025, 3, 5));
}

TEST(ScheduleListTest, TapBandsAndTheLabelColumn) {
  ListFixture f({meeting(at(2025, 3, 5, 9), 60, "a"), meeting(at(2025, 3, 5, 11), 60, "b")});
  const double top = f.y(f.anchor().rowPositions[0]);
  const struct {
    const char *name;
    double x, localY;
    std::optional<CalendarHitTarget> target;
    std::size_t appointments;
  } cases[] = {
      {"above the first band", 300, 5, std::nullopt, 0},
      {"first band", 300, 6, CalendarHitTarget::appointment, 1},
      {"second band", 300, 58, CalendarHitTarget::appointment, 1},
      {"label column", 20, 30, CalendarHitTarget::viewHeader, 2},
  };
  for (const auto &c : cases) {
    f.taps.clear();
    f.click(c.x, top + c.localY);
    if (!c.target) {
      EXPECT_TRUE(f.taps.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(f.taps.size(), 1u) << c.name;
    EXPECT_EQ(f.taps[0].targetElement, *c.target) << c.name;
    EXPECT_EQ(f.taps[0].date, at(2025, 3, 5)) << c.name;
    ASSERT_TRUE(f.taps[0].appointments) << c.name;
    EXPECT_EQ(f.taps[0].appointments->size(), c.appointments) << c.name;
    EXPECT_FALSE(f.taps[0].rect) << c.name;
  }
  // The second band is the second appointment alone.
  f.taps.clear();
  f.click(300, top + 60);
  ASSERT_EQ(f.taps.size(), 1u);
  EXPECT_EQ(std::any_cast<Appointment>(f.taps[0].appointments->front()).subject, QStringLiteral("b"));
}

TEST(ScheduleListTest, ANoEventsRowReportsACellOrAnEmptyDay) {
  ListFixture f({}, at(2025, 3, 5));
  // The anchor week has only today's "No events" row under its header.
  const double rowTop = f.y(0) + 20;
  f.click(300, rowTop + 10);
  ASSERT_EQ(f.taps.size(), 1u);
  EXPECT_EQ(f.taps[0].targetElement, CalendarHitTarget::calendarCell);
  EXPECT_TRUE(f.taps[0].appointments->empty());
  f.click(20, rowTop + 10);
  ASSERT_EQ(f.taps.size(), 2u);
  EXPECT_EQ(f.taps[1].targetElement, CalendarHitTarget::viewHeader);
  EXPECT_TRUE(f.taps[1].appointments->empty());
}

TEST(ScheduleListTest, TheLabelButtonsCallTheirDateCallbacks) {
  ListFixture f({meeting(at(2025, 3, 5, 9), 60, "a")});
  std::vector<WallTime> days, weeks;
  ScheduleListSettings settings;
  settings.dayLabelSettings.dateCallback = [&](WallTime d) { days.push_back(d); };
  settings.weekLabelSettings.dateCallback = [&](WallTime d) { weeks.push_back(d); };
  f.list.setSettings(settings);
  f.list.setOffset(0);
  f.click(20, f.y(f.anchor().rowPositions[0]) + 20);
  f.click(300, f.y(0) + 10); // the anchor week's header
  EXPECT_EQ(days, std::vector<WallTime>{at(2025, 3, 5)});
  EXPECT_EQ(weeks, std::vector<WallTime>{at(2025, 3, 2)});
  EXPECT_TRUE(f.taps.empty());
}

TEST(ScheduleListTest, TheDayLabelStaysAtTheTopWhileItsRowShows) {
  std::vector<CalendarItem> many;
  for (int i = 0; i < 12; ++i)
    many.push_back(meeting(at(2025, 3, 5, 8).plusSeconds(i * 1800LL), 30, "m"));
  ListFixture f(many);
  const double rowTop = f.anchor().rowPositions[0];
  const double rowHeight = 6.0 * 13 + 12 * 46;
  const auto labelTop = [&] {
    for (const auto &e : f.list.accessibleEntries())
      if (e.label == QStringLiteral("W 05 March 2025"))
        return std::optional<double>(e.rect.top());
    return std::optional<double>();
  };
  const struct {
    const char *name;
    double offset;
    double top; // in the widget
  } cases[] = {
      {"row below the top edge", rowTop - 50, 50},
      {"row half out at the top", rowTop + rowHeight / 2, 0},
      {"only the label's height left", rowTop + rowHeight - 58, 0},
      {"less than that left", rowTop + rowHeight - 30, -28},
  };
  for (const auto &c : cases) {
    f.list.setOffset(c.offset);
    const auto top = labelTop();
    ASSERT_TRUE(top) << c.name;
    EXPECT_NEAR(*top, c.top, 1e-9) << c.name;
  }
}

TEST(ScheduleListTest, ScrollingReportsTheRowAtTheTopEdge) {
  ListFixture f({meeting(at(2025, 3, 3, 9), 60, "mon"), meeting(at(2025, 3, 6, 9), 60, "thu")});
  f.scrolled.clear();
  f.list.setOffset(5); // in the week header: nothing to report
  EXPECT_TRUE(f.scrolled.empty());
  f.list.setOffset(f.anchor().rowPositions[1] + 1);
  ASSERT_EQ(f.scrolled.size(), 1u);
  EXPECT_EQ(f.scrolled.back(), at(2025, 3, 6));
  // The week before (23 February to 1 March) has no rows and ends with the
  // March header: below it the week reads as its last day, above it as its
  // start.
  f.list.setOffset(-1);
  EXPECT_EQ(f.scrolled.back(), at(2025, 3, 1));
  f.list.setOffset(-20);
  EXPECT_EQ(f.scrolled.back(), at(2025, 2, 23));
  EXPECT_EQ(f.list.currentDate(), at(2025, 2, 23));
}

TEST(ScheduleListTest, AFarJumpBuildsTheWeeksBetweenFirst) {
  ListFixture f({meeting(at(2025, 3, 5, 9), 60, "a")});
  f.list.setOffset(40 * 26); // a scroll-bar jump 40 empty weeks down
  EXPECT_GE(f.list.weeks().forwardRecords().size(), 40u);
  f.list.setOffset(-40 * 26);
  EXPECT_GE(f.list.weeks().backwardRecords().size(), 39u);
  const auto rect = f.list.itemRect(-40);
  ASSERT_TRUE(rect);
  EXPECT_LT(rect->top(), 600);
}

TEST(ScheduleListTest, HoverSetsOneNotifierAndMobileChangesNothing) {
  ListFixture f({meeting(at(2025, 3, 5, 9), 60, "a")});
  const double top = f.y(f.anchor().rowPositions[0]);
  f.hover(20, top + 20);
  ASSERT_TRUE(f.list.agendaDateHover().value());
  EXPECT_EQ(f.list.agendaDateHover().value()->hoveringDate, at(2025, 3, 5));
  EXPECT_FALSE(f.list.agendaViewHover().value());
  f.hover(300, top + 20);
  EXPECT_FALSE(f.list.agendaDateHover().value());
  ASSERT_TRUE(f.list.agendaViewHover().value());
  EXPECT_DOUBLE_EQ(f.list.agendaViewHover().value()->hoveringOffset.x(), 300 - 44);

  ListFixture mobile({meeting(at(2025, 3, 5, 9), 60, "a")});
  mobile.list.setMobilePlatform(true);
  mobile.hover(20, mobile.y(mobile.anchor().rowPositions[0]) + 20);
  EXPECT_FALSE(mobile.list.agendaDateHover().value());
  EXPECT_FALSE(mobile.list.agendaViewHover().value());
}

// Where the rows' appointments and labels lie against the scroll bar, both
// ways round.
TEST(ScheduleListTest, RowsKeepClearOfTheScrollBar) {
  for (const bool rtl : {false, true}) {
    ListFixture f({meeting(at(2025, 3, 5, 9), 60, "Planning")});
    f.list.setRtl(rtl);
    f.list.setOffset(0);
    const auto *bar = f.list.findChild<QScrollBar *>();
    ASSERT_NE(bar, nullptr);
    const QRectF lane = bar->geometry();
    const auto rect = f.list.itemRect(0);
    ASSERT_TRUE(rect);
    EXPECT_FALSE(rect->intersects(lane)) << rtl;
    EXPECT_DOUBLE_EQ(rect->width(), 1000 - lane.width()) << rtl;
    const auto entries = f.list.accessibleEntries();
    const auto tile = std::find_if(entries.begin(), entries.end(),
                                   [](const SemanticsEntry &e) { return e.label.startsWith("Planning"); });
    ASSERT_NE(tile, entries.end()) << rtl;
    EXPECT_FALSE(tile->rect.intersects(lane)) << rtl;
    // The bar's lane, then the rows' own 6-pixel end margin.
    EXPECT_NEAR(rtl ? tile->rect.left() : 1000 - tile->rect.right(), lane.width() + 6, 1e-9) << rtl;
    // A tap on the tile's last pixels still lands on the appointment.
    f.taps.clear();
    f.click(rtl ? tile->rect.left() + 2 : tile->rect.right() - 2, tile->rect.center().y());
    ASSERT_EQ(f.taps.size(), 1u) << rtl;
    EXPECT_EQ(f.taps[0].targetElement, CalendarHitTarget::appointment) << rtl;
  }
}

// Collects what the list's surfaces are asked to repaint.
struct PaintSpy : QObject {
  QRegion painted;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && !qobject_cast<QScrollBar *>(watched)) {
      auto *w = static_cast<QWidget *>(watched);
      painted += static_cast<QPaintEvent *>(event)->region().translated(w->mapTo(w->window(), QPoint()));
    }
    return false;
  }
};

TEST(ScheduleListTest, HoverRepaintsOnlyTheHoveredDatesRows) {
  ListFixture f({meeting(at(2025, 3, 3, 9), 60, "mon"), meeting(at(2025, 3, 5, 9), 60, "wed")});
  f.list.setOffset(0);
  f.list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.list));
  QCoreApplication::processEvents();
  PaintSpy spy;
  for (QWidget *w : f.list.findChildren<QWidget *>())
    w->installEventFilter(&spy);
  const auto &rec = f.anchor();
  ASSERT_EQ(rec.rowDates.size(), 2u);
  const double monTop = f.y(rec.rowPositions[0]), wedTop = f.y(rec.rowPositions[1]);
  const struct {
    const char *name;
    double x, y;
    double bandTop, bandBottom; // where the repaint may reach, in the widget
  } cases[] = {
      {"over Monday's label", 20, monTop + 10, monTop - 1, wedTop + 1},
      {"over Monday's tile", 300, monTop + 10, monTop - 1, wedTop + 1},
      {"from Monday to Wednesday", 300, wedTop + 10, monTop - 1, f.y(rec.height) + 1},
  };
  for (const auto &c : cases) {
    spy.painted = QRegion();
    f.hover(c.x, c.y);
    QCoreApplication::processEvents();
    const QRect bounds = spy.painted.boundingRect();
    ASSERT_FALSE(bounds.isEmpty()) << c.name;
    EXPECT_GE(bounds.top(), c.bandTop - 1) << c.name;
    EXPECT_LE(bounds.bottom(), c.bandBottom + 1) << c.name;
    EXPECT_LT(bounds.height(), 600) << c.name;
  }
  // The same hover again asks for nothing.
  spy.painted = QRegion();
  f.hover(300, wedTop + 10);
  QCoreApplication::processEvents();
  EXPECT_TRUE(spy.painted.isEmpty() || spy.painted.boundingRect().bottom() <= f.y(rec.height) + 2);
}

// Under the month grid the hover names the month's selected date, with a
// label column of 15% of the width at most 60, none while nothing is
// selected.
TEST(ScheduleListTest, MonthAgendaHoverUsesTheSelectedDateAndItsLabelWidth) {
  const struct {
    const char *name;
    std::optional<WallTime> selected;
    double x;
    bool dateHover, viewHover;
    double reportedX;
  } cases[] = {
      {"nothing selected, left edge", std::nullopt, 20, false, false, 0},
      {"nothing selected, content", std::nullopt, 300, false, false, 0},
      {"selected, inside 60", at(2025, 3, 7), 50, true, false, 50},
      {"selected, just past 60", at(2025, 3, 7), 61, false, true, 1},
      {"selected, content", at(2025, 3, 7), 300, false, true, 240},
  };
  for (const auto &c : cases) {
    ListFixture f({meeting(at(2025, 3, 5, 9), 60, "a")});
    f.list.setMonthAgenda(true);
    const std::optional<WallTime> selected = c.selected;
    f.list.setSelectedDateSource([selected] { return selected; });
    f.hover(c.x, f.y(f.anchor().rowPositions[0]) + 20);
    const auto &date = f.list.agendaDateHover().value();
    const auto &view = f.list.agendaViewHover().value();
    EXPECT_EQ(date.has_value(), c.dateHover) << c.name;
    EXPECT_EQ(view.has_value(), c.viewHover) << c.name;
    const auto &held = date ? date : view;
    if (!held)
      continue;
    EXPECT_EQ(held->hoveringDate, *c.selected) << c.name;
    EXPECT_DOUBLE_EQ(held->hoveringOffset.x(), c.reportedX) << c.name;
  }
}

TEST(ScheduleListTest, AccessibleEntriesNameWhatShows) {
  ListFixture f({meeting(at(2025, 3, 4, 9), 60, "Planning")}, at(2025, 3, 5));
  f.list.setOffset(0);
  f.list.refreshAccessibleEntries();
  QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&f.list.layers());
  ASSERT_NE(node, nullptr);
  std::vector<QString> names;
  for (int i = 0; i < node->childCount(); ++i)
    names.push_back(node->child(i)->text(QAccessible::Name));
  const auto has = [&](const QString &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has(QStringLiteral("March 02 to March 08")));
  EXPECT_TRUE(has(QStringLiteral("T 04 March 2025")));
  EXPECT_TRUE(has(QStringLiteral("W 05 March 2025"))); // today's "No events" row
  EXPECT_TRUE(has(QStringLiteral("No events")));
  EXPECT_TRUE(
      std::any_of(names.begin(), names.end(), [](const QString &n) { return n.startsWith("Planning"); }));
}

TEST(ScheduleListTest, TheComponentPlacesTheListForScheduleAndMonth) {
  test::ScopedVirtualClock clock;
  const struct {
    const char *name;
    CalendarView view;
    std::optional<QSizeF> layout;
    bool shown;
    int height;
  } cases[] = {
      {"schedule view", CalendarView::schedule, std::nullopt, true, 700},
      {"month with a layout size", CalendarView::month, QSizeF(1000, 600), true, 336},
      {"month with a short layout", CalendarView::month, QSizeF(1000, 264), false, 0},
      {"month without a layout size", CalendarView::month, std::nullopt, false, 0},
      {"week", CalendarView::week, QSizeF(1000, 600), false, 0},
  };
  for (const auto &c : cases) {
    ZarizoCalendar calendar;
    calendar.resize(1000, 700);
    calendar.show();
    calendar.setLayoutSize(c.layout);
    calendar.setView(c.view);
    EXPECT_EQ(calendar.scheduleList().isVisible(), c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(calendar.scheduleList().height(), c.height) << c.name;
    }
    EXPECT_EQ(calendar.pager().isVisible(), c.view != CalendarView::schedule) << c.name;
  }
}

} // namespace
} // namespace zarizo
