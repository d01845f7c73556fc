#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zarizo {

// One thing a widget paints that a screen reader reads as a node of its
// own (a row of a painted list); its place is in the widget's pixels.
struct PaintedEntry {
  QAccessible::Role role = QAccessible::ListItem;
  QRect rect;
  QString name;
  QString description;
  std::optional<bool> selected;
  std::function<void()> press;
};

// What a screen reader reads of a widget that paints itself: its role and
// name, the states its painting shows, what pressing it does, and for a list
// the rows it holds. A widget described so is read as one node: the labels
// and frames it is made of are not read again.
struct AccessibleControl {
  QAccessible::Role role = QAccessible::Button;
  QString name;
  QString description;
  // Set: the node can be selected (a row, a tab), and whether it is.
  std::optional<bool> selected;
  // Set: a check box, and whether it is checked.
  std::optional<bool> checked;
  // Set: a group that opens, and whether it is open.
  std::optional<bool> expanded;
  // The press action; none: a ZarizoButton's own tap, else no action.
  std::function<void()> press;
  // A list: the widgets read as its rows, in order (each is best described
  // itself). None: the widget's own children are read.
  std::function<QList<QWidget *>()> items;
  // A row: the node read as its parent (the list it is a row of), when that
  // is not its parent widget.
  QPointer<QWidget> container;
  // The row read as the current one when the list has the keyboard focus.
  std::function<QWidget *()> current;
  // A painted list: what it paints, read in place of its child widgets.
  std::function<std::vector<PaintedEntry>()> entries;
};

// Describes the widget (again: a later call replaces the description) and
// tells a screen reader that listens.
void setAccessibleControl(QWidget *widget, AccessibleControl control);
// The description given, or null.
const AccessibleControl *accessibleControlOf(const QWidget *widget);
// Tells a screen reader that a list's rows changed.
void accessibleItemsChanged(QWidget *list);

// Tells a screen reader, when the list has the keyboard focus, that its
// current row (entries' selected one, or `current`) is the one focused; a
// list calls it whenever its rows or their selection may have changed, and
// it says nothing when the row is the one told last. The list's focus-in
// tells it by itself.
void accessibleCurrentChanged(QWidget *list);
// While set, the current row's events go to this listener in place of the
// platform's reader bridge (which tells nothing while no reader is on).
void setAccessibleListenerInPlace(std::function<void(QAccessibleEvent *)> listener);

// A left click at the widget's centre, as the pointer gives one: the press
// action of a widget that acts on its clicks.
void pressByClick(QWidget *widget, std::optional<QPoint> at = std::nullopt);

// The widget read for a row built of wrappers: the first one, breadth first
// from row, that is described as a list item; row itself when none is.
QWidget *readableRow(QWidget *row);

// Reads ZarizoButtons as buttons and described widgets as described. Called
// by every ZarizoButton and every described widget; installs once.
void installControlAccessibility();

} // namespace zarizo
