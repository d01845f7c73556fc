/*
 * Shows a message widget in a bubble on an overlay layer and keeps that bubble beside a target or
 * the pointer. The controller holds the wanted state: its changed signal runs showBubble or
 * dismissBubble, and mouse events caught by the event filters toggle it. Once a bubble exists, its
 * position is set through place(), which picks one of the three position functions. The message
 * widget lives inside the bubble while it is up and has to be detached before the bubble is
 * deleted, or it would be destroyed with it.
 */
#include "components/controls/anchored_tooltip/anchored_tooltip.h"

#include "components/controls/overlay_host/overlay_fade.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/overlay_host/popup_shadow.h"
#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarizo {
namespace {

constexpr int kTooltipFadeMs = 300;
constexpr int kBubbleMaxWidth = 200;
constexpr int kTooltipLongPressMs = 500;

// The painted bubble with room around it for its shadow. Its inner rect is
// what placement works with.
class TooltipBubble : public QWidget {
public:
  // The layout margins hold both the shadow room and the padding, so the widget is larger than the
  // bubble people see. The message is limited to what the padding leaves of the bubble's maximum
  // width: with 8 on each side, 200 - 16 = 184.
  TooltipBubble(QWidget *message, const AnchoredTooltip::Options &options, QWidget *parent)
      : QWidget(parent), radius_(options.bubbleRadius),
        color_(options.bubbleColor.value_or(ThemeContext::inverseSurface())) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    reach_ = int(std::ceil(PopupShadow::standard().reach()));
    auto *layout = new QVBoxLayout(this);
    const QMargins p = options.bubblePadding;
    layout->setContentsMargins(reach_ + p.left(), reach_ + p.top(), reach_ + p.right(), reach_ + p.bottom());
    layout->addWidget(message);
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    message->setMaximumWidth(kBubbleMaxWidth - p.left() - p.right());
  }
  int reach() const { return reach_; }
  // The size hint includes the shadow room on both sides, so it is taken off twice here.
  // placeInner() adds it back.
  QSize innerSize() {
    const QSize hint = sizeHint();
    return {std::min(hint.width() - 2 * reach_, kBubbleMaxWidth), hint.height() - 2 * reach_};
  }
  // Takes the visible bubble's corner in the parent's coordinates. The widget itself starts reach_
  // further up and left, so the shadow has somewhere to be painted.
  void placeInner(const QPointF &topLeft) {
    const QSize inner = innerSize();
    setGeometry(qRound(topLeft.x()) - reach_, qRound(topLeft.y()) - reach_, inner.width() + 2 * reach_,
                inner.height() + 2 * reach_);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(rect()).adjusted(reach_, reach_, -reach_, -reach_);
    PopupShadow::standard().paint(p, inner, radius_);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(inner, radius_, radius_);
  }

private:
  double radius_;
  QColor color_;
  int reach_ = 0;
};

} // namespace

// The signal is sent even when the tooltip is already shown, so a listener has to accept repeated
// calls.
void AnchoredTooltipController::show() {
  shown_ = true;
  Q_EMIT changed(true);
}

void AnchoredTooltipController::dismiss() {
  shown_ = false;
  Q_EMIT changed(false);
}

void AnchoredTooltipController::toggle() {
  if (shown_)
    dismiss();
  else
    show();
}

// Centres the bubble on the target along one axis, puts it beside the target on the other, and
// shifts it only where the centred position would break the screen margin. A direction that does
// not settle a side leaves the choice to the half of the window the target's centre lies in.
QPointF anchoredTooltipPosition(const TooltipPlacementInput &in) {
  using D = AnchoredTooltipDirection;
  const double tx = in.target.x(), ty = in.target.y();
  const double tw = in.target.width(), th = in.target.height();
  const double cx = tx + tw / 2, cy = ty + th / 2;
  const double bw = in.bubble.width(), bh = in.bubble.height();
  const double W = in.window.width(), H = in.window.height();
  const double Mh = in.screenMargin.left() + in.screenMargin.right();
  const double Mv = in.screenMargin.top() + in.screenMargin.bottom();
  const D d = in.direction;
  const bool horizontalDir = d == D::left || d == D::right;
  const bool verticalDir = d == D::top || d == D::bottom;
  const bool toRight = d == D::right || (!horizontalDir && cx <= W / 2);
  const bool toLeft = d == D::left || (!horizontalDir && cx > W / 2);
  const bool below = d == D::bottom || (!verticalDir && cy <= H / 2);

  // Half of how far the bubble sticks out past the target, negative when the bubble is narrower.
  // The smaller of the two remaining side gaps decides whether a shift is needed.
  const double oh = (bw - tw) / 2;
  const double r = std::min(tx - oh, W - (tx + tw + oh));
  double m = 0;
  // A target at x 0, 20 wide, with a bubble of 100, a window of 400 and margins totalling 12 gives
  // an overhang of 40 and a gap of -40. The shift is 6 + 40 = 46, so the bubble's left edge lands
  // at 10 + 46 - 50 = 6.
  if (r < Mh / 2)
    m = toRight ? Mh / 2 - r : r - Mh / 2;
  const double ov = (bh - th) / 2;
  const double s = std::min(ty - ov, H - (ty + th + ov));
  double t = 0;
  if (s < Mv / 2)
    t = below ? in.paddingTop + Mv / 2 - s : in.paddingBottom - Mv / 2 + s;

  const double iw = in.indicatorSize.width(), ih = in.indicatorSize.height();
  // The bubble overlaps the indicator's room by one unit. With the default indicator of 1 and gap
  // of 6 it therefore sits 6 from the target.
  if (in.axis == Qt::Vertical) {
    if (below)
      return {cx + m - bw / 2, ty + th + ih + in.gap - 1};
    return {cx + m - bw / 2, ty - ih - in.gap + 1 - bh};
  }
  if (toLeft)
    return {tx - in.gap - iw + 1 - bw, cy + t - bh / 2};
  return {tx + tw + iw + in.gap - 1, cy + t - bh / 2};
}

QPointF anchoredTooltipPointerPosition(const QPointF &pointer, const QSizeF &bubble) {
  return {std::max(pointer.x(), 6.0), std::max(pointer.y() - bubble.height() - 6, 6.0)};
}

QPointF anchoredTooltipBelowPointerPosition(const QPointF &pointer, const QSizeF &bubble,
                                            const QRectF &target, const QSizeF &window) {
  // The window limits are applied after the target's, so they win when the two disagree.
  constexpr double kRight = 2, kBelow = 20, kEdge = 6;
  double x = pointer.x() + kRight;
  // The width test also keeps the clamp valid, since its upper bound must not fall below its lower
  // one.
  if (bubble.width() <= target.width())
    x = std::clamp(x, target.left(), target.right() - bubble.width());
  // The inner max covers a bubble wider than the window: both bounds become 6 and the bubble
  // starts at the left edge.
  x = std::clamp(x, kEdge, std::max(kEdge, window.width() - kEdge - bubble.width()));
  double y = pointer.y() + kBelow;
  // In a window 600 high, a bubble of 30 with the pointer at 570 would end at 620, past 594, so it
  // goes to 570 - 6 - 30 = 534 instead.
  if (y + bubble.height() > window.height() - kEdge)
    y = pointer.y() - kEdge - bubble.height();
  return {x, std::max(y, kEdge)};
}

// Takes the child in as its own widget and listens to it through an event filter. Mouse tracking
// is needed on both widgets, as Qt otherwise reports moves only while a button is held. A
// controller made here is parented to the tooltip and is deleted with it.
AnchoredTooltip::AnchoredTooltip(QWidget *message, QWidget *child, Options options,
                                 AnchoredTooltipController *controller, QWidget *parent)
    : QWidget(parent), child_(child), message_(message), options_(std::move(options)),
      controller_(controller) {
  if (!controller_) {
    controller_ = new AnchoredTooltipController(this);
    ownsController_ = true;
  }
  if (message_)
    message_->hide();
  if (child_) {
    child_->setParent(this);
    child_->installEventFilter(this);
    child_->setMouseTracking(true);
  }
  installEventFilter(this);
  setMouseTracking(true);
  connect(controller_, &AnchoredTooltipController::changed, this, [this](bool shown) {
    if (shown)
      showBubble();
    else
      dismissBubble();
  });
}

AnchoredTooltip::~AnchoredTooltip() {
  // The bubble goes at once; a borrowed controller only loses its listener.
  if (controller_ && !ownsController_)
    disconnect(controller_, nullptr, this, nullptr);
  if (appFilterInstalled_)
    qApp->removeEventFilter(this);
  watchAncestors(false);
  // The fade goes before the bubble it was made for. If the message is still inside the bubble,
  // deleting the bubble deletes it too and clears message_, so the last delete then does nothing.
  fade_.reset();
  if (entry_)
    delete entry_.data();
  delete message_.data();
}

double AnchoredTooltip::opacity() const {
  return fade_ ? fade_->value() : 0;
}
bool AnchoredTooltip::isFading() const {
  return fade_ && fade_->isRunning();
}

// The position is stored in the layer's coordinates, the same ones place() uses for the bubble.
// Without a layer the previous position stays.
void AnchoredTooltip::setPointerGlobal(const QPointF &global) {
  if (QWidget *layer = OverlayLayer::pointerFreeLayerOf(Utils::mainContext()))
    pointer_ = layer->mapFromGlobal(global);
  if (entry_)
    place();
}

QSize AnchoredTooltip::sizeHint() const {
  return child_ ? child_->sizeHint() : QWidget::sizeHint();
}

void AnchoredTooltip::resizeEvent(QResizeEvent *) {
  if (child_)
    child_->setGeometry(rect());
}

void AnchoredTooltip::showBubble() {
  if (fade_ && fade_->isRunning())
    return;
  // A bubble that is already up is only placed again, so a repeated request creates no second one.
  if (entry_) {
    place();
    return;
  }
  QWidget *layer = OverlayLayer::pointerFreeLayerOf(Utils::mainContext());
  if (!layer || !message_)
    return;
  // The bubble owns a fresh copy of nothing: the message widget moves into
  // it and comes back when the bubble goes.
  auto *bubble = new TooltipBubble(message_, options_, layer);
  message_->show();
  entry_ = bubble;
  // An empty message gets no bubble. It is detached first, because deleting the bubble would
  // delete its children.
  if (bubble->innerSize().isEmpty()) {
    message_->setParent(nullptr);
    message_->hide();
    delete bubble;
    return;
  }
  // The fade is made before place() runs, since place() sets it to 0 while a pointer bubble has no
  // position.
  fade_ = std::make_unique<OverlayFade>(bubble, 0);
  // Placing decides whether the bubble is visible at all (a pointer bubble
  // waits for the first hover).
  place();
  bubble->raise();
  // A widget gets no move event when one of its ancestors moves, so those are watched separately.
  watchAncestors(true);
  const auto mode = options_.dismissMode;
  // These two modes need to see presses anywhere in the application. The flag also tells
  // eventFilter() that a press may dismiss the bubble.
  if ((mode == AnchoredTooltipDismissMode::tapAnyWhere || mode == AnchoredTooltipDismissMode::tapOutside) &&
      !appFilterInstalled_) {
    qApp->installEventFilter(this);
    appFilterInstalled_ = true;
  }
  fade_->run(1, kTooltipFadeMs, QEasingCurve::InOutCubic);
}

// Old filters are removed first, so calling this again with true does not leave stale ones behind.
// The QPointer entries let ancestors that have since been destroyed be skipped. The chain is the
// one that exists at the time of the call.
void AnchoredTooltip::watchAncestors(bool on) {
  for (const QPointer<QWidget> &w : ancestors_)
    if (w)
      w->removeEventFilter(this);
  ancestors_.clear();
  if (!on)
    return;
  for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
    w->installEventFilter(this);
    ancestors_.append(w);
  }
}

// Listening stops at once, but the bubble stays until the fade to 0 has ended. Only then does the
// message come back and the bubble go.
void AnchoredTooltip::dismissBubble() {
  if (appFilterInstalled_) {
    qApp->removeEventFilter(this);
    appFilterInstalled_ = false;
  }
  watchAncestors(false);
  if (!entry_ || !fade_)
    return;
  // The tooltip may be destroyed before the fade ends, so the callback checks a guarded pointer
  // instead of relying on this.
  QPointer<AnchoredTooltip> self(this);
  fade_->run(0, kTooltipFadeMs, QEasingCurve::InOutCubic, [self] {
    if (!self || !self->entry_)
      return;
    QWidget *entry = self->entry_;
    // Cleared before the teardown, so that place() and showBubble() no longer find the outgoing
    // bubble.
    self->entry_ = nullptr;
    if (self->message_) {
      self->message_->hide();
      self->message_->setParent(nullptr);
    }
    entry->hide();
    entry->deleteLater();
    // The fade belonged to the bubble that is going.
    QMetaObject::invokeMethod(
        self,
        [self] {
          // Queued so that the fade is not destroyed from within its own callback. By the time
          // this runs a new bubble with a new fade may exist, and entry_ being set protects that
          // one.
          if (self && !self->entry_)
            self->fade_.reset();
        },
        Qt::QueuedConnection);
  });
}

// Does nothing without a bubble, so callers need not check. The cast holds because showBubble() is
// the only place that sets entry_, and it stores a TooltipBubble. Visibility follows the target
// first, and the pointer branches may then hide the bubble again.
void AnchoredTooltip::place() {
  auto *bubble = static_cast<TooltipBubble *>(entry_.data());
  if (!bubble || !bubble->parentWidget())
    return;
  QWidget *layer = bubble->parentWidget();
  // Hidden while the target is not on screen.
  bubble->setVisible(isVisible());
  const QSize inner = bubble->innerSize();
  if (options_.direction == AnchoredTooltipDirection::belowPointer) {
    QWidget *top = window();
    // The target is mapped up to its window and down into the layer, so that window must be an
    // ancestor of the layer too.
    const QRectF target(layer->mapFrom(top, mapTo(top, QPoint(0, 0))), size());
    // A null point, meaning 0, 0, stands for no pointer position received yet.
    if (pointer_.isNull()) {
      bubble->placeInner(QPointF());
      bubble->setVisible(false);
      return;
    }
    bubble->placeInner(
        anchoredTooltipBelowPointerPosition(pointer_, QSizeF(inner), target, QSizeF(layer->size())));
    return;
  }
  if (options_.direction == AnchoredTooltipDirection::pointer) {
    if (pointer_.isNull()) {
      if (fade_)
        fade_->setValue(0);
      bubble->placeInner(QPointF());
      bubble->setVisible(false);
      return;
    }
    bubble->placeInner(anchoredTooltipPointerPosition(pointer_, QSizeF(inner)));
    return;
  }
  QWidget *top = window();
  const QPoint origin = layer->mapFrom(top, mapTo(top, QPoint(0, 0)));
  TooltipPlacementInput in;
  in.target = QRectF(origin, size());
  in.bubble = QSizeF(inner);
  in.window = QSizeF(layer->size());
  in.direction = options_.direction;
  in.screenMargin = options_.screenMargin;
  in.indicatorSize = options_.indicatorSize;
  in.gap = options_.gap;
  in.axis = options_.axis;
  bubble->placeInner(anchoredTooltipPosition(in));
}

// Receives the target's mouse events from eventFilter(). Moves update the pointer position, while
// presses and releases act according to the trigger mode.
void AnchoredTooltip::handleMouse(QEvent *event) {
  const auto trigger = options_.triggerMode;
  switch (event->type()) {
  case QEvent::MouseMove: {
    if (options_.direction == AnchoredTooltipDirection::pointer ||
        options_.direction == AnchoredTooltipDirection::belowPointer) {
      auto *me = static_cast<QMouseEvent *>(event);
      // The bubble's own layer is preferred while one is up, so the position is in the coordinates
      // the bubble is placed in.
      QWidget *layer =
          entry_ ? entry_->parentWidget() : OverlayLayer::pointerFreeLayerOf(Utils::mainContext());
      if (layer)
        pointer_ = layer->mapFromGlobal(me->globalPosition());
      place();
    }
    break;
  }
  case QEvent::MouseButtonPress:
    // Holding for 500 ms toggles the tooltip. A release before that cancels the timer.
    if (trigger == AnchoredTooltipTriggerMode::longPress) {
      QPointer<AnchoredTooltip> self(this);
      longPressTimer_ = Clock::instance().startTimer(kTooltipLongPressMs, this, [self] {
        if (self && self->controller_)
          self->controller_->toggle();
      });
    }
    break;
  case QEvent::MouseButtonRelease:
    if (longPressTimer_) {
      Clock::instance().cancelTimer(longPressTimer_);
      longPressTimer_ = 0;
    }
    if (trigger == AnchoredTooltipTriggerMode::tap && controller_)
      controller_->toggle();
    break;
  // Qt sends this in place of the second press, so the toggle happens before the second release.
  case QEvent::MouseButtonDblClick:
    if (trigger == AnchoredTooltipTriggerMode::doubleTap && controller_)
      controller_->toggle();
    break;
  default:
    break;
  }
}

// Every path returns false, so events are observed and still reach their receiver. Events
// addressed to the tooltip or its child return before the tap-away check below.
bool AnchoredTooltip::eventFilter(QObject *watched, QEvent *event) {
  if (watched == this || watched == child_) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      // The filter runs before the receiver has handled the event, so placing is queued until the
      // change has settled. A queued call is dropped if the tooltip is destroyed first.
      if (entry_)
        QMetaObject::invokeMethod(
            this, [this] { place(); }, Qt::QueuedConnection);
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // The child sees the event first; the tooltip only listens.
      if (watched == child_ || !child_)
        handleMouse(event);
      break;
    default:
      break;
    }
    return false;
  }
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
    for (const QPointer<QWidget> &w : ancestors_)
      if (w == watched) {
        if (entry_)
          QMetaObject::invokeMethod(
              this, [this] { place(); }, Qt::QueuedConnection);
        return false;
      }
  }
  // Any tap anywhere dismisses in the tap-away modes: the bubble itself
  // never takes the pointer, so every tap is outside it.
  if (appFilterInstalled_ && event->type() == QEvent::MouseButtonPress && controller_ &&
      controller_->isShown())
    controller_->dismiss();
  return false;
}

} // namespace zarizo

#include "moc_anchored_tooltip.cpp"
