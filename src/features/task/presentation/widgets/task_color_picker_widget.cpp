/*
 * Draws a grid of colour swatches with a ring round the current one and hands the chosen colour to
 * a callback. The constructor builds one button per entry of Constants::taskColors(), so a
 * swatch's place in swatches_ is also its palette index, and marked_ uses the same index. Taps and
 * the pick keys both end in choose(), which closes the popup before it reports. Arrow keys only
 * move the keyboard focus; the ring stays on the colour the picker was opened with.
 */
#include "features/task/presentation/widgets/task_color_picker_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/common/task_domain/task_types.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

namespace zarizo {

namespace {
// The column count is also the step of the Up and Down keys, so layout and key handling must go on
// sharing it.
constexpr int kPerRow = 4;
constexpr double kSwatch = 32;
constexpr double kGap = 8;
} // namespace

TaskColorPickerWidget::TaskColorPickerWidget(QColor selectedColor,
                                             std::function<void(const QColor &)> onColorSelected,
                                             QWidget *parent)
    : QWidget(parent), onColorSelected_(std::move(onColorSelected)) {
  setObjectName(QStringLiteral("TaskColorPickerWidget"));
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(zoomedPx(13), zoomedPx(12), zoomedPx(13), zoomedPx(12));
  grid->setHorizontalSpacing(zoomedPx(kGap));
  grid->setVerticalSpacing(zoomedPx(kGap));
  // The colours are compared as hex text because QColor equality also takes in the colour spec, so
  // two equal-looking values can differ. With no match marked_ stays -1 and no ring is drawn.
  const QString selectedHex = ColorX::toHex(selectedColor);
  const auto &colors = Constants::taskColors();
  for (int i = 0; i < static_cast<int>(colors.size()); ++i) {
    const QColor color = QColor::fromRgba(colors[i]);
    const bool marked = ColorX::toHex(color) == selectedHex;
    if (marked)
      marked_ = i;
    ZarizoButtonStyle style;
    style.width = kSwatch;
    style.height = kSwatch;
    style.borderRadius = CornerRadii::circular(6);
    style.backgroundColor = color;
    style.cursor = Qt::PointingHandCursor;
    auto *swatch = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
    swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
    swatch->setSelected(marked);
    swatch->setOnTap([this, i] { choose(i); });
    // Index 5 lands in row 1, column 1.
    grid->addWidget(swatch, i / kPerRow, i % kPerRow);
    swatches_.push_back(swatch);
  }
  setFixedWidth(zoomedPx(180));
}

QSize TaskColorPickerWidget::sizeHint() const {
  // Rounds up so that a part-filled last row counts. Twelve colours give (12 + 3) / 4 = 3 rows and
  // a height of 24 + 96 + 16 = 136 before zoom, where 24 is the top and bottom margins.
  const int rows = (static_cast<int>(Constants::taskColors().size()) + kPerRow - 1) / kPerRow;
  return QSize(zoomedPx(180), zoomedPx(24 + rows * kSwatch + (rows - 1) * kGap));
}

void TaskColorPickerWidget::choose(int index) {
  const auto &colors = Constants::taskColors();
  if (index < 0 || index >= static_cast<int>(colors.size()))
    return;
  const QColor color = QColor::fromRgba(colors[index]);
  // Callback and colour are copied to locals first, since closing the popup may delete this
  // picker; nothing after the pop may touch a member.
  auto report = onColorSelected_;
  OverlayRoute::maybePopOf(this);
  if (report)
    report(color);
}

void TaskColorPickerWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The grid opens for the keys, as a list of choices does.
  setFocus(Qt::PopupFocusReason);
}

bool TaskColorPickerWidget::handleMenuKey(int key) {
  const int n = static_cast<int>(swatches_.size());
  // The swatch with the keyboard focus is the cursor; -1 means that no arrow has been pressed yet
  // or that the focus is elsewhere.
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (swatches_[i]->hasFocus())
      at = i;
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    const int pick = at >= 0 ? at : marked_;
    if (pick >= 0)
      choose(pick);
    else
      OverlayRoute::maybePopOf(this);
    return true;
  }
  int step = 0;
  if (key == Qt::Key_Left || key == Qt::Key_Right)
    step = key == Qt::Key_Right ? 1 : -1;
  else if (key == Qt::Key_Up || key == Qt::Key_Down)
    step = key == Qt::Key_Down ? kPerRow : -kPerRow;
  if (step == 0 || n == 0)
    return false;
  // The first arrow goes on from the current colour, as from a highlight;
  // with none current it lands on the first swatch.
  const int from = at >= 0 ? at : marked_;
  // From index 3, Right gives 4, which is in the next row, so the focus stays on 3, while Down
  // goes to 7. The test for a negative target is needed on its own: -1 / 4 is 0 in C++ and would
  // pass for the first row.
  int to = from < 0 ? 0 : from + step;
  // At the grid's edge the keys stay where they are: Left and Right keep
  // to their row, Up and Down to the grid.
  const bool across = step == 1 || step == -1;
  if (from >= 0 && (to < 0 || to >= n || (across && to / kPerRow != from / kPerRow)))
    to = from;
  swatches_[to]->setFocus(Qt::TabFocusReason);
  return true;
}

void TaskColorPickerWidget::keyPressEvent(QKeyEvent *event) {
  // Keypad keys carry KeypadModifier, so it is masked out; with Shift, Ctrl or Alt held the key
  // goes to the base class.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && handleMenuKey(event->key())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TaskColorPickerWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ThemeContext::scrim());
  p.drawRoundedRect(QRectF(rect()), zoomed(6), zoomed(6));
  if (marked_ < 0 || marked_ >= static_cast<int>(swatches_.size()))
    return;
  // The ring lies outside the swatch's edge.
  const QRectF box = QRectF(swatches_[marked_]->geometry());
  // A pen is centred on its path, so the path moves out by half the width to keep the ring's inner
  // edge on the swatch. At a width of 3 that is 1.5, and the corner radius grows from 6 to 7.5 to
  // stay parallel.
  const double w = zoomed(3);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ThemeContext::primary(), w));
  p.drawRoundedRect(box.adjusted(-w / 2, -w / 2, w / 2, w / 2), zoomed(6) + w / 2, zoomed(6) + w / 2);
}

} // namespace zarizo

#include "moc_task_color_picker_widget.cpp"
