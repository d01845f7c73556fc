#include "components/controls/button/zarizo_button.h"

#include "components/controls/button/accessible_control.h"
#include "components/controls/button/button_tooltip.h"
#include "components/controls/button/extend_gesture_area.h"
#include "components/controls/button/fading_content.h"
#include "components/controls/button/focus_ring_painter.h"
#include "components/controls/clock_animation/clock_animation.h"
#include "components/controls/keyboard/focus_ring.h"
#include "components/controls/wrapped_label/wrapped_label.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {
constexpr int kPressMs = 250;
constexpr int kSpringBackMs = 500;
constexpr int kLongPressMs = 500;
constexpr int kMax = QWIDGETSIZE_MAX;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// A click or a key anywhere puts the hover tip away, as the desktop's own
// tips go; and until the pointer moves again none comes up, not even on a
// button made anew under the still pointer (a list rebuilt by the click).
class TooltipGate : public QObject {
public:
  static TooltipGate &instance() {
    static TooltipGate *gate = [] {
      auto *g = new TooltipGate(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(g);
      return g;
    }();
    return *gate;
  }
  bool held() const { return held_; }
  void shown(QObject *owner, std::function<void()> hide) {
    owner_ = owner;
    hide_ = std::move(hide);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      if (!held_) {
        held_ = true;
        heldAt_ = QCursor::pos();
      }
      if (owner_ && hide_) {
        const auto hide = std::move(hide_);
        hide_ = nullptr;
        hide();
      }
      break;
    case QEvent::MouseMove:
      if (held_ && static_cast<QMouseEvent *>(event)->globalPosition().toPoint() != heldAt_)
        held_ = false;
      break;
    default:
      break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  using QObject::QObject;
  QPointer<QObject> owner_;
  std::function<void()> hide_;
  bool held_ = false;
  QPoint heldAt_;
};
} // namespace

// A layout item's largest size as a widget's is within its cell: unbounded
// along an aligned direction, so the cell is the whole room and the
// alignment places it there.
static QSize unboundedWhereAligned(QSize size, Qt::Alignment alignment) {
  if (alignment & Qt::AlignHorizontal_Mask)
    size.setWidth(QLAYOUTSIZE_MAX);
  if (alignment & Qt::AlignVertical_Mask)
    size.setHeight(QLAYOUTSIZE_MAX);
  return size;
}

// Where a layout puts something of that size in its cell, under the
// alignment across (left, right or centred) and down (top, bottom or centred).
static QPoint alignedIn(const QRect &cell, const QSize &size, Qt::Alignment across, Qt::Alignment down) {
  int x = cell.x(), y = cell.y();
  if (across & Qt::AlignRight)
    x += cell.width() - size.width();
  else if (!(across & Qt::AlignLeft))
    x += (cell.width() - size.width()) / 2;
  if (down & Qt::AlignBottom)
    y += cell.height() - size.height();
  else if (!(down & Qt::AlignTop))
    y += (cell.height() - size.height()) / 2;
  return {x, y};
}

// The room a drawn icon takes in the box's layout, where a child widget of
// the icon's size would stand.
class ButtonIconRoom : public QLayoutItem {
public:
  ButtonIconRoom(double logicalSize, Qt::Alignment alignment) : QLayoutItem(alignment), size_(logicalSize) {}
  QSize sizeHint() const override {
    const int side = zoomedPx(size_);
    return {side, side};
  }
  QSize minimumSize() const override { return sizeHint(); }
  QSize maximumSize() const override { return unboundedWhereAligned(sizeHint(), alignment()); }
  Qt::Orientations expandingDirections() const override { return {}; }
  void setGeometry(const QRect &r) override { geometry_ = r; }
  QRect geometry() const override { return geometry_; }
  bool isEmpty() const override { return false; }
  // Placed as a layout places a widget of that size in its cell.
  QRect iconRect() const {
    const QSize s = sizeHint().boundedTo(geometry_.size());
    return {alignedIn(geometry_, s, alignment(), alignment()), s};
  }

private:
  double size_;
  QRect geometry_;
};

// The room a drawn label takes in the box's layout: what the layout would
// give a label of its text, which may shrink to its minimum hint and grow
// to its maximum size, and where it would place that label in its cell.
class ButtonLabelRoom : public QLayoutItem {
public:
  ButtonLabelRoom(const ZarizoButton *button, Qt::Alignment alignment)
      : QLayoutItem(alignment), button_(button) {}
  QSize sizeHint() const override {
    const ZarizoButton::DrawnLabel &l = *button_->label_;
    return l.hint.expandedTo(l.minimumHint).boundedTo(l.maximumSize).expandedTo(l.minimumSize);
  }
  QSize minimumSize() const override {
    const ZarizoButton::DrawnLabel &l = *button_->label_;
    // A label's own minimum size stands in for its hint where it has one.
    QSize s = l.minimumHint.boundedTo(l.maximumSize);
    if (l.minimumSize.width() > 0)
      s.setWidth(l.minimumSize.width());
    if (l.minimumSize.height() > 0)
      s.setHeight(l.minimumSize.height());
    return s.expandedTo(QSize(0, 0));
  }
  QSize maximumSize() const override {
    return unboundedWhereAligned(button_->label_->maximumSize, alignment());
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect &r) override {
    const ZarizoButton::DrawnLabel &l = *button_->label_;
    QSize s = r.size().boundedTo(maximumSize());
    const Qt::Alignment a = alignment();
    if (a & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) {
      const QSize pref = sizeHint();
      if (a & Qt::AlignHorizontal_Mask)
        s.setWidth(std::min(s.width(), pref.width()));
      if (a & Qt::AlignVertical_Mask)
        s.setHeight(std::min(s.height(), pref.height()));
    }
    const QPoint at = alignedIn(r, s, QStyle::visualAlignment(button_->layoutDirection(), a), a);
    // Within the label's own limits, as a widget takes its geometry.
    s = s.boundedTo(l.maximumSize).expandedTo(l.minimumSize);
    placed_ = QRect(at, s);
  }
  QRect geometry() const override { return placed_; }

private:
  const ZarizoButton *button_;
  QRect placed_;
};

// The button's own box inside a margin: the button draws it, and it hands
// the pointer to the button. A button without a margin is its own box, one
// widget fewer to style, lay out and paint.
class ButtonSurface : public QWidget {
public:
  explicit ButtonSurface(ZarizoButton *button) : QWidget(button), button_(button) {
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(0);
  }
  QVBoxLayout *layout_;

protected:
  void paintEvent(QPaintEvent *) override { button_->paintBox(this); }
  void mousePressEvent(QMouseEvent *e) override { button_->pointerPress(e); }
  void mouseDoubleClickEvent(QMouseEvent *e) override { button_->pointerPress(e); }
  void mouseReleaseEvent(QMouseEvent *e) override { button_->pointerRelease(e, rect()); }
  void enterEvent(QEnterEvent *e) override { button_->handleEnter(e->globalPosition()); }
  void leaveEvent(QEvent *) override { button_->handleExit(); }

private:
  ZarizoButton *button_;
};

namespace {

struct KeptBoxKey {
  int width = 0;
  int height = 0;
  qreal ratio = 1;
  CornerRadii radii;
  double borderWidth = 0;
  QRgb fill = 0;
  QRgb border = 0;
  bool operator==(const KeptBoxKey &) const = default;
};

size_t qHash(const KeptBoxKey &k, size_t seed = 0) {
  return qHashMulti(seed, k.width, k.height, k.ratio, k.radii.topLeft, k.radii.topRight, k.radii.bottomRight,
                    k.radii.bottomLeft, k.borderWidth, k.fill, k.border);
}

// A box's fill and border, drawn on rect of the painter's device.
void drawBoxShape(QPainter &p, const QRectF &rect, const CornerRadii &radii, const QColor &fill,
                  const QColor &border, double bw) {
  if (fill.isValid() && fill.alpha() > 0)
    p.fillPath(roundedRectPath(rect, radii), fill);
  if (bw > 0) {
    QPen pen(border, bw);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRectPath(rect.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radii.deflated(bw / 2)));
  }
}

// The fill and border copied from their drawing at this size, in these
// colours, made the first time they are asked for: a page of bordered
// buttons strokes the same rounded outline for each of them otherwise.
// Kept for a few hundred shapes; past those the store starts over. Only
// where the copy lands on whole device pixels unscaled, at full opacity
// and over what is there, as the drawing in place would.
bool drawKeptBoxShape(QPainter &p, const QRectF &rect, const CornerRadii &radii, const QColor &fill,
                      const QColor &border, double bw) {
  const std::optional<KeptCopyPlace> place = keptCopyPlace(p, rect);
  if (!place)
    return false;
  const qreal ratio = place->ratio;
  const KeptBoxKey key{
      place->size.width(),       place->size.height(), ratio, radii, bw, fill.isValid() ? fill.rgba() : 0,
      bw > 0 ? border.rgba() : 0};
  static QHash<KeptBoxKey, QImage> kept;
  auto it = kept.constFind(key);
  if (it == kept.constEnd()) {
    QImage image(key.width, key.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
      QPainter on(&image);
      on.setRenderHint(QPainter::Antialiasing);
      drawBoxShape(on, QRectF(QPointF(0, 0), rect.size()), radii, fill, border, bw);
    }
    if (kept.size() >= 256)
      kept.clear();
    it = kept.insert(key, image);
  }
  p.save();
  p.setWorldTransform(QTransform());
  const QPointF target = p.deviceTransform().inverted().map(QPointF(place->at));
  p.drawImage(target, *it);
  p.restore();
  return true;
}

} // namespace

// The outer shape, the selected and hover fills and the focus ring, over
// the whole of the box widget.
void ZarizoButton::paintBox(QWidget *box) {
  QPainter p(box);
  p.setRenderHint(QPainter::Antialiasing);
  const ZarizoButtonStyle &style = style_;
  const double z = appZoomFactor();
  const CornerRadii radii =
      style.borderRadius ? style.borderRadius->scaled(z) : CornerRadii::circular(currentBorderRadius() * z);
  const QRectF rect = QRectF(box->rect());
  const double bw = style.border ? style.border->width * z : 0;
  const QColor outer = outerFillColor();
  const QColor border = style.border ? style.border->color : QColor();
  // A border is copied from its first stroking; a fill alone is drawn (it
  // changes with the pointer over many buttons, and costs little).
  if (bw <= 0 || !drawKeptBoxShape(p, rect, radii, outer, border, bw))
    drawBoxShape(p, rect, radii, outer, border, bw);
  const std::optional<QColor> selected = selectedFillColor();
  const bool hover = hoverFillShown();
  // Most buttons show neither fill: a rounded clip costs a mask of the
  // whole box, so it is made only for what it clips.
  if (selected || hover) {
    const QRectF inner = rect.adjusted(bw, bw, -bw, -bw);
    p.save();
    p.setClipPath(roundedRectPath(inner, radii.deflated(bw)));
    if (selected) {
      const CornerRadii sr =
          style.selectedBorderRadius ? style.selectedBorderRadius->scaled(z) : CornerRadii{};
      p.fillPath(roundedRectPath(inner, sr), *selected);
    }
    if (hover)
      p.fillRect(inner, hoverFillColor());
    p.restore();
  }
  // Where the keyboard is must show; a click gives no ring. On a button
  // filled with the ring's own colour (a chosen chip, a "Connect") the ring
  // lies on the fill's edge against the page: it takes the text's colour,
  // which stands out from both (the colour written on the fill is the
  // page's own in a light theme).
  QColor ringColor = ThemeContext::primary();
  if (const auto fill = style_.backgroundColor; fill && fill->rgb() == ringColor.rgb())
    ringColor = ThemeContext::onSurface();
  FocusRing::paint(p, this, rect, radii, std::max(1.0, 2 * z), ringColor);
  if (iconRoom_)
    paintIcon(p);
  if (labelRoom_)
    paintLabel(p);
}

void ZarizoButton::paintLabel(QPainter &p) {
  const DrawnLabel &l = *label_;
  const QRect placed = labelRoom_->geometry();
  const QRect title = placed.marginsRemoved(l.contents);
  // Faded as an opacity effect of one half would draw it, without the
  // effect's pixmap.
  const qreal opacity = enabled_ ? 1.0 : 0.5;
  {
    // The text as its label draws it: in that label's alignment, left and
    // centred down, turned for a right-to-left text.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setOpacity(opacity);
    p.setClipRect(title);
    p.setFont(l.font);
    const Qt::LayoutDirection direction = l.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QPalette palette = surface_->palette();
    palette.setColor(QPalette::WindowText, l.color.color());
    if (!WrappedLabel::drawTextLines(p, title, flags, l.text, palette.brush(QPalette::WindowText)))
      style()->drawItemText(&p, title, flags, palette, true, l.text, QPalette::WindowText);
    p.restore();
  }
  // Each mark is centred down the label's height, as a row centres what is
  // smaller than itself.
  auto drawMark = [&](const LabelMark &mark, int x) {
    const QRectF box(x, placed.y() + (placed.height() - mark.size) / 2, mark.size, mark.size);
    p.save();
    p.setOpacity(opacity);
    if (mark.icon) {
      p.setRenderHint(QPainter::Antialiasing, false);
      mark.icon->draw(p, box, mark.color.color());
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(mark.color.color());
      p.drawRoundedRect(box, 3, 3);
    }
    p.restore();
  };
  if (l.leading)
    drawMark(*l.leading, placed.x());
  if (l.trailing)
    drawMark(*l.trailing, title.right() + 1 + l.trailing->spacing);
}

void ZarizoButton::paintIcon(QPainter &painter) {
  const QRect rect = iconRoom_->iconRect();
  if (enabled_) {
    icon_->icon.draw(painter, QRectF(rect), icon_->color.color());
    return;
  }
  // Faded as a disabled button's child is: drawn whole, then shown at half.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  QImage layer(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  layer.setDevicePixelRatio(ratio);
  {
    QPainter lp(&layer);
    icon_->icon.draw(lp, QRectF(QPointF(0, 0), QSizeF(rect.size())), icon_->color.color());
  }
  painter.save();
  painter.setOpacity(0.5);
  painter.drawImage(rect.topLeft(), layer);
  painter.restore();
}

void ZarizoButton::pointerPress(QMouseEvent *e) {
  const TapDownDetails details{e->globalPosition(), e->position(), PointerKind::mouse};
  if (e->button() == Qt::RightButton) {
    if (!onSecondaryTapDown_) {
      e->ignore();
      return;
    }
    handleSecondaryTapDown(details);
    return;
  }
  if (e->button() != Qt::LeftButton || isNotActionable() || !enabled_) {
    // Let the press reach what lies below (a row around an inert icon).
    e->ignore();
    return;
  }
  pressing_ = true;
  pressConsumed_ = false;
  QPointer<ZarizoButton> guard(this);
  handleTapDown(details);
  if (guard && guard->onLongPress_) {
    longPressTimer_ = Clock::instance().startTimer(kLongPressMs, this, [this] {
      if (!pressing_)
        return;
      // The long press wins over the tap: the tap is cancelled first.
      pressConsumed_ = true;
      QPointer<ZarizoButton> g(this);
      handleTapCancel();
      if (g)
        g->handleLongPress();
    });
  }
}

void ZarizoButton::pointerRelease(QMouseEvent *e, const QRect &box) {
  if (e->button() != Qt::LeftButton || !pressing_) {
    e->ignore();
    return;
  }
  pressing_ = false;
  Clock::instance().cancelTimer(longPressTimer_);
  if (std::exchange(pressConsumed_, false))
    return;
  if (box.contains(e->position().toPoint()))
    handleTapUp({e->globalPosition(), e->position(), PointerKind::mouse});
  else
    handleTapCancel();
}

void ZarizoButton::paintEvent(QPaintEvent *event) {
  if (surface_ == this)
    paintBox(this);
  else
    QWidget::paintEvent(event);
}

void ZarizoButton::mousePressEvent(QMouseEvent *e) {
  if (surface_ == this)
    pointerPress(e);
  else
    QWidget::mousePressEvent(e);
}

void ZarizoButton::mouseDoubleClickEvent(QMouseEvent *e) {
  if (surface_ == this)
    pointerPress(e);
  else
    QWidget::mouseDoubleClickEvent(e);
}

void ZarizoButton::mouseReleaseEvent(QMouseEvent *e) {
  if (surface_ == this)
    pointerRelease(e, rect());
  else
    QWidget::mouseReleaseEvent(e);
}

void ZarizoButton::enterEvent(QEnterEvent *e) {
  if (surface_ == this)
    handleEnter(e->globalPosition());
  QWidget::enterEvent(e);
}

void ZarizoButton::leaveEvent(QEvent *e) {
  if (surface_ == this)
    handleExit();
  QWidget::leaveEvent(e);
}

QSize ZarizoButton::sizeHint() const {
  const QSize hint = QWidget::sizeHint();
  if (surface_ != this)
    return hint;
  // As the box was in the margin's layout: within its own sizes.
  return hint.expandedTo(QWidget::minimumSizeHint()).boundedTo(maximumSize()).expandedTo(minimumSize());
}

QSize ZarizoButton::minimumSizeHint() const {
  const QSize hint = QWidget::minimumSizeHint();
  return surface_ != this ? hint : hint.boundedTo(maximumSize()).expandedTo(minimumSize());
}

QRectF ZarizoButton::boxGeometry() const {
  return surface_ == this ? QRectF(rect()) : QRectF(surface_->geometry());
}

// Shrinks and fades the whole button about the centre of its box, and draws
// its shadows (which reach outside the widget).
class PressEffect : public QGraphicsEffect {
public:
  explicit PressEffect(ZarizoButton *button) : QGraphicsEffect(button), button_(button) {}

protected:
  QRectF boundingRectFor(const QRectF &rect) const override {
    const QMarginsF m = boxShadowExtent(button_->buttonStyle().boxShadow, appZoomFactor());
    return rect.marginsAdded(m);
  }

  void draw(QPainter *painter) override {
    const double scale = button_->currentScale();
    const double opacity = button_->currentOpacity();
    const auto &shadows = button_->buttonStyle().boxShadow;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    const QRectF box = button_->boxGeometry();
    if (scale != 1.0) {
      painter->translate(box.center());
      painter->scale(scale, scale);
      painter->translate(-box.center());
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
    }
    if (!shadows.empty()) {
      const double z = appZoomFactor();
      const auto &style = button_->buttonStyle();
      const CornerRadii radii = style.borderRadius
                                    ? style.borderRadius->scaled(z)
                                    : CornerRadii::circular(button_->currentBorderRadius() * z);
      paintBoxShadows(*painter, box, radii, shadows, z);
    }
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

private:
  ZarizoButton *button_;
};

ZarizoButton::ZarizoButton(const ZarizoButtonStyle &style, ZarizoButtonAnimationType animation,
                           QWidget *parent)
    : QWidget(parent), style_(style), animation_(animation) {
  installControlAccessibility();
  // Screens put their main buttons in the Tab order; the rest stay out of it.
  setFocusPolicy(Qt::NoFocus);
  // The ring follows the input in use from the first click on.
  FocusRing::install();
  auto *outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  placeBox();
  effect_ = new PressEffect(this);
  effect_->setEnabled(false);
  setGraphicsEffect(effect_);
  press_ = std::make_unique<ClockAnimation>(kPressMs, this, [this] { onPressTick(); });
  press_->setCurve(ClockAnimation::easeInOut());
  scope_ = new KeyboardShortcut(this);
  setOptions(std::nullopt);
  zoomSub_ = appZoomNotifier().listen([this](const double &, const double &) { applyMetrics(); });
  ThemeContext::onChanged(this, [this] { surface_->update(); });
  applyMetrics();
  refreshCursor();
  refreshPressEffect();
}

ZarizoButton::~ZarizoButton() {
  if (tooltipShown_ && buttonTooltipPresenter().hide)
    buttonTooltipPresenter().hide(surface_);
  Clock::instance().cancelTimer(springBackTimer_);
  Clock::instance().cancelTimer(longPressTimer_);
  Clock::instance().cancelTimer(autoTapTimer_);
  press_.reset();
}

QWidget *ZarizoButton::surface() const {
  return surface_;
}

const std::vector<BoxShadow> &ZarizoButton::fabShadow() {
  static const std::vector<BoxShadow> shadow{{QColor(0, 0, 0, qRound(0.26 * 255)), QPointF(0, 2), 4, 1}};
  return shadow;
}

void ZarizoButton::setChild(QWidget *child) {
  if (child_ && child_ != child && child_ != built_)
    child_->deleteLater();
  child_ = child;
  rebuildContent();
}

void ZarizoButton::setIcon(ControlIcon icon, double logicalSize, ThemedColor color) {
  icon_ = DrawnIcon{std::move(icon), logicalSize, color};
  rebuildContent();
}

void ZarizoButton::setLabel(const QString &text, const TextStyle &style, ThemedColor color,
                            std::optional<LabelMark> leading, std::optional<LabelMark> trailing,
                            int maxTextWidth) {
  DrawnLabel l;
  l.text = text;
  l.font = style.toFont();
  l.color = color;
  l.leading = std::move(leading);
  l.trailing = std::move(trailing);
  l.maxTextWidth = maxTextWidth;
  label_ = std::move(l);
  measureLabel();
  rebuildContent();
}

void ZarizoButton::setLabelText(const QString &text) {
  if (!label_ || label_->text == text)
    return;
  label_->text = text;
  measureLabel();
  if (labelRoom_) {
    labelRoom_->invalidate();
    boxLayout_->invalidate();
    updateGeometry();
    surface_->update();
  }
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void ZarizoButton::measureLabel() {
  DrawnLabel &l = *label_;
  // The label a row of the marks and the text would have: its margins
  // take the marks, it is at least as tall as they are.
  const int left = l.leading ? l.leading->size + l.leading->spacing : 0;
  const int right = l.trailing ? l.trailing->spacing + l.trailing->size : 0;
  l.contents = QMargins(left, 0, right, 0);
  l.minimumSize = QSize(0, std::max(l.leading ? l.leading->size : 0, l.trailing ? l.trailing->size : 0));
  l.maximumSize = QSize(l.maxTextWidth < kMax ? std::min(kMax, left + l.maxTextWidth + right) : kMax, kMax);
  const WrappedLabel::Hints hints =
      WrappedLabel::textHints(l.text, l.font, l.contents, l.minimumSize, l.maximumSize);
  l.hint = hints.hint;
  l.minimumHint = hints.minimum;
}

void ZarizoButton::setBuilder(Builder builder) {
  builder_ = std::move(builder);
  rebuildContent();
}

QWidget *ZarizoButton::content() const {
  return built_ ? built_.data() : child_.data();
}

void ZarizoButton::placeBox() {
  const bool inMargin = style_.margin && !style_.margin->isZero();
  if (surface_ && inMargin == (surface_ != this))
    return;
  auto *outer = static_cast<QVBoxLayout *>(layout());
  QWidget *shown = content();
  if (shown)
    outer->removeWidget(shown);
  if (inMargin) {
    auto *surface = new ButtonSurface(this);
    outer->addWidget(surface);
    boxLayout_ = surface->layout_;
    surface_ = surface;
    // The margin takes no pointer: the hand and the box's limits are the
    // surface's alone.
    unsetCursor();
    setMinimumSize(0, 0);
    setMaximumSize(kMax, kMax);
  } else {
    QWidget *old = surface_;
    surface_ = this;
    boxLayout_ = outer;
    for (QWidget *kept : {child_.data(), built_.data()})
      if (kept && old && kept->parentWidget() == old)
        kept->setParent(this);
    if (old)
      outer->removeWidget(old);
    delete old;
  }
  if (shown && shown->parentWidget() != surface_)
    shown->setParent(surface_);
}

void ZarizoButton::rebuildContent() {
  QBoxLayout *layout = boxLayout_;
  iconRoom_ = nullptr;
  labelRoom_ = nullptr;
  while (QLayoutItem *item = layout->takeAt(0))
    delete item;
  if (built_) {
    built_->hide();
    built_->deleteLater();
    built_ = nullptr;
  }
  QWidget *shown = nullptr;
  if (builder_)
    built_ = builder_(highlighted_, surface_);
  if (built_)
    shown = built_;
  else if (child_)
    shown = child_;
  // Parented before anything is shown: a parentless widget made visible is
  // a window of its own, which the window system maps and activates, taking
  // the activation (and with it the keyboard) from the window in front.
  if (shown && shown->parentWidget() != surface_)
    shown->setParent(surface_);
  if (child_ && child_ != shown)
    child_->hide();
  if (shown) {
    const Qt::Alignment align = style_.alignment.value_or(Qt::AlignCenter);
    layout->addWidget(shown, 0, align);
    // Under a hidden surface the content shows with it; showing it now would
    // polish and lay it out once here and again when the button is moved
    // into its place.
    if (shown->isHidden())
      shown->show();
    // The content fades to half when the button is disabled.
    if (auto *fading = dynamic_cast<FadingContent *>(shown)) {
      fading->setFaded(!enabled_);
    } else if (!enabled_ && !shown->graphicsEffect()) {
      auto *fade = new QGraphicsOpacityEffect(shown);
      fade->setOpacity(0.5);
      shown->setGraphicsEffect(fade);
    } else if (enabled_) {
      if (qobject_cast<QGraphicsOpacityEffect *>(shown->graphicsEffect()))
        shown->setGraphicsEffect(nullptr);
    }
  } else if (icon_) {
    iconRoom_ = new ButtonIconRoom(icon_->size, style_.alignment.value_or(Qt::AlignCenter));
    layout->addItem(iconRoom_);
  } else if (label_) {
    labelRoom_ = new ButtonLabelRoom(this, style_.alignment.value_or(Qt::AlignCenter));
    layout->addItem(labelRoom_);
  }
  surface_->update();
}

void ZarizoButton::applyMetrics() {
  const double z = appZoomFactor();
  const int bw = style_.border ? qRound(style_.border->width * z) : 0;
  const QMargins inside = style_.padding.value_or(EdgeInsets{}).zoomed(z) + QMargins(bw, bw, bw, bw);
  if (surface_ != this) {
    layout()->setContentsMargins(style_.margin.value_or(EdgeInsets{}).zoomed(z));
    boxLayout_->setContentsMargins(inside);
  } else {
    boxLayout_->setContentsMargins(inside);
  }
  int minW = 0, maxW = kMax, minH = 0, maxH = kMax;
  if (style_.constraints) {
    const auto &c = *style_.constraints;
    auto px = [z](double v) -> int { return std::isinf(v) ? kMax : std::min(kMax, int(std::lround(v * z))); };
    minW = px(c.minWidth);
    maxW = px(c.maxWidth);
    minH = px(c.minHeight);
    maxH = px(c.maxHeight);
  }
  if (style_.width)
    minW = maxW = std::clamp(int(std::lround(*style_.width * z)), minW, maxW);
  if (style_.height)
    minH = maxH = std::clamp(int(std::lround(*style_.height * z)), minH, maxH);
  surface_->setMinimumSize(minW, minH);
  surface_->setMaximumSize(maxW, maxH);
  updateGeometry();
  surface_->update();
}

void ZarizoButton::setStyle(const ZarizoButtonStyle &style) {
  style_ = style;
  placeBox();
  applyMetrics();
  rebuildContent();
  refreshCursor();
  refreshPressEffect();
  if (shownOnce_)
    registerClickArea();
}

void ZarizoButton::setCursorShape(Qt::CursorShape shape) {
  style_.cursor = shape;
  refreshCursor();
}

void ZarizoButton::setBackgroundColor(std::optional<QColor> color) {
  style_.backgroundColor = color;
  surface_->update();
}

void ZarizoButton::setOptions(std::optional<ZarizoButtonOptions> options) {
  options_ = std::move(options);
  KeyboardShortcutOptions scope;
  scope.onKeyDown = [this](const KeyEvent &e) { return onKeyDown(e, false); };
  scope.onKeyRepeat = [this](const KeyEvent &e) { return onKeyDown(e, true); };
  if (options_) {
    scope.tabType = options_->tabType;
    scope.bypassTextField = options_->bypassTextField;
    scope.bypassMailEditScreen = options_->bypassMailEditScreen;
  }
  scope_->setOptions(std::move(scope));
}

void ZarizoButton::setSelected(bool selected) {
  if (selected_ == selected)
    return;
  selected_ = selected;
  surface_->update();
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void ZarizoButton::setButtonEnabled(bool enabled) {
  if (enabled_ == enabled)
    return;
  enabled_ = enabled;
  if (!enabled_ && tooltipShown_) {
    tooltipShown_ = false;
    if (buttonTooltipPresenter().hide)
      buttonTooltipPresenter().hide(surface_);
  }
  // Content that fades itself is only told; other content is put in again
  // with its fade effect set or taken away.
  if (auto *fading = dynamic_cast<FadingContent *>(content())) {
    fading->setFaded(!enabled_);
    surface_->update();
  } else if (!content() && (iconRoom_ || labelRoom_)) {
    // What the button draws itself fades as it is drawn.
    surface_->update();
  } else {
    rebuildContent();
  }
  refreshCursor();
}

bool ZarizoButton::scaleAnimationEnabled() const {
  return animation_ == ZarizoButtonAnimationType::scale ||
         animation_ == ZarizoButtonAnimationType::scaleAndOpacity;
}

bool ZarizoButton::opacityAnimationEnabled() const {
  return animation_ == ZarizoButtonAnimationType::opacity ||
         animation_ == ZarizoButtonAnimationType::scaleAndOpacity;
}

double ZarizoButton::pressValue() const {
  return press_ ? press_->value() : 0;
}
bool ZarizoButton::isPressAnimating() const {
  return press_ && press_->isAnimating();
}

double ZarizoButton::currentScale() const {
  const double t = press_ ? press_->curvedValue() : 0;
  return scaleAnimationEnabled() ? 1.0 - 0.05 * t : 1.0;
}

double ZarizoButton::currentOpacity() const {
  const double t = press_ ? press_->curvedValue() : 0;
  return opacityAnimationEnabled() ? 1.0 - 0.5 * t : 1.0;
}

double ZarizoButton::currentBorderRadius() const {
  return 6.0 * (press_ ? press_->curvedValue() : 0);
}

bool ZarizoButton::hoverFillShown() const {
  return enabled_ && !isNotActionable() && highlighted_ && scaleAnimationEnabled();
}

QColor ZarizoButton::hoverFillColor() const {
  return style_.hoverColor.value_or(withAlpha(ThemeContext::outlineVariant(), 0.05));
}

QColor ZarizoButton::outerFillColor() const {
  if (selected_ && style_.selectedColor)
    return *style_.selectedColor;
  return style_.backgroundColor.value_or(QColor());
}

std::optional<QColor> ZarizoButton::selectedFillColor() const {
  if (!enabled_ || !selected_)
    return std::nullopt;
  return style_.selectedColor.value_or(withAlpha(ThemeContext::outlineVariant(), 0.12));
}

Qt::CursorShape ZarizoButton::effectiveCursor() const {
  if (style_.cursor)
    return *style_.cursor;
  return scaleAnimationEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void ZarizoButton::refreshCursor() {
  surface_->setCursor(effectiveCursor());
}

void ZarizoButton::refreshPressEffect() {
  const bool active = !style_.boxShadow.empty() || currentScale() != 1.0 || currentOpacity() != 1.0;
  if (effect_->isEnabled() != active)
    effect_->setEnabled(active);
  else if (active)
    effect_->update();
}

void ZarizoButton::onPressTick() {
  refreshPressEffect();
  surface_->update();
}

void ZarizoButton::setHighlighted(bool on) {
  if (highlighted_ == on)
    return;
  highlighted_ = on;
  if (builder_)
    rebuildContent();
  surface_->update();
  Q_EMIT highlightChanged(on);
}

void ZarizoButton::scheduleSpringBack() {
  Clock::instance().cancelTimer(springBackTimer_);
  springBackTimer_ = Clock::instance().startTimer(kSpringBackMs, this, [this] {
    // A button held down springs back after half a second.
    if (press_ && !press_->isAnimating() && press_->value() == 1.0)
      press_->reverse();
  });
}

void ZarizoButton::onTap() {
  if (onTap_) {
    const auto fn = onTap_;
    fn();
  }
}

void ZarizoButton::handleTapDown(const TapDownDetails &details) {
  if (isNotActionable() || !enabled_)
    return;
  QPointer<ZarizoButton> guard(this);
  setHighlighted(true);
  press_->forward();
  if (onLongPressStart_) {
    const auto fn = onLongPressStart_;
    fn({details.globalPosition, details.localPosition});
    if (!guard)
      return;
  }
  if (onTapDown_) {
    const auto fn = onTapDown_;
    fn(details);
    if (!guard)
      return;
  }
  scheduleSpringBack();
}

void ZarizoButton::handleTapUp(const TapUpDetails &details) {
  if (isNotActionable() || !enabled_)
    return;
  QPointer<ZarizoButton> guard(this);
  setHighlighted(false);
  press_->reverse();
  if (onTap_) {
    const auto fn = onTap_;
    fn();
    if (!guard)
      return;
  }
  if (onTapUp_) {
    const auto fn = onTapUp_;
    fn(details);
  }
}

void ZarizoButton::handleTapCancel() {
  if (isNotActionable() || !enabled_)
    return;
  setHighlighted(false);
  press_->reverse();
  if (onTapCancel_) {
    const auto fn = onTapCancel_;
    fn();
  }
}

void ZarizoButton::handleLongPress() {
  if (isNotActionable() || !enabled_)
    return;
  setHighlighted(false);
  press_->reverse();
  if (onLongPress_) {
    const auto fn = onLongPress_;
    fn();
  }
  // No haptics on desktop hardware.
}

void ZarizoButton::handleSecondaryTapDown(const TapDownDetails &details) {
  if (onSecondaryTapDown_) {
    const auto fn = onSecondaryTapDown_;
    fn(details);
  }
}

void ZarizoButton::handleEnter(const QPointF &globalPosition) {
  QPointer<ZarizoButton> guard(this);
  if (onEnter_)
    onEnter_(globalPosition);
  if (guard && onHover_)
    onHover_(true);
  if (!guard)
    return;
  if (showsTooltip() && buttonTooltipPresenter().show && !TooltipGate::instance().held()) {
    ButtonTooltipRequest request;
    request.anchor = surface_;
    request.location = options_->tooltipLocation.value_or(ZarizoButtonTooltipLocation::bottom);
    request.pointerGlobal = globalPosition;
    request.richText = tooltipRichText();
    request.plainText = tooltipPlainText();
    request.background = ThemeContext::isDarkMode() ? ThemeContext::inversePrimary() : ThemeContext::scrim();
    request.textColor = ThemeContext::outlineVariant();
    tooltipShown_ = true;
    buttonTooltipPresenter().show(request);
    TooltipGate::instance().shown(this, [this, guard] {
      if (guard && tooltipShown_) {
        tooltipShown_ = false;
        if (buttonTooltipPresenter().hide)
          buttonTooltipPresenter().hide(surface_);
      }
    });
  }
  setHighlighted(true);
}

void ZarizoButton::handleExit() {
  QPointer<ZarizoButton> guard(this);
  if (onHover_)
    onHover_(false);
  if (!guard)
    return;
  if (tooltipShown_) {
    tooltipShown_ = false;
    if (buttonTooltipPresenter().hide)
      buttonTooltipPresenter().hide(surface_);
  }
  setHighlighted(false);
}

bool ZarizoButton::showsTooltip() const {
  if (animation_ == ZarizoButtonAnimationType::none || !options_ || !enabled_)
    return false;
  if (options_->tooltipLocation == ZarizoButtonTooltipLocation::none)
    return false;
  return options_->message || options_->span || !options_->shortcuts.empty();
}

QString ZarizoButton::tooltipRichText() const {
  return showsTooltip() ? ButtonTooltip::richText(*options_) : QString();
}

QString ZarizoButton::tooltipPlainText() const {
  return showsTooltip() ? ButtonTooltip::plainText(*options_) : QString();
}

bool ZarizoButton::onKeyDown(const KeyEvent &event, bool repeat) {
  if (!options_ || options_->shortcuts.empty() || !enabled_)
    return false;
  if (repeat)
    return false; // a held key never fires a button again
  const auto match = KeyboardShortcutX::firstMatch(options_->shortcuts, KeyRegistry::instance().heldKeys());
  if (!match)
    return false;
  const ZarizoButtonKeyboardShortcut shortcut = options_->shortcuts[*match];
  if (shortcut.prevOnKeyDown && shortcut.prevOnKeyDown(event))
    return false;
  if (shortcut.onTrigger)
    return shortcut.onTrigger();
  QPointer<ZarizoButton> guard(this);
  onTap();
  if (guard && onTapUp_ && surface_->isVisible()) {
    const QPointF centre = surface_->mapToGlobal(QPointF(surface_->width() / 2.0, surface_->height() / 2.0));
    const auto fn = onTapUp_;
    fn({centre, centre, PointerKind::touch});
  }
  return true;
}

void ZarizoButton::startAnimation(const QStringList &ids) {
  if (!id_.isEmpty() && ids.contains(id_))
    press_->forward();
}

void ZarizoButton::endAnimation(const QStringList &ids) {
  if (!id_.isEmpty() && ids.contains(id_))
    press_->reverse();
}

void ZarizoButton::onTwoFingerMove(const QPointF &globalPosition, const QPointF &delta) {
  if (!surface_->isVisible())
    return;
  const QRectF box(surface_->mapToGlobal(QPointF(0, 0)), QSizeF(surface_->size()));
  // NaN compares false, so it counts as moving down.
  switch (twoFinger_.step(box.contains(globalPosition), delta.y() < 0)) {
  case TwoFingerDragTracker::Step::select:
    if (onTwoFingerDragSelect_)
      onTwoFingerDragSelect_();
    break;
  case TwoFingerDragTracker::Step::disselect:
    if (onTwoFingerDragDisselect_)
      onTwoFingerDragDisselect_();
    break;
  case TwoFingerDragTracker::Step::none:
    break;
  }
}

void ZarizoButton::clearTwoFingerData() {
  twoFinger_.clear();
}

void ZarizoButton::registerClickArea() {
  ExtendGestureAreaDetector *detector = ExtendGestureAreaDetector::of(this);
  if (!detector)
    return;
  if (style_.clickMargin)
    detector->setValues({surface_, *style_.clickMargin, style_.transparentHitTest.value_or(false)});
  else
    detector->removeTarget(surface_);
}

void ZarizoButton::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (shownOnce_)
    return;
  shownOnce_ = true;
  registerClickArea();
  if (options_ && options_->autoTriggerOnTapUpAtInit) {
    autoTapTimer_ = Clock::instance().startTimer(0, this, [this] {
      if (!onTapUp_ || !surface_->isVisible())
        return;
      const QPointF centre =
          surface_->mapToGlobal(QPointF(surface_->width() / 2.0, surface_->height() / 2.0));
      const auto fn = onTapUp_;
      fn({centre, centre, PointerKind::touch});
    });
  }
}

bool ZarizoButton::event(QEvent *event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    surface_->update();
    if (onFocusChange_)
      onFocusChange_(event->type() == QEvent::FocusIn);
  }
  // Space and Return press the button the Tab key reached.
  if (event->type() == QEvent::KeyPress && hasFocus()) {
    auto *key = static_cast<QKeyEvent *>(event);
    const bool press =
        key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (press && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !key->isAutoRepeat() &&
        !isNotActionable() && enabled_) {
      const QPointF local = QRectF(surface_->rect()).center();
      handleTapUp({surface_->mapToGlobal(local), local, PointerKind::mouse});
      return true;
    }
  }
  return QWidget::event(event);
}

QString toSentenceCase(const QString &text) {
  QStringList words = text.split(QLatin1Char(' '));
  bool first = true;
  for (QString &word : words) {
    if (word.isEmpty())
      continue;
    const bool acronym = word.size() > 1 && word == word.toUpper() && word != word.toLower();
    if (first) {
      word = acronym ? word : word.left(1).toUpper() + word.mid(1).toLower();
      first = false;
    } else if (!acronym) {
      word = word.toLower();
    }
  }
  return words.join(QLatin1Char(' '));
}

} // namespace zarizo

#include "moc_zarizo_button.cpp"
