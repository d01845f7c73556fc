/*
 * Places two child panes and a divider by hand. The setters, a resize and a drag store their state
 * and then run relayout(), which alone shows, hides and positions the children. The divider widget
 * turns mouse moves into dragDividerTo() calls in the pair's coordinates, and only that path emits
 * resized.
 */
#include "components/controls/master_detail/resizable_pair.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zarizo {

class ResizablePairDivider : public QWidget {
public:
  explicit ResizablePairDivider(ResizablePair *pair) : QWidget(pair), pair_(pair) {}
  QColor color;
  bool grabbable = true;
  int band = 2;     // the painted line
  int bandLeft = 0; // where it starts in the (wider) grab area

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(QRect(bandLeft, 0, band, height()), color);
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (!grabbable || event->button() != Qt::LeftButton)
      return event->ignore();
    // Measured from the painted line, not from the wider grab area: a press at 5 with bandLeft 3
    // gives 2. Subtracting it on each move keeps the line from jumping to the pointer.
    grabX_ = event->position().x() - bandLeft;
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!dragging_)
      return;
    // The divider itself moves during a drag, so its local coordinates are no stable base.
    const QPointF inPair = mapTo(pair_, event->position().toPoint());
    pair_->dragDividerTo(int(std::lround(inPair.x() - grabX_)));
  }
  void mouseReleaseEvent(QMouseEvent *) override { dragging_ = false; }

private:
  ResizablePair *pair_;
  double grabX_ = 0;
  bool dragging_ = false;
};

ResizablePair::ResizablePair(QWidget *parent) : QWidget(parent), divider_(new ResizablePairDivider(this)) {
  setDivider(2, Qt::gray, true);
}

QWidget *ResizablePair::divider() const {
  return divider_;
}

void ResizablePair::setPanes(QWidget *first, QWidget *second) {
  first_ = first;
  second_ = second;
  for (QWidget *pane : {first, second})
    if (pane && pane->parentWidget() != this)
      pane->setParent(this);
  // The grab area overlaps both panes, so the divider must stay above panes that were just added.
  divider_->raise();
  relayout();
}

void ResizablePair::setFixedPane(Fixed fixed, double width, double minWidth, double maxWidth) {
  fixed_ = fixed;
  min_ = std::max(0.0, minWidth);
  max_ = maxWidth > 0 ? std::max(min_, maxWidth) : 0;
  fixedWidth_ = clampWidth(width);
  relayout();
}

void ResizablePair::setDivider(double thickness, const QColor &color, bool resizable) {
  // A thickness that rounds to nothing still separates the panes logically,
  // but there is nothing left to grab.
  thickness_ = thickness < 1 ? 0 : int(std::lround(thickness));
  resizable_ = resizable && thickness_ > 0;
  divider_->color = color;
  divider_->grabbable = resizable_;
  divider_->setCursor(resizable_ ? Qt::SplitHCursor : Qt::ArrowCursor);
  divider_->update();
  relayout();
}

void ResizablePair::setShown(bool first, bool second) {
  showFirst_ = first;
  showSecond_ = second;
  relayout();
}

double ResizablePair::clampWidth(double width) const {
  width = std::max(width, min_);
  if (max_ > 0)
    width = std::min(width, max_);
  return width;
}

int ResizablePair::firstWidth() const {
  // isHidden() rather than isVisible(), so the width also counts while the pair itself is not on
  // screen.
  return first_ && showFirst_ && !first_->isHidden() ? first_->width() : 0;
}
int ResizablePair::secondWidth() const {
  return second_ && showSecond_ && !second_->isHidden() ? second_->width() : 0;
}

void ResizablePair::dragDividerTo(int x) {
  if (!resizable_ || fixed_ == Fixed::none || !(showFirst_ && showSecond_))
    return;
  // A fixed second pane gets what lies right of the line: in a pair 800 wide with thickness 2, x =
  // 500 asks for 298.
  const double wanted = fixed_ == Fixed::first ? x : width() - x - thickness_;
  const double next = clampWidth(wanted);
  if (next == fixedWidth_)
    return;
  fixedWidth_ = next;
  // Laid out before the signal, so that listeners read the new widths.
  relayout();
  Q_EMIT resized(fixedWidth_);
}

void ResizablePair::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ResizablePair::relayout() {
  const int w = width();
  const int h = height();
  const bool both = showFirst_ && showSecond_ && first_ && second_;
  if (first_)
    first_->setVisible(showFirst_);
  if (second_)
    second_->setVisible(showSecond_);
  divider_->setVisible(both && thickness_ > 0);
  if (!both) {
    if (showFirst_ && first_)
      first_->setGeometry(0, 0, w, h);
    if (showSecond_ && second_)
      second_->setGeometry(0, 0, w, h);
    return;
  }
  // With w 802, thickness 2 and a second pane fixed at 300, free is 800, the first pane gets 500
  // and the second starts at 502. Capping at free leaves fixedWidth_ alone, so a squeezed pane
  // regains its width when the pair grows.
  const int free = std::max(0, w - thickness_);
  int firstW = free / 2;
  if (fixed_ == Fixed::first)
    firstW = std::min(free, int(std::lround(fixedWidth_)));
  else if (fixed_ == Fixed::second)
    firstW = free - std::min(free, int(std::lround(fixedWidth_)));
  first_->setGeometry(0, 0, firstW, h);
  // A 2-wide line is hard to hit: the grab area is wider than the line and
  // overlaps the panes a little.
  const int grab = resizable_ ? std::max(thickness_, 8) : thickness_;
  divider_->band = thickness_;
  divider_->bandLeft = (grab - thickness_) / 2;
  divider_->setGeometry(firstW - divider_->bandLeft, 0, grab, h);
  second_->setGeometry(firstW + thickness_, 0, free - firstW, h);
}

} // namespace zarizo

#include "moc_resizable_pair.cpp"
