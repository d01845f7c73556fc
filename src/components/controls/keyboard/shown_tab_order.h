#pragma once

#include <QList>

class QWidget;

namespace zarizo {

// The controls the Tab key stops at in a window, in the order the window
// shows them: a block above another comes first, blocks side by side go
// left to right, and a block's own controls come before the next block's.
// A control is a shown, enabled widget that takes the Tab focus and shows
// at least in part; popups (overlay routes) keep their own order and are
// left out.
QList<QWidget *> shownTabOrder(QWidget *window);

// The control the Tab key (forward) or Shift+Tab reaches from `from` in
// that order, round from the last to the first; null when the window has
// none, or when `from` lies in a popup (its own order holds there).
QWidget *nextInShownOrder(QWidget *window, QWidget *from, bool forward);

} // namespace zarizo
