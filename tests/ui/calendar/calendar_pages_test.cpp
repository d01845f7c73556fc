// Renders calendar pages (week, work week, three days, day, timeline week,
// timeline month, month) light and dark, left to right and right to left,
// to PNG files under ui-screens/calendar for review.
#include "components/calendar/model/all_day_placement.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/layer_container.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/time_grid_control.h"
#include "components/calendar/render/time_ruler.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/render/timeline_grid_control.h"
#include "components/calendar/render/timeline_header.h"
#include "components/calendar/render/view_header.h"
#include "support/test_env.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// Paints calendar pages offscreen from hand-assembled parts, without the full calendar widget.
// Sample appointments are expanded into calendar items, the placement steps pick and position the
// visible ones, the layouts turn them into rectangles, and layers inside plain widgets draw those
// for save to write as a PNG. Light, dark, left-to-right and right-to-left variants all go through
// the same three tests. Layers are given the addresses of layouts that are local variables, so
// painting must happen before the building function returns. The automatic checks are that the
// files are written and that the month has a region for hidden items; the rest is judged by eye.
WallTime day(int d, int h = 0, int m = 0) {
  return WallTime::fromFields(2025, 3, d, h, m);
}

// Builds the items shared by all pages, each group setting up a different layout case. The title
// is passed a second time as the last constructor argument.
AppointmentItemSource sampleSource() {
  AppointmentItemSource s;
  const auto add = [&](WallTime a, WallTime b, const char *title, quint32 color, bool allDay = false,
                       const char *rule = "") {
    s.appointments.emplace_back(a, b, allDay, QString::fromLatin1(title), color, QString::fromLatin1(rule),
                                noExceptionDates(), QString(), QString::fromLatin1(title));
  };
  // Ten daily occurrences run from the 10th to the 19th, so a Standup falls on every day of the
  // week shown and takes part in the clashes below.
  add(day(10, 9), day(10, 10), "Standup", 0xFF1E88E5, false, "FREQ=DAILY;COUNT=10");
  // Shares its 9:00 start with the Standup, and the next item begins at 9:10 inside both, so three
  // items compete for the same width.
  add(day(10, 9), day(10, 9, 30), "Same minute", 0xFFE53935);
  add(day(10, 9, 10), day(10, 11), "Inside the title", 0xFF43A047);
  add(day(11, 13), day(11, 16), "Long review", 0xFF8E24AA);
  add(day(11, 14), day(11, 15), "Drawn over", 0xFFFB8C00);
  // Crosses midnight, from 23:00 on the 12th to 1:00 on the 13th, and so touches two day columns.
  add(day(12, 23), day(13, 1), "Late release", 0xFF00897B);
  add(day(14, 8), day(14, 8, 30), "Early", 0xFF6D4C41);
  // Five all-day items on one day pile up in the all-day panel, together with the trip below,
  // which begins before the week of the 10th and ends after it.
  for (int i = 0; i < 5; ++i)
    add(day(12), day(12), "All-day item", 0xFF3949AB, true);
  add(day(7), day(18), "Conference trip", 0xFFD81B60, true);
  // Back-to-back hours from 9:00 to 14:00. With the tenth Standup the 19th holds six items, more
  // than the four rows a month cell is given, so some of them must be hidden.
  for (int i = 0; i < 5; ++i)
    add(day(19, 9 + i), day(19, 10 + i), "Busy day", 0xFF546E7A);
  return s;
}

// One look of the whole set. The name ends up in both the picture's file name and the test's name,
// so it must be unique.
struct Variant {
  const char *name;
  bool dark;
  bool rtl;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Variant. Without it the struct would be printed as raw bytes.
void PrintTo(const Variant &v, std::ostream *os) {
  *os << v.name;
}

class CalendarPages : public ::testing::TestWithParam<Variant> {
protected:
  static void SetUpTestSuite() { QDir().mkpath(test::screenDir(QStringLiteral("calendar"))); }

  // Renders a page that was never shown on screen. The variant's name is part of the file name, so
  // the four looks do not overwrite each other.
  void save(QWidget &page, const char *what) {
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    // DrawChildren leaves out the page's own background, so the surface colour has to be painted
    // in first.
    image.fill(GetParam().dark ? QColor(0x1C, 0x1B, 0x1F) : QColor(Qt::white));
    QPainter painter(&image);
    page.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    // The painter must be finished with the image before it is written to disk.
    painter.end();
    const QString name = QStringLiteral("%1/%2-%3.png")
                             .arg(test::screenDir(QStringLiteral("calendar")), QString::fromLatin1(what),
                                  QString::fromLatin1(GetParam().name));
    EXPECT_TRUE(image.save(name)) << name.toStdString();
  }

  // Sets up a page of day columns by fixed geometry: header, all-day panel and time slots from top
  // to bottom, with the ruler at the side. Mirroring swaps the ruler's side and is also passed to
  // the layouts and layers.
  void renderTimePage(CalendarView view, const char *what, bool expanded) {
    const bool rtl = GetParam().rtl;
    const AppointmentItemSource source = sampleSource();
    std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
    // The work week drops weekdays 6 and 7, Saturday and Sunday. Other views hide no days.
    const std::vector<int> weekend =
        view == CalendarView::workWeek ? std::vector<int>{6, 7} : std::vector<int>{};
    const auto dates = getVisibleDates(day(10), weekend, 1, datesShown(view));
    // One call fills the timed views, the all-day views, the visible appointments and the panel's
    // extent, all of which are read further down.
    CalendarPlacement placement;
    AllDayPlacementOps::updateVisibleAppointments(placement, records, dates, view, QString(),
                                                  TimeSlotMetrics{});
    const int width = 980;
    const int hours = 16;
    const double slot = 40;

    AllDayItemLayout allDay;
    AllDayLayerGeometry ag;
    ag.visibleDates = dates;
    ag.currentVisibleDates = dates;
    ag.width = width;
    ag.panelHeight = placement.allDayPanelExtent;
    // Collapsed, the painted height is capped at 63 pixels while panelHeight keeps the full
    // extent. For an extent of 100 the layer is 63 high and the slots start 71 below the header;
    // expanded, these become 100 and 108.
    ag.painterHeight = expanded ? placement.allDayPanelExtent : std::min(placement.allDayPanelExtent, 63.0);
    ag.isExpanded = expanded;
    ag.isRtl = rtl;
    allDay.update(ag, placement.allDayViews);
    const int panel = static_cast<int>(ag.painterHeight) + 8;

    // The header on top, the all-day panel under it, the time slots from
    // 07:00 to 23:00 below, the ruler beside them.
    const bool dark = GetParam().dark;
    const int ruler = 60;
    const int headerHeight = 38;
    // A fixed now, 12 March at 10:30, keeps the today highlight and the current-time line the same
    // on whatever day the test runs. At 40 pixels an hour, 10:30 lies 420 pixels down the day, 140
    // below the top of the visible part.
    const auto clock = [] { return day(12, 10, 30); };
    ViewHeaderLook look;
    look.dark = dark;
    look.dayStyle.color = dark ? QColor(0xCA, 0xC4, 0xD0) : QColor(0x49, 0x45, 0x4F);
    look.dateStyle.color = dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F);
    look.primary = look.todayHighlightColor = dark ? QColor(0xD0, 0xBC, 0xFF) : QColor(0x67, 0x50, 0xA4);
    QWidget page;
    page.resize(ruler + width, headerHeight + panel + hours * 40);
    auto *header = new ViewHeader(&page);
    // Mirrored, the content begins at x = 0 and the ruler takes the 60 pixels to the right of it.
    header->setGeometry(rtl ? 0 : ruler, 0, width, headerHeight);
    header->setClock(clock);
    header->setHeader(view, dates, rtl, QStringLiteral("E"), look);
    auto *allDayLayer = new AllDayItemLayer;
    allDayLayer->setParent(&page);
    allDayLayer->setGeometry(rtl ? 0 : ruler, headerHeight, width, static_cast<int>(ag.painterHeight));
    allDayLayer->setCountColors(dark ? QColor(0x1C, 0x1B, 0x1F) : QColor(Qt::white),
                                dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F));
    auto *rulerViewport = new QWidget(&page);
    // The viewport is 640 pixels high and clips the taller ruler inside it, so scrolling can be
    // imitated by moving the child.
    rulerViewport->setGeometry(rtl ? width : 0, headerHeight + panel, ruler, hours * 40);
    auto *timeRuler = new TimeRuler(rulerViewport);
    // The full day is 960 pixels high and is moved up by 280, which leaves 07:00 at the viewport's
    // top and 23:00 at its bottom.
    timeRuler->setGeometry(0, -7 * 40, ruler, 24 * 40);
    timeRuler->setColors(look.dateStyle.color.value(), look.dayStyle.color.value());
    timeRuler->setRuler(dates.front(), 24, slot, 60, false, rtl);
    timeRuler->setZones(QStringLiteral("Europe/Berlin"), QStringLiteral("America/New_York"));
    auto *viewport = new QWidget(&page);
    viewport->setGeometry(rtl ? 0 : ruler, headerHeight + panel, width, hours * 40);
    auto *slots = new LayerContainer(viewport);
    // Same offset and height as the ruler. If one changes without the other, the hour labels no
    // longer line up with the grid lines.
    slots->setGeometry(0, -7 * 40, width, 24 * 40);
    auto *tints = new TodayHighlightLayer;
    tints->setClock(clock);
    tints->setDates(dates, rtl, look);
    auto *grid = new TimeGridControl;
    grid->setCellBorderColor(dark ? QColor(0x49, 0x45, 0x4F) : QColor(0xE0, 0xE0, 0xE0));
    auto *timed = new TimedItemLayer;
    auto *now = new CurrentTimeIndicator;
    now->setClock(clock);
    now->setColor(dark ? QColor(0xF2, 0xB8, 0xB5) : QColor(0xB3, 0x26, 0x1E));
    now->setPage(dates, slot, 60, false, rtl);
    slots->addLayer(LayerRole::selection, tints);
    slots->addLayer(LayerRole::grid, grid);
    slots->addLayer(LayerRole::appointments, timed);
    slots->addLayer(LayerRole::currentTime, now);
    grid->setGrid(dates, 24, slot, 60, rtl);
    TimedItemLayout layout;
    TimedLayerGeometry g;
    g.view = view;
    g.visibleDates = dates;
    g.width = width;
    // The height of the whole day, not of the viewport, because the item rectangles are laid out
    // inside the shifted container.
    g.height = 24 * 40;
    g.isRtl = rtl;
    layout.update(g, placement.timedViews, placement.visibleAppointments);
    // Takes the address of the local layout, which must already be updated and must stay alive
    // until save has painted.
    timed->setAppointments(&layout, view, dates, rtl);
    allDayLayer->setVisibleDates(dates, view);
    allDayLayer->setAppointments(&allDay, static_cast<int>(dates.size()), rtl, expanded);
    // Draws one item in its hovered state. The check is needed because front on an empty vector is
    // undefined.
    if (!layout.views().empty())
      timed->setHoverKey(TimedItemLayer::hoverKeyOf(*layout.views().front()->appointment));
    save(page, what);
  }

  // Sets up a page where time runs horizontally. There is no separate all-day panel: the visible
  // items go through one layout into one layer.
  void renderTimeline(CalendarView view, const char *what) {
    const bool rtl = GetParam().rtl;
    const AppointmentItemSource source = sampleSource();
    std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
    auto dates = getVisibleDates(day(10), {}, 1, datesShown(view));
    // Takes the six-week grid around March, which starts on Sunday 23 February, and keeps just the
    // days of the month itself.
    if (view == CalendarView::timelineMonth)
      dates = CalendarDateOps::getCurrentMonthDates(getVisibleDates(day(1), {}, 7, 42));
    CalendarPlacement placement;
    placement.visibleAppointments =
        AppointmentOps::getVisibleAppointments(dates.front(), dates.back(), records, QString(), true);
    AppointmentOps::setAppointmentPositionAndMaxPosition(placement.timedViews, TimeSlotMetrics{}, view,
                                                         placement.visibleAppointments);
    // In the month one 40 pixel slot is a whole day. In the week a day is 24 slots of 6 pixels,
    // 144 in all.
    const double slotWidth = view == CalendarView::timelineMonth ? 40 : 6;
    const int perDay = view == CalendarView::timelineMonth ? 1 : 24;
    // The width follows from the dates, so nothing has to scroll: the 31 days of March take 31 *
    // 40 = 1240 pixels, and seven days take 7 * 144 = 1008.
    const int width = static_cast<int>(slotWidth * perDay * static_cast<double>(dates.size()));
    // The date header over the timeline, scrolled a little into the first
    // day in the week so its sticky label shows.
    QWidget frame;
    frame.resize(width, 40 + 420);
    auto *header = new TimelineHeader(&frame);
    header->setGeometry(0, 0, width, 40);
    ViewHeaderLook look;
    look.dark = GetParam().dark;
    look.dayStyle = ViewHeaderLook::withSize(11, 400);
    look.dateStyle = ViewHeaderLook::withSize(15, 400);
    look.dayStyle.color = look.dark ? QColor(0xCA, 0xC4, 0xD0) : QColor(0x49, 0x45, 0x4F);
    look.dateStyle.color = look.dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F);
    header->setClock([] { return day(12, 10, 30); });
    header->setHeader(dates, rtl, QStringLiteral("EE"), look,
                      GetParam().dark ? QColor(0x49, 0x45, 0x4F) : QColor(0xE0, 0xE0, 0xE0));
    auto *pageHost = new QWidget(&frame);
    pageHost->setGeometry(0, 40, width, 420);
    // Only a reference to a heap object. The host widget is its parent and deletes it, so it must
    // not be deleted here.
    auto &page = *new LayerContainer(pageHost);
    page.resize(width, 420);
    auto *grid = new TimelineGridControl;
    grid->setCellBorderColor(GetParam().dark ? QColor(0x49, 0x45, 0x4F) : QColor(0xE0, 0xE0, 0xE0));
    // Minutes per slot have to agree with the slots per day: 1 * 1440 and 24 * 60 both make a full
    // day.
    grid->setGrid(dates, perDay, slotWidth, view == CalendarView::timelineMonth ? 1440 : 60, rtl);
    page.addLayer(LayerRole::grid, grid);
    auto *timed = new TimedItemLayer;
    page.addLayer(LayerRole::appointments, timed);
    TimedItemLayout layout;
    TimedLayerGeometry g;
    g.view = view;
    g.visibleDates = dates;
    g.width = width;
    g.height = 420;
    g.timeIntervalHeight = view == CalendarView::timelineMonth ? slotWidth : slotWidth;
    g.isRtl = rtl;
    layout.update(g, placement.timedViews, placement.visibleAppointments);
    timed->setAppointments(&layout, view, dates, rtl);
    save(frame, what);
  }
};

TEST_P(CalendarPages, TimeSlotPages) {
  // The week is drawn with both panel states, since the panel's height moves everything below it.
  renderTimePage(CalendarView::week, "week-collapsed", false);
  renderTimePage(CalendarView::week, "week-expanded", true);
  renderTimePage(CalendarView::workWeek, "work-week", false);
  renderTimePage(CalendarView::threeDays, "three-days", false);
  renderTimePage(CalendarView::day, "day", false);
}

TEST_P(CalendarPages, TimelinePages) {
  renderTimeline(CalendarView::timelineWeek, "timeline-week");
  renderTimeline(CalendarView::timelineMonth, "timeline-month");
}

TEST_P(CalendarPages, MonthPage) {
  const AppointmentItemSource source = sampleSource();
  std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
  // Six weeks of seven days with Sunday first. As 1 March 2025 is a Saturday, the grid begins on
  // 23 February and shows days of the neighbouring months too.
  const auto dates = getVisibleDates(day(1), {}, 7, 42);
  std::vector<CalendarItem> visible =
      AppointmentOps::getVisibleAppointments(dates.front(), dates.back(), records, QString(), true);
  LayerContainer page;
  page.resize(980, 720);
  page.setMonthOrder(true);
  auto *grid = new MonthGridControl;
  const bool dark = GetParam().dark;
  // A plain cell: the day number in its corner, a hairline around it.
  grid->setCellBuilder(
      [dark](WallTime date, const std::vector<WallTime> &) -> std::unique_ptr<MonthCellTile> {
        // Keeps its own copies of the date and theme, because a cell is painted after the builder
        // that made it has returned.
        struct Cell : MonthCellTile {
          WallTime date;
          bool dark;
          void paint(QPainter &p, const QRectF &r) const override {
            p.setPen(QPen(dark ? QColor(0x49, 0x45, 0x4F) : QColor(0xE0, 0xE0, 0xE0), 0.5));
            p.drawRect(r);
            p.setPen(dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F));
            p.drawText(r.adjusted(6, 4, -6, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(date.day()));
          }
        };
        auto cell = std::make_unique<Cell>();
        cell->date = date;
        cell->dark = dark;
        return cell;
      });
  grid->setDates(dates, GetParam().rtl);
  page.addLayer(LayerRole::grid, grid);
  auto *timed = new TimedItemLayer;
  page.addLayer(LayerRole::appointments, timed);
  TimedItemLayout layout;
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = dates;
  g.width = 980;
  g.height = 720;
  // A row is 120 pixels high; less 33 that leaves 87, and 87 / 18 = 4.8 is cut to 4 whole lines.
  g.monthDisplayCount = 4; // what the screens compute for 720 px: (720 / 6 - 33) / 18
  g.isRtl = GetParam().rtl;
  // The month passes no timed views and lays out straight from the visible items.
  layout.update(g, {}, visible);
  // The "more" region reads "+N more".
  timed->setMoreTileBuilder([dark](WallTime, const std::vector<AppointmentBuildInfo> &,
                                   int hidden) -> std::unique_ptr<AppointmentTile> {
    struct More : AppointmentTile {
      int hidden;
      bool dark;
      void paint(QPainter &p, const QRectF &r) const override {
        p.setPen(dark ? QColor(0xCA, 0xC4, 0xD0) : QColor(0x49, 0x45, 0x4F));
        p.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("+%1 more").arg(hidden));
      }
    };
    auto tile = std::make_unique<More>();
    tile->hidden = hidden;
    tile->dark = dark;
    return tile;
  });
  timed->setAppointments(&layout, CalendarView::month, dates, GetParam().rtl);
  // Holds because the sample data puts more items on some days than a cell can list. Thinning out
  // those days in sampleSource would break it.
  EXPECT_FALSE(layout.moreRegions().empty());
  save(page, "month");
}

INSTANTIATE_TEST_SUITE_P(Looks, CalendarPages,
                         ::testing::Values(Variant{"light", false, false}, Variant{"dark", true, false},
                                           Variant{"light-rtl", false, true},
                                           Variant{"dark-rtl", true, true}),
                         [](const auto &info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "light-rtl" becomes "light_rtl" here. The PNG names keep
                           // the hyphen.
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

} // namespace
} // namespace zarizo
