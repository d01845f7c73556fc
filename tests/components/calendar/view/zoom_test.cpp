// Logical units meet the window at the zoom factor: painters and page
// geometry grow with it; and today's date in the timeline header.
#include "components/calendar/render/time_grid_control.h"
#include "components/calendar/render/timeline_header.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/zoom/zoom_factor.h"
#include "support/virtual_clock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct ScopedZoom {
  explicit ScopedZoom(double z) : before(appZoomFactor()) { setAppZoomFactor(z); }
  ~ScopedZoom() { setAppZoomFactor(before); }
  double before;
};

bool isInk(const QImage &image, int x, int y) {
  return image.pixelColor(x, y) != QColor(Qt::white);
}

TEST(CalendarZoomTest, GridLinesScaleWithTheZoom) {
  for (const double z : {1.0, 2.0}) {
    ScopedZoom zoom(z);
    TimeGridControl grid;
    grid.resize(static_cast<int>(700 * z), static_cast<int>(960 * z));
    grid.setCellBorderColor(Qt::black);
    grid.setGrid(getVisibleDates(WallTime::fromFields(2025, 3, 3), {}, 1, 7), 24, 40, 60, false);
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    grid.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // One hour is 40 logical units: the first hour line lies at 40·z.
    EXPECT_TRUE(isInk(image, static_cast<int>(50 * z), static_cast<int>(40 * z))) << z;
    EXPECT_FALSE(isInk(image, static_cast<int>(50 * z), static_cast<int>(60 * z))) << z;
    int lines = 0;
    for (int y = 1; y < image.height(); ++y)
      lines += isInk(image, static_cast<int>(50 * z), y) && !isInk(image, static_cast<int>(50 * z), y - 1);
    EXPECT_EQ(lines, 23) << z;
  }
}

TEST(CalendarZoomTest, PageGeometryGrowsWithTheZoom) {
  test::ScopedVirtualClock clock;
  const struct {
    double z;
    int rulerWidth;
  } cases[] = {{1.0, 50}, {1.5, 75}, {2.0, 100}}; // the ruler's default 50 logical units
  for (const auto &c : cases) {
    ScopedZoom zoom(c.z);
    ZarizoCalendar calendar;
    calendar.resize(1000, 800);
    calendar.show();
    calendar.setDisplayDate(WallTime::fromFields(2025, 3, 5));
    CalendarPage *page = calendar.pager().page(0);
    EXPECT_EQ(page->width(), 1000 - c.rulerWidth) << c.z;
    // 24 hours of 40 logical units scroll as 960·z window pixels.
    EXPECT_EQ(page->verticalBar()->maximum() + page->body()->height(), static_cast<int>(960 * c.z)) << c.z;
  }
}

TEST(CalendarZoomTest, AZoomChangeLaysThePagesOutAgain) {
  test::ScopedVirtualClock clock;
  ScopedZoom zoom(1.0);
  ZarizoCalendar calendar;
  calendar.resize(1000, 800);
  calendar.show();
  setAppZoomFactor(2.0);
  EXPECT_EQ(calendar.pager().page(0)->width(), 1000 - 100);
}

// How many pixels of each date column are mostly of the colour.
std::vector<int> inkOf(const ViewHeaderLook &look, const QColor &colour) {
  TimelineHeader header;
  header.resize(700, 40);
  header.setClock([] { return WallTime::fromFields(2025, 3, 5, 9); });
  header.setHeader(getVisibleDates(WallTime::fromFields(2025, 3, 3), {}, 1, 7), false, "EE", look, Qt::gray);
  QImage image(header.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  header.paintLayer(painter);
  painter.end();
  std::vector<int> counts(7, 0);
  for (int x = 0; x < 700; ++x)
    for (int y = 0; y < 40; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40)
        ++counts[static_cast<std::size_t>(x / 100)];
    }
  return counts;
}

TEST(TimelineHeaderTodayTest, TodaysDateTakesTheHighlightOrTheTodayStyleColour) {
  ViewHeaderLook look;
  look.dateStyle.color = Qt::black;
  look.dayStyle.color = Qt::black;
  look.todayHighlightColor = QColor(0, 0, 255);
  auto blue = inkOf(look, QColor(0, 0, 255));
  EXPECT_GT(blue[2], 5); // Wednesday the 5th
  EXPECT_EQ(blue[1], 0);
  // A clear highlight hands the colour to the theme's today style.
  look.todayHighlightColor = Qt::transparent;
  TextStyle today;
  today.color = QColor(220, 0, 0);
  look.todayTextStyle = today;
  auto red = inkOf(look, QColor(220, 0, 0));
  EXPECT_GT(red[2], 5);
  EXPECT_EQ(red[3], 0);
}

} // namespace
} // namespace zarizo
