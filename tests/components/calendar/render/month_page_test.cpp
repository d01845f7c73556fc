// The month grid's cells and the month boxes' default painting.
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/timed_item_layer.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

std::vector<WallTime> march() {
  return getVisibleDates(WallTime::fromFields(2025, 3, 1), {}, 7, 42);
}

TEST(MonthGridControlTest, CellsRowByRowAndMirrored) {
  MonthGridControl grid;
  grid.resize(700, 600);
  grid.setDates(march(), false);
  EXPECT_EQ(grid.cellRect(0), QRectF(0, 0, 100, 100));
  EXPECT_EQ(grid.cellRect(7), QRectF(0, 100, 100, 100));
  EXPECT_EQ(grid.cellRect(41), QRectF(600, 500, 100, 100));
  grid.setDates(march(), true);
  EXPECT_EQ(grid.cellRect(0), QRectF(600, 0, 100, 100));
  EXPECT_EQ(grid.cellRect(7), QRectF(600, 100, 100, 100));
  // Seven cell widths that do not add up exactly still make rows of seven.
  grid.resize(233, 600);
  grid.setDates(march(), false);
  EXPECT_DOUBLE_EQ(grid.cellRect(7).left(), 0);
  EXPECT_DOUBLE_EQ(grid.cellRect(14).top(), 200);
}

TEST(MonthGridControlTest, EveryDateGetsItsCell) {
  MonthGridControl grid;
  grid.resize(700, 600);
  std::vector<WallTime> asked;
  grid.setCellBuilder([&](WallTime d, const std::vector<WallTime> &) -> std::unique_ptr<MonthCellTile> {
    asked.push_back(d);
    struct Cell : MonthCellTile {
      void paint(QPainter &p, const QRectF &r) const override {
        p.fillRect(r.adjusted(1, 1, -1, -1), Qt::green);
      }
    };
    return std::make_unique<Cell>();
  });
  grid.setDates(march(), false);
  EXPECT_EQ(asked.size(), 42u);
  QImage image(700, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  grid.paintLayer(painter);
  EXPECT_EQ(image.pixelColor(650, 550), QColor(Qt::green));
}

// The darkest and lightest pixels inside a box.
std::pair<int, int> lightnessRange(const QImage &image, QRect box) {
  int darkest = 255, lightest = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const int l = image.pixelColor(x, y).lightness();
      darkest = std::min(darkest, l);
      lightest = std::max(lightest, l);
    }
  return {darkest, lightest};
}

TEST(MonthBoxesTest, TitleColourFollowsTheFillsLuminance) {
  std::vector<CalendarItem> items(2);
  const quint32 colors[] = {0xFFFFF59D, 0xFF0D47A1}; // pale yellow, dark blue
  for (int i = 0; i < 2; ++i) {
    CalendarItem &item = items[static_cast<std::size_t>(i)];
    item.startTime = item.actualStartTime = WallTime::fromFields(2025, 3, 17 + i * 7, 9);
    item.endTime = item.actualEndTime = WallTime::fromFields(2025, 3, 17 + i * 7, 10);
    item.exactStartTime = item.actualStartTime;
    item.exactEndTime = item.actualEndTime;
    item.subject = QStringLiteral("Meeting");
    item.id = QString::number(i);
    item.color = colors[i];
  }
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = march();
  g.width = 700;
  g.height = 600;
  TimedItemLayout layout;
  layout.update(g, {}, items);
  TimedItemLayer layer;
  layer.resize(700, 600);
  layer.setAppointments(&layout, CalendarView::month, march(), false);
  QImage image(700, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  layer.paintLayer(painter);
  painter.end();
  ASSERT_EQ(layout.views().size(), 2u);
  const auto pale = lightnessRange(image, layout.views()[0]->rect->toRect().adjusted(8, 2, -8, -2));
  const auto dark = lightnessRange(image, layout.views()[1]->rect->toRect().adjusted(8, 2, -8, -2));
  EXPECT_LT(pale.first, 80);   // black text on pale yellow
  EXPECT_GT(dark.second, 200); // white text on dark blue
}

} // namespace
} // namespace zarizo

#include "components/calendar/render/selection_layer.h"

namespace zarizo {
namespace {

TEST(SelectionLayerTest, SlotsSnapToQuarterHours) {
  const std::vector<WallTime> day = {WallTime::fromFields(2025, 3, 5)};
  struct Case {
    int minute;
    int duration;
    QRectF expected;
  };
  const std::vector<Case> cases = {
      {7, 60, {0.5, 400, 299, 40}}, {8, 60, {0.5, 410, 299, 40}}, {0, 15, {0.5, 400, 299, 20}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.minute);
    SelectionLayer layer;
    layer.resize(300, 960);
    layer.setFill(Qt::red);
    layer.setSelection(CalendarView::day, day, WallTime::fromFields(2025, 3, 5, 10, c.minute), 40, 60,
                       c.duration, false);
    QImage image(300, 960, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.paintLayer(painter);
    painter.end();
    EXPECT_EQ(layer.lastRect(), c.expected);
    EXPECT_EQ(image.pixelColor(150, static_cast<int>(c.expected.top()) + 2), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(150, static_cast<int>(c.expected.top()) - 2), QColor(Qt::white));
    EXPECT_TRUE(layer.hitTest(c.expected.center()));
  }
}

TEST(SelectionLayerTest, MonthCellAndMirroring) {
  const auto dates = march();
  const auto ltr =
      SelectionGeometry::cellRect(CalendarView::month, dates, dates[9], 40, 60, 60, false, QSizeF(700, 600));
  ASSERT_TRUE(ltr);
  EXPECT_EQ(ltr->topLeft(), QPointF(200, 100));
  const auto rtl =
      SelectionGeometry::cellRect(CalendarView::month, dates, dates[9], 40, 60, 60, true, QSizeF(700, 600));
  EXPECT_EQ(rtl->topLeft(), QPointF(400, 100));
  // Outside the allowed dates nothing is drawn.
  EXPECT_FALSE(SelectionGeometry::cellRect(CalendarView::month, dates, dates[9], 40, 60, 60, false,
                                           QSizeF(700, 600), dates[20], dates[30]));
  EXPECT_EQ(SelectionGeometry::snapToQuarterHour(WallTime::fromFields(2025, 3, 5, 23, 53)),
            WallTime::fromFields(2025, 3, 6));
}

} // namespace
} // namespace zarizo

#include "components/calendar/render/time_ruler.h"

#include <cstdlib>
#include <ctime>

namespace zarizo {
namespace {

TEST(TimeRulerTest, LabelsAndSecondZoneAtEachLabelsInstant) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  TimeRuler ruler;
  ruler.resize(60, 960);
  // 10 March 2025: New York is already on summer time, Berlin not yet.
  ruler.setRuler(WallTime::fromFields(2025, 3, 10), 24, 40, 60, false, false);
  ruler.setZones(QStringLiteral("Europe/Berlin"), QStringLiteral("America/New_York"));
  auto labels = ruler.labels();
  ASSERT_EQ(labels.size(), 23u); // neither 00:00 nor 24:00
  EXPECT_EQ(labels[0].first, QStringLiteral("1AM"));
  EXPECT_EQ(labels[11].first, QStringLiteral("12PM"));
  EXPECT_EQ(labels[12].first, QStringLiteral("1PM"));
  EXPECT_EQ(labels[12].second, QStringLiteral("8AM")); // five hours apart this week
  ruler.setRuler(WallTime::fromFields(2025, 3, 3), 24, 40, 60, false, false);
  labels = ruler.labels();
  EXPECT_EQ(labels[12].second, QStringLiteral("7AM")); // six the week before
  ruler.setZones(QStringLiteral("Europe/Berlin"), QStringLiteral("Nowhere/Else"));
  EXPECT_TRUE(ruler.labels()[12].second.isEmpty());
  unsetenv("TZ");
  tzset();
}

// The heights of the runs of inked rows of a ruler viewport, top to bottom,
// leaving out a run cut by the viewport's bottom edge.
std::vector<int> inkedRunHeights(const QImage &image) {
  std::vector<int> runs;
  int run = 0;
  for (int y = 0; y < image.height(); ++y) {
    bool inked = false;
    for (int x = 0; x < image.width() && !inked; ++x)
      inked = qGray(image.pixel(x, y)) < 160;
    if (inked)
      ++run;
    else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

TEST(TimeRulerTest, TheTopLabelIsWholeUnderTheHeaderWhereverTheRulerIsScrolled) {
  const struct {
    int scrolled;
    int labels;
  } cases[] = {
      {0, 4},          // 1AM … 4AM; 00:00 has none
      {8 * 40, 5},     // the 8AM line at the very top
      {8 * 40 - 3, 5}, // 8AM just under the top
      {8 * 40 + 3, 4}, // 8AM just scrolled out: its label goes with it
      {8 * 40 + 30, 5},
  };
  const auto grabRuler = [](int scrolled, bool secondZone) {
    QWidget viewport;
    viewport.resize(60, 200);
    QPalette pal = viewport.palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport.setPalette(pal);
    viewport.setAutoFillBackground(true);
    auto *ruler = new TimeRuler(&viewport);
    ruler->setColors(Qt::black, Qt::black);
    ruler->setGeometry(0, -scrolled, 60, 24 * 40);
    ruler->setRuler(WallTime::fromFields(2025, 3, 10), 24, 40, 60, false, false);
    if (secondZone)
      ruler->setZones(QStringLiteral("Europe/Berlin"), QStringLiteral("America/New_York"));
    return inkedRunHeights(viewport.grab().toImage());
  };
  std::optional<int> whole;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scrolled);
    const std::vector<int> runs = grabRuler(c.scrolled, false);
    ASSERT_EQ(int(runs.size()), c.labels);
    if (!whole)
      whole = runs.back(); // a label in the middle of the viewport
    for (int h : runs)
      EXPECT_EQ(h, *whole) << "a label is cut";
  }
  // A pair of labels (a second zone) is too tall to move below the top
  // without running into the next pair on these slots: it is left out.
  const std::vector<int> middle = grabRuler(8 * 40 + 20, true);
  ASSERT_GE(middle.size(), 2u);
  for (int h : grabRuler(8 * 40, true))
    EXPECT_TRUE(h == middle[0] || h == middle[1]) << h << ": labels run into each other";
}

TEST(CurrentTimeIndicatorTest, DotAndLineAcrossTodaysColumn) {
  CurrentTimeIndicator indicator;
  indicator.resize(700, 960);
  indicator.setColor(Qt::red);
  indicator.setClock([] { return WallTime::fromFields(2025, 3, 12, 10, 30); });
  indicator.setPage(getVisibleDates(WallTime::fromFields(2025, 3, 10), {}, 1, 7), 40, 60, false, false);
  QImage image(700, 960, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  indicator.paintLayer(painter);
  painter.end();
  // Wednesday is the third column; 10:30 is 420 px down.
  EXPECT_EQ(image.pixelColor(250, 420), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(350, 420), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(250, 440), QColor(Qt::white));
}

} // namespace
} // namespace zarizo

#include "components/calendar/render/view_header.h"

namespace zarizo {
namespace {

TEST(ViewHeaderTest, DateTextsByColumnWidth) {
  const WallTime friday = WallTime::fromFields(2025, 3, 14);
  EXPECT_EQ(ViewHeader::dateText(friday, QStringLiteral("E"), 90), QStringLiteral("14 FRI"));
  EXPECT_EQ(ViewHeader::dateText(friday, QStringLiteral("E"), 70), QStringLiteral("14 F"));
  EXPECT_EQ(ViewHeader::dateText(friday, QStringLiteral("E"), 50), QStringLiteral("14"));
  EXPECT_EQ(ViewHeader::dayName(friday, QStringLiteral("EE")), QStringLiteral("F"));
}

TEST(ViewHeaderTest, TodaysBar) {
  ViewHeader header;
  header.resize(600, 60);
  header.setClock([] { return WallTime::fromFields(2025, 3, 15, 9); });
  ViewHeaderLook look;
  look.todayHighlightColor = Qt::red;
  header.setHeader(CalendarView::threeDays,
                   {WallTime::fromFields(2025, 3, 14), WallTime::fromFields(2025, 3, 15),
                    WallTime::fromFields(2025, 3, 16)},
                   false, QStringLiteral("E"), look);
  QImage image(600, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  header.paintLayer(painter);
  painter.end();
  EXPECT_EQ(image.pixelColor(300, 1), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(100, 1), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(300, 5), QColor(Qt::white));
}

TEST(TodayHighlightLayerTest, TodayOnAWeekendComposesBothTints) {
  const QColor top(0, 0, 255, 10);
  const QColor bottom(255, 0, 0, 20);
  const QColor blended = blendWithAlpha(top, bottom);
  EXPECT_EQ(blended.alpha(), 29); // 10/255 + 20/255 x (1 - 10/255), in bytes
  EXPECT_GT(blended.blue(), 0);
  EXPECT_GT(blended.red(), 0);
  EXPECT_EQ(blendWithAlpha(QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)).alpha(), 0);

  TodayHighlightLayer layer;
  layer.resize(300, 100);
  layer.setClock([] { return WallTime::fromFields(2025, 3, 15, 9); }); // a Saturday
  ViewHeaderLook look;
  look.primary = QColor(0, 0, 255);
  look.tertiary = QColor(255, 0, 0);
  layer.setDates({WallTime::fromFields(2025, 3, 14), WallTime::fromFields(2025, 3, 15),
                  WallTime::fromFields(2025, 3, 16)},
                 false, look);
  QImage image(300, 100, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  layer.paintLayer(painter);
  painter.end();
  const QColor weekday = image.pixelColor(50, 50);
  const QColor today = image.pixelColor(150, 50);
  const QColor sunday = image.pixelColor(250, 50);
  EXPECT_EQ(weekday.alpha(), 0);
  EXPECT_EQ(sunday.alpha(), 20); // tertiary at 8 %
  QColor primaryTint(0, 0, 255);
  primaryTint.setAlphaF(0.04f);
  QColor weekendTint(255, 0, 0);
  weekendTint.setAlphaF(0.08f);
  EXPECT_EQ(today.alpha(), blendWithAlpha(primaryTint, weekendTint).alpha());
  EXPECT_GT(today.blue(), 0);
}

} // namespace
} // namespace zarizo
