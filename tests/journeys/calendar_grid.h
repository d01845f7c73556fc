#pragma once

// The week grid of a calendar as the journeys reach it with the pointer.
#include "components/calendar/model/wall_time.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"

#include <QDate>
#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

namespace zarizo::test::calendar_grid {

inline CalendarPage &page(ZarizoCalendar &calendar) {
  return *calendar.pager().page(0);
}
inline QDate dayOf(const WallTime &t) {
  return QDate(int(t.year()), t.month(), t.day());
}

// The point in `window` of a time of day on a shown day.
inline QPoint slotPoint(QWidget *window, ZarizoCalendar &calendar, const QDate &day, int hour, int minute) {
  const PageFrame f = page(calendar).frame();
  const std::vector<WallTime> &dates = calendar.visibleDates();
  int column = -1;
  for (std::size_t i = 0; i < dates.size(); ++i)
    if (dayOf(dates[i]) == day)
      column = int(i);
  EXPECT_GE(column, 0) << day.toString(Qt::ISODate).toStdString() << " is not shown";
  const double y = f.slotsTop() + (hour * 60 + minute) / 60.0 * f.hourHeight() - f.scrollOffset;
  const QPointF at(f.rulerWidth + column * f.columnWidth() + f.columnWidth() / 2, y);
  return calendar.mapTo(window, (at * calendarZoom()).toPoint());
}

} // namespace zarizo::test::calendar_grid
