/*
 * One routine, place, breaks the items into rows both for heightForWidth, which only measures, and
 * for setGeometry, which moves them, so the reported height matches the rows laid out at that
 * width.
 */
#include "components/controls/wrap_layout/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace zarizo {

WrapLayout::WrapLayout(QWidget *parent, int spacing, int runSpacing)
    : QLayout(parent), spacing_(spacing), runSpacing_(runSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
  // takeAt gives null once the list is empty, which ends the loop.
  while (QLayoutItem *item = takeAt(0))
    delete item;
}

void WrapLayout::addItem(QLayoutItem *item) {
  items_ << item;
}

int WrapLayout::count() const {
  return int(items_.size());
}

QLayoutItem *WrapLayout::itemAt(int index) const {
  return items_.value(index);
}

QLayoutItem *WrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations WrapLayout::expandingDirections() const {
  return {};
}

bool WrapLayout::hasHeightForWidth() const {
  return true;
}

int WrapLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return place(QRect(0, 0, width, 0).marginsRemoved(m), false) + m.top() + m.bottom();
}

void WrapLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  place(rect.marginsRemoved(contentsMargins()), true);
}

QSize WrapLayout::sizeHint() const {
  return minimumSize();
}

QSize WrapLayout::minimumSize() const {
  QSize size;
  // Widest and tallest single item: a narrow layout can still stack them one per row.
  for (QLayoutItem *item : items_)
    size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int WrapLayout::place(const QRect &rect, bool apply) const {
  int x = rect.x(), y = rect.y(), line = 0;
  for (QLayoutItem *item : items_) {
    const QSize hint = item->sizeHint();
    // The first item of a row never wraps, however wide. right() is x + width - 1, hence the + 1:
    // at width 100 and spacing 10, two items of 45 end at exactly 100 and share a row.
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      x = rect.x();
      y += line + runSpacing_;
      line = 0;
    }
    if (apply)
      item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + spacing_;
    line = std::max(line, hint.height());
  }
  // No runSpacing_ follows the last row; without items this is 0.
  return y + line - rect.y();
}

} // namespace zarizo
