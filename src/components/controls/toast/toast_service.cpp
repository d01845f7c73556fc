#include "components/controls/toast/toast_service.h"

#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/overlay_host/popup_shadow.h"
#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <map>

namespace zarizo {
namespace {

constexpr int kToastWidth = 280;
constexpr int kToastRightInset = 16;
constexpr double kHiddenPosition = -74;
constexpr double kShownPosition = 16;
constexpr int kMoveMs = 500;
constexpr int kReverseMs = 250;
constexpr int kRemoveDelayMs = 50;
constexpr int kFrameMs = 16;
// Room for the card's shadow (black 20 %, 4 down, blur 12).
constexpr int kShadowSide = 12;
constexpr int kShadowTop = 8;
constexpr int kShadowBottom = 16;
constexpr int kDismissDragPx = 24;

class ToastActionButton : public QAbstractButton {
public:
  ToastActionButton(const ToastButton &button, bool ownRow, QWidget *parent)
      : QAbstractButton(parent), face_(button.backgroundColor), label_(button.textColor),
        padding_(8, ownRow ? 5 : 6) {
    setText(button.text);
    setFont(ThemeContext::bodyMedium().toFont(font()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 2 * padding_.width(), fm.height() + 2 * padding_.height()};
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(face_);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(label_);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

private:
  QColor face_;
  QColor label_;
  QSize padding_;
};

int clearanceFor(const QWidget *area, int left, int right);

// The animated place of one toast in the overlay.
class ToastSlot : public QWidget {
public:
  ToastSlot(int index, QWidget *card) : index_(index), card_(card) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadowSide, kShadowTop, kShadowSide, kShadowBottom);
    layout->addWidget(card);
    effect_ = new QGraphicsOpacityEffect(this);
    effect_->setOpacity(0);
    setGraphicsEffect(effect_);
    setAttribute(Qt::WA_TranslucentBackground);
    // A button held down keeps the toast where it is (see relayout); once
    // let go, the toast goes on to where it is headed.
    for (QAbstractButton *button : card->findChildren<QAbstractButton *>())
      connect(button, &QAbstractButton::released, this, [this] { relayout(); });
  }

  void setPlace(double position, double opacity) {
    position_ = position;
    opacity_ = opacity;
    effect_->setOpacity(opacity);
    // A fully opaque toast paints directly, which keeps its text crisp.
    effect_->setEnabled(opacity < 0.999);
    relayout();
  }

  void relayout() {
    QWidget *area = parentWidget();
    if (!area || held())
      return;
    const int cardHeight =
        card_->hasHeightForWidth() ? card_->heightForWidth(kToastWidth) : card_->sizeHint().height();
    const int width = kToastWidth + 2 * kShadowSide;
    const int height = cardHeight + kShadowTop + kShadowBottom;
    const int x = area->width() - kToastRightInset - kToastWidth - kShadowSide;
    const int cardLeft = x + kShadowSide;
    const int y = area->height() - qRound(position_) - clearanceFor(area, cardLeft, cardLeft + kToastWidth) -
                  cardHeight - kShadowTop + dragOffset_;
    setGeometry(x, y, width, height);
  }

  // A button of the toast is pressed: a toast that moved under the pointer
  // (still sliding in, or lifted over the draft banner) before the release
  // would take the click away from it.
  bool held() const {
    for (const QAbstractButton *button : card_->findChildren<QAbstractButton *>())
      if (button->isDown())
        return true;
    return false;
  }

  ~ToastSlot() override { cancelTimers(); }
  // A toast that goes (early or on time) takes its pending waits with it.
  void cancelTimers() {
    for (Clock::TimerId id : timers_)
      Clock::instance().cancelTimer(id);
    timers_.clear();
  }
  void track(Clock::TimerId id) { timers_.push_back(id); }
  int index() const { return index_; }
  double position() const { return position_; }
  double opacity() const { return opacity_; }

  // Implicit animation of the place towards a target.
  void animateTo(double position, double opacity) {
    fromPosition_ = position_;
    fromOpacity_ = opacity_;
    toPosition_ = position;
    toOpacity_ = opacity;
    startMs_ = Clock::instance().nowMs();
    if (!ticking_)
      tick();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    PopupShadow::standard().paint(p, QRectF(card_->geometry()), 8);
  }

  void mousePressEvent(QMouseEvent *event) override {
    pressY_ = event->globalPosition().y();
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!dragging_)
      return;
    dragOffset_ = std::max(0, qRound(event->globalPosition().y() - pressY_));
    relayout();
  }
  void mouseReleaseEvent(QMouseEvent *) override {
    dragging_ = false;
    if (dragOffset_ >= kDismissDragPx) {
      ToastService::hideToast(index_);
      return;
    }
    dragOffset_ = 0; // only a downward drag dismisses
    relayout();
  }

private:
  void tick() {
    const qint64 elapsed = Clock::instance().nowMs() - startMs_;
    const double t = std::clamp(double(elapsed) / kMoveMs, 0.0, 1.0);
    static const QEasingCurve curve = [] {
      QEasingCurve c(QEasingCurve::BezierSpline);
      c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
      return c;
    }();
    const double e = curve.valueForProgress(t);
    setPlace(fromPosition_ + (toPosition_ - fromPosition_) * e,
             fromOpacity_ + (toOpacity_ - fromOpacity_) * e);
    ticking_ = t < 1;
    // The last frame lands exactly on the end of the movement.
    if (ticking_)
      track(Clock::instance().startTimer(int(std::min<qint64>(kFrameMs, kMoveMs - elapsed)), this,
                                         [this] { tick(); }));
  }

  int index_;
  std::vector<Clock::TimerId> timers_;
  QWidget *card_;
  QGraphicsOpacityEffect *effect_;
  double position_ = kHiddenPosition;
  double opacity_ = 0;
  double fromPosition_ = kHiddenPosition, toPosition_ = kHiddenPosition;
  double fromOpacity_ = 0, toOpacity_ = 0;
  qint64 startMs_ = 0;
  bool ticking_ = false;
  bool dragging_ = false;
  double pressY_ = 0;
  int dragOffset_ = 0;
};

// Only toasts that are still on screen are kept: a finished toast's slot
// and its record go, so a long run does not pile up dead toasts. The
// counter keeps every index unique for the whole run.
struct ToastRegistry {
  std::map<int, QPointer<ToastSlot>> live;
  int nextIndex = 0;
};

ToastRegistry &toastRegistry() {
  static ToastRegistry registry;
  return registry;
}

ToastSlot *liveSlot(int index) {
  const auto &live = toastRegistry().live;
  const auto it = live.find(index);
  return it == live.end() ? nullptr : it->second.data();
}

// What the toasts stand clear of, and what follows its moves.
class ClearWatch : public QObject {
public:
  std::vector<QPointer<QWidget>> widgets;

  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      for (const auto &[index, slot] : toastRegistry().live)
        if (slot)
          slot->relayout();
      break;
    default:
      break;
    }
    return QObject::eventFilter(watched, event);
  }
};

ClearWatch &clearWatch() {
  static ClearWatch *watch = new ClearWatch;
  return *watch;
}

// How far above the area's bottom edge the shown widgets to keep clear of
// reach within the columns left..right (area coordinates), plus the gap a
// toast keeps from them; 0 when none does.
int clearanceFor(const QWidget *area, int left, int right) {
  int clearance = 0;
  for (const QPointer<QWidget> &widget : clearWatch().widgets) {
    if (!widget || !widget->isVisible() || widget->window() != area->window() || widget->rect().isEmpty())
      continue;
    const QRect box(area->mapFrom(area->window(), widget->mapTo(widget->window(), QPoint(0, 0))),
                    widget->size());
    if (box.right() < left || box.left() >= right || box.bottom() < area->height() - int(kShownPosition))
      continue;
    clearance = std::max(clearance, area->height() - box.top());
  }
  return clearance;
}

void removeToast(int index) {
  auto &live = toastRegistry().live;
  const auto it = live.find(index);
  if (it == live.end())
    return;
  QPointer<ToastSlot> slot = it->second;
  live.erase(it);
  if (slot) {
    slot->cancelTimers();
    slot->hide();
    slot->deleteLater();
  }
}

} // namespace

ToastItem::ToastItem(ToastModel model, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), model_(std::move(model)), onClose_(std::move(onClose)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(0);
  auto *firstRow = new QHBoxLayout;
  firstRow->setSpacing(8);
  auto *message = new QLabel(this);
  message->setTextFormat(Qt::RichText);
  message->setWordWrap(true);
  message->setContentsMargins(0, 4, 0, 4);
  message->setAttribute(Qt::WA_TransparentForMouseEvents);
  message->setFont(ThemeContext::bodyLarge().toFont(font()));
  QPalette palette = message->palette();
  palette.setColor(QPalette::WindowText, ThemeContext::onSurface());
  message->setPalette(palette);
  message->setText(model_.message);
  message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  firstRow->addWidget(message, 1);
  column->addLayout(firstRow);

  const bool ownRow = model_.buttons.size() >= 2;
  QHBoxLayout *buttonRow = firstRow;
  if (ownRow) {
    buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    buttonRow->setContentsMargins(0, 8, 0, 4);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
  }
  for (std::size_t i = 0; i < model_.buttons.size(); ++i) {
    auto *button = new ToastActionButton(model_.buttons[i], ownRow, this);
    buttonRow->addWidget(button, 0, Qt::AlignVCenter);
    buttons_.push_back(button);
    connect(button, &QAbstractButton::clicked, this, [this, i] {
      // The action may close things; keep what is needed before running it.
      const ToastModel model = model_;
      const auto close = onClose_;
      if (model.buttons[i].onTap)
        model.buttons[i].onTap(model);
      if (close)
        close();
    });
  }
}

void ToastItem::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ThemeContext::surfaceVariant(), 1));
  p.setBrush(ThemeContext::outline());
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void ToastService::showWidgetToast(QWidget *context, Builder builder, int stayMs) {
  if (!context || !builder)
    return;
  OverlayLayer *overlay = OverlayLayer::of(context);
  ToastRegistry &registry = toastRegistry();
  const int index = registry.nextIndex++;
  QWidget *card = builder(index);
  auto *slot = new ToastSlot(index, card);
  registry.live.emplace(index, slot);
  overlay->addEntry(slot);
  slot->setPlace(kHiddenPosition, 0);

  // Every wait below runs with the slot as context: once the toast is gone
  // (closed, dragged away or finished) nothing of it is left to run.
  QPointer<ToastSlot> guard(slot);
  slot->track(Clock::instance().startTimer(0, slot, [guard, stayMs] {
    if (!guard)
      return;
    guard->animateTo(kShownPosition, 1);
    guard->track(Clock::instance().startTimer(stayMs, guard, [guard] {
      if (!guard)
        return;
      guard->animateTo(kHiddenPosition, 0);
      const int index = guard->index();
      guard->track(
          Clock::instance().startTimer(kReverseMs + kRemoveDelayMs, guard, [index] { removeToast(index); }));
    }));
  }));
}

void ToastService::hideToast(int index) {
  removeToast(index);
}

void ToastService::keepClearOf(QWidget *widget) {
  if (!widget)
    return;
  ClearWatch &watch = clearWatch();
  std::erase_if(watch.widgets, [widget](const QPointer<QWidget> &w) { return !w || w == widget; });
  watch.widgets.emplace_back(widget);
  widget->installEventFilter(&watch);
}

int ToastService::slotCount() {
  return toastRegistry().nextIndex;
}

int ToastService::liveCount() {
  return int(toastRegistry().live.size());
}

bool ToastService::isShown(int index) {
  return liveSlot(index) != nullptr;
}

QWidget *ToastService::slotWidget(int index) {
  return liveSlot(index);
}

double ToastService::position(int index) {
  const ToastSlot *slot = liveSlot(index);
  return slot ? slot->position() : kHiddenPosition;
}

double ToastService::opacity(int index) {
  const ToastSlot *slot = liveSlot(index);
  return slot ? slot->opacity() : 0;
}

} // namespace zarizo

#include "moc_toast_service.cpp"
