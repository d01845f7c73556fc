/*
 * Routes mouse events inside a detector's subtree to registered boxes, whose click areas may
 * extend beyond their own edges. An application-wide event filter catches presses, hitTest() picks
 * one box or a nested pair, and forward() sends each a copy with its own local position. The boxes
 * chosen at the press are remembered, and moves and releases go to them without a new hit test
 * until the last button is up. Geometry is compared in window coordinates, with margins scaled by
 * the zoom factor.
 */
#include "components/controls/button/extend_gesture_area.h"

#include "components/controls/zoom/zoom_factor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// Half-open: the right and bottom edges are outside.
bool holds(const QRectF &r, const QPointF &p) {
  // Of two boxes sharing an edge at x = 100, only the right one holds a point on it, so neighbours
  // never both claim it.
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// All four corners must be held, and the half-open test applies to them too: an inner box reaching
// exactly to the outer's right or bottom edge does not count as nested, nor does one of equal
// size.
bool nestedIn(const QRectF &inner, const QRectF &outer) {
  return holds(outer, inner.topLeft()) && holds(outer, QPointF(inner.right(), inner.top())) &&
         holds(outer, inner.bottomRight()) && holds(outer, QPointF(inner.left(), inner.bottom()));
}

QRectF windowRect(QWidget *box) {
  return QRectF(QPointF(box->mapTo(box->window(), QPoint(0, 0))), QSizeF(box->size()));
}

// The rectangle is already in pixels; just the margins are logical and need the zoom.
QRectF widened(const QRectF &r, const EdgeInsets &m, double z) {
  return r.adjusted(-m.left * z, -m.top * z, m.right * z, m.bottom * z);
}

// True while forward() is delivering. The copy passes through the application's event filter as
// well, and without this flag it would be routed again without end.
bool g_routing = false;

} // namespace

ExtendGestureAreaDetector::ExtendGestureAreaDetector(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  qApp->installEventFilter(this);
}

ExtendGestureAreaDetector::~ExtendGestureAreaDetector() {
  // Children go after this destructor: they must not call back into it.
  for (const auto &t : targets_)
    if (t.box)
      disconnect(t.box, nullptr, this, nullptr);
  targets_.clear();
  // The application object may already be gone when the detector is destroyed.
  if (qApp)
    qApp->removeEventFilter(this);
}

void ExtendGestureAreaDetector::setChild(QWidget *child) {
  if (child_ == child)
    return;
  // The detector disposes of the child it replaces, and passing null just clears it.
  if (child_)
    child_->deleteLater();
  child_ = child;
  if (child_)
    layout()->addWidget(child_);
}

// Starts at the parent, so a detector passed in finds the one around it, not itself.
ExtendGestureAreaDetector *ExtendGestureAreaDetector::of(QWidget *w) {
  for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto *d = qobject_cast<ExtendGestureAreaDetector *>(p))
      return d;
  return nullptr;
}

// Keyed by box: registering again updates the entry in place, without a second destroyed()
// connection. The order of entries matters, because hitTest() lets the first match stand unless a
// later one is nested in it.
void ExtendGestureAreaDetector::setValues(const ExtendGestureTarget &target) {
  if (!target.box)
    return;
  for (auto &t : targets_)
    if (t.box == target.box) {
      t = target; // keeps its place in the order
      return;
    }
  targets_.push_back(target);
  // Registrations go with their button: a destroyed button leaves nothing
  // behind in the registry.
  // (QPointer is cleared only after destroyed() has been emitted.)
  QObject *raw = target.box;
  // The raw address is only compared, never dereferenced.
  connect(target.box, &QObject::destroyed, this, [this, raw] {
    std::erase_if(targets_, [raw](const ExtendGestureTarget &t) { return !t.box || t.box == raw; });
  });
}

void ExtendGestureAreaDetector::removeTarget(QWidget *box) {
  std::erase_if(targets_, [box](const ExtendGestureTarget &t) { return !t.box || t.box == box; });
}

// Takes g in window coordinates. When a pair is found, second is the nested box and best the one
// around it.
ExtendGestureHit ExtendGestureAreaDetector::hitTest(const QPointF &g, double z) const {
  ExtendGestureHit hit;
  const ExtendGestureTarget *best = nullptr;
  QRectF bestR;
  for (const auto &t : targets_) {
    if (!t.box || !t.box->isVisible())
      continue;
    const QRectF r = windowRect(t.box);
    const QRectF w = widened(r, t.clickMargin, z);
    // Nesting is judged on the bare boxes, the hit on the widened ones. With a row at (0, 0) sized
    // 200 by 40 and a button at (150, 10) sized 40 by 20, a press at (160, 20) first matches the
    // row, then moves to the button.
    if (!best ? holds(w, g) : (nestedIn(r, bestR) && holds(w, g))) {
      best = &t;
      bestR = r;
    }
  }
  if (!best)
    return hit;
  hit.best = best->box;
  hit.bestLocal = holds(bestR, g) ? g - bestR.topLeft() : QPointF(0, 0);
  if (!best->transparentHitTest) {
    // A row that lets clicks through also gets a press that went to a
    // button nested in it: the nested one first, then the row (the
    // innermost such row when rows nest).
    const ExtendGestureTarget *outer = nullptr;
    QRectF outerR;
    for (const auto &t : targets_) {
      if (!t.box || !t.box->isVisible() || t.box == best->box || !t.transparentHitTest)
        continue;
      const QRectF r = windowRect(t.box);
      if (!nestedIn(bestR, r) || !holds(widened(r, t.clickMargin, z), g))
        continue;
      if (!outer || nestedIn(r, outerR)) {
        outer = &t;
        outerR = r;
      }
    }
    // The roles swap here. If that row lets clicks through, the button becomes second with local
    // position (10, 10) and the row becomes best with (160, 20).
    if (outer) {
      hit.second = hit.best;
      hit.secondLocal = hit.bestLocal;
      hit.best = outer->box;
      hit.bestLocal = holds(outerR, g) ? g - outerR.topLeft() : QPointF(0, 0);
    }
  } else {
    // Here the best box itself lets clicks through, so the search goes inwards for the innermost
    // hit nested in it. If there is none, best alone gets the press.
    const ExtendGestureTarget *second = nullptr;
    QRectF secondR;
    for (const auto &t : targets_) {
      if (!t.box || !t.box->isVisible() || t.box == best->box)
        continue;
      const QRectF r = windowRect(t.box);
      if (!nestedIn(r, bestR))
        continue;
      const QRectF w = widened(r, t.clickMargin, z);
      if (!second ? holds(w, g) : (nestedIn(r, secondR) && holds(w, g))) {
        second = &t;
        secondR = r;
      }
    }
    if (second) {
      hit.second = second->box;
      hit.secondLocal = holds(secondR, g) ? g - secondR.topLeft() : QPointF(0, 0);
    }
  }
  return hit;
}

QPointF ExtendGestureAreaDetector::localFor(QWidget *box, const QPointF &g, double z,
                                            const EdgeInsets &margin) const {
  const QRectF r = windowRect(box);
  if (holds(r, g))
    return g - r.topLeft();
  // Inside the margin only: the button sees the press at its corner.
  if (holds(widened(r, margin, z), g))
    return {0, 0};
  // Outside the margin too, the true offset is passed on, so the box can tell that the pointer has
  // left. For a box at (100, 50) sized 40 by 20 with a left margin of 12 at zoom 1, (90, 60) gives
  // (0, 0) but (80, 60) gives (-20, 10).
  return g - r.topLeft();
}

void ExtendGestureAreaDetector::forward(QWidget *box, QMouseEvent *event, const QPointF &local) {
  if (!box)
    return;
  // Derived from the local position given, so the two agree even when a press in the margin was
  // moved to the corner. The global position stays the real one.
  const QPointF scene = QPointF(box->mapTo(box->window(), QPoint(0, 0))) + local;
  QMouseEvent copy(event->type(), local, scene, event->globalPosition(), event->button(), event->buttons(),
                   event->modifiers(), event->pointingDevice());
  g_routing = true;
  QCoreApplication::sendEvent(box, &copy);
  g_routing = false;
}

bool ExtendGestureAreaDetector::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (g_routing || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
                    type != QEvent::MouseButtonRelease && type != QEvent::MouseMove))
    return false;
  // The filter sees events for every object in the application, including windows that are not
  // widgets. isAncestorOf() also rejects widgets in a separate window, such as a dialog parented
  // to something inside.
  auto *receiver = qobject_cast<QWidget *>(watched);
  if (!receiver || (receiver != this && !isAncestorOf(receiver)))
    return false;
  auto *mouse = static_cast<QMouseEvent *>(event);
  const double z = appZoomFactor();
  // Window position from the receiver (synthesised events do not always
  // carry a window position of their own).
  const QPointF g = QPointF(receiver->mapTo(receiver->window(), QPoint(0, 0))) + mouse->position();
  auto marginOf = [this](QWidget *box) {
    for (const auto &t : targets_)
      if (t.box == box)
        return t.clickMargin;
    return EdgeInsets{};
  };
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    const ExtendGestureHit hit = hitTest(g, z);
    if (!hit.best)
      return false; // ordinary delivery
    grabBest_ = hit.best;
    grabSecond_ = hit.second;
    // The nested button hears of the press before the one around it.
    if (hit.second)
      forward(hit.second, mouse, hit.secondLocal);
    forward(hit.best, mouse, hit.bestLocal);
    event->accept();
    return true;
  }
  if (!grabBest_ && !grabSecond_)
    return false;
  // Copied so that the grabs can be cleared before delivery. As QPointers they also turn null if
  // the second box's handler destroys the best one, which the check before each forward() catches.
  QPointer<QWidget> best = grabBest_, second = grabSecond_;
  // Releasing one of two held buttons keeps the grab; it ends with the last.
  if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
    grabBest_ = nullptr;
    grabSecond_ = nullptr;
  }
  if (second)
    forward(second, mouse, localFor(second, g, z, marginOf(second)));
  if (best)
    forward(best, mouse, localFor(best, g, z, marginOf(best)));
  // Consumed, so the original receiver does not handle the event on top of the copies.
  event->accept();
  return true;
}

} // namespace zarizo

#include "moc_extend_gesture_area.cpp"
