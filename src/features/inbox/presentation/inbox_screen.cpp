/*
 * Lays out a page as a splitter, with the inbox list on the left and a pane holding the calendar
 * on the right, and registers that page for two tabs during static initialisation. The constructor
 * wires the list's hooks to the drop host and the calendar, then listens to
 * inboxSelectedItemWidget(). A new value goes to showDetail(), which moves the widget into the
 * card, places it with placeCard() and fades it on opening and closing. Widths take their own
 * path: a drag sets wantedWidth_, applyWidths() fits it to the page, and a short timer stores the
 * resulting width in the local preferences.
 */
#include "features/inbox/presentation/inbox_screen.h"

#include "components/controls/overlay_host/popup_shadow.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/common/utils/popup_dialog.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/inbox/presentation/inbox_calendar_drop.h"
#include "features/inbox/presentation/inbox_calendar_host.h"
#include "features/inbox/presentation/inbox_list_screen.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/screens/task_calendar_screen.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace zarizo {

namespace {

// Gives nothing when there is no container, no preference controller yet or no loaded preferences.
// clampedListWidth() turns that into the default width, so a page can be built before the
// preferences exist.
std::optional<double> storedListWidth() {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *p = prefs->current())
        return p->inboxListWidth;
  return std::nullopt;
}

// The home and inbox tabs' pages and the inbox tab's refresh button.
const bool registered = [] {
  for (const TabType tab : {TabType::home, TabType::inbox})
    TabScreens::registerScreen(tab, [tab](QWidget *parent) { return new InboxScreen(tab, nullptr, parent); });
  // readIfExists does not create a list controller just to refresh it: with none alive, a reload
  // ends at once. The local variable sits in the coroutine frame and so holds the controller
  // across the await.
  TabScreens::registerReload(TabType::inbox, []() -> QCoro::Task<void> {
    if (ProviderContainer *c = currentContainer())
      if (auto controller = c->readIfExists(inboxListControllerProvider))
        co_await controller->refresh();
  });
  return true;
}();

// Over the calendar while a detail shows: it paints the card's shadow and
// takes the taps that would otherwise reach the calendar.
class DetailScrim : public QWidget {
public:
  DetailScrim(std::function<QRect()> card, std::function<void()> onTap, QWidget *parent)
      : QWidget(parent), card_(std::move(card)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("InboxDetailScrim"));
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    // The box is asked for on each paint rather than kept, so the shadow follows the card when it
    // moves. An empty box means that the card is hidden or has no room, and nothing is drawn.
    const QRect box = card_();
    if (box.isEmpty())
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PopupShadow::standard().paint(p, box, InboxScreen::cardRadius);
  }
  // The tap acts on the press, not on the release. The calendar is a sibling lying below the
  // scrim, so it gets no press here; accepting the event also keeps it from going up to the pane.
  void mousePressEvent(QMouseEvent *event) override {
    event->accept();
    if (onTap_)
      onTap_();
  }
  void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
  void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
  std::function<QRect()> card_;
  std::function<void()> onTap_;
};

// The region starts at 0,0 because setMask() reads it in the widget's own coordinates, not in
// those of its parent.
QRegion roundedRegion(const QSize &size, int radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

// Rounds first, then clamps: 312.6 gives 313, 100 gives 260 and 900 gives 480. A missing, infinite
// or NaN value gives 280, and it has to be caught before lround, which has no defined result for
// it.
int InboxScreen::clampedListWidth(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored))
    return defaultListWidth;
  return std::clamp(int(std::lround(*stored)), minListWidth, maxListWidth);
}

// With 800 pixels and 400 wanted, the calendar gets 400 and the list keeps its 400. With 600, only
// 200 would be left, so the list shrinks to 600 - 290 = 310. With 500, that sum gives 210 and the
// list stops at 260, leaving the calendar 240.
int InboxScreen::listWidthFor(int total, int wanted) {
  int width = std::clamp(wanted, minListWidth, maxListWidth);
  // The calendar keeps its 290 first; the list never gives up its 260.
  if (total - width < minCalendarWidth)
    width = std::max(minListWidth, total - minCalendarWidth);
  return width;
}

// A pane of 700 by 800 in a window 900 high gives a card of 480 by 784: the width is capped by
// cardWidth, the height by the pane less both margins. A pane 400 wide gives 384. When no room is
// left, the result is an empty rectangle, which callers test with isEmpty().
QRect InboxScreen::cardRect(const QSize &pane, int windowHeight) {
  const int width = std::min(cardWidth, pane.width() - 2 * cardMargin);
  const int height = std::min(windowHeight - 64, pane.height() - 2 * cardMargin);
  if (width <= 0 || height <= 0)
    return {};
  return QRect(cardMargin, cardMargin, width, height);
}

InboxScreen::InboxScreen(TabType tab, std::shared_ptr<InboxListController> controller, QWidget *parent)
    : QWidget(parent), tab_(tab), controller_(std::move(controller)) {
  setObjectName(QStringLiteral("InboxScreen"));
  if (!controller_)
    if (ProviderContainer *c = currentContainer()) {
      // The list controller lives while the tab does (it is disposed with
      // its last listener).
      subscriptions_.push_back(c->listen(inboxListControllerProvider,
                                         [](const InboxFetchListEntity &, const InboxFetchListEntity &) {}));
      controller_ = c->read(inboxListControllerProvider);
    }
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(1);
  column->addWidget(splitter_);

  // The calendar side first: the list's hooks reach it.
  pane_ = new QWidget;
  pane_->setObjectName(QStringLiteral("InboxCalendarPane"));
  pane_->installEventFilter(this);
  calendar_ = new TaskCalendarScreen(tab_, pane_);
  drop_ = std::make_unique<InboxCalendarDrop>(calendar_->calendarController(),
                                              homeCalendarDropServices(calendar_));

  InboxListScreen::Inputs in;
  in.tabType = tab_;
  // The list gets a weak reference, so its hook does not prolong the controller's life. The raw
  // pointer it hands out stays valid while controller_ holds the object, and it is null when there
  // is none.
  std::weak_ptr<InboxListController> weak = controller_;
  in.controller = [weak]() -> InboxListController * { return weak.lock().get(); };
  in.drag = drop_->hooks();
  // The hooks live in the list while the calendar sits in the other pane, so neither owns the
  // other. The QPointer turns a hook that is called after the calendar is gone into a no-op.
  QPointer<TaskCalendarScreen> cal(calendar_);
  in.drag.onRemoveCreateShadow = [cal] {
    if (cal)
      cal->onRemoveCreateShadow();
  };
  in.drag.onSaved = [cal] {
    if (cal)
      cal->onSaved();
  };
  in.drag.onTitleChanged = [cal](const std::optional<QString> &title) {
    if (cal)
      cal->onTitleChanged(title);
  };
  in.drag.onColorChanged = [cal](const QColor &color) {
    if (cal)
      cal->onColorChanged(color);
  };
  in.drag.onTimeChanged = [cal](const QDateTime &start, const QDateTime &end, bool allDay) {
    if (cal)
      cal->onTimeChanged(start, end, allDay);
  };
  in.drag.onIsTaskChanged = [cal](bool isTask) {
    if (cal)
      cal->updateIsTask(isTask);
  };
  in.drag.onShowCreateShadow = [cal](const QDateTime &start, const QDateTime &end, bool allDay) {
    if (cal)
      cal->onShowCreateShadow(start, end, allDay);
  };
  list_ = new InboxListScreen(std::move(in));
  list_->setMinimumWidth(minListWidth);
  list_->setMaximumWidth(maxListWidth);
  splitter_->addWidget(list_);
  splitter_->addWidget(pane_);
  // Extra width goes to the calendar when the page grows; the list changes its width only through
  // setSizes() or a drag.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  const auto paintHandle = [this] {
    QPalette pal = splitter_->palette();
    pal.setColor(QPalette::Window, ThemeContext::surface());
    splitter_->setPalette(pal);
    // Handle 0 of a QSplitter is always hidden; the divider between the two widgets is handle 1.
    // It exists only once both widgets have been added.
    if (QSplitterHandle *h = splitter_->handle(1)) {
      h->setAutoFillBackground(true);
      h->setPalette(pal);
    }
  };
  paintHandle();
  ThemeContext::onChanged(this, paintHandle);

  // The scrim is built before the card, hence the test of card_ for null. Both are children of
  // pane_ and the scrim starts at the pane's origin, so the card's geometry can be used unchanged
  // for painting on the scrim.
  scrim_ = new DetailScrim([this] { return card_ && card_->isVisible() ? card_->geometry() : QRect(); },
                           [this] { list_->model().closeDetails(); }, pane_);
  scrim_->hide();
  card_ = new QWidget(pane_);
  card_->setObjectName(QStringLiteral("InboxDetailCard"));
  card_->setAutoFillBackground(true);
  const auto paintCard = [this] {
    QPalette pal = card_->palette();
    pal.setColor(QPalette::Window, ThemeContext::background());
    card_->setPalette(pal);
  };
  paintCard();
  ThemeContext::onChanged(card_, paintCard);
  auto *holder = new QVBoxLayout(card_);
  holder->setContentsMargins(0, 0, 0, 0);
  card_->hide();

  wantedWidth_ = clampedListWidth(storedListWidth());
  // The page has no final size yet, so this only sets a rough proportion. applyWidths() sets the
  // exact split on the first resize or show.
  splitter_->setSizes({wantedWidth_, 10000});
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { onSplitterMoved(); });

  subscriptions_.push_back(
      inboxSelectedItemWidget().listen([this](const QPointer<QWidget> &, const QPointer<QWidget> &next) {
        // Both tabs' screens hear the one detail; a hidden one leaves it to
        // the shown one and takes it when it shows.
        if (isVisible() || !next)
          showDetail(next.data());
      }));
  showDetail(inboxSelectedItemWidget().value().data());
}

InboxScreen::~InboxScreen() {
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
  // The subscriptions end first, so that no change of the selected detail can call showDetail()
  // while the widgets it uses are being deleted.
  subscriptions_.clear();
  // The list's hooks point into the drop host: the list goes first.
  delete splitter_;
  splitter_ = nullptr;
}

int InboxScreen::listWidth() const {
  return list_->width();
}

void InboxScreen::showDetail(QWidget *detail) {
  if (shown_ == detail)
    return;
  // Fading out comes before anything is hidden, because fade() takes a picture of the card as it
  // looks now. Swapping one detail for another runs no fade, since the card stays up.
  const bool had = bool(shown_);
  if (had && !detail)
    fade(false);
  // The list owns the widget it made; only the one shown here is parked.
  if (shown_ && shown_->parentWidget() == card_)
    shown_->hide();
  shown_ = detail;
  if (!detail) {
    card_->hide();
    scrim_->hide();
    return;
  }
  detail->setParent(card_);
  card_->layout()->addWidget(detail);
  detail->show();
  // The card gets its place before it is shown. The raise order matters too: the scrim goes over
  // the calendar, then the card over the scrim, or the scrim would take the taps meant for the
  // detail.
  placeCard();
  scrim_->show();
  scrim_->raise();
  card_->show();
  card_->raise();
  if (!had)
    fade(true);
}

void InboxScreen::placeCard() {
  scrim_->setGeometry(pane_->rect());
  // cardRect() takes 64 off again, so the card gets the linked popup's height where the pane
  // allows it. A popup height of zero or less falls back to the height of the window.
  int windowHeight = Utils::linkedPopupSize().height() + 64;
  if (windowHeight <= 64)
    windowHeight = window()->height();
  const QRect box = cardRect(pane_->size(), windowHeight);
  card_->setGeometry(box);
  if (!box.isEmpty())
    card_->setMask(roundedRegion(box.size(), cardRadius));
  scrim_->update();
}

void InboxScreen::fade(bool in) {
  // Stopping an animation does not emit finished, so the clean-up below does not run for an
  // interrupted fade. The old animation and a leftover ghost are therefore removed here before a
  // new fade starts.
  if (fade_) {
    fade_->stop();
    fade_->deleteLater();
    fade_ = nullptr;
  }
  if (fadeOut_) {
    fadeOut_->deleteLater();
    fadeOut_ = nullptr;
  }
  QWidget *target = card_;
  if (!in) {
    // The detail is about to go: what it showed fades out in its place.
    if (!card_->isVisible() || card_->size().isEmpty())
      return;
    auto *ghost = new QLabel(pane_);
    ghost->setPixmap(card_->grab());
    ghost->setGeometry(card_->geometry());
    ghost->setMask(card_->mask());
    // The ghost lies over the calendar for the length of the fade but lets clicks through, so the
    // calendar can be used as soon as the detail closes.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->show();
    ghost->raise();
    fadeOut_ = ghost;
    target = ghost;
  }
  auto *effect = new QGraphicsOpacityEffect(target);
  effect->setOpacity(in ? 0.0 : 1.0);
  target->setGraphicsEffect(effect);
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(fadeMs);
  fade_->setStartValue(in ? 0.0 : 1.0);
  fade_->setEndValue(in ? 1.0 : 0.0);
  QPointer<QGraphicsOpacityEffect> guard(effect);
  connect(fade_, &QVariantAnimation::valueChanged, effect, [guard](const QVariant &v) {
    if (guard)
      guard->setOpacity(v.toDouble());
  });
  QPointer<QWidget> faded(target);
  connect(fade_, &QVariantAnimation::finished, this, [this, faded, in] {
    // The web views inside a detail draw themselves; no effect stays on
    // them once the fade is over.
    if (faded) {
      if (in)
        faded->setGraphicsEffect(nullptr);
      else
        faded->deleteLater();
    }
    if (!in)
      fadeOut_ = nullptr;
  });
  fade_->start();
}

// wantedWidth_ is left alone here, so a width squeezed by a narrow page comes back when the page
// grows: 400 wanted becomes 310 on 600 pixels and 400 again on 800. The applying_ flag stops
// setSizes() from leading back into this method.
void InboxScreen::applyWidths() {
  if (applying_)
    return;
  const int total = splitter_->width() - splitter_->handleWidth();
  if (total <= 0)
    return;
  applying_ = true;
  const int width = listWidthFor(total, wantedWidth_);
  if (splitter_->sizes().value(0) != width)
    splitter_->setSizes({width, std::max(0, total - width)});
  applying_ = false;
}

void InboxScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  applyWidths();
}

void InboxScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  applyWidths();
  showDetail(inboxSelectedItemWidget().value().data());
}

bool InboxScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == pane_ && event->type() == QEvent::Resize) {
    // The calendar is in no layout, so it has to be sized by hand whenever the pane changes. The
    // card and the scrim follow only while a detail is shown.
    calendar_->setGeometry(pane_->rect());
    if (shown_)
      placeCard();
  }
  return QWidget::eventFilter(watched, event);
}

void InboxScreen::onSplitterMoved() {
  if (applying_)
    return;
  // The drag's width becomes the new wish, and applyWidths() then pushes the divider back if the
  // calendar fell below its minimum. The width to store is read after that step. Each further move
  // cancels the timer and starts it anew.
  wantedWidth_ = std::clamp(list_->width(), minListWidth, maxListWidth);
  applyWidths();
  const double width = list_->width();
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
  // Only the width the drag rests at is stored, not every step of it.
  saveTimer_ = Clock::instance().startTimer(widthSaveMs, this, [this, width] {
    saveTimer_.reset();
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider))
        [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
          // The coroutine gets prefs and width as parameters, so its frame owns copies of them
          // that last until set() is done, after the timer's callback has returned.
          auto setting = prefs->set({.inboxListWidth = width});
          co_await setting;
        }(prefs, width);
  });
}

} // namespace zarizo

#include "moc_inbox_screen.cpp"
