#include "features/common/utils/toast_service.h"

#include "config/theme/theme_context.h"
#include "features/common/utils/overlay_layer.h"
#include "l10n/app_localizations.h"
#include "platform/async/clock.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zarizo {
namespace {

constexpr int kToastWidth = 280;
constexpr int kToastRightInset = 16;
constexpr double kHiddenPosition = -74;
constexpr double kShownPosition = 16;
constexpr int kMoveMs = 500;
constexpr int kStayMs = 3500;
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
    if (!area)
      return;
    const int cardHeight =
        card_->hasHeightForWidth() ? card_->heightForWidth(kToastWidth) : card_->sizeHint().height();
    const int width = kToastWidth + 2 * kShadowSide;
    const int height = cardHeight + kShadowTop + kShadowBottom;
    const int x = area->width() - kToastRightInset - kToastWidth - kShadowSide;
    const int y = area->height() - qRound(position_) - cardHeight - kShadowTop + dragOffset_;
    setGeometry(x, y, width, height);
  }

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
    const QRectF card = QRectF(card_->geometry()).translated(0, 4);
    // A soft shadow from a few widening, fading outlines.
    for (int i = 6; i >= 1; --i) {
      const double grow = i * 2.0;
      p.setBrush(QColor(0, 0, 0, 10 - i));
      p.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), 8 + grow, 8 + grow);
    }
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
      Clock::instance().startTimer(int(std::min<qint64>(kFrameMs, kMoveMs - elapsed)), this,
                                   [this] { tick(); });
  }

  int index_;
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

struct ToastEntry {
  QPointer<ToastSlot> slot;
  bool shown = false;
  double position = kHiddenPosition;
  double opacity = 0;
};

std::vector<ToastEntry> &toastEntries() {
  static std::vector<ToastEntry> entries;
  return entries;
}

QPointer<OverlayLayer> &toastOverlay() {
  static QPointer<OverlayLayer> overlay;
  return overlay;
}

void removeToast(int index) {
  auto &entries = toastEntries();
  if (index < 0 || index >= int(entries.size()) || !entries[index].shown)
    return;
  ToastEntry &entry = entries[index];
  entry.shown = false;
  if (entry.slot) {
    entry.position = entry.slot->position();
    entry.opacity = entry.slot->opacity();
    entry.slot->hide();
    entry.slot->deleteLater();
  }
}

} // namespace

ToastButton ToastButton::undo(std::function<void(const ToastModel &)> onUndo) {
  return {zarizo::tr().toast_undo(), std::move(onUndo), ThemeContext::primary(), ThemeContext::onPrimary()};
}

ToastModel ToastModel::text(const QString &message, std::vector<ToastButton> buttons) {
  return {{InlineSpan::plain(message)}, std::move(buttons)};
}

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
  message->setText(
      spansToHtml(model_.message, ThemeContext::bodyLarge().textColor(ThemeContext::onSurface())));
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

void ToastService::showWidgetToast(QWidget *context, Builder builder) {
  if (!context)
    return;
  OverlayLayer *overlay = OverlayLayer::of(context);
  toastOverlay() = overlay;
  auto &entries = toastEntries();
  const int index = int(entries.size());
  QWidget *card = builder(index);
  auto *slot = new ToastSlot(index, card);
  entries.push_back({slot, true, kHiddenPosition, 0});
  overlay->addEntry(slot);
  slot->setPlace(kHiddenPosition, 0);

  Clock &clock = Clock::instance();
  clock.startTimer(0, slot, [index] {
    auto &list = toastEntries();
    if (!list[index].slot)
      return;
    list[index].slot->animateTo(kShownPosition, 1);
    Clock::instance().startTimer(kStayMs, list[index].slot, [index] {
      auto &later = toastEntries();
      if (!later[index].shown || !later[index].slot)
        return;
      later[index].slot->animateTo(kHiddenPosition, 0);
      Clock::instance().startTimer(kReverseMs + kRemoveDelayMs, later[index].slot,
                                   [index] { removeToast(index); });
    });
  });
}

void ToastService::hideToast(int index) {
  removeToast(index);
}

int ToastService::slotCount() {
  return int(toastEntries().size());
}

bool ToastService::isShown(int index) {
  const auto &entries = toastEntries();
  return index >= 0 && index < int(entries.size()) && entries[index].shown;
}

QWidget *ToastService::slotWidget(int index) {
  const auto &entries = toastEntries();
  return index >= 0 && index < int(entries.size()) ? entries[index].slot.data() : nullptr;
}

double ToastService::position(int index) {
  const auto &entries = toastEntries();
  if (index < 0 || index >= int(entries.size()))
    return kHiddenPosition;
  return entries[index].slot ? entries[index].slot->position() : entries[index].position;
}

double ToastService::opacity(int index) {
  const auto &entries = toastEntries();
  if (index < 0 || index >= int(entries.size()))
    return 0;
  return entries[index].slot ? entries[index].slot->opacity() : entries[index].opacity;
}

namespace RateLimitTypeX {
QString getTitle() {
  return zarizo::tr().slack_rate_limit_title();
}
} // namespace RateLimitTypeX

namespace Utils {
void showToast(const ToastModel &model) {
  QWidget *context = mainContext();
  if (!context)
    return;
  ToastService::showWidgetToast(context, [model](int index) {
    return new ToastItem(model, [index] { ToastService::hideToast(index); });
  });
}

void showRateLimitedToast() {
  showToast(ToastModel::text(RateLimitTypeX::getTitle()));
}
} // namespace Utils

} // namespace zarizo
