#include "components/controls/anchored_popup/context_menu.h"

#include "components/controls/overlay_host/overlay_fade.h"
#include "components/controls/overlay_host/popup_shadow.h"
#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace zarizo {
namespace {

constexpr int kPopupFadeMs = 150;
constexpr int kLongPressMs = 500;

// Content taller than its box is moved up inside it: the offset is the
// content's own position, kept through every new layout.
int scrollOffsetOf(const QWidget *box, const QWidget *content) {
  return std::clamp(-content->y(), 0, std::max(0, content->height() - box->height()));
}

// Moves tall content by dy pixels (positive: further down the list);
// whether it could move.
bool scrollContent(QWidget *box, QWidget *content, int dy) {
  const int most = std::max(0, content->height() - box->height());
  if (most == 0)
    return false;
  const int offset = std::clamp(scrollOffsetOf(box, content) + dy, 0, most);
  content->move(0, -offset);
  return true;
}

// The rounded surface the content sits on; it clips the content to its
// corners unless the shadow is off (then the content draws its own frame).
class ContextMenuBox : public QWidget {
public:
  ContextMenuBox(const ContextMenu *menu, double radius, bool clip, QWidget *parent)
      : QWidget(parent), menu_(menu), radius_(radius), clip_(clip) {
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void setContent(QWidget *content) { content_ = content; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(menu_->surfaceColor());
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }
  void resizeEvent(QResizeEvent *) override {
    if (content_) {
      const int offset = scrollOffsetOf(this, content_);
      content_->setGeometry(0, -offset, width(), std::max(height(), content_->height()));
    }
    if (clip_ && radius_ > 0) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()), radius_, radius_);
      setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
  }

private:
  const ContextMenu *menu_;
  double radius_;
  bool clip_;
  QWidget *content_ = nullptr;
};

// A control the Tab key stops at; a popup's own surface is none.
bool isTabStop(const QWidget *w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible() &&
         !w->focusProxy() && !qobject_cast<const OverlayRoute *>(w);
}

// The next (or previous) Tab stop of from's window along the focus chain;
// null when there is none.
QWidget *tabStopBeside(QWidget *from, bool next) {
  const QWidget *window = from->window();
  for (QWidget *w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain())
    if (w->window() == window && isTabStop(w))
      return w;
  return nullptr;
}

QWidget *overlayFor(QWidget *context) {
  if (context)
    return OverlayLayer::above(context);
  return OverlayLayer::main();
}

} // namespace

ContextMenu::ContextMenu(const ContextMenuRequest &request, QWidget *overlay)
    : OverlayRoute(overlay), request_(request), openedFrom_(request.context),
      barrierDismissible_(request.barrierDismissible.value_or(true)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  if (overlay)
    setGeometry(overlay->rect());
  auto *box = new ContextMenuBox(this, request_.borderRadius, !request_.hideShadow, this);
  box_ = box;
  content_ = request_.child ? request_.child : new QWidget;
  if (content_->property(kLeavesKeysBeneathProperty).toBool())
    setProperty(kLeavesKeysBeneathProperty, true);
  content_->setParent(box_);
  box->setContent(content_);
  content_->installEventFilter(this);
  if (overlay)
    overlay->installEventFilter(this);
  // The row the keyboard reaches in a list that does not fit is brought
  // into the box. A click's focus moves nothing: the content would slide
  // away under the pointer before the button is let go, and the click be
  // lost; nor does a part taller than the box.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
    if (!now || !content_->isAncestorOf(now) || QApplication::mouseButtons() != Qt::NoButton)
      return;
    const QRect r(now->mapTo(content_, QPoint()), now->size());
    if (r.height() > box_->height())
      return;
    const int offset = scrollOffsetOf(box_, content_);
    if (r.top() < offset)
      scrollContent(box_, content_, r.top() - offset);
    else if (r.bottom() + 1 > offset + box_->height())
      scrollContent(box_, content_, r.bottom() + 1 - offset - box_->height());
  });
  // A list opened from a control the Tab key stops at (a drop-down) gives
  // the keys back to it, also when a click opened it, as a desktop
  // drop-down does.
  if (request_.anchored && openedFrom_ && isTabStop(openedFrom_)) {
    setFocusBefore(openedFrom_);
    // An anchor tells of its end while it still exists, and closes the
    // popup as it does: the keys must not go back to it then.
    connect(openedFrom_, &QObject::destroyed, this, [this] { setFocusBefore(nullptr); });
  }
  fade_ = std::make_unique<OverlayFade>(this, 0);
  // A change of the light or dark mode repaints the surface.
  ThemeContext::onChanged(this, [this] {
    update();
    box_->update();
  });
  relayout();
}

ContextMenu::~ContextMenu() = default;

ContextMenu *ContextMenu::openFromInside(const QWidget *area) {
  QWidget *layer = area ? OverlayLayer::above(const_cast<QWidget *>(area)) : nullptr;
  if (!layer || !area)
    return nullptr;
  for (ContextMenu *menu : layer->findChildren<ContextMenu *>(Qt::FindDirectChildrenOnly))
    if (!menu->isClosed() && menu->openedFrom() && area->isAncestorOf(menu->openedFrom()))
      return menu;
  return nullptr;
}

namespace {
constexpr const char *kRemakeWaits = "zarizoRemakeWaits";

// Runs a remake of `area` once nothing of it is in use: no popup opened from
// inside it is open and no mouse button is held (a press on one of its
// controls would lose its release with the control). The keys then go to
// the control of the same name in the new part, or stay in area's popup.
class AreaRemake : public QObject {
public:
  AreaRemake(QWidget *area, std::function<void()> remake)
      : QObject(area), area_(area), remake_(std::move(remake)) {
    area->setProperty(kRemakeWaits, true);
  }

  void waitOrRun() {
    if (ContextMenu *open = ContextMenu::openFromInside(area_)) {
      connect(
          open, &OverlayRoute::finished, this, [this] { later(); }, Qt::SingleShotConnection);
      return;
    }
    if (QApplication::mouseButtons() != Qt::NoButton) {
      qApp->installEventFilter(this);
      return;
    }
    run();
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    const QEvent::Type t = event->type();
    if ((t == QEvent::MouseButtonRelease || t == QEvent::MouseMove) &&
        QApplication::mouseButtons() == Qt::NoButton) {
      qApp->removeEventFilter(this);
      // After the release has reached its control (a tap may open a popup
      // from it, which the remake then waits for).
      later();
    }
    return false;
  }

private:
  // After the handlers of the close or the release: a popup gives the keys
  // back as it closes, and the control under a released button acts.
  void later() {
    QMetaObject::invokeMethod(
        this, [this] { waitOrRun(); }, Qt::QueuedConnection);
  }

  void run() {
    QWidget *area = area_;
    area->setProperty(kRemakeWaits, false);
    QWidget *before = QApplication::focusWidget();
    const bool inside = before && area->isAncestorOf(before);
    const QString name = inside ? before->objectName() : QString();
    QPointer<QWidget> kept(before);
    const std::function<void()> remake = std::move(remake_);
    deleteLater();
    remake();
    QWidget *now = QApplication::focusWidget();
    // The focused control outlived the remake: the keys stay where they are.
    if (!inside || (kept && kept->isVisible() && now == kept))
      return;
    QWidget *again = name.isEmpty() ? nullptr : area->findChild<QWidget *>(name);
    if (again && again->isVisible() && again->focusPolicy() != Qt::NoFocus)
      again->setFocus(Qt::OtherFocusReason);
    else if (now && now->isVisible() && area->isAncestorOf(now))
      return;
    else if (OverlayRoute *route = OverlayRoute::of(area))
      route->setFocus(Qt::PopupFocusReason);
  }

  QWidget *area_;
  std::function<void()> remake_;
};
} // namespace

bool ContextMenu::remakeAfterClose(QWidget *area, std::function<void()> remake) {
  if (!area)
    return false;
  if (area->property(kRemakeWaits).toBool())
    return true;
  const bool pressed = area->isVisible() && QApplication::mouseButtons() != Qt::NoButton;
  if (!openFromInside(area) && !pressed)
    return false;
  (new AreaRemake(area, std::move(remake)))->waitOrRun();
  return true;
}

double ContextMenu::opacity() const {
  return fade_ ? fade_->value() : 1;
}

QColor ContextMenu::surfaceColor() const {
  if (request_.backgroundColor)
    return *request_.backgroundColor;
  return ThemeContext::isDarkMode() ? ThemeContext::inversePrimary() : ThemeContext::scrim();
}

void ContextMenu::relayout() {
  if (inLayout_ || !parentWidget())
    return;
  inLayout_ = true;
  const double z = OverlayZoom::factor();
  const int widthPx = qRound(request_.width * z);
  // The content is measured at the box's width; Qt can do so before the
  // first paint, so the box never shows at zero height.
  const int measured = content_->hasHeightForWidth()
                           ? content_->heightForWidth(widthPx)
                           : std::max(content_->sizeHint().height(), content_->minimumHeight());
  reportedHeight_ = std::max(0, measured) / z;
  ContextMenuLayoutInput in;
  in.window = QSizeF(parentWidget()->size());
  in.z = z;
  in.position = request_.position;
  in.width = request_.width;
  in.height = request_.height;
  in.reportedHeight = reportedHeight_;
  in.anchored = request_.anchored;
  in.popupMenuLocation = request_.popupMenuLocation;
  in.popupParentSize = request_.popupParentSize;
  in.belowOnly = request_.belowOnly;
  boxRect_ = contextMenuBoxRect(in);
  box_->setGeometry(boxRect_.toAlignedRect());
  const int contentHeight = std::max(box_->height(), measured);
  const int offset = std::clamp(-content_->y(), 0, std::max(0, contentHeight - box_->height()));
  content_->setGeometry(0, -offset, box_->width(), contentHeight);
  update();
  inLayout_ = false;
}

void ContextMenu::aboutToClose() {
  // The route is gone at once (the barrier no longer takes clicks); its
  // picture fades out for the reverse transition.
  fadeOutSnapshot(this, opacity(), kPopupFadeMs);
}

void ContextMenu::paintEvent(QPaintEvent *) {
  if (request_.hideShadow)
    return;
  QPainter p(this);
  PopupShadow::standard().paint(p, boxRect_, request_.borderRadius);
}

void ContextMenu::mousePressEvent(QMouseEvent *event) {
  if (boxRect_.contains(event->position()) || !barrierDismissible_)
    return;
  // A press on another control of the popup this one hangs from (the next
  // field of an editor, while a field's drop-down list is open) closes the
  // list and goes on to that control, as it would in a form.
  QWidget *top = window();
  const QPointF inWindow = mapTo(top, event->position());
  auto *beneath = qobject_cast<ContextMenu *>(OverlayRoute::of(openedFrom_));
  const bool onBeneath = beneath && beneath != this && !beneath->isClosed() && beneath->window() == top &&
                         beneath->boxRect().contains(beneath->mapFrom(top, inWindow));
  QPointer<QWindow> window = onBeneath ? top->windowHandle() : nullptr;
  dismiss();
  if (!window)
    return;
  QMouseEvent again(QEvent::MouseButtonPress, inWindow, inWindow, event->globalPosition(), event->button(),
                    event->buttons(), event->modifiers(), event->pointingDevice());
  QCoreApplication::sendEvent(window, &again);
}

void ContextMenu::mouseDoubleClickEvent(QMouseEvent *event) {
  // A double click's second press lands here only when its first press was
  // elsewhere, usually the one that opened this popup: it is no click on
  // the barrier, and closing would undo what the first press did.
  event->accept();
}

void ContextMenu::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && barrierDismissible_) {
    dismiss();
    return;
  }
  // A list of choices moves its own highlight under the arrows.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
      content_->metaObject()->indexOfMethod("handleMenuKey(int)") >= 0) {
    bool taken = false;
    QMetaObject::invokeMethod(content_, "handleMenuKey", Qt::DirectConnection, Q_RETURN_ARG(bool, taken),
                              Q_ARG(int, event->key()));
    if (taken)
      return;
  }
  // A list that does not fit moves a row at a time under the arrows.
  const int row = qRound(36 * OverlayZoom::factor());
  if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier &&
      scrollContent(box_, content_, event->key() == Qt::Key_Down ? row : -row))
    return;
  OverlayRoute::keyPressEvent(event);
}

void ContextMenu::resizeEvent(QResizeEvent *) {
  relayout();
}

bool ContextMenu::focusNextPrevChild(bool next) {
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  QWidget *focused = QApplication::focusWidget();
  const bool inside = focused && (focused == this || isAncestorOf(focused));
  QWidget *to = inside ? tabStopBeside(focused, next) : nullptr;
  if (to && isAncestorOf(to)) {
    to->setFocus(reason);
    return true;
  }
  const QList<QWidget *> parts = content_->findChildren<QWidget *>();
  const bool leaves = content_->property(kTabLeavesPopupProperty).toBool() ||
                      std::any_of(parts.begin(), parts.end(), [](const QWidget *w) {
                        return w->property(kTabLeavesPopupProperty).toBool();
                      });
  if (request_.anchored && openedFrom_ && leaves) {
    // The keyboard leaves the popup before it goes (leaving a part of it
    // commits that part, and nothing hands the keyboard to the window's
    // first control meanwhile). An anchor the Tab key reaches takes it and
    // passes it on as Tab does there, so the screen's own Tab order holds.
    QWidget *anchor = openedFrom_;
    QWidget *anchorStop = isTabStop(anchor) ? anchor : nullptr;
    for (QWidget *w : anchor->findChildren<QWidget *>())
      if (!anchorStop && isTabStop(w))
        anchorStop = w;
    if (anchorStop) {
      QPointer<QWidget> from(anchorStop);
      anchorStop->setFocus(reason);
      dismiss();
      if (from && from->hasFocus()) {
        QKeyEvent tab(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                      next ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::sendEvent(from, &tab);
      }
      return true;
    }
    // An anchor out of the Tab order: the keyboard goes back where it was
    // when the popup opened.
    dismiss();
    return true;
  }
  // Round again from the popup's first (or last) control.
  QWidget *first = nullptr;
  for (QWidget *w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain())
    if (isAncestorOf(w) && isTabStop(w)) {
      first = w;
      break;
    }
  if (first && first != focused)
    first->setFocus(reason);
  return true;
}

bool ContextMenu::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  } else if (watched == content_ && event->type() == QEvent::Wheel) {
    // Reaches the content when nothing inside it scrolled: a list that does
    // not fit follows the wheel.
    const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
    if (delta.y() != 0 &&
        scrollContent(box_, content_, -delta.y() * qRound(36 * OverlayZoom::factor()) / 120))
      return true;
  } else if (watched == content_ && event->type() == QEvent::LayoutRequest) {
    // The content's height changed: place the box again after this event.
    QMetaObject::invokeMethod(
        this, [this] { relayout(); }, Qt::QueuedConnection);
  }
  return false;
}

ContextMenu *ContextMenuZone::showContextMenu(ContextMenuRequest request) {
  if (request.beforePopup)
    request.beforePopup();
  QWidget *overlay = overlayFor(request.context);
  if (!overlay) {
    delete request.child;
    return nullptr;
  }
  auto *menu = new ContextMenu(request, overlay);
  if (auto *layer = qobject_cast<OverlayLayer *>(overlay))
    layer->addEntry(menu);
  else
    menu->show();
  // The menu holds the keys (Escape closes it) unless its content took them
  // as it showed: a new form's title keeps the focus it gave itself.
  QWidget *focused = menu->window() ? menu->window()->focusWidget() : nullptr;
  if (!focused || !menu->isAncestorOf(focused))
    menu->setFocus(Qt::PopupFocusReason);
  QObject::connect(menu, &OverlayRoute::finished, menu, [after = request.afterPopup](const QVariant &) {
    if (after)
      after();
  });
  if (request.onPopup)
    request.onPopup();
  menu->fade_->run(1, kPopupFadeMs, QEasingCurve::Linear);
  return menu;
}

ContextMenuZone::ContextMenuZone(QWidget *child, PopupBuilder popup, ContextMenuZoneOptions options,
                                 QWidget *parent)
    : QWidget(parent), child_(child), popup_(std::move(popup)), options_(std::move(options)) {
  if (child_) {
    child_->setParent(this);
    // The zone takes the clicks; the anchor only shows.
    if (options_.actionType != MenuOpenTrigger::none)
      child_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (options_.actionType != MenuOpenTrigger::none)
    setCursor(Qt::PointingHandCursor);
  setSizePolicy(options_.skipIntrinsicWidth ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                QSizePolicy::Preferred);
}

QSize ContextMenuZone::sizeHint() const {
  return child_ ? child_->sizeHint() : QSize();
}
QSize ContextMenuZone::minimumSizeHint() const {
  return child_ ? child_->minimumSizeHint() : QSize();
}

void ContextMenuZone::resizeEvent(QResizeEvent *) {
  if (child_)
    child_->setGeometry(rect());
}

namespace {

// Where the anchor's top left is in the overlay its popups open on.
QPointF anchorOriginOf(QWidget *anchor) {
  QWidget *overlay = overlayFor(anchor);
  QWidget *top = anchor->window();
  const QPoint inWindow = anchor->mapTo(top, QPoint(0, 0));
  return overlay ? QPointF(overlay->mapFrom(top, inWindow)) : QPointF(inWindow);
}

QSizeF anchorSizeOf(const QWidget *anchor) {
  const double z = OverlayZoom::factor();
  return {anchor->width() / z, anchor->height() / z};
}

QPointF rightAnchorPosition(QWidget *anchor, const ContextMenuZoneOptions &options, double z) {
  const QPointF origin = anchorOriginOf(anchor);
  const QPointF shift = options.anchorShift.value_or(QPointF());
  const QSizeF size = anchorSizeOf(anchor);
  return {origin.x() + size.width() * z + 8 * z + shift.x(), origin.y() + shift.y()};
}

QPointF bottomAnchorPosition(QWidget *anchor, const ContextMenuZoneOptions &options, double z) {
  const QPointF origin = anchorOriginOf(anchor);
  const QPointF shift = options.anchorShift.value_or(QPointF());
  const QSizeF size = anchorSizeOf(anchor);
  return {origin.x() + shift.x(), origin.y() + size.height() * z + 8 * z + shift.y()};
}

} // namespace

QPointF ContextMenuZone::anchorOrigin() const {
  return anchorOriginOf(const_cast<ContextMenuZone *>(this));
}

QSizeF ContextMenuZone::getChildSize() const {
  return anchorSizeOf(this);
}

QPointF ContextMenuZone::getRightAnchorPosition(double z) const {
  return rightAnchorPosition(const_cast<ContextMenuZone *>(this), options_, z);
}

QPointF ContextMenuZone::getBottomAnchorPosition(double z) const {
  return bottomAnchorPosition(const_cast<ContextMenuZone *>(this), options_, z);
}

ContextMenu *ContextMenuZone::showPopup(std::optional<QPointF> globalPosition) {
  return showPopupFor(this, popup_, options_, globalPosition);
}

ContextMenu *ContextMenuZone::showPopupFor(QWidget *anchor, const PopupBuilder &popup,
                                           const ContextMenuZoneOptions &options,
                                           std::optional<QPointF> globalPosition) {
  const double z = OverlayZoom::factor();
  QPointF position;
  switch (options.location) {
  case PopupMenuLocation::bottom:
    position = bottomAnchorPosition(anchor, options, z);
    break;
  case PopupMenuLocation::right:
    position = rightAnchorPosition(anchor, options, z);
    break;
  default:
    position = globalPosition ? *globalPosition + QPointF(8 * z, 8 * z) : QPointF();
    break;
  }
  ContextMenuRequest request;
  request.backgroundColor = options.backgroundColor;
  request.child = popup ? popup() : nullptr;
  request.context = anchor;
  request.hideShadow = options.hideShadow.value_or(false);
  request.anchored = true;
  request.position = position;
  request.borderRadius = options.borderRadius;
  request.width = options.width;
  request.height = options.height;
  request.beforePopup = options.beforePopup;
  request.onPopup = options.onPopup;
  request.afterPopup = options.afterPopup;
  request.popupParentSize = anchorSizeOf(anchor);
  request.popupMenuLocation = options.popupMenuLocation;
  request.barrierDismissible = options.barrierDismissible;
  request.belowOnly = options.belowOnly;
  ContextMenu *menu = showContextMenu(std::move(request));
  if (!menu)
    return nullptr;
  // The popup belongs to its anchor: it closes when the anchor goes or when
  // the popup holding the anchor closes, so nothing in it acts on a
  // control that is no longer there.
  QPointer<ContextMenu> opened(menu);
  const auto close = [opened] {
    if (opened)
      opened->dismiss();
  };
  connect(anchor, &QObject::destroyed, menu, close);
  if (OverlayRoute *holder = OverlayRoute::of(anchor))
    connect(holder, &OverlayRoute::finished, menu, close);
  return menu;
}

void ContextMenuZone::mousePressEvent(QMouseEvent *event) {
  if (options_.actionType == MenuOpenTrigger::none) {
    event->ignore();
    return;
  }
  const QPointF where = anchorOrigin() + event->position();
  if (event->button() == Qt::RightButton) {
    if (options_.actionType == MenuOpenTrigger::secondaryTap)
      showPopup(where);
    return;
  }
  if (event->button() != Qt::LeftButton)
    return;
  pressed_ = true;
  longPressFired_ = false;
  if (options_.actionType == MenuOpenTrigger::longPress) {
    QPointer<ContextMenuZone> self(this);
    longPressTimer_ = Clock::instance().startTimer(kLongPressMs, this, [self, where] {
      if (!self || !self->pressed_)
        return;
      self->longPressFired_ = true;
      self->showPopup(where);
    });
  }
}

void ContextMenuZone::mouseReleaseEvent(QMouseEvent *event) {
  if (options_.actionType == MenuOpenTrigger::none || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (longPressTimer_) {
    Clock::instance().cancelTimer(longPressTimer_);
    longPressTimer_ = 0;
  }
  if (!wasPressed || longPressFired_ || !rect().contains(event->position().toPoint()))
    return;
  if (options_.actionType == MenuOpenTrigger::tap)
    showPopup(anchorOrigin() + event->position());
  else if (options_.onTap)
    options_.onTap();
}

} // namespace zarizo

#include "moc_context_menu.cpp"
