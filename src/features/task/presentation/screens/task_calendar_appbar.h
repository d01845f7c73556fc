#pragma once

#include "components/controls/keyboard/logical_keyboard_key.h"
#include "config/core/tab_type.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zarizo {

enum class TaskCalendarType;

// The bar above the home calendar: the month and year shown, Today,
// previous and next (with their keys), and the view range (keys 1 to 7 and
// W). It stores a chosen view itself and then tells the screen.
class TaskCalendarAppbar : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void()> onToday;
    std::function<void()> onPrev;
    std::function<void()> onNext;
    std::function<bool()> onPrevDay;
    std::function<bool()> onNextDay;
    std::function<void(TaskCalendarType)> onCalendarTypeChanged;
    // A day picked in the title's date picker.
    std::function<void(const QDate &)> onDateChanged;
  };
  TaskCalendarAppbar(TabType tab, Callbacks callbacks, QWidget *parent = nullptr);

  void setDate(const QDate &date);
  void setCalendarType(TaskCalendarType type);
  QString titleText() const;
  // A view chosen from the menu or its key; false when no preferences are
  // loaded, so the key is left to others.
  bool chooseView(TaskCalendarType type);
  // "Previous week", "Previous 3 days", "Previous month"; empty in the day
  // view, which pages by day only.
  static QString rangeTooltip(TaskCalendarType type, bool next);
  // The title's popup: a month grid that starts at the title's date.
  void openDatePicker();
  QToolButton *titleButton() const { return title_; }

private:
  // The bar's keys: Ctrl+T, the arrows with and without Ctrl, 1 to 7 and W.
  bool onKeyDown(const LogicalKeyList &held);
  void openVisibility(QWidget *anchor);
  QSize titleRowHint() const;
  TabType tab_;
  Callbacks callbacks_;
  QToolButton *title_ = nullptr;
  QLabel *month_ = nullptr;
  QDate date_;
  QToolButton *prev_ = nullptr;
  QToolButton *next_ = nullptr;
  QToolButton *range_ = nullptr;
  TaskCalendarType type_{};
};

} // namespace zarizo
