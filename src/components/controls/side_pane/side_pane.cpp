/*
 * Builds a scrolling tree of entry rows from the items and keeps each row's look in step with two
 * shared values, route_ and open_. Clicks and keys on a row go back to the pane, which changes
 * those values and calls refresh(); that walks the tiles, then picks the Tab stop and reports the
 * accessible items. New items need rebuild(), which makes the tiles anew and ends in refresh()
 * itself. A filter on the whole application catches Alt with an arrow even when the focus is
 * outside the list.
 */
#include "components/controls/side_pane/side_pane.h"

#include "components/controls/button/accessible_control.h"
#include "config/theme/theme_context.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {
namespace {

constexpr double kLeafHeight = 32;
constexpr int kIndentPerDepth = 8;
constexpr int kPadLeft = 5;
constexpr int kPadRight = 8;

QString shortcutTooltip() {
  // Option is Alt on this platform; the caps follow the rest of the kit.
  return QStringLiteral("Select next   Alt ↓\nSelect previous   Alt ↑");
}

// Looks through the children at every depth but not at the group's own route, so a route that
// names the group itself does not count as inside it.
bool sameRouteInside(const SidePaneItem &group, const QString &route) {
  for (const SidePaneItem &child : group.children)
    if (child.route == route || sameRouteInside(child, route))
      return true;
  return false;
}

} // namespace

// The pressable row of one entry: painted, so that hundreds of labels cost
// nothing, with hover, press and selected states.
class SidePaneTileButton : public QWidget {
public:
  SidePaneTileButton(SidePane *pane, const SidePaneItem &item, int depth, QWidget *parent)
      : QWidget(parent), pane_(pane), item_(item), depth_(depth) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Both kinds fall back to 32. A group's height is held at zero or above, a leaf's is taken as
    // given, and the fraction is cut below: 32.8 becomes 32 pixels.
    const double h = item_.isGroup() ? std::max(item_.groupTileHeight.value_or(kLeafHeight), 0.0)
                                     : item_.tileHeight.value_or(kLeafHeight);
    setFixedHeight(int(h));
    // One entry of the list is in the Tab order (the pane picks it); the
    // arrow keys move on from there.
    setFocusPolicy(Qt::NoFocus);
    // sync() returns early for a row that is neither selected nor open, so the first accessible
    // description has to be made here.
    describe();
  }

  // Runs for each row at every refresh of the pane; the early return spares unchanged rows a new
  // description and a repaint.
  void sync(bool selected, bool open) {
    if (selected == selected_ && open == open_)
      return;
    selected_ = selected;
    open_ = open;
    // Only the selected leaf carries the shortcut hint, as the Alt keys move on from that entry.
    setToolTip(selected_ && !item_.isGroup() ? shortcutTooltip() : QString());
    describe();
    update();
  }
  bool selected() const { return selected_; }
  const SidePaneItem &item() const { return item_; }
  // Click, key and accessible press all come through here. Selecting a leaf runs the owner's
  // callback, which may replace the items and with them this row, so a caller must not rely on the
  // row afterwards without a guard.
  void activate() {
    if (item_.isGroup())
      pane_->toggleGroup(item_.route);
    else
      pane_->selectRoute(item_);
  }

protected:
  void keyPressEvent(QKeyEvent *event) override {
    // The keypad flag is dropped so that the keypad's arrows and Enter count as plain keys. Alt
    // with an arrow belongs to the pane, whose event filter sees it before this handler does.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
      return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      pane_->focusNeighbour(this, event->key() == Qt::Key_Down ? 1 : -1);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Right toggles a closed group and Left an open one. In the other cases, and on a leaf,
      // nothing changes, but the key is still used up.
      if (item_.isGroup() && open_ != (event->key() == Qt::Key_Right))
        pane_->toggleGroup(item_.route);
      return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // Row, pane and route are secured before activate(), because the owner's callback may do
      // away with the first two.
      QPointer<SidePaneTileButton> self(this);
      QPointer<SidePane> pane = pane_;
      const QString route = item_.route;
      activate();
      // A selection may build the list anew: the entry of the same route
      // takes the focus on.
      if (pane && (!self || pane->tileFor(route) != self))
        pane->focusRoute(route);
      return;
    }
    default:
      return QWidget::keyPressEvent(event);
    }
  }
  void focusInEvent(QFocusEvent *event) override {
    // The row that gets the focus becomes the Tab stop, so that tabbing away and back returns to
    // the same entry.
    pane_->setTabStop(this);
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent *event) override {
    QWidget::focusOutEvent(event);
    update();
  }

  void enterEvent(QEnterEvent *) override {
    hovered_ = true;
    update();
  }
  void leaveEvent(QEvent *) override {
    hovered_ = false;
    pressed_ = false;
    update();
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton)
      return;
    pressed_ = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // A release counts as a click only when the press began on this row and the pointer is still
    // inside it.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (!click)
      return;
    // Comes last, after the press state is cleared, since it may take this row out of the list.
    activate();
  }

  // Paints from back to front: fill, colour bar, chevron or count pill, title, focus ring. x and
  // right close in on the space left as each part is drawn, so the title has to come after the
  // parts beside it.
  void paintEvent(QPaintEvent *) override {
    const SidePaneOptions &o = pane_->options();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Depth only moves the painted box: at depth 2 it starts 16 pixels in, while the widget, and
    // so its click area, keeps the full width.
    QRectF box = QRectF(rect()).adjusted(kIndentPerDepth * depth_, 0, 0, 0);
    if (pressed_) {
      // The kit's press feedback: a little smaller and half transparent.
      p.setOpacity(0.5);
      // Scaling works from the origin, so the box's centre is moved there and back; otherwise the
      // row would shrink towards its top left corner.
      const QPointF c = box.center();
      p.translate(c);
      p.scale(0.95, 0.95);
      p.translate(-c);
    }
    // A selected leaf keeps its selected fill under the pointer; a group gets the hover fill at
    // most.
    QColor fill = o.backgroundColor;
    if (selected_ && !item_.isGroup())
      fill = o.selectedColor;
    else if (hovered_ || pressed_)
      fill = o.hoverColor;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);

    const bool compact = item_.compact.value_or(false);
    const TextStyle &style = compact ? o.subtitleStyle : o.textStyle;
    const QString text = item_.shownTitle(open_);

    double x = box.left() + kPadLeft;
    double right = box.right() - kPadRight;
    const double cy = box.center().y();
    // Without a colour the bar is transparent but still takes its 3 pixels and the 4 after it, so
    // titles line up with those of coloured entries.
    p.setBrush(item_.color.value_or(Qt::transparent));
    p.drawRect(QRectF(x, cy - 6, 3, 12));
    x += 3 + 4;

    if (item_.isGroup()) {
      // The chevron of a group: down while open, right while closed.
      QPen pen(ThemeContext::outlineVariant(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const QPointF c(right - 6, cy);
      QPainterPath chevron;
      if (open_) {
        chevron.moveTo(c.x() - 4, c.y() - 2);
        chevron.lineTo(c.x(), c.y() + 2);
        chevron.lineTo(c.x() + 4, c.y() - 2);
      } else {
        chevron.moveTo(c.x() - 2, c.y() - 4);
        chevron.lineTo(c.x() + 2, c.y());
        chevron.lineTo(c.x() - 2, c.y() + 4);
      }
      p.drawPath(chevron);
      right -= 12 + 4;
    } else if (const auto badge = item_.badgeText()) {
      // Only leaves get here: a group's chevron takes the place of the count, which describe()
      // still puts in the accessible description.
      const TextStyle badgeStyle = compact ? ThemeContext::labelSmall() : ThemeContext::labelMedium();
      const QFont badgeFont = badgeStyle.toFont(font());
      const QString number = *badge;
      const double textW = QFontMetricsF(badgeFont).horizontalAdvance(number);
      const double pillH = compact ? 18 : 22;
      // The pill grows leftwards from right. With right at 170 and a number 10 wide it runs from
      // 148 to 170, and the title has to end at 144.
      const QRectF pill(right - textW - 12, cy - pillH / 2, textW + 12, pillH);
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::surfaceVariant());
      p.drawRoundedRect(pill, 6, 6);
      p.setFont(badgeFont);
      p.setPen(ThemeContext::onSurfaceVariant());
      p.drawText(pill, Qt::AlignCenter, number);
      right = pill.left() - 4;
    }

    const QFont font = style.toFont(this->font());
    p.setFont(font);
    p.setPen(style.color.value_or(ThemeContext::onBackground()));
    // In a very narrow row right can fall left of x; the width then stops at zero instead of
    // turning negative.
    const QRectF textBox(x, box.top(), std::max(0.0, right - x), box.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(text, Qt::ElideRight, textBox.width()));
    if (hasFocus()) {
      // Undoes the press opacity so the ring shows in full; the press scaling stays on, so the
      // ring still fits the shrunken box.
      p.setOpacity(1);
      p.setPen(QPen(ThemeContext::primary(), 2));
      p.setBrush(Qt::NoBrush);
      // A pen 2 wide is centred on its path, so drawing 1 pixel inside keeps the ring from being
      // cut at the widget's edge.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
    }
  }

private:
  // Read as a row of the pane's list: its title, its count, selected or
  // open as it is painted.
  void describe() {
    AccessibleControl c;
    c.role = QAccessible::ListItem;
    c.name = item_.shownTitle(open_);
    if (const auto badge = item_.badgeText())
      c.description = *badge;
    // A group reports open or closed and a leaf selected or not; the field that does not apply is
    // left at its default.
    if (item_.isGroup())
      c.expanded = open_;
    else
      c.selected = selected_;
    c.press = [this] { activate(); };
    c.container = pane_;
    setAccessibleControl(this, std::move(c));
  }

  SidePane *pane_;
  SidePaneItem item_;
  int depth_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool selected_ = false;
  bool open_ = false;
};

// One entry with everything under it: its row, the tiles of its children and an optional line
// below. The tiles mirror the tree of items, and refresh(), collect() and find() walk it by
// recursion. A closed group's tiles are built as well, so opening it only has to show them.
class SidePaneEntryTile : public QWidget {
public:
  SidePaneEntryTile(SidePane *pane, const SidePaneItem &item, int depth, bool withLine, QWidget *parent)
      : QWidget(parent), pane_(pane), item_(item) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    button_ = new SidePaneTileButton(pane, item, depth, this);
    column->addWidget(button_);
    if (item.isGroup()) {
      children_ = new QWidget(this);
      auto *inner = new QVBoxLayout(children_);
      inner->setContentsMargins(0, 4, 0, 0);
      inner->setSpacing(0);
      for (std::size_t i = 0; i < item.children.size(); ++i) {
        // Of three children the first two get a line and the last does not, because the group's
        // own line, where it has one, follows directly below.
        const bool last = i + 1 == item.children.size();
        auto *tile = new SidePaneEntryTile(pane, item.children[i], depth + 1, !last, children_);
        tiles_.push_back(tile);
        inner->addWidget(tile);
      }
      column->addWidget(children_);
    }
    if (withLine) {
      line_ = new QWidget(this);
      line_->setFixedHeight(1);
      line_->setAutoFillBackground(true);
      column->addWidget(line_);
    }
  }

  void refresh() {
    const bool open = pane_->isGroupOpen(item_.route);
    button_->sync(!item_.isGroup() && item_.route == pane_->currentRoute(), open);
    if (children_)
      children_->setVisible(open);
    if (line_) {
      // The border colour is read from the options at every refresh rather than once when the line
      // is made.
      QPalette palette = line_->palette();
      palette.setColor(QPalette::Window, pane_->options().borderColor);
      line_->setPalette(palette);
    }
    for (SidePaneEntryTile *tile : tiles_)
      tile->refresh();
  }

  // The entry rows shown, in order (a closed group's children are not).
  void collect(QList<QWidget *> &out) const {
    out << button_;
    // Rows in a closed group must stay out: the arrow keys, the Tab stop and the accessible list
    // all go by this order.
    if (children_ && pane_->isGroupOpen(item_.route))
      for (const SidePaneEntryTile *tile : tiles_)
        tile->collect(out);
  }

  // Checks its own route first, then the children depth first, so the first in display order wins
  // when a route occurs twice. Closed groups are searched too, and the row returned may be hidden.
  QWidget *find(const QString &route) {
    if (item_.route == route)
      return button_;
    for (SidePaneEntryTile *tile : tiles_)
      if (QWidget *found = tile->find(route))
        return found;
    return nullptr;
  }

private:
  SidePane *pane_;
  SidePaneItem item_;
  SidePaneTileButton *button_ = nullptr;
  QWidget *children_ = nullptr;
  QWidget *line_ = nullptr;
  std::vector<SidePaneEntryTile *> tiles_;
};

// options_ is declared before route_, so the options are already moved in when route_ takes its
// start value from them.
SidePane::SidePane(SidePaneOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), route_(options_.selectedRoute) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  // Both roles: the scroll area paints its content with Base.
  palette.setColor(QPalette::Window, options_.backgroundColor);
  palette.setColor(QPalette::Base, options_.backgroundColor);
  setPalette(palette);
  if (options_.header)
    column->addWidget(options_.header);
  auto *scroll = new QScrollArea(this);
  // The entries take the focus, not the frame around them.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  listHost_ = new QWidget;
  listHost_->setAutoFillBackground(false);
  list_ = new QVBoxLayout(listHost_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  scroll->setWidget(listHost_);
  // setWidget turns filling on; the side bar's own fill is the one wanted.
  listHost_->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  scroll_ = scroll;
  // Read as a list of its entries, the header first.
  AccessibleControl list;
  list.role = QAccessible::List;
  list.items = [this] {
    QList<QWidget *> items;
    // isVisibleTo() asks whether the header would show if the pane did: a header hidden on purpose
    // is left out, but one in a pane that is itself hidden is still listed.
    if (options_.header && options_.header->isVisibleTo(this))
      items << options_.header;
    items << entryRows();
    return items;
  };
  setAccessibleControl(this, std::move(list));
  // Groups around the selected route are opened before the tiles exist, because rebuild() ends in
  // a refresh() that reads open_.
  openGroupsOf(route_);
  rebuild();
  // Key events go to the widget with the focus, which may be outside the pane, so the filter sits
  // on the application.
  qApp->installEventFilter(this);
}

QList<QWidget *> SidePane::entryRows() const {
  QList<QWidget *> rows;
  for (const SidePaneEntryTile *tile : tiles_)
    tile->collect(rows);
  return rows;
}

// Gives the Tab policy to one row and takes it from the others shown. A row that still has the
// focus is passed over and loses the policy on a later call. Null leaves the list without a new
// Tab stop.
void SidePane::setTabStop(QWidget *row) {
  for (QWidget *other : entryRows())
    if (other != row && other->focusPolicy() != Qt::NoFocus && !other->hasFocus())
      other->setFocusPolicy(Qt::NoFocus);
  if (row)
    row->setFocusPolicy(Qt::TabFocus);
}

void SidePane::pickTabStop() {
  const QList<QWidget *> rows = entryRows();
  for (QWidget *row : rows)
    if (row->hasFocus())
      return setTabStop(row);
  // The cast holds because collect() puts nothing but tile buttons into the rows.
  for (QWidget *row : rows)
    if (static_cast<SidePaneTileButton *>(row)->selected())
      return setTabStop(row);
  setTabStop(rows.isEmpty() ? nullptr : rows.front());
}

void SidePane::focusNeighbour(QWidget *from, int step) {
  const QList<QWidget *> rows = entryRows();
  // The index is -1 for a row no longer shown. The ends do not wrap: with five rows, Down on index
  // 4 does nothing.
  const qsizetype at = rows.indexOf(from);
  if (at < 0 || at + step < 0 || at + step >= rows.size())
    return;
  QWidget *to = rows[at + step];
  // The policy is set before the focus moves; the new row's focusInEvent() then takes it from the
  // row left behind.
  to->setFocusPolicy(Qt::TabFocus);
  to->setFocus(Qt::TabFocusReason);
  scroll_->ensureWidgetVisible(to, 0, 0);
}

void SidePane::focusRoute(const QString &route) {
  if (QWidget *row = tileFor(route)) {
    row->setFocusPolicy(Qt::TabFocus);
    row->setFocus(Qt::OtherFocusReason);
  }
}

SidePane::~SidePane() {
  // The application-wide key hook goes with the side bar.
  qApp->removeEventFilter(this);
}

QSize SidePane::sizeHint() const {
  return {int(options_.width), QWidget::sizeHint().height()};
}

void SidePane::rebuild() {
  // A rebuild can start inside a row's own handler, from its click through onSelected to
  // setItems(), so the tiles are deleted later and not at once.
  for (SidePaneEntryTile *tile : tiles_)
    tile->deleteLater();
  tiles_.clear();
  while (QLayoutItem *item = list_->takeAt(0))
    delete item;
  for (const SidePaneItem &item : options_.items) {
    auto *wrap = new QWidget(listHost_);
    auto *margins = new QVBoxLayout(wrap);
    margins->setContentsMargins(8, 2, 8, 2);
    auto *tile = new SidePaneEntryTile(this, item, 0, true, wrap);
    margins->addWidget(tile);
    tiles_.push_back(tile);
    list_->addWidget(wrap);
  }
  // The stretch takes the spare height, so a short list stays at the top.
  list_->addStretch(1);
  refresh();
}

void SidePane::refresh() {
  for (SidePaneEntryTile *tile : tiles_)
    tile->refresh();
  // Has to follow the tiles' refresh, since it reads the selected state they have just passed to
  // their rows.
  pickTabStop();
  accessibleItemsChanged(this);
}

// open_ is kept, so a group whose route comes back in the new items is open or closed as before,
// apart from those around the current route, which are opened.
void SidePane::setItems(std::vector<SidePaneItem> items) {
  options_.items = std::move(items);
  openGroupsOf(route_);
  rebuild();
}

void SidePane::setSelectedRoute(const QString &route) {
  // Compared with the owner's last value, not with route_. If the owner set the first entry and a
  // click then chose the second, setting the first again changes nothing.
  if (route == options_.selectedRoute)
    return;
  options_.selectedRoute = route;
  route_ = route;
  openGroupsOf(route_);
  refresh();
}

void SidePane::selectRoute(const SidePaneItem &item) {
  const SidePaneItem chosen = item; // the callback may replace the items
  // Runs before route_ moves, so currentRoute() still gives the old route inside the callback. It
  // also runs when the chosen entry is already the selected one.
  if (options_.onSelected)
    options_.onSelected(chosen);
  route_ = chosen.route;
  openGroupsOf(route_);
  refresh();
}

// Opens each group on the way to the route and closes none: for a leaf two groups deep, both are
// marked open. A route that is not in the items changes nothing.
void SidePane::openGroupsOf(const QString &route) {
  std::function<void(const std::vector<SidePaneItem> &)> walk = [&](const std::vector<SidePaneItem> &items) {
    for (const SidePaneItem &item : items)
      if (item.isGroup()) {
        if (sameRouteInside(item, route))
          open_[item.route] = true;
        walk(item.children);
      }
  };
  walk(options_.items);
}

void SidePane::toggleGroup(const QString &route) {
  // A route without an entry counts as closed, so the first toggle opens the group.
  open_[route] = !isGroupOpen(route);
  refresh();
}

bool SidePane::isGroupOpen(const QString &route) const {
  auto it = open_.find(route);
  return it != open_.end() && it->second;
}

QWidget *SidePane::tileFor(const QString &route) const {
  for (SidePaneEntryTile *tile : tiles_)
    if (QWidget *found = tile->find(route))
      return found;
  return nullptr;
}

// A list of a, a group of b and c, then d gives a, b, c, d. Whether a group is open plays no part,
// so the Alt keys can step into a closed group, which selectRoute() then opens.
std::vector<SidePaneItem> SidePane::expandAll(const std::vector<SidePaneItem> &items) {
  std::vector<SidePaneItem> leaves;
  for (const SidePaneItem &item : items) {
    if (item.isGroup()) {
      auto inner = expandAll(item.children);
      leaves.insert(leaves.end(), inner.begin(), inner.end());
    } else {
      leaves.push_back(item);
    }
  }
  return leaves;
}

bool SidePane::handleKey(int key, Qt::KeyboardModifiers modifiers) {
  // Counts the pressed key and then each modifier: Alt with Down makes 2 and passes, Down alone
  // makes 1, and Ctrl with Alt and Down makes 3.
  int held = key == Qt::Key_Escape ? 0 : 1;
  for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
    if (modifiers.testFlag(m))
      ++held;
  if (held != 2 || !modifiers.testFlag(Qt::AltModifier))
    return false;
  if (key != Qt::Key_Down && key != Qt::Key_Up)
    return false;
  // These are copies, so the entry handed to selectRoute() stays valid even if the callback
  // replaces the items.
  const std::vector<SidePaneItem> leaves = expandAll(options_.items);
  if (leaves.empty())
    return false;
  const auto current = std::find_if(leaves.begin(), leaves.end(),
                                    [this](const SidePaneItem &item) { return item.route == route_; });
  // When the current route is no leaf, Down starts at the first entry and Up does nothing. At
  // either end the result is false, so the selection does not wrap and the key goes on to the
  // focused widget.
  if (key == Qt::Key_Down) {
    if (current == leaves.end()) {
      selectRoute(leaves.front());
      return true;
    }
    if (current + 1 == leaves.end())
      return false;
    selectRoute(*(current + 1));
    return true;
  }
  if (current == leaves.end() || current == leaves.begin())
    return false;
  selectRoute(*(current - 1));
  return true;
}

bool SidePane::keysLive() const {
  if (options_.keysLive)
    return options_.keysLive();
  return isVisible() && window()->isActiveWindow();
}

bool SidePane::eventFilter(QObject *watched, QEvent *event) {
  // On the application the filter sees the events of every kind of object, so the type tests come
  // before any widget call.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
    return QWidget::eventFilter(watched, event);
  // Only the window's own key event, once (it reaches the filter for every
  // widget on its way up).
  if (watched != QApplication::focusWidget() &&
      !(QApplication::focusWidget() == nullptr && watched == window()))
    return QWidget::eventFilter(watched, event);
  // Keys belong to a text field while one has the focus.
  if (QWidget *focused = QApplication::focusWidget();
      focused && focused->testAttribute(Qt::WA_InputMethodEnabled))
    return QWidget::eventFilter(watched, event);
  if (!keysLive())
    return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  // Returning true stops the event here, so the focused row does not see the key as well.
  if (handleKey(key->key(), key->modifiers()))
    return true;
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_side_pane.cpp"
