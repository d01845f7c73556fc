#include "components/controls/feature_tour/guide.h"

#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace {

std::function<bool()> &textInputProbe() {
  static std::function<bool()> probe;
  return probe;
}

bool defaultTextInputHasFocus() {
  QWidget *w = QApplication::focusWidget();
  if (!w)
    return false;
  if (auto *line = qobject_cast<QLineEdit *>(w))
    return !line->isReadOnly();
  if (auto *text = qobject_cast<QTextEdit *>(w))
    return !text->isReadOnly();
  if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
    return !plain->isReadOnly();
  if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
    return !spin->isReadOnly();
  return false;
}

QPoint windowPos(const QWidget *w) {
  return w->mapTo(w->window(), QPoint(0, 0));
}

QCoro::Task<void> runBeforeGuide(QPointer<Guide> self, std::function<QCoro::Task<void>()> hook,
                                 std::function<void()> then) {
  try {
    auto task = hook();
    co_await std::move(task);
  } catch (...) {
    // A failing hook does not keep the step from being asked.
  }
  if (self)
    then();
}

QFont titleFont() {
  return ThemeContext::titleSmall().textBold().toFont();
}
QFont descriptionFont() {
  return ThemeContext::bodyMedium().toFont();
}

double widestLine(const QString &text, const QFont &font) {
  const QFontMetricsF fm(font);
  double widest = 0;
  for (const QString &line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

double wrappedHeight(const QString &text, const QFont &font, double width) {
  if (text.isEmpty())
    return 0;
  const QFontMetricsF fm(font);
  return fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
}

} // namespace

double GuideTargetGeometry::getCenter() const {
  if (!target_)
    return 0;
  return windowPos(target_).x() + target_->width() / 2.0;
}
double GuideTargetGeometry::getTop() const {
  return target_ ? windowPos(target_).y() : 0;
}
double GuideTargetGeometry::getBottom() const {
  return target_ ? windowPos(target_).y() + target_->height() : 0;
}
double GuideTargetGeometry::getHeightContainer() const {
  return target_ ? target_->height() : 0;
}

Guide::Guide(QWidget *child, GuideOptions options, QWidget *parent)
    : QWidget(parent), child_(child), options_(std::move(options)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_)
    layout->addWidget(child_);
  GuideKeys::bind(options_.key, this);
}

Guide::~Guide() {
  GuideKeys::unbind(options_.key, this);
  if (entry_)
    delete entry_.data();
}

QSize Guide::sizeHint() const {
  return child_ ? child_->sizeHint() : QWidget::sizeHint();
}
QSize Guide::minimumSizeHint() const {
  return child_ ? child_->minimumSizeHint() : QWidget::minimumSizeHint();
}

void Guide::setTextInputProbe(std::function<bool()> probe) {
  textInputProbe() = std::move(probe);
}

bool Guide::textInputHasFocus() {
  const auto &probe = textInputProbe();
  return probe ? probe() : defaultTextInputHasFocus();
}

void Guide::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  watchWindow();
  if (!evaluatedOnce_) {
    evaluatedOnce_ = true;
    evaluate();
  } else {
    scheduleRebuild();
  }
}

void Guide::watchWindow() {
  QWidget *w = window();
  if (w == watchedWindow_)
    return;
  if (watchedWindow_)
    watchedWindow_->removeEventFilter(this);
  watchedWindow_ = w;
  if (w && w != this)
    w->installEventFilter(this);
}

void Guide::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  scheduleRebuild();
}

void Guide::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  scheduleRebuild();
}

bool Guide::eventFilter(QObject *watched, QEvent *event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
    // A new window size is a new question to the host, and a new layout.
    evaluate();
    scheduleRebuild();
  }
  return QWidget::eventFilter(watched, event);
}

void Guide::evaluate() {
  GuideHost *host = GuideHost::of();
  if (!host) {
    // Without a tour host there is no tour: the place is the bare control.
    apply(false);
    return;
  }
  if (host != host_) {
    if (host_)
      disconnect(host_, nullptr, this, nullptr);
    host_ = host;
    // Places outside the host's part of the window (popups) ask only when
    // their own circumstances change; the others follow every step.
    if (host->isAncestorOf(this))
      connect(host, &GuideHost::activeKeyChanged, this, &Guide::evaluate);
  }
  enabled_ = true;
  const quint64 run = ++evaluation_;
  QPointer<Guide> self(this);
  auto decide = [self, run] {
    if (!self || run != self->evaluation_)
      return;
    const auto active = GuideHost::activeTargetWidget();
    self->apply(active && *active == self->options_.key);
  };
  if (options_.onBeforeGuide) {
    runBeforeGuide(self, options_.onBeforeGuide, decide);
    return;
  }
  decide();
}

void Guide::apply(bool showing) {
  const bool changed = showing != showing_;
  showing_ = showing;
  syncEntry();
  if (changed)
    Q_EMIT showingChanged(showing);
}

void Guide::syncEntry() {
  const bool want = enabled_ && showing_;
  if (!want) {
    if (entry_) {
      GuideOverlay *entry = entry_;
      entry_ = nullptr;
      entry->hide();
      entry->deleteLater();
    }
    return;
  }
  if (!entry_) {
    QWidget *overlay = host_ ? host_->overlay() : nullptr;
    if (!overlay)
      return;
    auto *entry = new GuideOverlay(options_);
    entry_ = entry;
    QPointer<Guide> self(this);
    entry->setOnNext([self] {
      if (self)
        self->next();
    });
    entry->setOnKey([self](int key) { return self && self->handleKeyDown(key); });
    // A place moves without being told when something around it does (the
    // calendar scrolling to the sample day under its tile): the hole and
    // the bubble follow it.
    entry->setOnTick([self] {
      if (!self || !self->entry_ || !self->isVisible())
        return;
      // A linked place that was not on screen yet (a tile laid out after the
      // step began) is looked for again.
      const bool copiesMissing = !self->options_.linkedKeys.isEmpty() && self->entry_->copies().empty();
      if (copiesMissing || self->placedAt_ != QRect(windowPos(self), self->size()))
        self->scheduleRebuild();
    });
    entry->setOnClose([self] {
      if (!self)
        return;
      if (self->host_)
        self->host_->dismiss();
      if (self && self->options_.onClose)
        self->options_.onClose();
    });
    if (auto *layer = qobject_cast<OverlayLayer *>(overlay)) {
      layer->addEntry(entry);
    } else {
      entry->setParent(overlay);
      entry->show();
    }
  }
  rebuildEntry();
}

void Guide::scheduleRebuild() {
  if (!entry_ || rebuildPending_)
    return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildPending_ = false;
    rebuildEntry();
  });
}

void Guide::rebuildEntry() {
  if (!entry_)
    return;
  QWidget *overlay = entry_->parentWidget();
  if (!overlay)
    return;
  entry_->setGeometry(overlay->rect());
  if (!isVisible() || overlay->window() != window()) {
    // A place that is not on screen has nothing to show.
    entry_->hide();
    return;
  }
  placedAt_ = QRect(windowPos(this), size());
  entry_->setTopInset(host_ ? host_->topInset(overlay) : 0);
  const QPoint topLeft = overlay->mapFrom(overlay->window(), windowPos(this));
  entry_->place(QRectF(topLeft, size()), GuideOverlay::captureLinked(options_.linkedKeys, overlay));
  // Adding the entry again shows the layer too when it had hidden itself.
  if (auto *layer = qobject_cast<OverlayLayer *>(overlay))
    layer->addEntry(entry_);
  else
    entry_->show();
}

void Guide::next() {
  if (!showing_)
    return;
  // One turn of the event loop lets the bubble's hide run before the host
  // moves on.
  QPointer<Guide> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self)
      return;
    if (OverlayLayer *main = Utils::mainContext() ? OverlayLayer::main() : nullptr;
        main && main->topRoute()) {
      // A step inside a popup: its place stays bare until asked again.
      self->enabled_ = false;
      self->syncEntry();
    }
    if (GuideHost *host = self->host_ ? self->host_.data() : GuideHost::of())
      host->completed(self->options_.key);
  });
}

bool Guide::handleKeyDown(int qtKey) {
  if (!enabled_ || !showing_)
    return false;
  switch (qtKey) {
  case Qt::Key_Space:
    next();
    return true;
  case Qt::Key_Escape:
    if (GuideHost *host = host_ ? host_.data() : GuideHost::of())
      host->dismiss();
    return true;
  default:
    return false;
  }
}

GuideOverlay::GuideOverlay(const GuideOptions &options, QWidget *parent)
    : QWidget(parent), options_(options) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  startedMs_ = Clock::instance().nowMs();
  // The step covers the window for the keyboard too (see eventFilter).
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(this);
  // Only the bouncing bubble changes between frames.
  ticker_.start(33, this, [this] {
    if (!isVisible())
      return;
    keepAbovePopups();
    if (onTick_)
      onTick_();
    const QRectF b = bubbleRect();
    const double reach = b.height() * 0.15 + 2;
    update(b.adjusted(-2, -reach, 2, reach).toAlignedRect());
  });
}

GuideOverlay::~GuideOverlay() = default;

namespace {
// The keys a step leaves to the rest of the application: Space and Escape,
// which the step itself answers, the modifiers on their own (so the held
// keys stay known), and quitting or closing the window.
bool keyPassesStep(const QKeyEvent &key) {
  switch (key.key()) {
  case Qt::Key_Space:
  case Qt::Key_Escape:
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Meta:
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_CapsLock:
  case Qt::Key_Super_L:
  case Qt::Key_Super_R:
    return true;
  case Qt::Key_Q:
  case Qt::Key_W:
    return key.modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
  default:
    return false;
  }
}
} // namespace

bool GuideOverlay::eventFilter(QObject *watched, QEvent *event) {
  // While a step shows, the window behind its darkening takes no keys: an
  // arrow would move the calendar, a letter would type into a field the
  // user cannot see. Releases always pass, as nothing acts on them alone.
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
    return false;
  auto *receiver = qobject_cast<QWidget *>(watched);
  if (!receiver || !isVisible() || receiver->window() != window())
    return false;
  auto *key = static_cast<QKeyEvent *>(event);
  // Space and Escape are the step's before anything else has them: a field
  // that kept the focus behind the darkening, or a screen's own filter for
  // it (a search that closes on Escape), would take them and leave the step
  // where it is.
  if (type == QEvent::KeyPress && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Escape) && onKey_ &&
      onKey_(key->key())) {
    event->accept();
    return true;
  }
  if (keyPassesStep(*key))
    return false;
  // An accepted override keeps the key from firing a shortcut; the press
  // that follows is taken here too.
  event->accept();
  return true;
}

void GuideOverlay::keepAbovePopups() {
  // A popup that raises itself once it is placed (a quick view the step
  // itself opened) would come between the step and the user: the click
  // meant for the darkened window would close that popup, and the step's
  // place with it, leaving a tour nobody can see.
  QWidget *layer = parentWidget();
  if (!layer)
    return;
  const QObjectList &siblings = layer->children();
  for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i)
    if (auto *route = qobject_cast<OverlayRoute *>(siblings[i]); route && route->isVisible()) {
      raise();
      return;
    }
}

void GuideOverlay::place(const QRectF &target, std::vector<Copy> copies) {
  target_ = target;
  copies_ = std::move(copies);
  layoutBubble();
  update();
}

void GuideOverlay::layoutBubble() {
  GuideBubbleInput in;
  in.centre = target_.center();
  in.target = target_.size();
  in.screen = QSizeF(size());
  in.titleWidth = widestLine(options_.title, titleFont());
  in.descriptionWidth = widestLine(options_.description, descriptionFont());
  in.forced = options_.tooltipPosition;
  in.topInset = topInset_;
  bubble_ = layoutGuideBubble(in);
  const double textWidth = bubble_.width - 2 * GuideBubbleLayout::padding;
  titleHeight_ = wrappedHeight(options_.title, titleFont(), textWidth);
  bodyHeight_ = 2 * GuideBubbleLayout::padding + titleHeight_ +
                wrappedHeight(options_.description, descriptionFont(), textWidth);
  // A bubble above a place near the top of the window, taller than the
  // room left there, would reach into the title bar (over its buttons) at
  // the top of its bounce: it comes down as far as that needs, without its
  // arrow, as one held at the layout's floor does.
  if (bubble_.direction < 0 && bubbleRect().top() + bounceReachUp() < topInset_) {
    bubble_.showArrow = false;
    bubble_.verticalPosition = topInset_ - bounceReachUp() + bubbleRect().height();
  }
}

QRectF GuideOverlay::bubbleRect() const {
  const double h = bubble_.spaceAbove() + bodyHeight_ + bubble_.spaceBelow();
  const double top = bubble_.verticalPosition + h * std::clamp(double(bubble_.direction), -1.0, 0.0);
  return QRectF(bubble_.x(width()), top, bubble_.width, h);
}

QRectF GuideOverlay::bodyRect() const {
  const QRectF b = bubbleRect();
  return QRectF(b.left(), b.top() + bubble_.spaceAbove(), b.width(), bodyHeight_);
}

QRectF GuideOverlay::closeButtonRect() const {
  return QRectF(width() - closeButtonSize, topInset_, closeButtonSize, closeButtonSize);
}

double GuideOverlay::bounceReachUp() const {
  return bubbleRect().height() * std::clamp(double(bubble_.direction), -1.0, 0.0) / 10;
}

double GuideOverlay::bounceReachDown() const {
  return bubbleRect().height() * 0.1;
}

double GuideOverlay::bounceOffset() const {
  const double period = std::max(1, options_.movingAnimationMs);
  const double elapsed = double(Clock::instance().nowMs() - startedMs_);
  // Forward, then back, for as long as the step shows.
  const double phase = std::fmod(std::max(0.0, elapsed), 2 * period) / period;
  const double t = phase <= 1 ? phase : 2 - phase;
  const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
  const double up = bounceReachUp();
  return up + (bounceReachDown() - up) * eased;
}

std::vector<GuideOverlay::Copy> GuideOverlay::captureLinked(const QStringList &keys, QWidget *overlay) {
  std::vector<Copy> out;
  for (const QString &key : keys) {
    QWidget *w = GuideKeys::widgetOf(key);
    if (!w || !overlay || !w->isVisible() || w->size().isEmpty() || w->window() != overlay->window())
      return {};
    QPixmap picture(w->size() * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    // What the window shows at the place, as it is on screen, less the
    // darkening and the popups above it: a place may be a bare marker laid
    // over what it stands for (a calendar tile, whose fill lets the page
    // through), so the outermost part of the window below the overlay draws
    // that rectangle with everything in it.
    QWidget *source = w;
    for (QWidget *up = w->parentWidget(); up && up != overlay && !up->isAncestorOf(overlay);
         up = up->parentWidget())
      source = up;
    source->render(&picture, QPoint(), QRegion(QRect(w->mapTo(source, QPoint()), w->size())),
                   QWidget::DrawChildren);
    if (picture.isNull())
      return {};
    const QPoint topLeft = overlay->mapFrom(overlay->window(), windowPos(w));
    out.push_back(Copy{QRectF(topLeft, w->size()), picture});
  }
  return out;
}

void GuideOverlay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Two layers of the overlay colour at its opacity: 1 - (1 - a)^2 in all.
  QColor dark = options_.overlayColor;
  const double a = std::clamp(options_.overlayOpacity, 0.0, 1.0);
  dark.setAlphaF(1 - (1 - a) * (1 - a));
  p.fillPath(guideHolePath(QSizeF(size()), target_, options_.targetBorderRadius), dark);

  for (const Copy &copy : copies_)
    p.drawPixmap(copy.rect, copy.picture, QRectF(QPointF(0, 0), QSizeF(copy.picture.size())));

  const QColor bubbleColor = options_.bubbleColor.value_or(ThemeContext::onBackground());
  const QColor textColor = options_.textColor.value_or(ThemeContext::background());
  p.save();
  p.translate(0, bounceOffset());
  const QRectF body = bodyRect();
  p.setPen(Qt::NoPen);
  p.setBrush(bubbleColor);
  p.drawRoundedRect(body, 8, 8);
  if (bubble_.showArrow) {
    const QRectF b = bubbleRect();
    const double ax = bubble_.arrowLeft ? b.left() + *bubble_.arrowLeft
                                        : b.right() - *bubble_.arrowRight - GuideBubbleLayout::arrowWidth;
    const double w = GuideBubbleLayout::arrowWidth;
    const double h = GuideBubbleLayout::arrowHeight;
    QPolygonF arrow;
    if (bubble_.arrowUp) {
      const double top = body.top() - GuideBubbleLayout::padding;
      arrow << QPointF(ax, top + h) << QPointF(ax + w / 2, top) << QPointF(ax + w, top + h);
    } else {
      const double top = body.bottom() + GuideBubbleLayout::padding - h;
      arrow << QPointF(ax, top) << QPointF(ax + w, top) << QPointF(ax + w / 2, top + h);
    }
    p.drawPolygon(arrow);
  }
  const QRectF text = body.adjusted(GuideBubbleLayout::padding, GuideBubbleLayout::padding,
                                    -GuideBubbleLayout::padding, -GuideBubbleLayout::padding);
  p.setPen(textColor);
  p.setFont(titleFont());
  p.drawText(QRectF(text.left(), text.top(), text.width(), titleHeight_), Qt::TextWordWrap | Qt::AlignLeft,
             options_.title);
  p.setFont(descriptionFont());
  p.drawText(QRectF(text.left(), text.top() + titleHeight_, text.width(), text.height() - titleHeight_),
             Qt::TextWordWrap | Qt::AlignLeft, options_.description);
  p.restore();

  // The close button: a white cross of 16 in a 42 square.
  const QRectF close = closeButtonRect();
  p.setOpacity(closePressed_ ? 0.5 : 1);
  QPen pen(Qt::white, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QPointF c = close.center();
  const double r = closePressed_ ? 5.5 : 6;
  p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
  p.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
}

void GuideOverlay::mousePressEvent(QMouseEvent *event) {
  closePressed_ = closeButtonRect().contains(event->position());
  if (closePressed_)
    update();
  event->accept();
}

void GuideOverlay::mouseReleaseEvent(QMouseEvent *event) {
  const QPointF pos = event->position();
  const bool wasClose = closePressed_;
  closePressed_ = false;
  update();
  event->accept();
  if (wasClose) {
    if (closeButtonRect().contains(pos) && onClose_)
      onClose_();
    return;
  }
  // The bubble and the pictures take the click and do nothing with it.
  if (bubbleRect().translated(0, bounceOffset()).contains(pos))
    return;
  for (const Copy &copy : copies_)
    if (copy.rect.contains(pos))
      return;
  if (onNext_)
    onNext_();
}

} // namespace zarizo

#include "moc_guide.cpp"
