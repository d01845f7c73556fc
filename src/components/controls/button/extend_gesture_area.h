#pragma once

#include "components/controls/button/box_decoration.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QMouseEvent;

namespace zarizo {

// One registered button box with its widened area.
struct ExtendGestureTarget {
  QPointer<QWidget> box;  // the button's own box
  EdgeInsets clickMargin; // logical units
  bool transparentHitTest = false;
};

// Where a press inside a detector goes: the best target, and the nested
// second target when the best one lets clicks through.
struct ExtendGestureHit {
  QWidget *best = nullptr;
  QPointF bestLocal; // pixels, relative to best's top-left
  QWidget *second = nullptr;
  QPointF secondLocal;
};

// Placed around dense content (list rows, calendar items): a press anywhere
// inside goes to the button whose widened area holds the pointer, the
// innermost of nested ones, and to that button alone. Buttons with a
// click margin below it register themselves when first shown and are
// dropped when destroyed.
class ExtendGestureAreaDetector : public QWidget {
  Q_OBJECT
public:
  explicit ExtendGestureAreaDetector(QWidget *parent = nullptr);
  ~ExtendGestureAreaDetector() override;

  // Takes child as the single child, filling the detector.
  void setChild(QWidget *child);
  QWidget *child() const { return child_; }

  // Registers (or replaces, keeping its place) the target of box.
  void setValues(const ExtendGestureTarget &target);
  void removeTarget(QWidget *box);
  std::size_t targetCount() const { return targets_.size(); }

  // The nearest detector above w, or null.
  static ExtendGestureAreaDetector *of(QWidget *w);

  // The arbitration for a pointer at windowPos (window pixels), at zoom z.
  ExtendGestureHit hitTest(const QPointF &windowPos, double z) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void forward(QWidget *box, QMouseEvent *event, const QPointF &local);
  QPointF localFor(QWidget *box, const QPointF &windowPos, double z, const EdgeInsets &margin) const;
  QPointer<QWidget> child_;
  std::vector<ExtendGestureTarget> targets_;
  // The boxes a press went to, so that its moves and release follow.
  QPointer<QWidget> grabBest_, grabSecond_;
};

} // namespace zarizo
