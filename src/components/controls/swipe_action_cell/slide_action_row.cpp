/*
 * Slides a row's child sideways to uncover action buttons, and collapses the row when an action
 * removes it. One offset, x_, negative for trailing and positive for leading actions, drives the
 * layout: a drag or an animation changes it, and relayout then places the child, the tap layer and
 * the buttons from it. Rows affect each other over the shared event stream: a row dragged open
 * makes the others close, and a removal blocks the pointer in the rows until it ends. A removal
 * keeps a fixed order: the tapped button covers the row, the height shrinks to zero, the block is
 * lifted, the owner's callback runs.
 */
#include "components/controls/swipe_action_cell/slide_action_row.h"

#include "components/controls/virtual_list/tween_animation.h"
#include "config/theme/theme_context.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace zarizo {
namespace {

constexpr double kRowPointerSlop = 20; // beyond this the row no longer takes the pointer
constexpr int kCoverMs = 60;
constexpr int kDragStart = 6;

// Starts very slowly and then speeds up: after 62% of the time the value has covered about 17% of
// its way. The last point has to be (1, 1) for the curve to end at full progress.
QEasingCurve easeInToLinear() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.67, 0.03), QPointF(0.65, 0.09), QPointF(1, 1));
  return curve;
}

double totalWidth(const std::vector<SlideAction> &actions) {
  double sum = 0;
  for (const SlideAction &a : actions)
    sum += a.width;
  return sum;
}

// Catches the tap on a slid row, which slides it back.
class SlideTapLayer : public QWidget {
public:
  explicit SlideTapLayer(SlideActionRow *cell) : QWidget(cell), cell_(cell) {
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  // Accepting the press keeps it from passing on to the cell, where it would begin a drag, and
  // brings the matching release here.
  void mousePressEvent(QMouseEvent *event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (rect().contains(event->position().toPoint()) && !cell_->isOpenCloseRunning())
      cell_->closeWithAnim();
  }

private:
  SlideActionRow *cell_;
};

} // namespace

// Walks up from the widget to the nearest action button that sits directly in a row and returns
// the data of that button's side; a widget outside such a button, or null, gives nullopt.
std::optional<SlideSideData> SlideSideData::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget())
    if (auto *button = dynamic_cast<const SlideActionButton *>(w))
      if (auto *cell = qobject_cast<SlideActionRow *>(button->parentWidget()))
        return cell->sideData(button->trailing());
  return std::nullopt;
}

// ---- the cell ----

SlideActionRow::SlideActionRow(SlideActionRowOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), openClose_(std::make_unique<TweenAnimation>(this)),
      removal_(std::make_unique<TweenAnimation>(this)) {
  // The layout and the size hints use the child without a null check, so a row without one gets an
  // empty widget.
  if (!options_.child)
    options_.child = new QWidget;
  options_.child->setParent(this);
  tapLayer_ = new SlideTapLayer(this);
  tapLayer_->hide();
  SlideActionEvents &bus = SlideActionHub::getInstance().events();
  subscriptions_.push_back(bus.on<RowUserOpenedEvent>([this](const RowUserOpenedEvent &event) {
    // The stream also brings this row its own event; the key tells it apart. Rows that share a key
    // therefore do not close each other.
    if (event.key != options_.key && x_ != 0)
      closeWithAnim();
  }));
  subscriptions_.push_back(
      bus.on<RowsBlockPointerEvent>([this](const RowsBlockPointerEvent &event) { setIgnore(event.ignore); }));
  subscriptions_.push_back(bus.on<RowPickedEvent>([](const RowPickedEvent &) {}));
  subscriptions_.push_back(bus.on<RowOpenedByCodeEvent>([](const RowOpenedByCodeEvent &) {}));
  recomputeWidths();
  rebuildButtons();
  relayout();
}

SlideActionRow::~SlideActionRow() {
  subscriptions_.clear();
  // The animation callbacks write to this row, so both animations end before its fields go away.
  openClose_->stop();
  removal_->stop();
  // A removal that cannot finish any more must not leave every other cell
  // deaf to the pointer.
  if (blockedByMe_ || removing_)
    SlideActionHub::getInstance().events().fire(RowsBlockPointerEvent{false});
}

void SlideActionRow::setActions(std::vector<SlideAction> leading, std::vector<SlideAction> trailing) {
  options_.leadingActions = std::move(leading);
  options_.trailingActions = std::move(trailing);
  recomputeWidths();
  rebuildButtons();
  relayout();
}

// Has to run after each change of the action lists: the drag limits, the opening target and the
// offset held during a removal come from these sums.
void SlideActionRow::recomputeWidths() {
  maxTrailing_ = totalWidth(options_.trailingActions);
  maxLeading_ = totalWidth(options_.leadingActions);
}

bool SlideActionRow::rowTakesPointer() const {
  return std::abs(x_) <= kRowPointerSlop;
}
bool SlideActionRow::isOpenCloseRunning() const {
  return openClose_->isRunning();
}

// Limits a drag to the sides that have actions. With trailing actions of 160 in all and no leading
// ones, -200 becomes -160 and +30 becomes 0. An unchanged result causes no layout and no signal.
void SlideActionRow::setOffset(double x) {
  const double low = options_.trailingActions.empty() ? 0 : -maxTrailing_;
  const double high = options_.leadingActions.empty() ? 0 : maxLeading_;
  x = std::clamp(x, low, high);
  if (x == x_)
    return;
  x_ = x;
  relayout();
  Q_EMIT offsetChanged(x_);
}

// Slides back to 0 from wherever the row is. closing_ stays set during the run, so that scrolling
// does not start the close again and buttons on a side with several actions ignore taps. It is
// cleared before done, which may start something new.
void SlideActionRow::closeWithAnim(std::function<void()> done) {
  closing_ = true;
  openClose_->stop();
  QPointer<SlideActionRow> self(this);
  openClose_->run(
      x_, 0, options_.openCloseMs, QEasingCurve::OutQuart,
      [this](double value) {
        x_ = value;
        relayout();
        Q_EMIT offsetChanged(x_);
      },
      [this, done = std::move(done)] {
        closing_ = false;
        if (done)
          done();
      });
}

void SlideActionRow::deleteWithAnim(std::function<void()> done) {
  // The side is fixed at the start, because each step below pins the row fully open on that side
  // while its height shrinks.
  const bool trailingSide = x_ < 0;
  const bool leadingSide = x_ > 0;
  removing_ = true;
  removal_->run(
      1, 0, options_.removeMs, easeInToLinear(),
      [this, trailingSide, leadingSide](double value) {
        sizeFactor_ = value;
        if (trailingSide)
          x_ = -maxTrailing_;
        else if (leadingSide)
          x_ = maxLeading_;
        // Tells the parent's layout that the size hint has changed; without it the row would keep
        // its old height while sizeFactor_ falls.
        updateGeometry();
        relayout();
      },
      [this, done = std::move(done)] {
        // Both flags are cleared before done runs: if done deletes the row, the destructor then
        // does not lift the block a second time.
        removing_ = false;
        blockedByMe_ = false;
        SlideActionHub::getInstance().events().fire(RowsBlockPointerEvent{false});
        if (done)
          done();
      });
}

void SlideActionRow::setIgnore(bool ignore) {
  if (ignore_ == ignore)
    return;
  ignore_ = ignore;
  setAttribute(Qt::WA_TransparentForMouseEvents, ignore_);
  update();
}

// The groups are stored last action first, so walking them backwards gives the order of the action
// lists, trailing side before leading.
std::vector<SlideActionButton *> SlideActionRow::buttons() const {
  std::vector<SlideActionButton *> shown;
  for (const auto *group : {&trailingButtons_, &leadingButtons_})
    for (auto it = group->rbegin(); it != group->rend(); ++it)
      if (!(*it)->isHidden())
        shown.push_back(*it);
  return shown;
}

// The action list is handed out as a pointer into options_, so it follows setActions and must not
// outlive the row; the offset and the widths are values of this moment.
SlideSideData SlideActionRow::sideData(bool trailing) const {
  const auto &actions = trailing ? options_.trailingActions : options_.leadingActions;
  return SlideSideData{&actions, options_.key,    const_cast<SlideActionRow *>(this),
                       x_,       double(width()), trailing ? maxTrailing_ : maxLeading_};
}

void SlideActionRow::rebuildButtons() {
  for (auto *group : {&trailingButtons_, &leadingButtons_}) {
    for (SlideActionButton *button : *group)
      button->deleteLater();
    group->clear();
  }
  // Stacked from the last action up, so that action 0 lies on top.
  for (bool trailing : {true, false}) {
    const auto &actions = trailing ? options_.trailingActions : options_.leadingActions;
    auto &group = trailing ? trailingButtons_ : leadingButtons_;
    // A side with a single action gets the aligned form: its button follows the full offset and
    // centres its label in the visible strip.
    const bool align = actions.size() == 1;
    for (int i = int(actions.size()) - 1; i >= 0; --i) {
      auto *button = new SlideActionButton(this, i, trailing, align);
      button->hide();
      group.push_back(button);
    }
  }
}

// The stacking order matters: the tap layer goes above the child, then the buttons go above the
// tap layer, or it would swallow their clicks. Raising each group in stored order leaves action 0
// on top. The sign of x_ decides which side shows.
void SlideActionRow::relayout() {
  const int w = width();
  const int h = height();
  QWidget *child = options_.child;
  child->setGeometry(int(std::lround(x_)), 0, w, h);
  child->setAttribute(Qt::WA_TransparentForMouseEvents, !rowTakesPointer());
  tapLayer_->setGeometry(rect());
  tapLayer_->setVisible(x_ != 0);
  tapLayer_->raise();
  const bool showTrailing = x_ < 0 && !options_.trailingActions.empty();
  const bool showLeading = x_ > 0 && !options_.leadingActions.empty();
  for (auto *group : {&trailingButtons_, &leadingButtons_}) {
    const bool show = group == &trailingButtons_ ? showTrailing : showLeading;
    for (SlideActionButton *button : *group) {
      button->setVisible(show);
      if (show) {
        button->sync();
        button->raise();
      }
    }
  }
}

QSize SlideActionRow::sizeHint() const {
  const QSize hint = options_.child->sizeHint();
  // An invalid hint of -1 counts as 0. During a removal a child 60 high with a factor of 0.25
  // gives 15.
  return {hint.width(), int(std::lround(std::max(0, hint.height()) * sizeFactor_))};
}

bool SlideActionRow::hasHeightForWidth() const {
  return options_.child->hasHeightForWidth();
}

int SlideActionRow::heightForWidth(int width) const {
  return int(std::lround(std::max(0, options_.child->heightForWidth(width)) * sizeFactor_));
}

void SlideActionRow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  relayout();
}

void SlideActionRow::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(),
                          options_.backgroundColor.value_or(ThemeContext::theme().scaffoldBackgroundColor));
}

bool SlideActionRow::event(QEvent *event) {
  // The row's own ParentChange does not tell of an ancestor that was moved, so the search for the
  // scroll area is repeated on each show.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
    attachScroll();
  return QWidget::event(event);
}

void SlideActionRow::attachScroll() {
  // Dropping the old connection first keeps the row tied to one scroll bar, that of the nearest
  // scroll area above it.
  QObject::disconnect(scrollConnection_);
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
      scrollConnection_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (x_ != 0 && !closing_)
          closeWithAnim();
      });
      return;
    }
}

void SlideActionRow::mousePressEvent(QMouseEvent *event) {
  if (!options_.draggable || event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  pressed_ = true;
  dragging_ = false;
  dragStartX_ = event->position().x();
  dragStartOffset_ = x_;
}

void SlideActionRow::mouseMoveEvent(QMouseEvent *event) {
  if (!pressed_)
    return QWidget::mouseMoveEvent(event);
  const double dx = event->position().x() - dragStartX_;
  // A move of 5 is still a click, 6 starts the drag. Once started, the threshold no longer
  // applies, so the row can be dragged back to where it began.
  if (!dragging_ && std::abs(dx) < kDragStart)
    return;
  dragging_ = true;
  // A running animation would overwrite the dragged offset on its next step.
  openClose_->stop();
  setOffset(dragStartOffset_ + dx);
}

void SlideActionRow::mouseReleaseEvent(QMouseEvent *event) {
  if (!pressed_)
    return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  if (!dragging_)
    return;
  dragging_ = false;
  // Past half of the side's actions the cell opens fully; short of it, closes.
  const double side = x_ < 0 ? maxTrailing_ : maxLeading_;
  // With trailing actions of 160 in all, a release at -80 opens to -160 and one at -79 returns to
  // 0. The test for side > 0 matters at offset 0 without leading actions, where 0 >= 0 would count
  // as open.
  if (side > 0 && std::abs(x_) >= side / 2) {
    const double target = x_ < 0 ? -side : side;
    openClose_->run(x_, target, options_.openCloseMs, QEasingCurve::OutQuart, [this](double value) {
      x_ = value;
      relayout();
      Q_EMIT offsetChanged(x_);
    });
    SlideActionHub::getInstance().events().fire(RowUserOpenedEvent{options_.key});
  } else {
    closeWithAnim();
  }
}

// ---- the buttons ----

SlideActionButton::SlideActionButton(SlideActionRow *cell, int index, bool trailing, bool align)
    : QWidget(cell), cell_(cell), index_(index), trailing_(trailing), align_(align),
      cover_(std::make_unique<TweenAnimation>(this)) {
  setCursor(Qt::PointingHandCursor);
}

SlideActionButton::~SlideActionButton() {
  cover_->stop();
}

// A button stores its index, not its action, so the index must stay within the side's current
// list; rebuildButtons makes new buttons whenever the lists change.
const SlideAction &SlideActionButton::action() const {
  const auto &actions = trailing_ ? cell_->options_.trailingActions : cell_->options_.leadingActions;
  return actions[std::size_t(index_)];
}

// Spreads the row's offset over the actions in proportion to their summed widths. With widths 60
// and 90 and an offset of -75, button 0 gets -30 and button 1 gets -75, so button 1 shows in the
// strip that button 0 leaves free. A total width of 0 gives 0 instead of a division by zero.
// During a removal coverX_ replaces all this.
double SlideActionButton::offsetX() const {
  if (coverX_)
    return *coverX_;
  const double x = cell_->currentOffset();
  if (align_)
    return x;
  const auto &actions = trailing_ ? cell_->options_.trailingActions : cell_->options_.leadingActions;
  double upTo = 0;
  for (int i = 0; i <= index_ && i < int(actions.size()); ++i)
    upTo += actions[std::size_t(i)].width;
  const double total = totalWidth(actions);
  return total > 0 ? x * upTo / total : 0;
}

// Each button is as wide as the cell and waits just outside it. In a cell 300 wide, an offset of
// -80 puts a trailing button at 220, and +80 puts a leading one at -220, so that its right end
// reaches 80.
double SlideActionButton::leftEdge() const {
  const double w = cell_->width();
  return (trailing_ ? w : -w) + offsetX();
}

void SlideActionButton::sync() {
  const QRect target(int(std::lround(leftEdge())), 0, cell_->width(), cell_->height());
  if (geometry() != target)
    setGeometry(target);
  // Needed even when the rectangle is unchanged, because the painted label also depends on the
  // offset and on coverX_.
  update();
}

void SlideActionButton::tap() {
  if (!cell_)
    return;
  if (!align_ && cell_->isClosing())
    return;
  const SlideAction &a = action();
  if (!a.onTap)
    return;
  // The owner may keep the callback and answer much later, when this button no longer exists;
  // rebuilding the buttons in setActions ends it too.
  QPointer<SlideActionButton> self(this);
  a.onTap([self](bool remove, std::function<void()> completed) {
    if (!self) {
      // The cell is gone: nothing left to animate, but the owner still acts.
      if (completed)
        completed();
      return;
    }
    self->handle(remove, std::move(completed));
  });
}

void SlideActionButton::handle(bool remove, std::function<void()> completed) {
  SlideActionRow *cell = cell_;
  if (!cell) {
    if (completed)
      completed();
    return;
  }
  if (!remove) {
    // A single action reports completion as soon as the row starts to close; with several actions
    // it waits until the row is shut.
    if (align_) {
      cell->closeWithAnim();
      if (completed)
        completed();
    } else {
      cell->closeWithAnim(std::move(completed));
    }
    return;
  }
  // Set before the cover animation starts, so that a row destroyed halfway still lifts the block
  // in its destructor.
  cell->blockedByMe_ = true;
  SlideActionHub::getInstance().events().fire(RowsBlockPointerEvent{true});
  const double from = offsetX();
  // A full cell width brings the button's left edge to 0, so it hides the row: in a cell 300 wide
  // a trailing button goes from -80 to -300.
  const double to = trailing_ ? -cell->width() : cell->width();
  QPointer<SlideActionRow> guard(cell);
  cover_->run(
      from, to, kCoverMs, easeInToLinear(),
      [this](double value) {
        coverX_ = value;
        sync();
      },
      [guard, completed = std::move(completed)] {
        if (guard)
          guard->deleteWithAnim(completed);
        else if (completed)
          completed();
      });
}

void SlideActionButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  pressed_ = true;
  update();
}

void SlideActionButton::mouseReleaseEvent(QMouseEvent *event) {
  // Counts as a click if the press began here and the release is still inside. The tap comes last,
  // after the pressed look is reset, because it runs the owner's code.
  const bool click = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  update();
  if (click)
    tap();
}

void SlideActionButton::leaveEvent(QEvent *) {
  pressed_ = false;
  update();
}

void SlideActionButton::paintEvent(QPaintEvent *) {
  if (!cell_)
    return;
  const SlideAction &a = action();
  QPainter p(this);
  if (pressed_)
    p.setOpacity(0.5); // the kit's press feedback fades the whole button
  p.fillRect(rect(), a.color);
  if (coverX_)
    return; // covering the row: the label is gone
  const double visible = std::abs(offsetX());
  // A single action's label box grows with the strip: at an offset of 80 it leaves 48 for text.
  // With several actions the box stays at 100, leaving 76, so the text does not rewrap while the
  // row slides.
  const double boxWidth = align_ ? visible : 100;
  const double pad = align_ ? 16 : 12;
  // The label sits at the button's inner edge, in the uncovered strip.
  const double left = trailing_ ? 0 : width() - boxWidth;
  // A strip narrower than its padding would give a negative width: 20 - 32 is -12, which becomes
  // 0.
  QRectF box(left + pad, 0, std::max(0.0, boxWidth - 2 * pad), height());
  p.setClipRect(box);
  const QFont font = a.style.toFont(this->font());
  p.setFont(font);
  p.setPen(a.style.color.value_or(Qt::white));
  if (align_) {
    const QFontMetricsF metrics(font);
    const double line = metrics.height();
    const bool two = a.subtitle.has_value();
    // Two lines meet at the middle of the box, while a single line is centred on it.
    const double top = box.center().y() - (two ? line : line / 2);
    p.drawText(QRectF(box.left(), top, box.width(), line), Qt::AlignCenter,
               metrics.elidedText(a.title, Qt::ElideNone, box.width()));
    if (two)
      p.drawText(QRectF(box.left(), top + line, box.width(), line), Qt::AlignCenter, *a.subtitle);
  } else {
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WordWrap);
    // Room for three wrapped lines, centred in height; the clip below cuts off what does not fit.
    const double maxH = QFontMetricsF(font).height() * 3;
    const QRectF lines(box.left(), box.center().y() - maxH / 2, box.width(), maxH);
    p.setClipRect(lines.intersected(box));
    p.drawText(lines, a.title, option);
  }
}

} // namespace zarizo

#include "moc_slide_action_row.cpp"
