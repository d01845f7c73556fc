#include "components/controls/virtual_list/virtual_list_view.h"

#include "components/controls/button/accessible_control.h"
#include "components/controls/gestures/pointer_on_the_spot.h"
#include "components/controls/virtual_list/tween_animation.h"
#include "components/controls/virtual_list/virtual_list_controller.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zarizo {

VirtualListView::VirtualListView(QWidget *parent)
    : QAbstractScrollArea(parent), animation_(std::make_unique<TweenAnimation>(this)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(true);
  // Rows inherit the viewport's role: Window, like any other panel, so that
  // an owner's row painting its own Window colour is seen as it means it.
  viewport()->setBackgroundRole(QPalette::Window);
  // The rows move under a pointer that stays where it is: the row now under
  // it takes the hover from the one that scrolled away.
  new HoverFollowsWheel(this);
  release_ = [](int, QWidget *row) {
    row->hide();
    // Later: the row may be the one whose click led here.
    row->deleteLater();
  };
  // Read as a list of the rows built now (those in and near the view), each
  // as its owner describes it, top to bottom as they show (a reversed list
  // has its first row at the bottom); with the keyboard focus, the selected
  // row is the one read.
  AccessibleControl list;
  list.role = QAccessible::List;
  list.items = [this] {
    QList<QWidget *> rows;
    for (const auto &[index, row] : built_)
      if (!row->isHidden())
        rows << readableRow(row);
    if (reverse_)
      std::reverse(rows.begin(), rows.end());
    return rows;
  };
  list.current = [this]() -> QWidget * {
    for (const auto &[index, row] : built_)
      if (QWidget *readable = readableRow(row); !row->isHidden())
        if (const AccessibleControl *c = accessibleControlOf(readable); c && c->selected.value_or(false))
          return readable;
    return nullptr;
  };
  setAccessibleControl(this, std::move(list));
}

VirtualListView::~VirtualListView() {
  animation_->stop();
  if (controller_)
    controller_->detach(this);
  // The rows are children of the viewport and go with it; an owner's
  // release function may already be gone, so it is not called here.
  built_.clear();
}

void VirtualListView::setController(VirtualListController *controller) {
  if (controller_ == controller)
    return;
  if (controller_)
    controller_->detach(this);
  controller_ = controller;
  if (controller_)
    controller_->attach(this);
}

void VirtualListView::setRowFactory(RowFactory factory) {
  factory_ = std::move(factory);
  rebuildRows();
}

void VirtualListView::setRowRelease(RowRelease release) {
  release_ = release ? std::move(release) : RowRelease([](int, QWidget *row) {
    row->hide();
    row->deleteLater();
  });
}

void VirtualListView::setRowCount(int count) {
  count = std::max(count, 0);
  Anchor anchor = currentAnchor();
  releaseAll();
  const bool changed = count != rowCount();
  heights_.resize(std::size_t(count), estimate_);
  rebuildTree();
  if (changed)
    atEnd_ = false;
  if (anchor.index >= count)
    anchor.index = -1;
  relayout(anchor);
}

void VirtualListView::spliceRows(const std::vector<Splice> &splices) {
  if (splices.empty())
    return;
  const int before = rowCount();
  if (std::all_of(splices.begin(), splices.end(), [before](const Splice &s) {
        return s.at >= 0 && s.removed >= 0 && s.inserted == s.removed && s.at + s.removed <= before;
      })) {
    // Rows replaced one for one keep their places and heights: only the
    // built ones among them go, to be built again from their new entries,
    // and a long list is not walked for a change of one row.
    const Anchor anchor = currentAnchor();
    for (const Splice &s : splices)
      for (auto it = built_.lower_bound(s.at); it != built_.end() && it->first < s.at + s.removed;) {
        const auto [index, row] = *it;
        it = built_.erase(it);
        release(index, row);
      }
    relayout(anchor);
    return;
  }
  Anchor anchor = currentAnchor();
  std::vector<int> heights;
  heights.reserve(heights_.size() + 8);
  std::map<int, QWidget *> built;
  std::vector<std::pair<int, QWidget *>> gone;
  std::size_t from = 0;
  int shift = 0;
  auto next = built_.begin();
  // Rows [from, end) of the old list move by shift.
  const auto keep = [&](int end) {
    end = std::clamp(end, int(from), before);
    heights.insert(heights.end(), heights_.begin() + std::ptrdiff_t(from), heights_.begin() + end);
    for (; next != built_.end() && next->first < end; ++next)
      built.emplace(next->first + shift, next->second);
    from = std::size_t(end);
  };
  for (const Splice &s : splices) {
    keep(s.at);
    const int start = int(from);
    const int removedEnd = std::clamp(s.at + std::max(s.removed, 0), start, before);
    for (; next != built_.end() && next->first < removedEnd; ++next)
      gone.emplace_back(next->first, next->second);
    from = std::size_t(removedEnd);
    // A row replaced in place keeps its height until it is measured again.
    const int inserted = std::max(s.inserted, 0);
    const int reused = std::min(inserted, removedEnd - start);
    heights.insert(heights.end(), heights_.begin() + start, heights_.begin() + start + reused);
    heights.insert(heights.end(), std::size_t(inserted - reused), estimate_);
    shift += inserted - (removedEnd - start);
  }
  keep(before);
  heights_ = std::move(heights);
  built_ = std::move(built);
  for (auto &[index, row] : gone)
    release(index, row);
  rebuildTree();
  const int count = rowCount();
  if (count != before)
    atEnd_ = false;
  if (anchor.index >= count)
    anchor.index = -1;
  relayout(anchor);
}

void VirtualListView::rebuildRows() {
  const Anchor anchor = currentAnchor();
  releaseAll();
  relayout(anchor);
}

void VirtualListView::rebuildRow(int index) {
  auto it = built_.find(index);
  if (it == built_.end())
    return;
  const Anchor anchor = currentAnchor();
  QWidget *row = it->second;
  built_.erase(it);
  release(index, row);
  relayout(anchor);
}

void VirtualListView::setEstimatedRowHeight(int height) {
  estimate_ = std::max(height, 1);
}

void VirtualListView::setLeadingSpace(int px) {
  leading_ = std::max(px, 0);
  relayout();
}

void VirtualListView::setRowInsets(const QMargins &insets) {
  if (insets == insets_)
    return;
  insets_ = insets;
  // Every built row's height is its widget's and the insets'.
  remeasureBuiltRows();
  relayout();
}

void VirtualListView::setTrailingSpace(int px) {
  trailing_ = std::max(px, 0);
  relayout();
}

void VirtualListView::setFooter(QWidget *footer) {
  if (footer_ == footer)
    return;
  delete footer_;
  footer_ = footer;
  footerHeight_ = 0;
  if (footer_) {
    footer_->setParent(viewport());
    footer_->show();
  }
  relayout();
}

void VirtualListView::setReverse(bool reverse) {
  if (reverse_ == reverse)
    return;
  reverse_ = reverse;
  relayout();
}

void VirtualListView::setOverscan(int px) {
  overscan_ = std::max(px, 0);
}

int VirtualListView::contentHeight() const {
  return int(rowsEnd() + footerHeight_ + trailing_);
}

int VirtualListView::maxScrollOffset() const {
  return std::max(0, contentHeight() - viewport()->height());
}

void VirtualListView::setScrollOffset(int offset) {
  offset_ = std::clamp(offset, 0, maxScrollOffset());
  relayout();
}

void VirtualListView::jumpTo(int index, double alignment) {
  if (index < 0 || index >= rowCount())
    return;
  animation_->stop();
  relayout(Anchor{index, 0, std::clamp(alignment, 0.0, 1.0)});
}

void VirtualListView::animateTo(int index, double alignment, int ms, QEasingCurve curve) {
  if (index < 0 || index >= rowCount())
    return;
  if (ms <= 0) {
    jumpTo(index, alignment);
    return;
  }
  alignment = std::clamp(alignment, 0.0, 1.0);
  if (!built_.count(index))
    build(index); // measured now, so the target is right for this row
  const int vh = viewport()->height();
  const long long target = rowStart(index) - std::llround(alignment * (vh - heights_[std::size_t(index)]));
  const int to = int(std::clamp<long long>(target, 0, maxScrollOffset()));
  animation_->run(
      offset_, to, ms, curve, [this](double value) { setScrollOffset(int(std::lround(value))); },
      // Rows passed on the way may have changed the estimate; land exactly.
      [this, index, alignment] { jumpTo(index, alignment); });
}

bool VirtualListView::isAnimating() const {
  return animation_->isRunning();
}

QWidget *VirtualListView::rowWidget(int index) const {
  auto it = built_.find(index);
  return it == built_.end() ? nullptr : it->second;
}

QRect VirtualListView::rowRect(int index) const {
  if (index < 0 || index >= rowCount())
    return {};
  const int h = heights_[std::size_t(index)];
  const long long start = rowStart(index) - offset_;
  const int y = int(reverse_ ? viewport()->height() - start - h : start);
  return QRect(0, y, viewport()->width(), h);
}

int VirtualListView::indexAt(const QPoint &pos) const {
  if (rowCount() == 0)
    return -1;
  const long long logical = reverse_ ? offset_ + (viewport()->height() - pos.y()) - 1 : offset_ + pos.y();
  if (logical < leading_ || logical >= rowsEnd())
    return -1;
  return rowAtLogical(logical);
}

// ---- heights ----

void VirtualListView::rebuildTree() {
  const std::size_t n = heights_.size();
  tree_.assign(n + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) {
    tree_[i] += heights_[i - 1];
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= n)
      tree_[parent] += tree_[i];
  }
}

void VirtualListView::addHeight(int index, int delta) {
  for (std::size_t i = std::size_t(index) + 1; i < tree_.size(); i += i & (~i + 1))
    tree_[i] += delta;
}

long long VirtualListView::prefix(int index) const {
  long long sum = 0;
  for (std::size_t i = std::size_t(index); i > 0; i -= i & (~i + 1))
    sum += tree_[i];
  return sum;
}

int VirtualListView::rowAtLogical(long long pos) const {
  const int n = rowCount();
  if (n == 0)
    return -1;
  long long rest = pos - leading_;
  if (rest <= 0)
    return 0;
  std::size_t at = 0;
  std::size_t step = 1;
  while (step * 2 <= std::size_t(n))
    step *= 2;
  for (; step; step /= 2) {
    if (at + step <= std::size_t(n) && tree_[at + step] <= rest) {
      at += step;
      rest -= tree_[at];
    }
  }
  return std::min(int(at), n - 1);
}

int VirtualListView::measure(QWidget *row) const {
  const int width = std::max(viewport()->width() - insets_.left() - insets_.right(), 0);
  int h = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
  h = std::clamp(h, row->minimumHeight(), row->maximumHeight());
  return std::max(h, 0) + insets_.top() + insets_.bottom();
}

QWidget *VirtualListView::build(int index) {
  if (!factory_)
    return nullptr;
  QWidget *row = factory_(index);
  if (!row)
    return nullptr;
  if (row->parentWidget() != viewport())
    row->setParent(viewport());
  built_[index] = row;
  const int h = measure(row);
  int &stored = heights_[std::size_t(index)];
  if (h != stored) {
    addHeight(index, h - stored);
    stored = h;
  }
  return row;
}

void VirtualListView::release(int index, QWidget *row) {
  // A row remade under the keyboard would drop it to the next control of
  // the window: the keys go to the row made in its place instead.
  if (QWidget *focused = QApplication::focusWidget();
      row && focused && (focused == row || row->isAncestorOf(focused))) {
    keptFocus_ = KeptFocus{index, focused == row ? QString() : focused->objectName()};
    focused->clearFocus();
  }
  if (release_)
    release_(index, row);
}

void VirtualListView::releaseAll() {
  auto rows = std::exchange(built_, {});
  for (auto &[index, row] : rows)
    release(index, row);
}

// ---- layout ----

VirtualListView::Anchor VirtualListView::currentAnchor() const {
  const int index = rowAtLogical(offset_);
  if (index < 0)
    return {};
  return Anchor{index, int(rowStart(index) - offset_), std::nullopt};
}

void VirtualListView::relayout(std::optional<Anchor> anchor) {
  if (inLayout_)
    return;
  inLayout_ = true;
  const int vh = viewport()->height();
  const int n = rowCount();
  const Anchor a = anchor ? *anchor : currentAnchor();
  if (footer_)
    footerHeight_ = std::max(0, footer_->sizeHint().height());

  long long bandStart = 0;
  long long bandEnd = 0;
  // Building rows measures them; a measured height moves what follows, so
  // place the anchor again until nothing changes (rarely more than twice).
  for (int pass = 0; pass < 4; ++pass) {
    if (a.index >= 0 && a.index < n) {
      const long long start = rowStart(a.index);
      const long long off = a.alignment
                                ? start - std::llround(*a.alignment * (vh - heights_[std::size_t(a.index)]))
                                : start - a.viewportOffset;
      offset_ = int(std::clamp<long long>(off, 0, maxScrollOffset()));
    } else {
      offset_ = std::clamp(offset_, 0, maxScrollOffset());
    }
    bandStart = std::max<long long>(0, offset_ - overscan_);
    bandEnd = offset_ + vh + overscan_;
    bool changed = false;
    if (n > 0 && vh > 0 && (!buildsWhenShown_ || isVisible())) {
      if (a.alignment && a.index >= 0 && a.index < n && !built_.count(a.index)) {
        const int before = heights_[std::size_t(a.index)];
        build(a.index);
        changed = changed || heights_[std::size_t(a.index)] != before;
      }
      for (int i = std::max(0, rowAtLogical(bandStart)); i < n && rowStart(i) < bandEnd; ++i) {
        if (built_.count(i))
          continue;
        const int before = heights_[std::size_t(i)];
        if (!build(i))
          continue;
        changed = changed || heights_[std::size_t(i)] != before;
      }
    }
    if (!changed)
      break;
  }

  if (placedOffset_ && *placedOffset_ != offset_ && std::abs(offset_ - *placedOffset_) < vh) {
    const int delta = offset_ - *placedOffset_;
    viewport()->scroll(0, reverse_ ? delta : -delta);
  }
  placedOffset_ = offset_;

  // Rows outside the band go; the rest take their places.
  const int firstKept = n > 0 ? rowAtLogical(bandStart) : 0;
  for (auto it = built_.begin(); it != built_.end();) {
    const int i = it->first;
    const bool keep = i < n && i >= firstKept && rowStart(i) < bandEnd;
    if (keep) {
      place(it->second, rowStart(i), heights_[std::size_t(i)]);
      ++it;
    } else {
      QWidget *row = it->second;
      it = built_.erase(it);
      release(i, row);
    }
  }
  if (footer_)
    place(footer_, rowsEnd(), footerHeight_);

  syncScrollBar();
  inLayout_ = false;
  // Against the last reported offset: a jump or a scroll by the bar sets
  // the offset before the layout runs, and must still be reported.
  if (offset_ != reportedOffset_) {
    reportedOffset_ = offset_;
    Q_EMIT scrollOffsetChanged(offset_);
  }
  updateVisibleRange();
  checkEnd();
  if (const std::optional<KeptFocus> kept = std::exchange(keptFocus_, std::nullopt)) {
    QWidget *row = rowWidget(kept->index);
    QWidget *to = !row || kept->name.isEmpty() ? row : row->findChild<QWidget *>(kept->name);
    // Only to a row on screen: a list going away (its popup closing) takes
    // no keys.
    if (!QApplication::focusWidget() && to && to->isVisible())
      to->setFocus(Qt::OtherFocusReason);
  }
  // A rebuilt row may be the newly selected one.
  accessibleCurrentChanged(this);
}

void VirtualListView::place(QWidget *widget, long long logicalStart, int height) {
  const int vh = viewport()->height();
  const long long start = logicalStart - offset_;
  const int y = int(reverse_ ? vh - start - height : start);
  QRect rect(0, y, viewport()->width(), height);
  if (widget != footer_)
    rect = rect.marginsRemoved(insets_);
  if (widget->geometry() != rect)
    widget->setGeometry(rect);
  if (widget->isHidden())
    widget->show();
}

void VirtualListView::syncScrollBar() {
  syncing_ = true;
  QScrollBar *bar = verticalScrollBar();
  const int max = maxScrollOffset();
  bar->setRange(0, max);
  bar->setPageStep(std::max(1, viewport()->height()));
  bar->setSingleStep(40);
  bar->setValue(reverse_ ? max - offset_ : offset_);
  syncing_ = false;
}

void VirtualListView::updateVisibleRange() {
  std::optional<VisibleRange> range;
  const int vh = viewport()->height();
  const int n = rowCount();
  if (n > 0 && vh > 0) {
    const long long start = std::max<long long>(offset_, leading_);
    const long long end = std::min<long long>(offset_ + vh, rowsEnd());
    if (start < end)
      range = VisibleRange{rowAtLogical(start), rowAtLogical(end - 1)};
  }
  if (range == visible_)
    return;
  visible_ = range;
  if (range) {
    Q_EMIT visibleRangeChanged(*range);
    if (controller_)
      controller_->notifyVisibleRange(*range);
  }
}

void VirtualListView::checkEnd() {
  const bool atEnd = isVisible() && viewport()->height() > 0 && offset_ >= maxScrollOffset();
  if (atEnd == atEnd_)
    return;
  atEnd_ = atEnd;
  if (atEnd)
    Q_EMIT reachedEnd();
}

void VirtualListView::scrollContentsBy(int, int) {
  if (syncing_)
    return;
  // A scroll by the user (wheel, bar, keys) takes over from an animation.
  animation_->stop();
  const int value = verticalScrollBar()->value();
  offset_ = reverse_ ? maxScrollOffset() - value : value;
  relayout();
}

bool VirtualListView::remeasureBuiltRows() {
  bool changed = false;
  for (auto &[index, row] : built_) {
    const int h = measure(row);
    int &stored = heights_[std::size_t(index)];
    if (h != stored) {
      addHeight(index, h - stored);
      stored = h;
      changed = true;
    }
  }
  return changed;
}

void VirtualListView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  placedOffset_.reset();
  Anchor anchor = currentAnchor();
  if (event->oldSize().width() != event->size().width()) {
    remeasureBuiltRows();
  }
  relayout(anchor);
}

void VirtualListView::showEvent(QShowEvent *event) {
  QAbstractScrollArea::showEvent(event);
  relayout();
}

bool VirtualListView::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::LayoutRequest && !inLayout_) {
    // A row asked for another size (its content changed).
    const Anchor anchor = currentAnchor();
    bool changed = remeasureBuiltRows();
    if (footer_ && footer_->sizeHint().height() != footerHeight_)
      changed = true;
    if (changed)
      relayout(anchor);
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

} // namespace zarizo

#include "moc_virtual_list_view.cpp"
