/*
 * Computes where appointment boxes go on a calendar page and answers which box lies under a point.
 * Each update call clears the previous result, picks the placements that touch the visible dates
 * and writes a rectangle into each one it can place. TimedItemLayout chooses between day, timeline
 * and month arithmetic by view, while AllDayItemLayout also reshapes its bars as a page is
 * dragged. Hit tests and visible heights read what the last update left, so update has to run
 * first. The layouts keep plain pointers to the placements passed in, which must therefore outlive
 * their use here.
 */
#include "components/calendar/model/item_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zarizo {
namespace {

// A tenth of the height, capped at 2: a height of 15 gives 1.5, and 20 or more gives 2.
double radiusFor(double height) {
  return std::min(0.1 * height, 2.0);
}

void setRect(ItemPlacement &v, double left, double top, double width, double height, double radius) {
  v.rect = QRectF(left, top, width, height);
  v.cornerRadius = radius;
}

double minuteOfDay(WallTime t) {
  return t.hour() * 60 + t.minute();
}

// The range includes first and excludes afterLast. The three cases are a start inside, an end
// inside, and an item covering the whole range. An end exactly at first counts as touching.
bool touchesRange(WallTime start, WallTime end, WallTime first, WallTime afterLast) {
  return (!(start < first) && start < afterLast) || (!(end < first) && end < afterLast) ||
         (start < first && !(end < afterLast));
}

// All four edges count as inside, so a point on a shared edge matches both boxes and the caller's
// search order decides.
bool contains(const QRectF &r, QPointF p) {
  return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

} // namespace

bool TimedItemLayout::touchesDates(const CalendarItem &item, const std::vector<WallTime> &dates) {
  if (dates.empty())
    return false;
  WallTime end = item.actualEndTime;
  // An item ending at 00:00 takes up nothing of that day. Moving the end back one second keeps it
  // off a page that starts there, which touchesRange would otherwise accept.
  if (end.secondOfDay() == 0)
    end = end.plusSeconds(-1);
  return touchesRange(item.actualStartTime, end, dates.front(), addDays(dates.back(), 1));
}

void TimedItemLayout::update(const TimedLayerGeometry &g, const PlacementList &timedViews,
                             std::vector<CalendarItem> &visible) {
  // Cleared before the early return, so a page without dates or a schedule view leaves nothing to
  // hit.
  views_.clear();
  cellViews_.clear();
  moreRegions_.clear();
  monthBoxes_ = false;
  if (g.visibleDates.empty() || g.view == CalendarView::schedule)
    return;
  // The month view builds its own placements from visible and does not use timedViews, so it
  // leaves before the filter.
  if (g.view == CalendarView::month) {
    placeMonthViews(g, visible);
    return;
  }
  for (const auto &v : timedViews)
    if (v->appointment && touchesDates(*v->appointment, g.visibleDates))
      views_.push_back(v.get());
  // Tested before isTimelineView, so the month timeline gets its own layout whatever that function
  // answers for it.
  if (g.view == CalendarView::timelineMonth)
    placeTimelineMonthViews(g);
  else if (isTimelineView(g.view))
    placeTimelineViews(g);
  else
    placeDayViews(g);
}

void TimedItemLayout::placeDayViews(const TimedLayerGeometry &g) {
  const int n = static_cast<int>(g.visibleDates.size());
  const double c = g.width / n;
  const double p = c > 100 ? 10 : 0;
  // Height of one minute: a slot 60 high for 30 minutes gives 2.
  const double minute = g.timeIntervalHeight / g.intervalMinutes;
  for (ItemPlacement *v : views_) {
    // Besides views without an appointment, this keeps a maxPositions of 0 out of the division
    // below.
    if (v->reusable || !v->appointment || v->maxPositions < 1)
      continue;
    const CalendarItem &a = *v->appointment;
    int k = -1;
    for (int i = 0; i < n; ++i)
      if (isSameDate(g.visibleDates[static_cast<std::size_t>(i)], a.actualStartTime)) {
        k = i;
        break;
      }
    if (k < 0)
      continue;
    // Mirrors the column: with 7 dates, column 0 becomes 6.
    if (g.isRtl)
      k = n - 1 - k;
    // Items that span days, last all day or run for 24 hours or more get no box among the timed
    // columns.
    if (a.isSpanned || a.isAllDay || getDifference(a.startTime, a.endTime) >= WallTime::kDay)
      continue;
    // Overlapping items share the column after its padding. A column 110 wide with padding 10 and
    // two positions gives 50 each, so position 1 starts 50 in.
    const double s = (c - p) / v->maxPositions;
    const double left = k * c + v->position * s + (g.isRtl ? p : 0);
    double top = minuteOfDay(a.actualStartTime) * minute;
    const double length =
        static_cast<double>(getDifference(a.actualStartTime, a.actualEndTime) / 60) * minute;
    const double bottom = top + length;
    if (bottom <= 0 || top > g.height)
      continue;
    double height;
    // Cuts the box to the page. With a page height of 1440, a top of 1400 and a length of 200
    // leave a height of 40.
    if (top < 0 && bottom > g.height) {
      top = 0;
      height = g.height;
    } else if (bottom > g.height) {
      height = g.height - top;
    } else if (top >= 0) {
      height = length;
    } else {
      height = bottom;
      top = 0;
    }
    // The extra 1 in width makes side-by-side boxes meet, while the 1 taken from the height leaves
    // a gap below. A 50 by 60 share becomes 51 by 59.
    setRect(*v, left, top, s > 1 ? s + 1 : 0, height > 1 ? height - 1 : 0, radiusFor(height));
  }
}

void TimedItemLayout::placeTimelineViews(const TimedLayerGeometry &g) {
  const auto &dates = g.visibleDates;
  const int n = static_cast<int>(dates.size());
  const double d = g.width / n;
  const double t = g.timeIntervalHeight;
  const double p = t > 100 ? 10 : 0;
  const double base = 60;
  // Time runs across the page here, so timeIntervalHeight serves as the width of a slot.
  const double perMinute = t / g.intervalMinutes;
  for (ItemPlacement *v : views_) {
    if (v->reusable || !v->appointment || v->maxPositions < 1)
      continue;
    const CalendarItem &a = *v->appointment;
    int k = -1;
    WallTime start = a.actualStartTime;
    // Finds the first visible date on or after the start, which relies on ascending dates. An item
    // begun earlier is drawn from midnight of that date.
    for (int i = 0; i < n; ++i) {
      const WallTime date = dates[static_cast<std::size_t>(i)];
      if (isSameDate(date, start)) {
        k = i;
        break;
      }
      if (date > start) {
        k = i;
        start = date.midnight();
        break;
      }
    }
    if (k < 0)
      continue;
    int m = -1;
    WallTime end = a.actualEndTime;
    bool laterFirst = false;
    // Finds the end column in the same way. If the end falls on a date that is not shown, the item
    // stops at the end of the visible date before it; if even the first date is later, m stays -1
    // and the item is skipped.
    for (int j = 0; j < n; ++j) {
      const WallTime date = dates[static_cast<std::size_t>(j)];
      if (isSameDate(date, end)) {
        m = j;
        break;
      }
      if (date > end) {
        laterFirst = true;
        if (j > 0) {
          m = j - 1;
          end = dates[static_cast<std::size_t>(j - 1)].endOfDay();
        }
        break;
      }
    }
    // The search ran out of dates, so the item continues past the page and is cut at the end of
    // the last day.
    if (m < 0 && !laterFirst && end > dates.back()) {
      m = n - 1;
      end = dates.back().endOfDay();
    }
    if (m < 0)
      continue;
    // Rows are 60 high unless they do not fit. With a height of 130, padding 10 and three
    // positions, 180 exceeds 120, so each row gets 40.
    const double rowHeight = base * v->maxPositions > g.height - p ? (g.height - p) / v->maxPositions : base;
    const double xs = std::clamp(minuteOfDay(start) * perMinute, 0.0, d);
    const double xe = std::clamp(minuteOfDay(end) * perMinute, 0.0, d);
    double left = k * d + xs;
    // Measured from the left edge to the end column. With days 1440 wide and 1 per minute, 22:00
    // on day 0 to 02:00 on day 1 is 1440 + 120 - 1320 = 240.
    double width = m * d + xe - left;
    if (g.isRtl)
      left = g.width - left;
    width = width > 1 ? width - 1 : 0;
    // After mirroring, left holds the right edge of the box. It moves by the final width, so this
    // has to follow the trimming above.
    if (g.isRtl)
      left -= width;
    setRect(*v, left, v->position * rowHeight, width, rowHeight > 1 ? rowHeight - 1 : 0,
            radiusFor(rowHeight));
  }
}

void TimedItemLayout::placeTimelineMonthViews(const TimedLayerGeometry &g) {
  const auto &dates = g.visibleDates;
  const int n = static_cast<int>(dates.size());
  const double d = g.width / n;
  const double t = g.timeIntervalHeight;
  const double p = t > 100 ? 10 : 0;
  for (ItemPlacement *v : views_) {
    if (v->reusable || !v->appointment || v->maxPositions < 1)
      continue;
    const CalendarItem &a = *v->appointment;
    int k = CalendarDateOps::getVisibleDateIndex(dates, a.actualStartTime);
    // An item begun before the page is placed in the first column; any other start without a
    // visible date is skipped.
    if (k == -1 && a.actualStartTime < dates.front())
      k = 0;
    if (k == -1)
      continue;
    const double rowHeight = 25.0 * v->maxPositions > g.height ? g.height / v->maxPositions : 25;
    const std::int64_t days = wholeDays(getDifference(a.actualStartTime, a.actualEndTime));
    double width = static_cast<double>(days + 1) * t;
    // Less than a day can still touch two dates. Monday 22:00 to Tuesday 02:00 has days == 0, so
    // one column is added to make two.
    if (days == 0 && a.actualEndTime.day() != a.actualStartTime.day())
      width += t;
    const int column = g.isRtl ? n - k - 1 : k;
    // For right-to-left this is the right edge of the column, and the width is subtracted once the
    // padding is off.
    double left = g.isRtl ? d * (column + 1) : d * column;
    width -= p;
    if (g.isRtl)
      left -= width;
    if (width <= 0)
      width = 0;
    setRect(*v, left, v->position * rowHeight, width, rowHeight > 1 ? rowHeight - 1 : 0,
            radiusFor(rowHeight));
  }
}

void TimedItemLayout::placeMonthViews(const TimedLayerGeometry &g, std::vector<CalendarItem> &visible) {
  // With any other display mode monthBoxes_ stays false, so neither boxes nor regions can be hit.
  if (g.monthDisplay != MonthItemDisplay::appointment)
    return;
  monthBoxes_ = true;
  const int n = static_cast<int>(g.visibleDates.size());
  MonthRowOps::updateAppointmentDetails(visible, monthViews_, g.visibleDates, cellViews_, 0, n - 1);
  // The grid is fixed at 7 columns by 6 weeks, so cell 9 is column 2 of week 1.
  const double c = g.width / 7;
  const double cellHeight = g.height / 6;
  const int count = g.monthDisplayCount;
  for (const auto &v : monthViews_) {
    // These placements are kept between updates. Without the reset, a bar that finds no room this
    // time would still be hit at its old place.
    v->rect.reset();
    if (!v->reusable && v->appointment)
      views_.push_back(v.get());
  }
  const auto regionLeft = [&](int col) { return g.isRtl ? (6 - col) * c : col * c; };
  // Leaving here also keeps a count of 0 out of the division below.
  if (count < 1) {
    // No room for a single box: every cell with appointments offers its
    // list through one region under its date label.
    const double height = std::max(cellHeight - 33 - 1, 0.0);
    for (const auto &[cell, bars] : cellViews_)
      if (!bars.empty())
        moreRegions_.emplace_back(cell,
                                  QRectF(regionLeft(cell % 7), (cell / 7) * cellHeight + 33, c, height));
    return;
  }
  // A cell 93 high with a count of 3 gives rows of 20 and boxes of 19.
  const double row = (cellHeight - 33) / count;
  const double box = row > 1 ? row - 1 : 0;
  for (ItemPlacement *v : views_) {
    const int p = v->position;
    // Positions count from 1 here. A bar in the last row is drawn when no further row is reported;
    // with a count of 3, position 3 is drawn if maxPositions is 3 but not if it is 4.
    if (!(p < count || (p == count && v->maxPositions == count)))
      continue;
    const int col = v->startIndex % 7;
    const int week = v->startIndex / 7;
    // endIndex is inclusive: cells 8 to 10 give three columns plus 1. The formula uses a single
    // week row, so a bar has to stay within one week.
    const double width = (v->endIndex - v->startIndex + 1) * c + 1;
    // In right-to-left the start column is the bar's rightmost, so the bar moves left by the width
    // beyond that column.
    const double left = g.isRtl ? (6 - col) * c - (width - c) : col * c;
    const double top = week * cellHeight + 33 + (std::min(p, count) - 1) * row;
    setRect(*v, left, top, width, box, radiusFor(row));
  }
  // A cell whose bars report more rows than it shows gives its last row to
  // "more". A bar's row count is its own row or the one after (the first
  // bar that collides with it raises it), so this is exactly the cell that
  // leaves one of its own bars undrawn.
  for (const auto &[cell, bars] : cellViews_) {
    int most = 0;
    for (const ItemPlacement *bar : bars)
      most = std::max(most, bar->maxPositions);
    if (count < most)
      moreRegions_.emplace_back(
          cell, QRectF(regionLeft(cell % 7), (cell / 7) * cellHeight + cellHeight - row, c, box));
  }
}

namespace {

// The room of v before the first of others (views of its day) whose columns
// overlap its own starts inside it.
template <class Others> double roomBefore(const ItemPlacement &v, const Others &others) {
  // Needs a rectangle and an appointment on v; the callers check both first.
  const QRectF r = *v.rect;
  double edge = r.bottom();
  // Gives the column as a fraction of the day, since views may have different position counts.
  // Position 1 of 2 covers 0.5 to 1 and overlaps position 1 of 3, which covers about 0.33 to 0.67.
  const auto span = [](const ItemPlacement &p) {
    const double count = std::max(p.maxPositions, 1);
    return std::pair<double, double>(p.position / count, (p.position + 1) / count);
  };
  const auto [a0, a1] = span(v);
  for (const ItemPlacement *o : others) {
    if (o == &v || !o->appointment || !o->rect ||
        o->appointment->actualStartTime.dayNumber() != v.appointment->actualStartTime.dayNumber())
      continue;
    const auto [b0, b1] = span(*o);
    if (!(a0 < b1 && b0 < a1))
      continue;
    const double top = o->rect->top();
    // Another view starting at the same top does not shorten this one. For a box from 100 to 200,
    // an overlapping start at 140 leaves 40.
    if (top > r.top() && top < edge)
      edge = top;
  }
  return edge - r.top();
}

} // namespace

double TimedItemLayout::visibleHeightOf(const ItemPlacement &v) const {
  if (!v.rect || !v.appointment)
    return 0;
  return roomBefore(v, views_);
}

// Grouping by start day once lets visibleHeights compare each view with its own day instead of the
// whole page. The pointers hold until the placements change.
TimedItemLayout::DayViews TimedItemLayout::viewsByDay() const {
  DayViews byDay;
  for (const ItemPlacement *o : views_)
    if (o->appointment && o->rect)
      byDay[o->appointment->actualStartTime.dayNumber()].push_back(o);
  return byDay;
}

double TimedItemLayout::visibleHeightAmong(const ItemPlacement &v, const DayViews &days) {
  if (!v.rect || !v.appointment)
    return 0;
  const auto day = days.find(v.appointment->actualStartTime.dayNumber());
  // A day without a group means nothing can cover the view, so it keeps its full height.
  return day == days.end() ? roomBefore(v, std::vector<const ItemPlacement *>()) : roomBefore(v, day->second);
}

std::vector<double> TimedItemLayout::visibleHeights() const {
  const DayViews byDay = viewsByDay();
  std::vector<double> out;
  out.reserve(views_.size());
  // Adds a value for each view, 0 for one not placed, so the result lines up with views_ by index.
  for (const ItemPlacement *v : views_)
    out.push_back(visibleHeightAmong(*v, byDay));
  return out;
}

std::optional<LayerHit> TimedItemLayout::hitTest(QPointF point) const {
  // Searches from the back, so of two overlapping boxes the later one wins. A box hit has cell -1;
  // a "more" hit has a null view and the cell's index.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if ((*it)->appointment && (*it)->rect && contains(*(*it)->rect, point))
      return LayerHit{*it, -1, {}};
  if (monthBoxes_)
    for (const auto &[cell, region] : moreRegions_)
      if (contains(region, point))
        return LayerHit{nullptr, cell, region};
  return std::nullopt;
}

void AllDayItemLayout::update(const AllDayLayerGeometry &g, const PlacementList &allDayViews) {
  views_.clear();
  cellViews_.clear();
  moreCounts_.clear();
  if (g.visibleDates.empty())
    return;
  const int n = static_cast<int>(g.visibleDates.size());
  const double c = g.width / n;
  const double p = c > 100 ? 10 : 0;
  const WallTime first = g.visibleDates.front();
  const WallTime last = g.visibleDates.back();
  const WallTime afterLast = addDays(last, 1);
  const bool hasCurrent = !g.currentVisibleDates.empty();
  for (const auto &v : allDayViews) {
    if (!v->appointment)
      continue;
    const CalendarItem &a = *v->appointment;
    if (!touchesRange(a.actualStartTime, a.actualEndTime, first, afterLast))
      continue;
    // A neighbouring page leaves out an item that also touches the current page, so a drag does
    // not show it on both.
    if (!g.isCurrentView && hasCurrent &&
        touchesRange(a.actualStartTime, a.actualEndTime, g.currentVisibleDates.front(),
                     addDays(g.currentVisibleDates.back(), 1)))
      continue;
    views_.push_back(v.get());
  }
  const bool nextPage = !g.isCurrentView && hasCurrent && !(first < g.currentVisibleDates.front());
  const double o = g.dragOffset;
  for (ItemPlacement *v : views_) {
    if (v->reusable)
      continue;
    const CalendarItem &a = *v->appointment;
    const int s = v->startIndex;
    // endIndex is exclusive here, unlike in the month layout: a bar covers columns s to t - 1.
    const int t = v->endIndex;
    // In left-to-right, a positive shift moves the left edge left and a positive trim moves the
    // right edge left. Both stay 0 in right-to-left or without a drag.
    double shift = 0;
    double trim = 0;
    if (!g.isRtl && o != 0) {
      if (g.isCurrentView) {
        if (t - s > 1 || a.startTime < first) {
          // Keeps the left edge in view. With c = 100, s = 1, t = 4 and o = -150, shift is -50 and
          // the edge lands at 150; at o = -350 it stops at 300, the bar's last column.
          if (-o > s * c) {
            shift = (-o > (t - 1) * c && !(a.endTime.midnight() > last)) ? (s - t + 1) * c : s * c + o;
          } else if (s != 0 || o <= 0) {
            shift = 0;
          } else {
            const double d = c * static_cast<double>(wholeDays(getDifference(first, a.startTime.midnight())));
            // Reveals the earlier part of a bar as the page moves right, up to its real start.
            // Begun two days before with c = 100, it grows by 150 at o = 150 but by no more than
            // 200 at o = 250.
            shift = std::abs(d) >= o ? o : -d;
          }
        }
        if (t - s <= 1 && a.endTime < last) {
          trim = 0;
        } else if (o >= 0) {
          // Holds the right edge at the page's visible end. With n = 7, c = 100, s = 3, t = 6 and
          // o = 150, trim is 50; once one column or less is left, the bar keeps one column.
          if (n - t - o / c < 0)
            trim = n - s - o / c > 1 ? o - (n - t) * c : (t - s - 1) * c;
        } else if (a.endTime > afterLast) {
          const double k = c * static_cast<double>(wholeDays(getDifference(last, a.endTime)));
          // A negative trim lengthens the bar to the right by the drag distance, up to the k that
          // remains after the last date.
          trim = k < std::abs(o) ? -k : o;
        }
      } else if (nextPage) {
        // The next page's bar grows with the part of the page shown, starting at one column. With
        // c = 100, s = 0 and t = 3, o = -50 ends it at 100 and o = -150 at 150.
        if (!(a.startTime < first))
          trim = std::max(std::abs(o) >= c ? (t - s) * c + o : (t - s - 1) * c, 0.0);
        else
          trim = o;
      } else if (t - s > 1) {
        // The previous page shows the last column first, then follows the drag. With n = 7, c =
        // 100, s = 2 and t = 5, the left edge is 400 at o = 300, 350 at o = 350 and 200 from o =
        // 500 on.
        if (o <= (n - t + 1) * c)
          shift = (s - t + 1) * c;
        else
          shift = (s - n) * c + o <= 0 ? (s - n) * c + o : 0;
      }
    }
    const double top = v->position * 21.0;
    // A collapsed panel shows three rows, or four when the bar reports exactly four; with five
    // reported, positions 0 to 2 remain.
    const int rowLimit = v->maxPositions == 4 ? 4 : 3;
    if (top >= g.panelHeight || (!g.isExpanded && v->position >= rowLimit)) {
      // An empty rectangle, not an unset one, marks a bar without room; hitTest checks for it.
      v->rect = QRectF();
      v->cornerRadius = 0;
    } else {
      const double left = g.isRtl ? (n - t) * c + p - shift : s * c - shift;
      const double right = g.isRtl ? (n - s) * c - trim : t * c - p - trim + 1;
      setRect(*v, left, top, right - left, 20, 2);
    }
    // Bars without room are recorded too, because the hidden counts below are taken from these
    // lists.
    for (int col = std::max(s, 0); col < t; ++col)
      cellViews_[col].push_back(v);
  }
  if (g.panelHeight <= 84)
    return;
  int most = 0;
  for (const ItemPlacement *v : views_)
    most = std::max(most, v->maxPositions);
  // Whole rows of 21 that fit: a height of 100 gives 4.
  const int fit = static_cast<int>(g.painterHeight / 21);
  if (fit >= most)
    return;
  for (const auto &[col, bars] : cellViews_) {
    int m = 0;
    for (const ItemPlacement *bar : bars)
      m = std::max(m, bar->maxPositions);
    if (fit >= m)
      continue;
    int hidden = 0;
    // The last fitting row also counts as hidden when more rows follow. With fit 4 and bars in
    // positions 0 to 5 that each report 6 rows, positions 3, 4 and 5 give a count of 3.
    for (const ItemPlacement *bar : bars)
      if (bar->appointment && (bar->position >= fit || (bar->position == fit - 1 && bar->maxPositions > fit)))
        ++hidden;
    if (hidden > 0)
      moreCounts_[col] = hidden;
  }
}

std::optional<LayerHit> AllDayItemLayout::hitTest(QPointF point) const {
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if ((*it)->appointment && (*it)->rect && !(*it)->rect->isEmpty() && contains(*(*it)->rect, point))
      return LayerHit{*it, -1, {}};
  return std::nullopt;
}

} // namespace zarizo
