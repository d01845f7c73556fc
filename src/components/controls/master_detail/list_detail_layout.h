#pragma once

#include "config/theme/theme_context.h"
#include "platform/state/notifier.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

class LoadMoreController;
class ResizablePair;
class VirtualListController;
class VirtualListView;
enum class LoadOutcome;

// One row of a list-detail layout.
struct ListDetailEntry {
  QString id;
  // The row's content; selected is true for the selected row beside the details.
  std::function<QWidget *(bool selected)> builder;
  // The details of the row, or none for a row without details. parent is the
  // area the page goes into (ListDetailLayoutScope::of works from it); isPage
  // is true when the details stand alone in place of the list.
  std::function<QWidget *(QWidget *parent, bool isPage, std::function<void()> callback)> detailsBuilder;
  // Replaces the layout's own tap handling (header rows pass one that does nothing).
  std::function<void()> onTap;
};

enum class Focus { master, details };
enum class DetailBarSize { small, large };

// What a details page learns of the layout it stands in.
struct ListDetailLayoutScope {
  bool inFlow = true;
  bool sideBySide = false;
  std::function<void()> closeDetails;

  // The scope of the nearest layout above widget, or none.
  static std::optional<ListDetailLayoutScope> of(const QWidget *widget);
};

// Rows at..at+removed of the current items give way to inserted.
struct ListDetailSplice {
  int at = 0;
  int removed = 0;
  std::vector<ListDetailEntry> inserted;
};

struct ListDetailDrop {
  QList<QUrl> urls;
  QPoint position; // in the master pane
};

struct ListDetailLayoutOptions {
  std::vector<ListDetailEntry> items;
  int breakpoint = 0;
  // A start width makes that pane the fixed one (the master when both are given).
  std::optional<double> masterWidth;
  std::optional<double> detailsWidth;
  double minWidth = 0;
  double maxWidth = 0;
  bool resizable = true;
  std::optional<ThemedColor> dividerColor;
  std::function<void(double)> onResize;
  std::optional<ThemedColor> masterBackgroundColor;
  std::optional<ThemedColor> detailsBackgroundColor;
  // Header bar of the master; the layout takes these widgets.
  QWidget *masterTitle = nullptr;
  std::vector<QWidget *> masterLeadings;
  std::vector<QWidget *> masterActions;
  bool showMasterDivider = false;
  std::optional<ThemedColor> masterDividerColor;
  double masterTopSpace = 12;
  QWidget *masterFooter = nullptr;
  // Wraps the list; the returned widget must take the list as a child.
  std::function<QWidget *(QWidget *list)> masterWrapper;
  bool reverse = false;
  // Borrowed from the owner, never destroyed by the layout.
  VirtualListController *listController = nullptr;
  LoadMoreController *refreshController = nullptr;
  // Asked for more rows; answers once through done.
  std::function<void(std::function<void(LoadOutcome)> done)> loadMore;
  // A change of the first two rebuilds the rows; the third changes nothing here.
  ValueNotifier<bool> *loadingNotifier = nullptr;
  ValueNotifier<bool> *showLoadingNotifier = nullptr;
  ValueNotifier<bool> *successNotifier = nullptr;
  QWidget *placeholder = nullptr;
  std::optional<int> initialIndex;
  DetailBarSize appBarSize = DetailBarSize::small;
  std::function<void(const QString &)> onSelect;
  std::function<void(const QString &)> onOpened;
  std::function<void()> onClose;
  bool autoReselect = false;
  bool selectableMaster = false;
  bool selectableDetails = false;
  bool masterDropTarget = false;
  bool dropEnabled = true;
  std::function<void(const ListDetailDrop &)> onDrop;
  bool disableRowTap = false;
  // Height of a row before it is first built (keeps the scroll bar honest).
  int estimatedRowHeight = 48;
  // Room the list keeps round each row, in logical units (zoomed with the
  // application): the row's own margin, left empty without a widget of the
  // row's to hold it.
  QMargins rowInsets;
  // No row is built before the layout shows (at its own size, with the
  // initial row selected).
  bool buildRowsWhenShown = false;
};

// A scrolling list of rows (the master) and the details of the selected
// row: side by side in a resizable pair when the layout is at least
// breakpoint wide, else one at a time.
class ListDetailLayout : public QWidget {
  Q_OBJECT
public:
  explicit ListDetailLayout(ListDetailLayoutOptions options, QWidget *parent = nullptr);
  ~ListDetailLayout() override;

  void setItems(std::vector<ListDetailEntry> items);
  // The same as setItems with the items these splices (ascending,
  // not overlapping) make, where only the rows they touch are built again.
  void spliceItems(std::vector<ListDetailSplice> splices);
  const std::vector<ListDetailEntry> &items() const { return options_.items; }
  void setBreakpoint(int breakpoint);
  const ListDetailLayoutOptions &options() const { return options_; }

  bool openDetails(const QString &id, bool animateToDetail = false);
  void closeDetails();
  std::optional<QString> selectNext();
  std::optional<QString> selectPrev();
  std::optional<QString> nextItemId(const QString &id);
  std::optional<QString> prevItemId(const QString &id);
  // Builds the shown details again (their data changed).
  void refreshDetails();

  Focus focus() const { return focus_; }
  const ListDetailEntry *selectedItem() const;
  std::optional<int> selectedIndex() const { return selectedIndex_; }
  bool sideBySide() const { return sideBySide_; }
  LoadMoreController *refreshController() const;
  VirtualListView *list() const { return list_; }
  ResizablePair *pair() const { return pair_; }
  QWidget *masterPane() const;
  QWidget *detailsArea() const;
  // The details content shown now (a page, the placeholder or the blank strip).
  QWidget *detailsContent() const;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  class RowTaps;
  class MasterPane;
  class DetailsArea;

  int indexOf(const QString &id) const;
  void afterItemsChanged();
  QWidget *buildRow(int index);
  bool isInitialRow(int index) const;
  void onRowTap(const QString &id);
  void rebuildRowFor(const std::optional<QString> &id);
  void applyLayout();
  void showDetails();
  void applyColors();
  void applyRowInsets();
  void bringIntoView(int index, double alignment);
  void startLoad();

  ListDetailLayoutOptions options_;
  QPointer<VirtualListController> listController_;
  QPointer<LoadMoreController> refresh_;
  LoadMoreController *ownRefresh_ = nullptr;
  RowTaps *rowTaps_ = nullptr;
  ResizablePair *pair_ = nullptr;
  MasterPane *master_ = nullptr;
  VirtualListView *list_ = nullptr;
  DetailsArea *details_ = nullptr;
  QWidget *headerBar_ = nullptr;
  QWidget *masterLine_ = nullptr;
  // The strip shown where a page's header would be while no page is open.
  QPointer<QWidget> blankStrip_;
  Focus focus_ = Focus::master;
  std::optional<QString> selectedId_;
  std::optional<int> selectedIndex_;
  bool sideBySide_ = false;
  bool layoutKnown_ = false;
  // The initial row's details open with the next turn of the event loop:
  // until then that row is built as the selected one.
  bool initialPending_ = false;
  std::vector<Subscription> subscriptions_;
  // Answers of loads still running hold this; it is dropped with the layout.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
