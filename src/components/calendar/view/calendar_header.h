#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/wall_time.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace zarizo {

class ZarizoButton;

// The component's header: the name of the period on show over the pages.
// The screens bring their own titles, so it takes no room (it is laid out
// 0 high) and shows nothing; its text and its tap still reach a screen
// reader, whose press is the header's tap.
class CalendarHeaderView : public QWidget {
  Q_OBJECT
public:
  explicit CalendarHeaderView(QWidget *parent = nullptr);

  // "March 2026" for the day-type views and the timeline day; "29 Dec - 4
  // Jan 2026" for the timeline week and work week (the last date's year);
  // nothing for month and timeline month; the schedule names the month of
  // scheduleDate.
  static QString headerText(CalendarView view, const std::vector<WallTime> &visibleDates,
                            std::optional<WallTime> scheduleDate);
  // The view's display name ("Week" for every day-type view of two to
  // seven days).
  static QString viewName(CalendarView view);
  // The date a tap on the header reports: the first day of the current
  // date's month in month view, else the first visible day, at midnight.
  static WallTime tappedDate(CalendarView view, WallTime currentDate,
                             const std::vector<WallTime> &visibleDates);

  void setHeader(CalendarView view, const std::vector<WallTime> &visibleDates,
                 std::optional<WallTime> scheduleDate, bool isRtl);
  QString text() const { return text_; }
  CalendarView view() const { return view_; }
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  void setOnLongPress(std::function<void()> onLongPress) { onLongPress_ = std::move(onLongPress); }
  // What the header's button does when pressed (a screen reader's press).
  void tap();

private:
  CalendarView view_ = CalendarView::week;
  QString text_;
  ZarizoButton *button_;
  QLabel *label_;
  std::function<void()> onTap_;
  std::function<void()> onLongPress_;
};

} // namespace zarizo
