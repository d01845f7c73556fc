#include "components/controls/keyboard/shown_tab_order.h"

#include <QWidget>

namespace zarizo {
namespace {

bool inPopup(const QWidget *w, const QWidget *window) {
  for (; w && w != window; w = w->parentWidget())
    if (w->inherits("zarizo::OverlayRoute"))
      return true;
  return false;
}

// Whether some of the widget shows inside all its parents (a list's frame
// counts, though its viewport covers all of it).
bool showsInParents(const QWidget *w) {
  QRect r = w->rect();
  for (const QWidget *at = w; at && !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
    r.translate(at->pos());
    r &= at->parentWidget()->rect();
    if (r.isEmpty())
      return false;
  }
  return !r.isEmpty();
}

bool isStop(const QWidget *w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->focusProxy() &&
         showsInParents(w);
}

// Whether sibling a shows before sibling b: above it, or beside it to the
// left. Boxes that only touch are not beside each other.
bool showsBefore(const QRect &a, const QRect &b) {
  if (a.bottom() < b.top())
    return true;
  if (b.bottom() < a.top())
    return false;
  return a.left() < b.left();
}

// A widget and then its shown children's controls, each child in turn in
// the order the children show; `all` gets every widget passed, in order.
void collect(QWidget *parent, QList<QWidget *> &stops, QList<QWidget *> *all) {
  QList<QWidget *> children;
  for (QObject *o : parent->children()) {
    auto *w = qobject_cast<QWidget *>(o);
    if (!w || w->isWindow() || w->isHidden() || w->inherits("zarizo::OverlayRoute"))
      continue;
    // Placed before the first it shows before: the order the boxes show,
    // and the making order among boxes that lie over each other.
    qsizetype at = children.size();
    for (qsizetype i = 0; i < children.size(); ++i)
      if (showsBefore(w->geometry(), children[i]->geometry()) &&
          !showsBefore(children[i]->geometry(), w->geometry())) {
        at = i;
        break;
      }
    children.insert(at, w);
  }
  for (QWidget *w : children) {
    if (all)
      all->append(w);
    if (isStop(w))
      stops.append(w);
    collect(w, stops, all);
  }
}

} // namespace

QList<QWidget *> shownTabOrder(QWidget *window) {
  QList<QWidget *> stops;
  if (window)
    collect(window, stops, nullptr);
  return stops;
}

QWidget *nextInShownOrder(QWidget *window, QWidget *from, bool forward) {
  if (!window || inPopup(from, window))
    return nullptr;
  QList<QWidget *> stops, all;
  collect(window, stops, &all);
  if (stops.isEmpty())
    return nullptr;
  // From a widget that is no stop itself (the keyboard's resting place, a
  // field's inner part), the next stop after its place.
  qsizetype place = from ? all.indexOf(from) : -1;
  if (place < 0)
    for (QWidget *p = from ? from->parentWidget() : nullptr; p && place < 0; p = p->parentWidget())
      place = all.indexOf(p);
  if (place < 0)
    return forward ? stops.front() : stops.back();
  const qsizetype at = stops.indexOf(all[place]);
  if (at >= 0) {
    const qsizetype n = stops.size();
    return stops[((forward ? at + 1 : at - 1) % n + n) % n];
  }
  // The stops before and after that place.
  const QWidget *mark = all[place];
  for (qsizetype i = 0; i < stops.size(); ++i) {
    if (all.indexOf(stops[i]) > all.indexOf(const_cast<QWidget *>(mark)))
      return forward ? stops[i] : stops[(i - 1 + stops.size()) % stops.size()];
  }
  return forward ? stops.front() : stops.back();
}

} // namespace zarizo
