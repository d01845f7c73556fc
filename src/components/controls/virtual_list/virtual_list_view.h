#pragma once

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QMargins>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarizo {

class TweenAnimation;
class VirtualListController;

// The first and last row index that intersect the viewport.
struct VisibleRange {
  int first = 0;
  int last = 0;
  bool operator==(const VisibleRange &) const = default;
};

// A vertical list that builds row widgets only for the rows in and near the
// viewport, so that lists of many thousands of rows scroll as fast as short
// ones. Rows come from a factory called with the row index; a row leaving the
// built band is handed to the release function (deleted by default). Row
// heights are measured when a row is built (heightForWidth, else the size
// hint); rows never built count with the estimated height.
//
// Positions are "logical": the distance from the start edge of the content,
// which is the top, or the bottom when the list is reversed (row 0 at the
// bottom, as in a chat). The scroll offset is the logical position of the
// viewport's start edge.
class VirtualListView : public QAbstractScrollArea {
  Q_OBJECT
public:
  using RowFactory = std::function<QWidget *(int index)>;
  using RowRelease = std::function<void(int index, QWidget *row)>;

  explicit VirtualListView(QWidget *parent = nullptr);
  ~VirtualListView() override;

  void setRowFactory(RowFactory factory);
  void setRowRelease(RowRelease release);
  // Sets the number of rows. Measured heights of rows that still exist are
  // kept and every built row is built again, so the viewport shows new data
  // at the same place.
  void setRowCount(int count);
  int rowCount() const { return int(heights_.size()); }
  // Replaces rows in place of a setRowCount when the owner knows what
  // changed: each splice, in ascending order of the old rows, takes removed
  // rows from at and puts inserted new ones there. Built rows outside the
  // splices keep their widgets (at their new index) and heights; the
  // viewport keeps its place as with setRowCount.
  struct Splice {
    int at = 0;
    int removed = 0;
    int inserted = 0;
  };
  void spliceRows(const std::vector<Splice> &splices);
  // Builds every built row again (the data behind them changed).
  void rebuildRows();
  // Builds one row again, when it is built.
  void rebuildRow(int index);

  // Builds no row while the list is hidden: the first rows are made when
  // it shows, at the size it shows at, instead of at its first size and
  // measured again.
  void setBuildsRowsWhenShown(bool on) { buildsWhenShown_ = on; }

  void setEstimatedRowHeight(int height);
  void setLeadingSpace(int px);
  void setTrailingSpace(int px);
  // Room kept round every row within its place in the list: the row's
  // widget is that much smaller than its place, which the margins leave
  // empty (a click there reaches no row).
  void setRowInsets(const QMargins &insets);
  const QMargins &rowInsets() const { return insets_; }
  // A widget after the last row (a load-more footer). The list takes it.
  void setFooter(QWidget *footer);
  QWidget *footer() const { return footer_; }
  void setReverse(bool reverse);
  bool reverse() const { return reverse_; }
  // Extra height built beyond each edge of the viewport.
  void setOverscan(int px);

  int scrollOffset() const { return offset_; }
  void setScrollOffset(int offset);
  int maxScrollOffset() const;
  int contentHeight() const;

  std::optional<VisibleRange> visibleRange() const { return visible_; }
  // Brings row index into view: alignment 0 puts the row's start edge at
  // the viewport's start edge, 1 puts its end edge at the viewport's end edge,
  // values between interpolate.
  void jumpTo(int index, double alignment = 0);
  void animateTo(int index, double alignment, int ms, QEasingCurve curve = QEasingCurve::InOutCubic);
  bool isAnimating() const;

  // The built widget of a row, or null.
  QWidget *rowWidget(int index) const;
  int builtRowCount() const { return int(built_.size()); }
  // The row's place in viewport coordinates (estimated when not built).
  QRect rowRect(int index) const;
  int indexAt(const QPoint &viewportPos) const;

  void setController(VirtualListController *controller);

Q_SIGNALS:
  void visibleRangeChanged(zarizo::VisibleRange range);
  // The end of the content came into view (after a scroll or a change of
  // the rows). Emitted once per arrival.
  void reachedEnd();
  void scrollOffsetChanged(int offset);

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool viewportEvent(QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void showEvent(QShowEvent *event) override;

private:
  struct Anchor {
    int index = -1;
    int viewportOffset = 0; // start edge of the row from the viewport's start edge
    std::optional<double> alignment;
  };

  // Heights in a Fenwick tree: prefix sums and position lookup in log time.
  void rebuildTree();
  void addHeight(int index, int delta);
  long long prefix(int index) const;     // sum of heights of rows [0, index)
  int rowAtLogical(long long pos) const; // the row whose span holds pos
  long long rowStart(int index) const { return leading_ + prefix(index); }
  long long rowsEnd() const { return leading_ + prefix(rowCount()); }

  int measure(QWidget *row) const;
  // Takes every built row's height again; whether one changed.
  bool remeasureBuiltRows();
  QWidget *build(int index);
  void release(int index, QWidget *row);
  void releaseAll();
  void relayout(std::optional<Anchor> anchor = std::nullopt);
  Anchor currentAnchor() const;
  void place(QWidget *widget, long long logicalStart, int height);
  void syncScrollBar();
  void updateVisibleRange();
  void checkEnd();

  RowFactory factory_;
  RowRelease release_;
  std::vector<int> heights_;
  std::vector<long long> tree_;
  std::map<int, QWidget *> built_;
  int estimate_ = 48;
  int leading_ = 0;
  QMargins insets_;
  int trailing_ = 0;
  int overscan_ = 240;
  bool reverse_ = false;
  QWidget *footer_ = nullptr;
  int footerHeight_ = 0;
  int offset_ = 0;
  int reportedOffset_ = 0;
  // The offset the children were last placed for: a pure scroll moves them
  // all (and the painted pixels) at once, and only the uncovered strip paints.
  std::optional<int> placedOffset_;
  bool syncing_ = false;
  bool inLayout_ = false;
  // The row made anew while it held the keyboard: its index and the name of
  // the control in it that had the keys (empty: the row itself).
  struct KeptFocus {
    int index = -1;
    QString name;
  };
  std::optional<KeptFocus> keptFocus_;
  bool buildsWhenShown_ = false;
  bool atEnd_ = false;
  std::optional<VisibleRange> visible_;
  std::unique_ptr<TweenAnimation> animation_;
  VirtualListController *controller_ = nullptr;
};

} // namespace zarizo
