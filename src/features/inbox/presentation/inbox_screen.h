#pragma once

#include "config/core/tab_type.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QSplitter;
class QVariantAnimation;

namespace zarizo {

class InboxCalendarDrop;
class InboxListController;
class InboxListScreen;
class TaskCalendarScreen;

// The home and inbox tabs: the inbox list beside the home calendar. The
// open row's detail floats as a card over the calendar; while it shows, a
// tap anywhere else on the calendar only closes it. Rows dragged out of the
// list and the rows' create popups drive the calendar's shadows.
//
// The list keeps the width the user dragged it to (260 to 480, 280 at
// first) while the calendar keeps at least 290. Where the page is too
// narrow for both, the list keeps its 260 and the calendar takes the rest,
// so the page never forces the window wider.
class InboxScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int minListWidth = 260;
  static constexpr int maxListWidth = 480;
  static constexpr int defaultListWidth = 280;
  static constexpr int minCalendarWidth = 290;
  static constexpr int widthSaveMs = 100;
  static constexpr int cardMargin = 8;
  static constexpr int cardRadius = 12;
  static constexpr int cardWidth = 480;
  static constexpr int fadeMs = 100;

  // controller: the container's inbox list when none is given.
  explicit InboxScreen(TabType tab, std::shared_ptr<InboxListController> controller = nullptr,
                       QWidget *parent = nullptr);
  ~InboxScreen() override;

  TabType tab() const { return tab_; }
  InboxListScreen *listScreen() const { return list_; }
  TaskCalendarScreen *calendar() const { return calendar_; }
  QSplitter *splitter() const { return splitter_; }
  QWidget *calendarPane() const { return pane_; }
  // The layer over the calendar that takes taps while a detail shows.
  QWidget *scrim() const { return scrim_; }
  // The floating card holding the open row's detail.
  QWidget *detailCard() const { return card_; }
  int listWidth() const;

  // The stored width kept inside the pane's bounds.
  static int clampedListWidth(std::optional<double> stored);
  // The list's width on a page of `total` pixels (the divider left out)
  // when the user wants `wanted`.
  static int listWidthFor(int total, int wanted);
  // The card's box in the calendar pane: 480 wide and the window's height
  // less 64, 8 from the pane's top-left corner, never past the pane.
  static QRect cardRect(const QSize &pane, int windowHeight);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void showDetail(QWidget *detail);
  void placeCard();
  void fade(bool in);
  void applyWidths();
  void onSplitterMoved();

  TabType tab_;
  std::shared_ptr<InboxListController> controller_;
  QSplitter *splitter_ = nullptr;
  InboxListScreen *list_ = nullptr;
  QWidget *pane_ = nullptr;
  TaskCalendarScreen *calendar_ = nullptr;
  QWidget *scrim_ = nullptr;
  QWidget *card_ = nullptr;
  QWidget *fadeOut_ = nullptr;
  QVariantAnimation *fade_ = nullptr;
  std::unique_ptr<InboxCalendarDrop> drop_;
  QPointer<QWidget> shown_;
  int wantedWidth_ = defaultListWidth;
  bool applying_ = false;
  std::optional<Clock::TimerId> saveTimer_;
  std::vector<Subscription> subscriptions_;
};

} // namespace zarizo
