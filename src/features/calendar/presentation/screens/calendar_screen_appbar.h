#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/controls/button/zarizo_button.h"
#include "config/core/tab_type.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;

namespace zarizo {

class IconView;
class PopupMenu;

// The calendar tab's views in the order the stored index counts them.
const std::vector<CalendarView> &calendarTabViews();
// "Day", "2 Days" ... "Week", "Month".
QString calendarTabViewTitle(CalendarView view);
// The view-range button's glyph for a view.
char32_t calendarTabViewGlyph(CalendarView view);
// What Cmd+Left and Cmd+Right are called in a view: "Previous week",
// "Next 3 days", "Previous month"; none in the day view, where only the plain
// arrows are bound.
QString calendarPageShortcutTitle(CalendarView view, bool next);

// The bar over the calendar tab's calendar: the month and year with a date
// picker (left out on wide windows, where the side month carries it), today
// and paging buttons, the calendars' list, and the view-range menu. Its
// keys act only while the calendar tab is shown; Ctrl stands for Command.
class CalendarScreenAppbar : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void(const QDate &)> onDateChanged;
    std::function<void()> onToday, onPrevious, onNext, onPreviousDay, onNextDay;
    std::function<void(CalendarView)> onViewChanged;
  };
  CalendarScreenAppbar(Callbacks callbacks, QWidget *parent = nullptr);

  void setTitleDate(const QDate &date);
  // Compact enlarges the calendars' button (narrow windows); wide hides the
  // title.
  void setLayoutFlags(bool compact, bool wide);
  // The view shown: the glyph and the paging keys' titles follow it.
  void setView(CalendarView view);
  CalendarView view() const { return view_; }

  QString titleText() const;
  bool titleVisible() const;
  ZarizoButton *todayButton() const { return today_; }
  ZarizoButton *previousButton() const { return previous_; }
  ZarizoButton *nextButton() const { return next_; }
  PopupMenu *viewButton() const { return viewMenu_; }
  PopupMenu *calendarListButton() const { return calendarList_; }

private:
  void paintEvent(QPaintEvent *event) override;
  void applyTheme();
  void bindPagingKeys();
  // The view keys, also listed by the view-range menu.
  ZarizoButtonOptions viewKeys();

  Callbacks callbacks_;
  CalendarView view_ = CalendarView::week;
  QDate titleDate_;
  PopupMenu *title_ = nullptr;
  QLabel *month_ = nullptr;
  QLabel *year_ = nullptr;
  ZarizoButton *today_ = nullptr;
  ZarizoButton *previous_ = nullptr;
  ZarizoButton *next_ = nullptr;
  PopupMenu *calendarList_ = nullptr;
  IconView *calendarListIcon_ = nullptr;
  PopupMenu *viewMenu_ = nullptr;
  IconView *viewIcon_ = nullptr;
};

// The bar over the side month of wide windows: the month and year with a
// date picker between two month arrows. Every choice goes to the callback;
// the bar shows what it is given.
class SideCalendarAppBar : public QWidget {
  Q_OBJECT
public:
  SideCalendarAppBar(std::function<void(const QDate &)> onDateChanged, QWidget *parent = nullptr);

  void setDate(const QDate &date);
  QDate date() const { return date_; }
  QString titleText() const;
  ZarizoButton *previousButton() const { return previous_; }
  ZarizoButton *nextButton() const { return next_; }
  PopupMenu *titleButton() const { return title_; }
  // The same day a month away; a day the month lacks (the 29th to the 31st)
  // becomes its last day.
  static QDate monthAway(const QDate &date, int months);

private:
  void applyTheme();

  std::function<void(const QDate &)> onDateChanged_;
  QDate date_;
  PopupMenu *title_ = nullptr;
  QLabel *month_ = nullptr;
  QLabel *year_ = nullptr;
  ZarizoButton *previous_ = nullptr;
  ZarizoButton *next_ = nullptr;
};

} // namespace zarizo
