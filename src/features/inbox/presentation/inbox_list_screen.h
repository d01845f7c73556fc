#pragma once

#include "components/controls/button/two_finger_drag_tracker.h"
#include "features/common/popups/popup_menu.h"
#include "features/inbox/presentation/inbox_list_model.h"
#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace zarizo {

class FeatureTutorialWidget;
class MultiFingerGestureController;
class MultiFingerGestureDetector;
class PlatformScrollController;
class LoadingBar;
class ProxyNetworkImage;
class PopupMenu;
class ZarizoButton;
class ZarizoSearchBar;

// The bar above the inbox list: the shown day with its weekday, search, and
// today / previous / next day; a search field in search mode.
class InboxAppbar : public QWidget {
  Q_OBJECT
public:
  struct Inputs {
    QDate date;
    bool isSearch = false;
    std::function<void(QDate)> onDateSelected;
    std::function<void()> onToday;
    std::function<void()> onPreviousDay;
    std::function<void()> onNextDay;
    std::function<void()> onSearchPressed;
    std::function<void(const QString &)> onSearchSubmitted;
    std::function<void()> onSearchClosed;
  };
  explicit InboxAppbar(Inputs inputs, QWidget *parent = nullptr);
  void setInputs(Inputs inputs);
  QString titleText() const;
  QString weekdayText() const;
  ZarizoSearchBar *searchBar() const { return searchBar_; }
  // The title's day picker (none in search mode).
  PopupMenu *dayPicker() const { return titleMenu_; }

private:
  void rebuild();
  Inputs inputs_;
  QHBoxLayout *row_ = nullptr;
  QLabel *title_ = nullptr;
  QLabel *weekday_ = nullptr;
  PopupMenu *titleMenu_ = nullptr;
  ZarizoSearchBar *searchBar_ = nullptr;
  std::vector<QWidget *> dayControls_;
};

// The rows of the list, painted: the AI section, the time-of-day sections
// with their page separators, and one row per item (the first of a group
// with its source line).
class InboxListView : public QWidget {
  Q_OBJECT
public:
  struct Hooks {
    // A row drag moved or ended, at the pointer in the window's content
    // units (window pixels over the zoom factor). released is false when
    // the drag was cancelled (Escape, a lost grab) or its row left the list:
    // the host then only takes its drop shadow away.
    std::function<void(const InboxEntity &, QPointF)> onDragUpdate;
    std::function<void(const InboxEntity &, QPointF, bool released)> onDragEnd;
    // The create popups' hooks onto the home calendar's create shadow, and
    // the slot a triage popup is about to show.
    std::function<void()> onRemoveCreateShadow;
    std::function<void()> onSaved;
    std::function<void(const std::optional<QString> &)> onTitleChanged;
    std::function<void(const QColor &)> onColorChanged;
    std::function<void(const QDateTime &, const QDateTime &, bool)> onTimeChanged;
    std::function<void(bool)> onIsTaskChanged;
    std::function<void(const QDateTime &, const QDateTime &, bool)> onShowCreateShadow;
  };
  enum class Tag { reason, date, linkedTasks };
  InboxListView(InboxListModel &model, std::function<InboxListController *()> controller,
                QWidget *parent = nullptr);
  ~InboxListView() override;
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  void setTab(TabType tab) { tab_ = tab; }
  void relayout();
  // Where the row at a navigation position is painted (empty when it is not).
  QRect rowRect(int navigationPosition) const;
  int rowAt(const QPoint &p) const;
  void setHovered(int navigationPosition);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;
  void leaveEvent(QEvent *) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

public:
  static constexpr int kThinkingAnimationMs = 300;
  // The "AI is thinking" strip's height now (0 to 42, animated).
  double thinkingStripHeight() const;
  // The tour's stand-in over the first row (none while no row shows).
  QWidget *firstRowTarget() const { return firstRowTarget_; }
  bool isDragging() const { return dragging_; }
  QWidget *dragCard() const { return card_; }

  // The footer's "load more" and the rows' context menu, for tests.
  QRect loadMoreRect() const { return loadMoreRect_; }
  bool isLoadingMore() const { return loadingMore_; }
  void loadMore();
  // The two entries of a row's context menu over the current selection
  // (the row added to it first); null past the rows.
  QMenu *buildContextMenu(int navigationPosition, QWidget *parent);
  // What the painted list holds, top to bottom, for tests: header texts,
  // "row:<position>", "footer:<text>", "thinking".
  QStringList describe() const;
  // Where a row's tag is painted (empty when it is not), and what a tap on
  // it opens: a triage tag's create popup or the linked tasks.
  QRect tagRect(int navigationPosition, Tag tag) const;
  QWidget *openTag(int navigationPosition, Tag tag);
  // Two-finger drags over the rows select the rows they pass (and take a
  // row out again when the drag turns back over it).
  void setGestureController(const std::shared_ptr<MultiFingerGestureController> &controller);
  void onTwoFingerMove(const QPointF &global, const QPointF &delta);
  void onTwoFingerDown() { twoFinger_.clear(); }
  // The content of the linked-tasks popup (one task: its editor).
  static QWidget *linkedTasksPopup(const std::vector<TaskEntity> &tasks, QWidget *anchor);

private:
  struct Entry {
    enum Kind { aiHeader, sectionHeader, row, footer, thinking } kind = row;
    QString text;
    QString range;
    int position = -1; // navigation position of a row
    bool showSource = false;
    QDateTime first{}, last{};
    int y = 0, h = 0;
  };
  void paintRow(QPainter &p, const Entry &e, const InboxEntity &row);
  void paintHeader(QPainter &p, const Entry &e);
  void paintFooter(QPainter &p, const Entry &e);
  void paintThreadBadge(QPainter &p, const QRectF &box);
  void placeFirstRowTarget();
  void stepThinking();
  ProxyNetworkImage *imageFor(const QString &url);
  void contextMenuEvent(QContextMenuEvent *event) override;
  void startDrag(const InboxEntity &row, QPointF global);
  void moveDrag(QPointF global);
  void endDrag(bool released);
  QPointF contentPoint(QPointF global) const;

  InboxListModel &model_;
  std::function<InboxListController *()> controller_;
  Hooks hooks_;
  TabType tab_ = TabType::inbox;
  std::vector<Entry> entries_;
  std::vector<InboxEntity> nav_;
  int height_ = 0;
  int hovered_ = -1;
  int pressed_ = -1;
  QPoint pressAt_;
  Qt::KeyboardModifiers pressMods_;
  bool dragging_ = false;
  std::optional<InboxEntity> dragRow_;
  QPointer<QWidget> card_;
  bool dragRowGone_ = false;
  bool loadingMore_ = false;
  std::map<int, std::vector<std::pair<Tag, QRect>>> tagRects_;
  std::map<QString, QPointer<ProxyNetworkImage>> images_;
  QString loadedUntil_;
  QRect loadMoreRect_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QPointF dragAt_;
  std::map<QString, TwoFingerDragTracker> twoFinger_;
  QPointer<QWidget> firstRowTarget_;
  bool thinkingTarget_ = false;
  double thinkingHeight_ = 0, thinkingFrom_ = 0;
  qint64 thinkingStartMs_ = 0;
  std::optional<Clock::TimerId> thinkingTimer_;
  std::weak_ptr<MultiFingerGestureController> gestures_;
  std::vector<unsigned long long> gestureListeners_;
};

// The detail control of an opened row: the mail thread view for a mail
// (the tab's thread controller fills it), the conversation for a chat row;
// none when the row's conversation is not among the known ones.
QWidget *makeInboxDetail(TabType tab, const InboxListModel::DetailArgs &args);

// The inbox list pane: the app bar over the rows, on the list model.
class InboxListScreen : public QWidget {
  Q_OBJECT
public:
  struct Inputs {
    TabType tabType = TabType::inbox;
    std::function<InboxListController *()> controller;
    InboxListModel::Services services; // controller is filled in
    InboxListView::Hooks drag;
  };
  explicit InboxListScreen(Inputs inputs, QWidget *parent = nullptr);
  ~InboxListScreen() override;

  InboxListModel &model() { return *model_; }
  InboxAppbar *appbar() const { return appbar_; }
  InboxListView *list() const { return view_; }
  // Re-reads the rows (also run on every change of the controller).
  void reload();

  // The strip's filter buttons by their texts, and the "Sort & Filter" menu.
  QWidget *filterStrip() const { return strip_; }
  // The filter chips, read and walked as one group.
  QWidget *filterGroup() const { return filterGroup_; }
  QScrollArea *filterStripScroll() const { return stripScroll_; }
  std::vector<ZarizoButton *> filterButtons() const;
  PopupMenu *sortFilterMenu() const { return sortMenu_; }
  LoadingBar *loadingBar() const { return loadingBar_; }
  MultiFingerGestureDetector *gestures() const { return gestures_; }
  PlatformScrollController &pointerCounter() { return *pointers_; }
  // The menu's rows for the current preferences (the check on the current
  // sort and filter).
  std::vector<SelectionWidget::Item> sortFilterItems();

private:
  void refreshBar();
  void refreshStrip();
  void refreshCards();
  void scrollToPosition(int position, bool down);

  Inputs inputs_;
  std::unique_ptr<InboxListModel> model_;
  InboxAppbar *appbar_ = nullptr;
  QScrollArea *stripScroll_ = nullptr;
  QWidget *strip_ = nullptr;
  QWidget *filterGroup_ = nullptr;
  QHBoxLayout *filterRow_ = nullptr;
  PopupMenu *sortMenu_ = nullptr;
  LoadingBar *loadingBar_ = nullptr;
  QString stripKey_;
  QVBoxLayout *cards_ = nullptr;
  QPointer<FeatureTutorialWidget> card_;
  QScrollArea *scroll_ = nullptr;
  InboxListView *view_ = nullptr;
  MultiFingerGestureDetector *gestures_ = nullptr;
  std::shared_ptr<PlatformScrollController> pointers_;
  std::vector<Subscription> subscriptions_;
  quint64 keyHandler_ = 0;
};

} // namespace zarizo
