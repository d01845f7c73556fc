// Overlap columns, tie order, month rows and all-day rows.
#include "calendar_test_support.h"
#include "components/calendar/model/all_day_placement.h"
#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/month_row_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace zarizo;
using zarizo::test::at;

namespace {

// Slot 40 px, body 20 + label 16 + 2 = 38 px of text: a stretch of 57 minutes.
const TimeSlotMetrics kMetrics{40, 20, 16};

struct Column {
  int position;
  int maxPositions;
};

std::map<std::string, Column> columns(std::vector<CalendarItem> &items,
                                      CalendarView view = CalendarView::week) {
  PlacementList views;
  AppointmentOps::setAppointmentPositionAndMaxPosition(views, kMetrics, view, items);
  std::map<std::string, Column> out;
  for (const auto &v : views)
    if (v->appointment)
      out[v->appointment->id.toStdString()] = {v->position, v->maxPositions};
  return out;
}

TEST(OverlapColumnsTest, GoldenCases) {
  struct Case {
    const char *name;
    std::vector<CalendarItem> items;
    std::map<std::string, std::pair<int, int>> expected;
  };
  const WallTime d = at(2025, 3, 5);
  const auto t = [&](int h, int m = 0) { return d.plusSeconds(h * 3600 + m * 60); };
  std::vector<Case> cases = {
      {"same start minute",
       {test::item(t(9), t(10), "a"), test::item(t(9), t(9, 30), "b")},
       {{"a", {0, 2}}, {"b", {1, 2}}}},
      {"an hour apart: no collision, drawn over",
       {test::item(t(9), t(12), "a"), test::item(t(10), t(11), "b")},
       {{"a", {0, 1}}, {"b", {0, 1}}}},
      {"inside the text stretch",
       {test::item(t(9), t(12), "a"), test::item(t(9, 10), t(11), "b")},
       {{"a", {0, 2}}, {"b", {1, 2}}}},
      {"third collides with the second only: column 0",
       {test::item(t(9), t(10), "a"), test::item(t(9, 50), t(11), "b"), test::item(t(10, 30), t(11), "c")},
       {{"a", {0, 2}}, {"b", {1, 2}}, {"c", {0, 2}}}},
      {"dense: four at one minute",
       {test::item(t(9), t(10), "a"), test::item(t(9), t(10), "b"), test::item(t(9), t(10), "c"),
        test::item(t(9), t(10), "d")},
       {{"a", {0, 4}}, {"b", {1, 4}}, {"c", {2, 4}}, {"d", {3, 4}}}},
      {"all-day and 25-hour ones are not laid out here",
       {test::item(t(0), t(0), "allday", true), test::item(t(9), t(34), "long"),
        test::item(t(9), t(10), "a")},
       {{"a", {0, 1}}}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = columns(c.items);
    ASSERT_EQ(got.size(), c.expected.size());
    for (const auto &[id, pm] : c.expected) {
      ASSERT_TRUE(got.count(id)) << id;
      EXPECT_EQ(got.at(id).position, pm.first) << id;
      EXPECT_EQ(got.at(id).maxPositions, pm.second) << id;
    }
  }
}

TEST(OverlapColumnsTest, CancelledTasksAndWeekendsOfAWorkWeekGetNoView) {
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 5, 9), at(2025, 3, 5, 10), "cancelled"),
                                     test::item(at(2025, 3, 8, 9), at(2025, 3, 8, 10), "saturday"),
                                     test::item(at(2025, 3, 5, 9), at(2025, 3, 5, 10), "open")};
  items[0].tie.kind = ItemTieKeys::Kind::task;
  items[0].cancelled = true;
  const auto got = columns(items, CalendarView::workWeek);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(got.count("open"));
}

TEST(OverlapColumnsTest, TimelineWidensAllDayToWholeDays) {
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 5, 9), at(2025, 3, 6, 9), "allday", true)};
  const auto got = columns(items, CalendarView::timelineWeek);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(items[0].actualStartTime, at(2025, 3, 5));
  EXPECT_EQ(items[0].actualEndTime, at(2025, 3, 6, 23, 59, 59));
}

// The steps of the column layout as written, one scan over every placed view
// and every group member: the oracle of the windowed layout.
std::vector<Column> plainColumns(std::vector<CalendarItem> items) {
  std::vector<CalendarItem *> order;
  for (auto &i : items)
    order.push_back(&i);
  std::stable_sort(order.begin(), order.end(), [](const CalendarItem *a, const CalendarItem *b) {
    return a->actualStartTime < b->actualStartTime;
  });
  struct View {
    CalendarItem *item;
    int position = -1, max = -1, group = -1;
  };
  std::vector<View> placed;
  std::vector<std::vector<int>> groups;
  int width = 1;
  for (CalendarItem *a : order) {
    View v{a};
    int g = -1;
    for (int j = 0; j < width; ++j) {
      bool occupied = false;
      for (std::size_t w = 0; w < placed.size(); ++w)
        if (placed[w].position == j &&
            AppointmentOps::intersectsInDayView(kMetrics, CalendarView::week, *a, *placed[w].item)) {
          occupied = true;
          if (g < 0)
            g = placed[w].group;
          break;
        }
      if (!occupied && v.position < 0)
        v.position = j;
    }
    placed.push_back(v);
    View &pv = placed.back();
    if (pv.position < 0) {
      int e = 0;
      for (int m : groups[static_cast<std::size_t>(g)])
        e = std::max(e, placed[static_cast<std::size_t>(m)].max);
      pv.position = e;
      groups[static_cast<std::size_t>(g)].push_back(static_cast<int>(placed.size()) - 1);
      for (int m : groups[static_cast<std::size_t>(g)])
        placed[static_cast<std::size_t>(m)].max = e + 1;
      pv.group = g;
      if (width <= e)
        width = e + 1;
    } else {
      int dd = 1;
      if (g < 0) {
        g = static_cast<int>(groups.size());
        groups.emplace_back();
      } else {
        int m = 0;
        for (int k : groups[static_cast<std::size_t>(g)])
          m = std::max(m, placed[static_cast<std::size_t>(k)].max);
        dd = m == pv.position ? m + 1 : m;
      }
      groups[static_cast<std::size_t>(g)].push_back(static_cast<int>(placed.size()) - 1);
      for (int k : groups[static_cast<std::size_t>(g)])
        placed[static_cast<std::size_t>(k)].max = dd;
      pv.group = g;
      if (width <= dd)
        width = dd + 1;
    }
  }
  std::vector<Column> out(items.size());
  for (const View &v : placed)
    out[static_cast<std::size_t>(v.item - items.data())] = {v.position, v.max};
  return out;
}

TEST(OverlapColumnsTest, MatchesThePlainStepsOnRandomWeeks) {
  std::mt19937 random(7);
  for (int week = 0; week < 40; ++week) {
    std::vector<CalendarItem> items;
    const int n = 20 + static_cast<int>(random() % 180);
    for (int i = 0; i < n; ++i) {
      const WallTime start = at(2025, 3, 3 + static_cast<int>(random() % 7),
                                8 + static_cast<int>(random() % 10), static_cast<int>(random() % 4) * 15);
      const int minutes = 15 + static_cast<int>(random() % 8) * 15;
      items.push_back(test::item(start, start.plusSeconds(minutes * 60), std::to_string(i).c_str()));
    }
    const std::vector<Column> expected = plainColumns(items);
    std::vector<CalendarItem> copy = items;
    PlacementList views;
    AppointmentOps::setAppointmentPositionAndMaxPosition(views, kMetrics, CalendarView::week, copy);
    for (const auto &v : views) {
      const std::size_t i = static_cast<std::size_t>(v->appointment - copy.data());
      EXPECT_EQ(v->position, expected[i].position) << "week " << week << " item " << i;
      EXPECT_EQ(v->maxPositions, expected[i].maxPositions) << "week " << week << " item " << i;
    }
  }
}

CalendarItem event(WallTime start, WallTime end, const char *calendar, const char *id) {
  CalendarItem i = test::item(start, end, id);
  i.tie.kind = ItemTieKeys::Kind::event;
  i.tie.calendarId = QString::fromLatin1(calendar);
  i.tie.eventId = QString::fromLatin1(id);
  return i;
}

CalendarItem task(WallTime start, const char *id, int status, std::optional<qint64> updated,
                  std::optional<qint64> created, bool linked = false) {
  CalendarItem i = test::item(start, start.plusSeconds(3600), id);
  i.tie.kind = ItemTieKeys::Kind::task;
  i.tie.status = status;
  i.tie.updatedMs = updated;
  i.tie.createdMs = created;
  i.tie.hasLinkedEvent = linked;
  return i;
}

TEST(TieOrderTest, Table) {
  const WallTime s = at(2025, 3, 5, 9);
  struct Case {
    const char *name;
    CalendarItem first, second;
  };
  const std::vector<Case> cases = {
      {"calendar id", event(s, s.plusSeconds(3600), "cal-a", "z"),
       event(s, s.plusSeconds(3600), "cal-b", "a")},
      {"event id within a calendar", event(s, s.plusSeconds(3600), "cal", "a"),
       event(s, s.plusSeconds(3600), "cal", "b")},
      {"two-day event before one-hour", event(s, s.plusDays(2), "cal-z", "z"),
       event(s, s.plusSeconds(3600), "cal-a", "a")},
      {"earlier start", event(s, s.plusSeconds(3600), "cal-z", "z"),
       event(s.plusSeconds(60), s.plusSeconds(3600), "cal-a", "a")},
      {"open task before done", task(s, "b", 0, std::nullopt, 2000), task(s, "a", 1, std::nullopt, 1000)},
      {"most recently changed first", task(s, "b", 0, 5000, 1000), task(s, "a", 0, 4000, 3000)},
      {"update time else creation time", task(s, "b", 0, std::nullopt, 6000), task(s, "a", 0, 5000, 1000)},
      {"neither changed: created first", task(s, "b", 0, std::nullopt, 1000),
       task(s, "a", 0, std::nullopt, 2000)},
      {"linked event first", task(s, "b", 2, std::nullopt, 9000, true),
       task(s, "a", 0, std::nullopt, 1, false)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(AppointmentOps::compareAppointments(&c.first, &c.second), 0);
    EXPECT_GT(AppointmentOps::compareAppointments(&c.second, &c.first), 0);
  }
  EXPECT_EQ(AppointmentOps::compareAppointments(nullptr, nullptr), 0);
  EXPECT_LT(AppointmentOps::compareAppointments(nullptr, &cases[0].first), 0);
}

TEST(SpanMarksTest, Table) {
  const auto week = getVisibleDates(at(2025, 3, 2), {}, 7, 7); // Sunday ... Saturday
  CalendarItem crossing = test::item(at(2025, 3, 3, 22), at(2025, 3, 5, 1));
  crossing.subject = QStringLiteral("Trip");
  EXPECT_EQ(AppointmentOps::getSpanAppointmentText(crossing, at(2025, 3, 4)),
            QStringLiteral("Trip (Day 2 / 3)"));
  EXPECT_TRUE(AppointmentOps::canAddSpanIcon(week, test::item(at(2025, 3, 1, 9), at(2025, 3, 3)),
                                             CalendarView::week));
  EXPECT_TRUE(AppointmentOps::canAddSpanIcon(week, test::item(at(2025, 3, 4, 23), at(2025, 3, 5, 1)),
                                             CalendarView::week));
  EXPECT_FALSE(AppointmentOps::canAddSpanIcon(week, test::item(at(2025, 3, 4, 22), at(2025, 3, 5, 0)),
                                              CalendarView::week));
  const auto month = getVisibleDates(at(2025, 3, 1), {}, 7, 42); // from Sunday 23 February
  EXPECT_TRUE(AppointmentOps::canAddSpanIcon(month, test::item(at(2025, 3, 8, 9), at(2025, 3, 10, 9)),
                                             CalendarView::month));
  EXPECT_FALSE(AppointmentOps::canAddSpanIcon(month, test::item(at(2025, 3, 8, 9), at(2025, 3, 10, 9)),
                                              CalendarView::timelineMonth));
}

// --- month rows -------------------------------------------------------------

const std::vector<WallTime> &march2025() {
  static const auto dates = getVisibleDates(at(2025, 3, 1), {}, 7, 42); // 23 Feb ... 5 Apr
  return dates;
}

TEST(MonthRowsTest, BarsPerWeekRowAndRows) {
  std::vector<CalendarItem> items = {
      test::item(at(2025, 3, 7, 9), at(2025, 3, 11, 10), "friday-to-tuesday"),
      test::item(at(2025, 2, 20, 9), at(2025, 2, 24, 9), "before the grid"),
      test::item(at(2025, 4, 4, 9), at(2025, 4, 9, 9), "after the grid"),
      test::item(at(2025, 3, 17), at(2025, 3, 17), "all-day 1", true),
      test::item(at(2025, 3, 17), at(2025, 3, 17), "all-day 2", true),
      test::item(at(2025, 3, 17), at(2025, 3, 17), "all-day 3", true),
      test::item(at(2025, 3, 17, 9), at(2025, 3, 17, 10), "timed"),
  };
  PlacementList views;
  MonthCellMap cells;
  MonthRowOps::updateAppointmentDetails(items, views, march2025(), cells, 0, 41);
  std::map<std::string, std::vector<std::tuple<int, int, int, int>>> bars;
  for (const auto &v : views)
    if (!v->reusable)
      bars[v->appointment->id.toStdString()].emplace_back(v->startIndex, v->endIndex, v->position,
                                                          v->maxPositions);
  for (auto &[id, list] : bars)
    std::sort(list.begin(), list.end());
  // Friday 7 March is cell 12; Tuesday 11 March cell 16.
  EXPECT_EQ(bars["friday-to-tuesday"],
            (std::vector<std::tuple<int, int, int, int>>{{12, 13, 1, 1}, {14, 16, 1, 1}}));
  EXPECT_EQ(std::get<0>(bars["before the grid"].front()), 0);
  EXPECT_EQ(std::get<1>(bars["after the grid"].back()), 41);
  // Monday 17 March is cell 22: three all-day bars, then the timed one.
  EXPECT_EQ(std::get<2>(bars["all-day 1"][0]), 1);
  EXPECT_EQ(std::get<2>(bars["all-day 3"][0]), 3);
  EXPECT_EQ(std::get<2>(bars["timed"][0]), 4);
  EXPECT_EQ(std::get<3>(bars["timed"][0]), 4);
  EXPECT_EQ(std::get<3>(bars["all-day 3"][0]), 4);
  ASSERT_EQ(cells[22].size(), 4u);
  EXPECT_EQ(cells[22].front()->appointment->id, QStringLiteral("all-day 1"));
}

TEST(MonthRowsTest, CellLookupAndEmptyLists) {
  EXPECT_EQ(MonthRowOps::getDateIndex(at(2025, 4, 6), march2025()), -1);
  EXPECT_EQ(MonthRowOps::getDateIndex(at(2025, 2, 23, 15), march2025()), 0);
  EXPECT_EQ(MonthRowOps::getDateIndex(at(2025, 4, 5, 23), march2025()), 41);
  std::vector<CalendarItem> none;
  PlacementList views = {std::make_shared<ItemPlacement>()};
  MonthCellMap cells;
  MonthRowOps::updateAppointmentDetails(none, views, march2025(), cells, 0, 41);
  EXPECT_TRUE(cells.empty());
  EXPECT_TRUE(views[0]->reusable);
  EXPECT_EQ(views[0]->position, -1);
}

// The row steps as written (a scan from the first bar, again after every
// raise): the oracle of the per-cell bookkeeping.
TEST(MonthRowsTest, MatchesThePlainStepsOnRandomMonths) {
  std::mt19937 random(11);
  for (int month = 0; month < 30; ++month) {
    std::vector<CalendarItem> items;
    const int n = 30 + static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) {
      const WallTime start =
          at(2025, 2, 20 + static_cast<int>(random() % 46), static_cast<int>(random() % 24));
      const int hours = random() % 3 == 0 ? static_cast<int>(random() % 120) : 1;
      items.push_back(
          test::item(start, start.plusSeconds(hours * 3600), std::to_string(i).c_str(), random() % 5 == 0));
    }
    PlacementList views;
    MonthCellMap cells;
    MonthRowOps::updateAppointmentDetails(items, views, march2025(), cells, 0, 41);
    struct Bar {
      int start, end, position = 1, max = 1;
      bool used;
    };
    std::vector<Bar> plain;
    for (const auto &v : views)
      plain.push_back(Bar{v->startIndex, v->endIndex, 1, 1, !v->reusable && v->appointment});
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (!plain[i].used)
        continue;
      for (std::size_t j = 0; j < i;) {
        const Bar &o = plain[j];
        if (o.used && o.start <= plain[i].end && plain[i].start <= o.end && o.position == plain[i].position) {
          ++plain[i].position;
          plain[i].max = plain[i].position;
          plain[j].max = plain[i].position;
          j = 0;
          continue;
        }
        ++j;
      }
    }
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (!plain[i].used)
        continue;
      EXPECT_EQ(views[i]->position, plain[i].position) << "month " << month << " bar " << i;
      EXPECT_EQ(views[i]->maxPositions, plain[i].max) << "month " << month << " bar " << i;
    }
  }
}

// --- all-day rows -----------------------------------------------------------

struct AllDayResult {
  std::map<std::string, std::tuple<int, int, int, int>> views; // start, end, row, rows
  double panel = 0;
};

AllDayResult placeWeek(std::vector<CalendarItem> records, CalendarView view = CalendarView::week) {
  // As the records are built from a source.
  for (CalendarItem &r : records)
    r.isSpanned = AppointmentOps::isSpanned(r.actualStartTime, r.actualEndTime);
  const auto week = getVisibleDates(at(2025, 3, 10), {}, 1, 7); // Monday 10 ... Sunday 16 March
  CalendarPlacement placement;
  AllDayPlacementOps::updateVisibleAppointments(placement, records, week, view, QString(), kMetrics);
  AllDayResult out;
  for (const auto &v : placement.allDayViews)
    out.views[v->appointment->id.toStdString()] = {v->startIndex, v->endIndex, v->position, v->maxPositions};
  out.panel = placement.allDayPanelExtent;
  return out;
}

TEST(AllDayPlacementTest, SpansRowsAndPanelHeight) {
  {
    SCOPED_TRACE("three on one day");
    const auto r = placeWeek({test::item(at(2025, 3, 12), at(2025, 3, 12), "a", true),
                              test::item(at(2025, 3, 12), at(2025, 3, 12), "b", true),
                              test::item(at(2025, 3, 12), at(2025, 3, 12), "c", true)});
    EXPECT_EQ(std::get<2>(r.views.at("a")), 0);
    EXPECT_EQ(std::get<2>(r.views.at("b")), 1);
    EXPECT_EQ(std::get<2>(r.views.at("c")), 2);
    for (const auto &[id, v] : r.views)
      EXPECT_EQ(std::get<3>(v), 3) << id;
    EXPECT_EQ(r.panel, 63);
  }
  {
    SCOPED_TRACE("spans");
    const auto r = placeWeek({test::item(at(2025, 3, 7, 9), at(2025, 3, 11, 9), "friday to tuesday"),
                              test::item(at(2025, 2, 1), at(2025, 4, 30), "months", true),
                              test::item(at(2025, 3, 18), at(2025, 3, 19), "next week", true)});
    EXPECT_EQ(std::get<0>(r.views.at("friday to tuesday")), 0);
    EXPECT_EQ(std::get<1>(r.views.at("friday to tuesday")), 2);
    EXPECT_EQ(std::get<0>(r.views.at("months")), 0);
    EXPECT_EQ(std::get<1>(r.views.at("months")), 7);
    // Wholly in the next week: the columns it will have there.
    EXPECT_EQ(std::get<0>(r.views.at("next week")), 1);
    EXPECT_EQ(std::get<1>(r.views.at("next week")), 3);
  }
  {
    SCOPED_TRACE("only the neighbours have all-day appointments");
    const auto r = placeWeek({test::item(at(2025, 3, 18), at(2025, 3, 18), "next", true),
                              test::item(at(2025, 3, 5), at(2025, 3, 5), "previous", true)});
    EXPECT_EQ(r.views.size(), 2u);
    EXPECT_EQ(r.panel, 0);
  }
  {
    SCOPED_TRACE("schedule places nothing");
    const auto r =
        placeWeek({test::item(at(2025, 3, 12), at(2025, 3, 12), "a", true)}, CalendarView::schedule);
    EXPECT_TRUE(r.views.empty());
  }
}

TEST(AllDayPlacementTest, WidenedRangeStepsByCalendarDays) {
  test::DeviceTimeZone device("Europe/Berlin");
  // The previous week ends on the Sunday of the spring change: its
  // appointments are chosen like any other day's.
  const auto week = getVisibleDates(at(2025, 3, 31), {}, 1, 7);
  std::vector<CalendarItem> records = {
      test::item(at(2025, 3, 24, 0, 30), at(2025, 3, 24, 1), "first day before"),
      test::item(at(2025, 4, 13, 23), at(2025, 4, 13, 23, 30), "last day after"),
      test::item(at(2025, 3, 23, 23), at(2025, 3, 23, 23, 30), "too early")};
  CalendarPlacement placement;
  AllDayPlacementOps::updateVisibleAppointments(placement, records, week, CalendarView::week, QString(),
                                                kMetrics);
  std::vector<std::string> ids;
  for (const auto &item : placement.visibleAppointments)
    ids.push_back(item.id.toStdString());
  EXPECT_EQ(ids, (std::vector<std::string>{"first day before", "last day after"}));
  EXPECT_EQ(placement.timedViews.size(), 2u);
  // A second pass keeps the views of appointments that stayed.
  const ItemPlacement *kept = placement.timedViews[0].get();
  AllDayPlacementOps::updateVisibleAppointments(placement, records, week, CalendarView::week, QString(),
                                                kMetrics);
  EXPECT_EQ(placement.timedViews[0].get(), kept);
  EXPECT_EQ(widenedRangeDays(CalendarView::workWeek), 0);
  EXPECT_EQ(widenedRangeDays(CalendarView::month), 31);
}

TEST(AllDayPlacementTest, BarsFromThePreviousToTheNextPageCoverThePage) {
  // A page that does not start on a Monday, with bars that start on the
  // previous page and end on the next one's first day or later.
  const auto page = getVisibleDates(at(2025, 3, 11), {}, 1, 7); // Tue 11 .. Mon 17
  const struct {
    const char *name;
    WallTime start, end;
    int startIndex, endIndex;
  } cases[] = {{"endsOnTheDayAfter", at(2025, 3, 7), at(2025, 3, 18), 0, 7},
               {"endsLater", at(2025, 3, 7), at(2025, 3, 20), 0, 7},
               {"startsOnPageEndsOnTheDayAfter", at(2025, 3, 13), at(2025, 3, 18), 2, 7},
               {"startsBeforeEndsOnPage", at(2025, 3, 7), at(2025, 3, 12), 0, 2}};
  for (const auto &c : cases) {
    std::vector<CalendarItem> records = {test::item(c.start, c.end, c.name, true)};
    CalendarPlacement placement;
    AllDayPlacementOps::updateVisibleAppointments(placement, records, page, CalendarView::week, QString(),
                                                  kMetrics);
    ASSERT_EQ(placement.allDayViews.size(), 1u) << c.name;
    EXPECT_EQ(placement.allDayViews[0]->startIndex, c.startIndex) << c.name;
    EXPECT_EQ(placement.allDayViews[0]->endIndex, c.endIndex) << c.name;
  }
}

} // namespace
