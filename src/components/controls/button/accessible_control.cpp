#include "components/controls/button/accessible_control.h"

#include "components/controls/button/zarizo_button.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVariant>

#include <deque>

namespace zarizo {
namespace {

// Owns a widget's description; goes with the widget.
void announceCurrent(QWidget *list);

class ControlHolder;

// The holder of each described widget, looked up for every widget a reader
// or a row asks about: by its address rather than by a property name, which
// each widget without one looked for through every class it is.
QHash<const QWidget *, ControlHolder *> &holders() {
  static auto &all = *new QHash<const QWidget *, ControlHolder *>();
  return all;
}

class ControlHolder final : public QObject {
public:
  explicit ControlHolder(QWidget *widget) : QObject(widget), widget_(widget) {
    widget->installEventFilter(this);
    holders().insert(widget, this);
  }
  ~ControlHolder() override { holders().remove(widget_); }
  AccessibleControl control;
  // The row last told to a screen reader as focused, while the list holds
  // the keyboard focus.
  QString announced;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == widget_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
      announced.clear();
      // Qt tells the list's own focus after its focus-in event: the row
      // follows it, so the reader ends on the row.
      if (event->type() == QEvent::FocusIn && (control.entries || control.current))
        QMetaObject::invokeMethod(
            this, [this] { announceCurrent(widget_); }, Qt::QueuedConnection);
    }
    return false;
  }

private:
  QWidget *widget_;
};

ControlHolder *holderOf(const QWidget *widget) {
  if (!widget)
    return nullptr;
  return holders().value(widget);
}

QString plainText(const QLabel *label) {
  const QString text = label->text();
  if (label->textFormat() == Qt::PlainText ||
      (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text)))
    return text.simplified();
  return QTextDocumentFragment::fromHtml(text).toPlainText().simplified();
}

// What a button shows in words: its labels, in the order they were made.
QString labelsOf(const QWidget *button) {
  QStringList words;
  // The label it draws itself comes first: no child is made before it.
  if (const auto *b = qobject_cast<const ZarizoButton *>(button); b && !b->drawnText().isEmpty())
    words << b->drawnText().simplified();
  for (const QLabel *label : button->findChildren<QLabel *>())
    if (label->isVisibleTo(button))
      if (const QString text = plainText(label); !text.isEmpty() && !words.contains(text))
        words << text;
  return words.join(QStringLiteral(", "));
}

// A button that holds controls of its own (a row with its buttons) lets
// them be read; a plain button is one node.
bool holdsControls(const QWidget *button) {
  for (const QWidget *w : button->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(button))
      continue;
    if (qobject_cast<const ZarizoButton *>(w) || qobject_cast<const QAbstractButton *>(w) ||
        qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w) || holderOf(w))
      return true;
  }
  return false;
}

const AccessibleControl *controlOf(const QWidget *widget) {
  const ControlHolder *h = holderOf(widget);
  return h ? &h->control : nullptr;
}

std::vector<PaintedEntry> entriesOf(const QWidget *widget) {
  const AccessibleControl *c = controlOf(widget);
  return c && c->entries ? c->entries() : std::vector<PaintedEntry>();
}

// Entry i of a painted list. Node i always reads entry i, so a reader keeps
// its place when the list changes underneath.
class EntryNode final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  EntryNode(QWidget *owner, int index) : owner_(owner), index_(index) {}

  bool isValid() const override { return owner_ && index_ < int(entriesOf(owner_).size()); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *parent() const override {
    return QAccessible::queryAccessibleInterface(owner_.data());
  }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const std::optional<PaintedEntry> e = entry();
    if (!e)
      return QString();
    if (t == QAccessible::Name)
      return e->name;
    if (t == QAccessible::Description)
      return e->description;
    return QString();
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override {
    const std::optional<PaintedEntry> e = entry();
    if (!e)
      return QRect();
    return QRect(owner_->mapToGlobal(e->rect.topLeft()), e->rect.size());
  }
  QAccessible::Role role() const override {
    const std::optional<PaintedEntry> e = entry();
    return e ? e->role : QAccessible::ListItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const std::optional<PaintedEntry> e = entry();
    if (!e)
      return s;
    s.invisible = !owner_->isVisible();
    s.offscreen = s.invisible || !owner_->visibleRegion().intersects(e->rect);
    if (e->selected) {
      s.selectable = true;
      s.selected = *e->selected;
    }
    return s;
  }
  void *interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface)
      return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
  }
  QStringList actionNames() const override {
    const std::optional<PaintedEntry> e = entry();
    return e && e->press ? QStringList{pressAction()} : QStringList();
  }
  void doAction(const QString &action) override {
    const std::optional<PaintedEntry> e = entry();
    if (e && e->press && action == pressAction())
      e->press();
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
  std::optional<PaintedEntry> entry() const {
    if (!owner_)
      return std::nullopt;
    std::vector<PaintedEntry> all = entriesOf(owner_);
    if (index_ >= int(all.size()))
      return std::nullopt;
    return std::move(all[std::size_t(index_)]);
  }
  QPointer<QWidget> owner_;
  int index_;
};

class ControlInterface final : public QAccessibleWidget {
public:
  explicit ControlInterface(QWidget *widget) : QAccessibleWidget(widget) {}
  ~ControlInterface() override {
    for (QAccessible::Id id : entryIds_)
      QAccessible::deleteAccessibleInterface(id);
  }

  QAccessible::Role role() const override {
    if (const AccessibleControl *c = control())
      return c->role;
    return QAccessible::Button;
  }

  QString text(QAccessible::Text t) const override {
    const AccessibleControl *c = control();
    if (t == QAccessible::Name) {
      if (!widget()->accessibleName().isEmpty())
        return widget()->accessibleName();
      if (c && !c->name.isEmpty())
        return c->name;
      if (const ZarizoButton *b = button())
        return nameOf(b);
      return QString();
    }
    if (t == QAccessible::Description) {
      if (!widget()->accessibleDescription().isEmpty())
        return widget()->accessibleDescription();
      if (c)
        return c->description;
      // The tooltip's other lines: the keys that press it.
      if (const ZarizoButton *b = button()) {
        QStringList lines = b->tooltipPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty() && lines.front().simplified() == text(QAccessible::Name))
          lines.removeFirst();
        return lines.join(QStringLiteral(", ")).simplified();
      }
      return QString();
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const AccessibleControl *c = control();
    const ZarizoButton *b = button();
    if (b && !b->isButtonEnabled())
      s.disabled = true;
    const std::optional<bool> selected =
        c && c->selected ? c->selected : (b && b->isSelected() ? std::optional<bool>(true) : std::nullopt);
    if (selected) {
      s.selectable = true;
      s.selected = *selected;
    }
    if (c && c->checked) {
      s.checkable = true;
      s.checked = *c->checked;
    }
    if (c && c->expanded) {
      s.expandable = true;
      s.expanded = *c->expanded;
      s.collapsed = !*c->expanded;
    }
    return s;
  }

  QAccessibleInterface *parent() const override {
    if (const AccessibleControl *c = control(); c && c->container)
      return QAccessible::queryAccessibleInterface(c->container.data());
    return QAccessibleWidget::parent();
  }

  int childCount() const override {
    if (const AccessibleControl *c = control(); c && c->entries)
      return int(c->entries().size());
    if (const AccessibleControl *c = control(); c && c->items)
      return int(c->items().size());
    if (isLeaf())
      return 0;
    return QAccessibleWidget::childCount();
  }
  QAccessibleInterface *child(int index) const override {
    if (const AccessibleControl *c = control(); c && c->entries) {
      if (index < 0 || index >= childCount())
        return nullptr;
      while (int(entryIds_.size()) <= index)
        entryIds_.push_back(
            QAccessible::registerAccessibleInterface(new EntryNode(widget(), int(entryIds_.size()))));
      return QAccessible::accessibleInterface(entryIds_[std::size_t(index)]);
    }
    if (const AccessibleControl *c = control(); c && c->items) {
      const QList<QWidget *> items = c->items();
      return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items[index])
                                                : nullptr;
    }
    if (isLeaf())
      return nullptr;
    return QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface *child) const override {
    if (const AccessibleControl *c = control(); c && c->entries) {
      for (std::size_t i = 0; i < entryIds_.size(); ++i)
        if (QAccessible::accessibleInterface(entryIds_[i]) == child)
          return int(i) < childCount() ? int(i) : -1;
      return -1;
    }
    if (const AccessibleControl *c = control(); c && c->items) {
      const QList<QWidget *> items = c->items();
      for (int i = 0; i < items.size(); ++i)
        if (QAccessible::queryAccessibleInterface(items[i]) == child)
          return i;
      return -1;
    }
    if (isLeaf())
      return -1;
    return QAccessibleWidget::indexOfChild(child);
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    if (const AccessibleControl *c = control(); c && c->entries) {
      for (int i = childCount() - 1; i >= 0; --i)
        if (QAccessibleInterface *node = child(i); node && node->rect().contains(x, y))
          return node;
      return nullptr;
    }
    if (const AccessibleControl *c = control(); c && c->items) {
      for (QWidget *item : c->items())
        if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(item);
            i && i->rect().contains(x, y))
          return i;
      return nullptr;
    }
    if (isLeaf())
      return nullptr;
    return QAccessibleWidget::childAt(x, y);
  }
  QAccessibleInterface *focusChild() const override {
    if (const AccessibleControl *c = control(); c && c->entries && widget()->hasFocus()) {
      const std::vector<PaintedEntry> entries = c->entries();
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].selected.value_or(false))
          return child(int(i));
    }
    if (const AccessibleControl *c = control(); c && c->current && widget()->hasFocus())
      if (QWidget *current = c->current())
        return QAccessible::queryAccessibleInterface(current);
    return QAccessibleWidget::focusChild();
  }

  QStringList actionNames() const override {
    if (hasPress())
      return {pressAction()};
    return QAccessibleWidget::actionNames();
  }
  void doAction(const QString &action) override {
    if (action != pressAction() || !hasPress())
      return QAccessibleWidget::doAction(action);
    if (const AccessibleControl *c = control(); c && c->press) {
      const auto press = c->press; // the press may describe the widget anew
      press();
      return;
    }
    if (ZarizoButton *b = button()) {
      const QPointF centre = b->surface()->mapToGlobal(QRectF(b->surface()->rect()).center());
      const QPointF local = QRectF(b->surface()->rect()).center();
      b->handleTapUp({centre, local, PointerKind::mouse});
    }
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
  const AccessibleControl *control() const { return controlOf(widget()); }
  ZarizoButton *button() const { return qobject_cast<ZarizoButton *>(widget()); }
  bool hasPress() const {
    if (const AccessibleControl *c = control(); c && c->press)
      return true;
    const ZarizoButton *b = button();
    return b && !b->isNotActionable() && b->isButtonEnabled();
  }
  bool isLeaf() const { return !holdsControls(widget()); }
  mutable std::vector<QAccessible::Id> entryIds_;
  static QString nameOf(const ZarizoButton *b) {
    if (b->options()) {
      if (b->options()->message && !b->options()->message->isEmpty())
        return *b->options()->message;
      for (const ZarizoButtonKeyboardShortcut &s : b->options()->shortcuts)
        if (!s.title.isEmpty())
          return s.title;
    }
    if (const QString shown = labelsOf(b); !shown.isEmpty())
      return shown;
    const QString tip = b->tooltipPlainText().section(QLatin1Char('\n'), 0, 0).simplified();
    return tip;
  }
};

QAccessibleInterface *controlFactory(const QString &, QObject *object) {
  if (!object || !object->isWidgetType())
    return nullptr;
  auto *widget = static_cast<QWidget *>(object);
  if (holderOf(widget) || qobject_cast<ZarizoButton *>(widget))
    return new ControlInterface(widget);
  return nullptr;
}

// A list with the keyboard focus reads as its current row: the row is told
// as focused and selected, as item views tell theirs, once per change.
std::function<void(QAccessibleEvent *)> &listenerInPlace() {
  static std::function<void(QAccessibleEvent *)> listener;
  return listener;
}

void tell(QAccessibleEvent *event) {
  if (const auto &listener = listenerInPlace())
    listener(event);
  else
    QAccessible::updateAccessibility(event);
}

void announceCurrent(QWidget *list) {
  ControlHolder *holder = holderOf(list);
  if (!holder || !(QAccessible::isActive() || listenerInPlace()) || !list->hasFocus())
    return;
  QAccessibleInterface *node = QAccessible::queryAccessibleInterface(list);
  QAccessibleInterface *current = node ? node->focusChild() : nullptr;
  const int index = current ? node->indexOfChild(current) : -1;
  if (index < 0)
    return;
  const QString key = QString::number(index) + QLatin1Char('\n') + current->text(QAccessible::Name);
  if (key == holder->announced)
    return;
  holder->announced = key;
  QAccessibleEvent focus(list, QAccessible::Focus);
  focus.setChild(index);
  tell(&focus);
  QAccessibleEvent selection(list, QAccessible::Selection);
  selection.setChild(index);
  tell(&selection);
}

void notify(QWidget *widget, QAccessible::Event type) {
  if (!QAccessible::isActive())
    return;
  QAccessibleEvent event(widget, type);
  QAccessible::updateAccessibility(&event);
}

} // namespace

void installControlAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(controlFactory);
    return true;
  }();
  (void)installed;
}

void setAccessibleControl(QWidget *widget, AccessibleControl control) {
  if (!widget)
    return;
  installControlAccessibility();
  ControlHolder *holder = holderOf(widget);
  if (!holder) {
    holder = new ControlHolder(widget);
    holder->control = std::move(control);
    // A shown widget may have been read already, as a plain widget: that
    // reading is dropped, and the next one is the description.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(widget);
    if (read && !dynamic_cast<ControlInterface *>(read))
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
    return;
  }
  const AccessibleControl before = std::exchange(holder->control, std::move(control));
  const AccessibleControl &now = holder->control;
  if (!QAccessible::isActive())
    return;
  if (before.name != now.name)
    notify(widget, QAccessible::NameChanged);
  if (before.description != now.description)
    notify(widget, QAccessible::DescriptionChanged);
  QAccessible::State changed;
  changed.selected = before.selected != now.selected;
  changed.checked = before.checked != now.checked;
  changed.expanded = before.expanded != now.expanded;
  if (changed.selected || changed.checked || changed.expanded) {
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
  }
}

const AccessibleControl *accessibleControlOf(const QWidget *widget) {
  const ControlHolder *h = holderOf(widget);
  return h ? &h->control : nullptr;
}

void accessibleItemsChanged(QWidget *list) {
  if (!list || !QAccessible::isActive())
    return;
  notify(list, QAccessible::ObjectReorder);
}

void accessibleCurrentChanged(QWidget *list) {
  announceCurrent(list);
}

void setAccessibleListenerInPlace(std::function<void(QAccessibleEvent *)> listener) {
  listenerInPlace() = std::move(listener);
}

void pressByClick(QWidget *widget, std::optional<QPoint> at) {
  if (!widget)
    return;
  QPointer<QWidget> guard(widget);
  const QPointF local = at ? QPointF(*at) : QRectF(widget->rect()).center();
  const QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  if (!guard)
    return;
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}

QWidget *readableRow(QWidget *row) {
  std::deque<QWidget *> queue{row};
  while (!queue.empty()) {
    QWidget *w = queue.front();
    queue.pop_front();
    if (const AccessibleControl *c = accessibleControlOf(w); c && c->role == QAccessible::ListItem)
      return w;
    for (QObject *child : w->children())
      if (child->isWidgetType())
        queue.push_back(static_cast<QWidget *>(child));
  }
  return row;
}

} // namespace zarizo
