#pragma once

#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/sync_scroll_group.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QScrollArea;

namespace zarizo {

class TimeRuler;
class CalendarPagerInteraction;
class ZarizoButton;

// Three pages in fixed slots whose roles rotate: a move forward makes the
// next page current and fills the old previous page with the dates after
// it, so only one page is laid out anew per move. Beside them the time
// ruler, scrolling with the pages through one scroll group.
// A zone's name as the ruler's header shows it: the last part of
// "Area/City" with its underscores as spaces ("New York").
QString shortZoneName(const QString &zone);

class CalendarPager : public QWidget {
  Q_OBJECT
public:
  // The ruler column's width when the component is given none (-1).
  static constexpr double kDefaultRulerWidth = 50;

  CalendarPager(const CalendarPage::Clock &clock, QWidget *parent = nullptr);

  void setLook(const ViewHeaderLook &look, const QColor &cellBorder);
  void setZones(const QString &calendarZone, const QString &secondaryZone);
  // The component's records are unchanged while this stays the same: a
  // later setPages keeps the copy it has (and the series it expanded).
  // Without one, every setPages copies the records anew.
  void setRecordsVersion(std::uint64_t version) { recordsVersion_ = version; }
  // Lays out all three pages around the given current dates.
  void setPages(CalendarView view, const std::vector<WallTime> &current, int step,
                const std::vector<int> &nonWorkingDays, const std::vector<CalendarItem> *records, bool isRtl);
  // On timelines the page coming in opens at its start, or, moving back
  // with timelineToEnd (a drag paging back), at its end.
  void moveForward();
  void moveBackward(bool timelineToEnd = false);
  // On timelines, before the neighbours come into view (a move, a swipe or
  // a slide): the earlier page jumps to its end (its start when toEnd is
  // false), the later one to its start.
  void positionTimelines(bool toEnd = true);
  void setAllDayExpanded(bool expanded);
  // After a move to another period: the page now current draws the
  // component's records (taken again only when they differ), and the page
  // that left, now out of sight, shows the shared all-day choice.
  void updateAppointmentPainter();
  void updateAllDayPanel(CalendarPage *left);
  // Height of one hour in the day-type views, for the pages and the ruler.
  void setSlotHeight(double height);
  double slotHeight() const { return slotHeight_; }
  void setOnToggleAllDay(std::function<void()> onToggle);
  // The ruler column's width and the pages' view header height (-1 each:
  // the view's default); the next setPages lays them out.
  void setLayoutSizes(double timeRulerSize, double viewHeaderHeight);
  // The ruler column's logical width on the view shown (none on month and
  // timeline pages).
  double rulerWidth() const;
  // The button at the foot of the ruler's header block that opens and
  // closes the all-day band; shown while the band hides rows.
  ZarizoButton *allDayToggle() const { return allDayToggle_; }
  void tickMinute();
  void setBuilders(const AppointmentTileBuilder &appointment, const MonthCellBuilder &monthCell,
                   const MoreTileBuilder &monthMore);
  void setAllDayBuilder(const AppointmentTileBuilder &builder);
  // 1 Monday ... 7 Sunday: where month pages start their weeks.
  void setFirstDayOfWeek(int day) { firstDay_ = day; }
  // Slides the three pages sideways by a logical offset (a swipe or a wheel
  // step in progress; positive shows the page on the left).
  void setSwipeOffset(double offset);
  double swipeOffset() const { return swipe_; }
  // The width of one page (without the ruler), in logical units.
  double pageWidth() const;

  const std::vector<WallTime> &currentDates() const { return pageSlot(0)->dates(); }
  // Role 0 is the current page, 1 the next, -1 the previous; laid out for
  // its dates (a neighbour whose layout was left for later gets it now).
  CalendarPage *page(int role) const;
  // The page in a role as it is: a neighbour's layout may still be to come
  // (its view, dates and records are already there).
  CalendarPage *pageSlot(int role) const;
  // Lays out the neighbours whose layout setPages left for later.
  void layOutNeighbours();
  int currentSlot() const { return current_; }
  SyncScrollGroup &scrollGroup() { return group_; }
  QScrollBar *rulerBar() const;
  // Taps, hover, drag and drop, drag to create and the inbox shadow.
  CalendarPagerInteraction &interaction() const { return *interaction_; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  std::vector<WallTime> datesFor(const std::vector<WallTime> &current, int direction) const;
  // The component's records as the pages share them: copied once per
  // setPages, and again before a move only when they differ.
  void takeRecords(bool always);
  // Records for pages reading first ... last, each series expanded once.
  std::shared_ptr<const PageRecords> recordsFor(std::pair<WallTime, WallTime> range) const;
  void fill(CalendarPage *page, std::vector<WallTime> dates);
  void fill(CalendarPage *page, std::vector<WallTime> dates, std::shared_ptr<const PageRecords> records,
            bool later = false);
  // Posts the layout of one waiting neighbour behind the frame in the
  // queue (the window's repaint is posted at the same low priority).
  void postNeighbourLayout();
  void placeChildren();

  std::array<CalendarPage *, 3> slots_{};
  int current_ = 0;
  CalendarView view_ = CalendarView::week;
  int step_ = 7;
  std::vector<int> nonWorkingDays_;
  const std::vector<CalendarItem> *records_ = nullptr;
  PageRecords::List taken_;
  std::optional<std::uint64_t> recordsVersion_;
  // The version taken_ was copied at, and the list it was copied from.
  std::optional<std::uint64_t> takenVersion_;
  const std::vector<CalendarItem> *takenFrom_ = nullptr;
  // The latest expansions of taken_, for pages reading the same dates again
  // (a view switch back, a move to a page seen before).
  mutable std::vector<std::shared_ptr<const PageRecords>> expansions_;
  bool isRtl_ = false;
  bool allDayExpanded_ = false;
  double swipe_ = 0;
  int firstDay_ = 1;
  double slotHeight_ = 40;
  double timeRulerSize_ = -1;
  std::function<void()> onToggleAllDay_;
  QWidget *pageArea_; // clips the neighbours
  class ZoneLabels;
  ZoneLabels *rulerHeader_;
  class ToggleIcon;
  ZarizoButton *allDayToggle_;
  ToggleIcon *toggleIcon_;
  QScrollArea *rulerScroll_;
  TimeRuler *ruler_;
  SyncScrollGroup group_;
  CalendarPagerInteraction *interaction_ = nullptr; // a child
  bool neighbourLayoutPosted_ = false;
};

} // namespace zarizo
