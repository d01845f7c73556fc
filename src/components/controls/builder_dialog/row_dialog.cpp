/*
 * Builds a dialog from queued rows and shows it on an overlay layer. text() and doubleButton()
 * store factories; show() runs them, stacks the widgets in a DialogRowsHost inside a filled box,
 * and hands the result to RowDialogRoute, which paints the barrier and positions the content.
 * Copies of a RowDialog share one State, which is how a button can close the dialog it sits in.
 * The rows host keeps that state's isShowing flag, and dismiss() does nothing unless it is set.
 */
#include "components/controls/builder_dialog/row_dialog.h"

#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {
namespace {

constexpr int kDialogFrameMs = 16;

// A pressable label: shrinks and fades while held, acts on release.
class RowDialogButton : public QAbstractButton {
public:
  RowDialogButton(const QString &label, QColor textColor, double fontSize, QWidget *parent)
      : QAbstractButton(parent), textColor_(textColor) {
    setText(label);
    QFont f = font();
    f.setPixelSize(qRound(fontSize));
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Leaves 12 pixels on each side of the label and keeps the button at least 28 high, whatever the
  // font.
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 24, std::max(28, fm.height() + 4)};
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the origin to the centre and back makes the button shrink towards its middle instead
    // of its top-left corner.
    if (isDown()) {
      // The press feedback: 0.95 of the size at half opacity.
      p.translate(width() / 2.0, height() / 2.0);
      p.scale(0.95, 0.95);
      p.translate(-width() / 2.0, -height() / 2.0);
      p.setOpacity(0.5);
    }
    if (underMouse()) {
      QColor hover = textColor_;
      hover.setAlpha(24);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setPen(textColor_);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
  // The hover fill is decided only while painting, so entering and leaving must each ask for a
  // repaint.
  void enterEvent(QEnterEvent *) override { update(); }
  void leaveEvent(QEvent *) override { update(); }

private:
  QColor textColor_;
};

// The dialog's box: rounded, filled, and clipping its rows.
class RowDialogBox : public QWidget {
public:
  RowDialogBox(QColor fill, double radius) : fill_(fill), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }

private:
  QColor fill_;
  double radius_;
};

// center leaves the switch and takes the final return. With no default case, compilers can warn
// when a new placement is not handled.
Qt::Alignment alignmentOf(DialogPlacement g) {
  switch (g) {
  case DialogPlacement::top:
    return Qt::AlignTop | Qt::AlignHCenter;
  case DialogPlacement::leftTop:
    return Qt::AlignTop | Qt::AlignLeft;
  case DialogPlacement::rightTop:
    return Qt::AlignTop | Qt::AlignRight;
  case DialogPlacement::left:
    return Qt::AlignVCenter | Qt::AlignLeft;
  case DialogPlacement::right:
    return Qt::AlignVCenter | Qt::AlignRight;
  case DialogPlacement::bottom:
    return Qt::AlignBottom | Qt::AlignHCenter;
  case DialogPlacement::leftBottom:
    return Qt::AlignBottom | Qt::AlignLeft;
  case DialogPlacement::rightBottom:
    return Qt::AlignBottom | Qt::AlignRight;
  case DialogPlacement::center:
    break;
  }
  return Qt::AlignCenter;
}

} // namespace

// Adding the rows to the layout makes this widget their parent. Showing is reported already here,
// before the widget is visible, so a dismiss() that comes early is not ignored.
DialogRowsHost::DialogRowsHost(std::vector<QWidget *> rows, std::function<void(bool)> onShowing,
                               QWidget *parent)
    : QWidget(parent), onShowing_(std::move(onShowing)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (QWidget *row : rows)
    column->addWidget(row);
  if (onShowing_)
    onShowing_(true);
}

// Also runs when the dialog could not be shown and its content was deleted, which puts the flag
// back to false.
DialogRowsHost::~DialogRowsHost() {
  if (onShowing_)
    onShowing_(false);
}

void DialogRowsHost::showEvent(QShowEvent *) {
  if (onShowing_)
    onShowing_(true);
}

// Covers the whole context and takes over the child. The start time must be set before the first
// tick(), which measures from it. The child gets its geometry from resizeEvent().
RowDialogRoute::RowDialogRoute(QWidget *context, QWidget *child, DialogPlacement gravity, int durationMs,
                               QColor barrierColor)
    : OverlayRoute(context), child_(child), gravity_(gravity), durationMs_(durationMs),
      barrierColor_(barrierColor) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  child_->setParent(this);
  if (context)
    setGeometry(context->rect());
  startMs_ = Clock::instance().nowMs();
  tick();
}

// Takes ownership of the child in every case. With neither a main layer nor one for the context's
// window, the child is deleted and null is returned.
RowDialogRoute *RowDialogRoute::show(QWidget *context, QWidget *child, DialogPlacement gravity,
                                     int durationMs, QColor barrierColor) {
  OverlayLayer *layer = OverlayLayer::main();
  if (!layer && context)
    layer = OverlayLayer::of(context->window());
  if (!layer) {
    delete child;
    return nullptr;
  }
  // The layer, not the caller's widget, is the route's context, so the barrier covers the entire
  // layer.
  auto *route = new RowDialogRoute(layer, child, gravity, durationMs, barrierColor);
  layer->addEntry(route);
  route->setFocus(Qt::PopupFocusReason);
  return route;
}

// Derives the barrier's strength from elapsed time, so late frames do not stretch the fade: 100 ms
// into 250 gives 0.4. A duration of 0 or less goes straight to full strength.
void RowDialogRoute::tick() {
  const qint64 elapsed = Clock::instance().nowMs() - startMs_;
  barrier_ = durationMs_ <= 0 ? 1.0 : std::clamp(double(elapsed) / durationMs_, 0.0, 1.0);
  update();
  // The last wait is cut to the time left. At 240 of 250 ms the timer is set to 10, not 16, so the
  // fade ends on time.
  if (barrier_ < 1)
    Clock::instance().startTimer(int(std::min<qint64>(kDialogFrameMs, durationMs_ - elapsed)), this,
                                 [this] { tick(); });
}

// The width is limited to the route first, because wrapped text needs its height worked out for
// the width it really gets. Left-to-right is passed explicitly so that left and right placements
// are not mirrored in right-to-left layouts.
void RowDialogRoute::place() {
  const QSize hint = child_->sizeHint().boundedTo(size());
  const int h =
      child_->hasHeightForWidth() ? std::min(child_->heightForWidth(hint.width()), height()) : hint.height();
  const QRect r = QStyle::alignedRect(Qt::LeftToRight, alignmentOf(gravity_), QSize(hint.width(), h), rect());
  child_->setGeometry(r);
}

void RowDialogRoute::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QColor c = barrierColor_;
  // The colour's own alpha is the end value: 0.5 at strength 0.4 paints 0.2.
  c.setAlphaF(barrierColor_.alphaF() * barrier_);
  p.fillRect(rect(), c);
}

void RowDialogRoute::resizeEvent(QResizeEvent *) {
  place();
}

void RowDialogRoute::mousePressEvent(QMouseEvent *event) {
  // The barrier does not close this dialog.
  event->accept();
}

RowDialog::RowDialog() : state_(std::make_shared<State>()) {}

RowDialog &RowDialog::text(const TextRow &row) {
  // The row is copied and its widgets are made only in show(), so each show() gets fresh ones. The
  // dialog comes in as an argument because the state owns this function, and a captured copy would
  // keep the state alive forever.
  state_->rows.push_back([row](RowDialog) -> QWidget * {
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(row.padding);
    auto *label = new QLabel(row.text, holder);
    QFont f = label->font();
    f.setPixelSize(qRound(row.fontSize));
    if (row.fontWeight)
      f.setWeight(*row.fontWeight);
    if (row.fontFamily)
      f.setFamily(*row.fontFamily);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, row.color);
    label->setPalette(pal);
    // Text wraps unless it is limited to a single line.
    label->setWordWrap(!row.maxLines || *row.maxLines > 1);
    if (row.textAlign)
      label->setAlignment(*row.textAlign);
    if (row.textDirection)
      label->setLayoutDirection(*row.textDirection);
    if (row.maxLines) {
      // The line limit is enforced as a height, so it has to be measured with the font chosen
      // above.
      const QFontMetrics fm(f);
      label->setMaximumHeight(fm.lineSpacing() * *row.maxLines);
    }
    layout->addWidget(label, 0, row.alignment);
    return holder;
  });
  return *this;
}

RowDialog &RowDialog::doubleButton(QColor firstTextColor, std::function<void()> onFirst,
                                   std::function<void()> onSecond, double firstFontSize,
                                   double secondFontSize) {
  state_->rows.push_back([=](RowDialog dialog) -> QWidget * {
    auto *row = new QWidget;
    row->setFixedHeight(45);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *first = new RowDialogButton(QStringLiteral("Cancel"), firstTextColor, firstFontSize, row);
    auto *second = new RowDialogButton(QStringLiteral("Delete"), QColor(Qt::red), secondFontSize, row);
    first->setObjectName(QStringLiteral("rowDialogFirst"));
    second->setObjectName(QStringLiteral("rowDialogSecond"));
    layout->addWidget(first, 0, Qt::AlignVCenter);
    layout->addWidget(second, 0, Qt::AlignVCenter);
    layout->addSpacing(6);
    // The dialog closes first; the callback runs even though it is gone.
    QObject::connect(first, &QAbstractButton::clicked, [dialog, onFirst]() mutable {
      dialog.dismiss();
      if (onFirst)
        onFirst();
    });
    QObject::connect(second, &QAbstractButton::clicked, [dialog, onSecond]() mutable {
      dialog.dismiss();
      if (onSecond)
        onSecond();
    });
    return row;
  });
  return *this;
}

RowDialogRoute *RowDialog::show() {
  std::vector<QWidget *> rows;
  rows.reserve(state_->rows.size());
  // Rows appear from top to bottom in the order they were added.
  for (const auto &make : state_->rows)
    rows.push_back(make(*this));
  // The host holds the state weakly, so its callback does not prolong the state's life and does
  // nothing once the state is gone.
  std::weak_ptr<State> weak = state_;
  auto *host = new DialogRowsHost(std::move(rows), [weak](bool showing) {
    if (auto state = weak.lock())
      state->isShowing = showing;
  });
  auto *box = new RowDialogBox(backgroundColor, borderRadius);
  auto *boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(8, 8, 8, 4);
  boxLayout->addWidget(host);
  if (width)
    box->setFixedWidth(qRound(*width));
  if (borderRadius > 0)
    box->setProperty("zarizoClipRadius", borderRadius);
  // The outer widget carries the margin, so the gap to the route's edges counts as part of what is
  // aligned.
  auto *outer = new QWidget;
  auto *outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(margin);
  outerLayout->addWidget(box, 0, Qt::AlignCenter);
  RowDialogRoute *route = RowDialogRoute::show(context, outer, gravity, durationMs, barrierColor);
  // Null when no layer was found, which dismiss() checks for.
  state_->route = route;
  return route;
}

// Clearing the flag first makes a second call return at once. The main layer is asked to pop
// first, and the stored route is dismissed directly only when that reports false or there is no
// main layer.
void RowDialog::dismiss() {
  if (!state_->isShowing)
    return;
  state_->isShowing = false;
  if (OverlayLayer *layer = OverlayLayer::main(); layer && layer->maybePop())
    return;
  if (state_->route)
    state_->route->dismiss();
}

} // namespace zarizo

#include "moc_row_dialog.cpp"
