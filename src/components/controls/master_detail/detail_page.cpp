/*
 * Builds a page from its options: a header bar with a line under it, then a body that is either
 * one given widget or a virtual list of given rows. Wheel events on the list's viewport add up in
 * eventFilter until they start pullToRefresh, which calls onRefresh and moves the refresh state
 * that the indicator above the list paints. Two notifiers can forbid the pull while loading is
 * shown. Colours are worked out again when the theme changes.
 */
#include "components/controls/master_detail/detail_page.h"

#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zarizo {
namespace {

// With the one-pixel line below it the header takes 48 pixels, or 47 when the divider is removed.
constexpr int kDetailHeaderHeight = 47;
constexpr int kRefreshIndicatorHeight = 60;
constexpr int kRefreshResultMs = 250;
// Two wheel notches past the top count as a pull.
constexpr int kPullDistance = 240;

// A fully transparent colour turns the background fill off, so whatever lies behind the widget
// shows through.
void paintFill(QWidget *widget, const QColor &color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(color.alpha() > 0);
}

// Holds no state of its own: each paint reads the page's refresh state, so the page must call
// update() when that changes.
class RefreshIndicator : public QWidget {
public:
  explicit RefreshIndicator(const DetailPage *page, QWidget *parent) : QWidget(parent), page_(page) {
    setFixedHeight(kRefreshIndicatorHeight);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    switch (page_->refreshState()) {
    case DetailPage::RefreshState::refreshing:
      p.setPen(QPen(ThemeContext::secondary(), 2, Qt::SolidLine, Qt::RoundCap));
      // Starts at twelve o'clock and runs counterclockwise for 270 degrees, leaving the top right
      // quarter open.
      p.drawArc(QRectF(c.x() - 6, c.y() - 6, 12, 12), 90 * 16, 270 * 16);
      break;
    case DetailPage::RefreshState::completed: {
      p.setPen(QPen(ThemeContext::outlineVariant(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(c.x() - 5, c.y());
      tick.lineTo(c.x() - 1, c.y() + 4);
      tick.lineTo(c.x() + 5, c.y() - 4);
      p.drawPath(tick);
      break;
    }
    case DetailPage::RefreshState::failed:
      p.setPen(QPen(ThemeContext::error(), 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawEllipse(QRectF(c.x() - 7, c.y() - 7, 14, 14));
      p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 1));
      p.drawPoint(QPointF(c.x(), c.y() + 4));
      break;
    case DetailPage::RefreshState::idle:
      break;
    }
  }

private:
  const DetailPage *page_;
};

} // namespace

DetailBackButton::DetailBackButton(QWidget *parent) : QAbstractButton(parent) {
  setFixedSize(32, 32);
  setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Looked up at the click: the page may have moved between the two layouts.
    if (auto scope = ListDetailLayoutScope::of(this); scope && scope->closeDetails)
      scope->closeDetails();
  });
}

void DetailBackButton::enterEvent(QEnterEvent *event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void DetailBackButton::leaveEvent(QEvent *event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void DetailBackButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Disabled wins over pressed. The opacity also thins the hover fill below: 0.08 becomes 0.04
  // while the button is pressed.
  if (!isEnabled())
    p.setOpacity(0.4);
  else if (isDown())
    p.setOpacity(0.5);
  if (hovered_ || isDown()) {
    QColor hover = ThemeContext::outlineVariant();
    hover.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(hover);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QPointF c = QRectF(rect()).center();
  p.setPen(QPen(ThemeContext::outlineVariant(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath chevron;
  chevron.moveTo(c.x() + 3, c.y() - 6);
  chevron.lineTo(c.x() - 3, c.y());
  chevron.lineTo(c.x() + 3, c.y() + 6);
  p.drawPath(chevron);
}

DetailPage::DetailPage(DetailPageOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (QWidget *header = buildHeader())
    column->addWidget(header);
  column->addWidget(buildBody(), 1);

  for (ValueNotifier<bool> *notifier : {options_.loadingNotifier, options_.showLoadingNotifier})
    if (notifier)
      subscriptions_.push_back(notifier->listen([this](const bool &, const bool &) { followNotifiers(); }));
  // Sets pullAllowed_ from the present values, without waiting for a first change.
  followNotifiers();
  ThemeContext::onChanged(this, [this] { applyColors(); });
}

QColor DetailPage::appbarColor() const {
  return options_.appbarColor ? options_.appbarColor->color() : QColor(Qt::transparent);
}
QColor DetailPage::dividerColor() const {
  return options_.dividerColor ? options_.dividerColor->color() : ThemeContext::outline();
}
QColor DetailPage::bodyColor() const {
  return options_.bodyColor ? options_.bodyColor->color() : QColor(Qt::transparent);
}

// The header is absent when there is nothing to put in it, and the divider also when it is
// removed, hence the tests. The colours are asked for anew here, not remembered.
void DetailPage::applyColors() {
  if (header_)
    paintFill(header_, appbarColor());
  if (divider_)
    paintFill(divider_, dividerColor());
  if (body_)
    paintFill(body_, bodyColor());
}

// Runs while the child widgets still exist, as the QWidget base deletes them afterwards.
// Subscriptions go first, so no notifier reaches a page being taken down; then the list lets go of
// the controller, which came in from the caller.
DetailPage::~DetailPage() {
  subscriptions_.clear();
  if (list_)
    list_->setController(nullptr);
}

QWidget *DetailPage::buildHeader() {
  // A back button alone does not make a header. A title that is present but empty does.
  const bool any = options_.title || !options_.leadings.empty() || !options_.actions.empty();
  if (!any)
    return nullptr; // the line belongs to the header: no header, no line
  auto *bar = new QWidget;
  bar->setFixedHeight(kDetailHeaderHeight);
  paintFill(bar, appbarColor());
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  if (!options_.hideBackButton) {
    back_ = new DetailBackButton(bar);
    row->addWidget(back_);
  }
  for (QWidget *w : options_.leadings)
    row->addWidget(w);
  // Added even without a title: its stretch takes the free width and keeps the actions at the
  // right edge.
  auto *title = new QLabel(options_.title.value_or(QString()), bar);
  title->setObjectName(QStringLiteral("detailPageTitle"));
  title->setFont(ThemeContext::titleMedium().textBold().toFont(title->font()));
  // Markup in a title is shown as typed; the label would otherwise guess the format.
  title->setTextFormat(Qt::PlainText);
  title->setMinimumWidth(0);
  // The text's own width is ignored, so a long title cannot force the page wider.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title, 1);
  for (QWidget *w : options_.actions)
    row->addWidget(w);

  QWidget *headerBlock = bar;
  if (!options_.removeDivider) {
    auto *block = new QWidget;
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    bar->setParent(block);
    stack->addWidget(bar);
    divider_ = new QWidget(block);
    divider_->setFixedHeight(1);
    paintFill(divider_, dividerColor());
    stack->addWidget(divider_);
    headerBlock = block;
  }
  // The bar itself is remembered, not the block or the wrapper, so applyColors paints only the
  // bar.
  header_ = bar;
  // A wrapper that returns null leaves the plain block in use.
  if (options_.appBarWrapper)
    if (QWidget *wrapped = options_.appBarWrapper(headerBlock))
      return wrapped;
  return headerBlock;
}

QWidget *DetailPage::buildBody() {
  QWidget *content = nullptr;
  // The single child wins over the list of children. list_ and the indicator are not made then, so
  // pullToRefresh refuses.
  if (options_.child) {
    content = options_.child;
    // Unused, but handed over: do not leave them without a parent.
    for (QWidget *w : options_.children)
      delete w;
    options_.children.clear();
  } else {
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Sits above the list in the column. Hidden, it takes no room; shown, it moves the list down
    // by 60 pixels.
    refreshIndicator_ = new RefreshIndicator(this, holder);
    refreshIndicator_->hide();
    column->addWidget(refreshIndicator_);
    list_ = new VirtualListView(holder);
    paintFill(list_->viewport(), Qt::transparent);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    // The children are the page's own widgets: rows leaving the view are
    // hidden and kept, never rebuilt.
    list_->setRowRelease([](int, QWidget *row) { row->hide(); });
    // Gives the same widget for the same index each time, so options_.children must keep its order
    // and length while the list lives.
    list_->setRowFactory([this](int index) { return options_.children[std::size_t(index)]; });
    list_->setRowCount(int(options_.children.size()));
    list_->setController(options_.listController);
    // Wheel events of a scrolling view arrive at its viewport, so the filter goes there and not on
    // the list.
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_, 1);
    content = holder;
  }
  // Made in the page, so the content moves into its place once: each move
  // of a widget tree goes through all of it again for its style.
  auto *body = new QWidget(this);
  paintFill(body, bodyColor());
  auto *padded = new QVBoxLayout(body);
  padded->setContentsMargins(options_.bodyPadding);
  padded->setSpacing(0);
  content->setParent(body);
  padded->addWidget(content, 1);
  body_ = body;
  if (options_.bodyWrapper)
    if (QWidget *wrapped = options_.bodyWrapper(body))
      return wrapped;
  return body;
}

// Only both flags together forbid the pull. A missing notifier counts as false, so with just one
// of them given the pull stays allowed.
void DetailPage::followNotifiers() {
  const bool loading = options_.loadingNotifier && options_.loadingNotifier->value();
  const bool showLoading = options_.showLoadingNotifier && options_.showLoadingNotifier->value();
  pullAllowed_ = !(loading && showLoading);
}

// Returns true when a refresh was started. onRefresh has to answer through its callback, since the
// state stays at refreshing, and further pulls are refused, until it does.
bool DetailPage::pullToRefresh() {
  if (!list_ || !options_.onRefresh || !pullAllowed_ || refreshState_ == RefreshState::refreshing)
    return false;
  // Set before the call because onRefresh may answer at once; setting it afterwards would
  // overwrite the result.
  setRefreshState(RefreshState::refreshing);
  std::weak_ptr<int> alive = alive_;
  // Shared by all copies of the callback, so only the first answer counts. The weak pointer beside
  // it stops an answer that comes after the page has gone.
  auto answered = std::make_shared<bool>(false);
  options_.onRefresh([this, alive, answered](bool ok) {
    if (*answered || alive.expired())
      return;
    *answered = true;
    setRefreshState(ok ? RefreshState::completed : RefreshState::failed);
    // The result stays for 250 ms. A new pull may begin in that time, and the test keeps this
    // timer from hiding its indicator.
    Clock::instance().startTimer(kRefreshResultMs, this, [this] {
      if (refreshState_ != RefreshState::refreshing)
        setRefreshState(RefreshState::idle);
    });
  });
  return true;
}

void DetailPage::setRefreshState(RefreshState state) {
  refreshState_ = state;
  if (refreshIndicator_) {
    refreshIndicator_->setVisible(state != RefreshState::idle);
    // Going from refreshing to a result leaves the indicator visible, so the new drawing must be
    // asked for.
    refreshIndicator_->update();
  }
}

bool DetailPage::eventFilter(QObject *watched, QEvent *event) {
  if (list_ && watched == list_->viewport() && event->type() == QEvent::Wheel) {
    auto *wheel = static_cast<QWheelEvent *>(event);
    const int dy = wheel->angleDelta().y();
    // The filter runs before the list scrolls, so the wheel step that brings the list to the top
    // does not count. Two steps of 120 made at the top reach 240 and pull; a downward or purely
    // sideways step between them starts the count again.
    if (dy > 0 && list_->scrollOffset() == 0) {
      pullAccumulated_ += dy;
      if (pullAccumulated_ >= kPullDistance) {
        pullAccumulated_ = 0;
        pullToRefresh();
      }
    } else {
      pullAccumulated_ = 0;
    }
  }
  // The wheel event is not consumed, so the list still gets it.
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_detail_page.cpp"
