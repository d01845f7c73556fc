/*
 * Shows the saved money as a title bar button and reacts to the user's switches between apps.
 * Subscriptions taken in the constructor drive it: changed hours, wage or period end in
 * updateMoneyString, while a new last action is recorded, triggers the transition provider and so
 * leads to startAnimation, whose 16 ms ticks store a frame for the inner face to paint. A changed
 * total is stored after a quiet second and may open the congratulation popup. That popup, at the
 * end, shows the total and fires confetti once. Delayed callbacks check that their widget still
 * exists before they use it.
 */
#include "features/time_saved/presentation/time_saved_button.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/presentation/feature_tutorial_widget.h"
#include "features/time_saved/presentation/confetti_painter.h"
#include "features/time_saved/presentation/time_saved_screen.h"
#include "features/time_saved/presentation/your_saving_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// The curve starts at (0, 0) and has to end at (1, 1), so a finished third of the animation gives
// the full value.
QEasingCurve bezier(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}

// The three curves are built on first use and kept, because they are asked for again on each
// animation tick.
const QEasingCurve &easeOutCubic() {
  static const QEasingCurve c = bezier({0.215, 0.61}, {0.355, 1.0});
  return c;
}
const QEasingCurve &easeInCubic() {
  static const QEasingCurve c = bezier({0.55, 0.055}, {0.675, 0.19});
  return c;
}
const QEasingCurve &easeInOut() {
  static const QEasingCurve c = bezier({0.42, 0.0}, {0.58, 1.0});
  return c;
}

double lerp(double a, double b, double t) {
  return a + (b - a) * t;
}

} // namespace

// In the first third the text slides down and fades while the logos enter from above; in the
// middle the logos rest; in the last third they leave downwards and the text returns from above.
// The frame depends on t alone, so skipped ticks do no harm. At t = 0.5 the logos stand at slide 0
// with opacity 1 and the text is invisible.
TransitionFrame transitionFrameAt(double t) {
  t = std::clamp(t, 0.0, 1.0);
  TransitionFrame f;
  const double third = 1.0 / 3.0;
  if (t < third) {
    const double u = easeOutCubic().valueForProgress(t / third);
    f.textSlide = lerp(0, 1, u);
    f.textOpacity = lerp(1, 0, u);
    f.imageSlide = lerp(-1, 0, u);
    f.imageOpacity = lerp(0, 1, u);
  } else if (t < 2 * third) {
    // The text is carried from below (1) to above (-1) while its opacity is 0, so that it can
    // enter from above in the last third.
    f.textSlide = lerp(1, -1, easeInOut().valueForProgress((t - third) / third));
    f.textOpacity = 0;
    f.imageSlide = 0;
    f.imageOpacity = 1;
  } else {
    const double u = easeInCubic().valueForProgress((t - 2 * third) / third);
    f.textSlide = lerp(-1, 0, u);
    f.textOpacity = lerp(0, 1, u);
    f.imageSlide = lerp(0, 1, u);
    f.imageOpacity = lerp(1, 0, u);
  }
  // The end gets exact values, whatever the spline and the division by a third round to.
  if (t >= 1.0) {
    f.textSlide = 0;
    f.textOpacity = 1;
    f.imageSlide = 1;
    f.imageOpacity = 0;
  }
  return f;
}

QString timeSavedMoneyText(double hours, double wage) {
  return Utils::numberFormatter(hours * wage);
}

// The two layers of the button: the money text and the row of logos.
class TimeSavedButtonFace : public QWidget {
public:
  explicit TimeSavedButtonFace(TimeSavedButton *owner) : owner_(owner) {
    // The face covers the button as its child; without this it would take the clicks meant for the
    // button's tap handler.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(zoomedPx(86), zoomedPx(20));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TransitionFrame f = owner_->frame_;
    const double unit = zoomedPx(20);
    p.setClipRect(rect());
    QFont font = ThemeContext::labelMedium().toFont(this->font());
    font.setBold(true);
    p.setFont(font);
    p.setOpacity(f.textOpacity);
    // The fill is the same light container in both modes: its own text colour
    // stays readable on it in dark mode too.
    p.setPen(ThemeContext::colorScheme().onSecondaryContainer);
    p.drawText(QRectF(rect()).translated(0, f.textSlide * unit), Qt::AlignCenter,
               QStringLiteral("Saved $") + owner_->moneyText_);
    // At rest the image opacity is 0, so the logo row is measured and drawn during an animation
    // only.
    if (f.imageOpacity > 0) {
      p.setOpacity(f.imageOpacity);
      const double s = zoomedPx(20), gap = zoomedPx(8);
      const QFontMetricsF fm(font);
      const double arrow = fm.horizontalAdvance(QStringLiteral("→"));
      // The row is centred as a whole: two logos of 20, two gaps of 8 and the arrow make 56 plus
      // the arrow's width, before zoom.
      const double total = 2 * s + 2 * gap + arrow;
      double x = (width() - total) / 2;
      const double y = (height() - s) / 2 + f.imageSlide * unit;
      // A missing logo leaves its square blank; x moves on regardless, so the arrow keeps its
      // place.
      if (owner_->prevImage_)
        BrandLogo::paint(p, QRectF(x, y, s, s), *owner_->prevImage_);
      x += s + gap;
      p.drawText(QRectF(x, y, arrow, s), Qt::AlignCenter, QStringLiteral("→"));
      x += arrow + gap;
      if (owner_->nextImage_)
        BrandLogo::paint(p, QRectF(x, y, s, s), *owner_->nextImage_);
    }
  }

private:
  TimeSavedButton *owner_;
};

TimeSavedButton::TimeSavedButton(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TimeSavedButton"));
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(zoomedPx(8), zoomedPx(6), zoomedPx(12), zoomedPx(6));
  ZarizoButtonStyle st;
  st.width = 98;
  st.borderRadius = CornerRadii::circular(6);
  st.backgroundColor = ThemeContext::secondaryContainer();
  button_ = new ZarizoButton(st, ZarizoButtonAnimationType::scaleAndOpacity, this);
  button_->setObjectName(QStringLiteral("timeSavedButton"));
  button_->setCursor(Qt::PointingHandCursor);
  face_ = new TimeSavedButtonFace(this);
  button_->setChild(face_);
  button_->setOnTap([this] { onTap(); });
  outer->addWidget(button_);
  // The congratulation popup finds the button through this key to open below it; the destructor
  // unbinds it again.
  Constants::timeSavedButtonKey().bind(this);

  hoursSub_ = UserActionSwitchListController::savedTimeInHoursNotifier().listen(
      [this](const double &, const double &) { updateMoneyString(); });
  periodSub_ = timeSavedViewTypeNotifier().listen([this](const auto &, const auto &) {
    bindPeriod();
    updateMoneyString();
  });
  bindPeriod();
  if (ProviderContainer *c = currentContainer()) {
    // The wage is part of the preferences, so a change there can change the text even when the
    // hours stay the same.
    if (c->exists(localPrefControllerProvider))
      prefsSub_ =
          c->listen(localPrefControllerProvider, [this](const auto &, const auto &) { updateMoneyString(); });
    // The subscriptions in this block are for a signed-in user, which is decided once, when the
    // button is built.
    const std::optional<UserEntity> user = timeSavedUser(c);
    if (user && user->isSignedIn()) {
      lastSub_ = c->listen(userLastActionControllerProvider,
                           [this](const auto &previous, const auto &next) { onLastAction(previous, next); });
      // The callback is empty because holding the subscription is what counts: it keeps the total
      // list alive, and the hours themselves arrive through the notifier below.
      totalSub_ = c->listen(totalUserActionSwitchListControllerProvider, [](const auto &, const auto &) {});
      totalHoursSub_ = TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier().listen(
          [this](const double &a, const double &b) { onTotalChanged(a, b); });
    }
    transitionSub_ = c->listen(appTransitionAnimationControllerProvider,
                               [this](const AppTransitionState &, const AppTransitionState &next) {
                                 // The provider also reports the end of a transition; only its
                                 // start carries logos to show.
                                 if (!next.isAnimating)
                                   return;
                                 prevImage_ = next.prevImagePath;
                                 nextImage_ = next.nextImagePath;
                                 QPointer<TimeSavedButton> self(this);
                                 // The start is queued, so it runs after the provider has finished
                                 // notifying; both logos are already set by then.
                                 QTimer::singleShot(0, this, [self] {
                                   if (self)
                                     self->startAnimation();
                                 });
                               });
  }
}

TimeSavedButton::~TimeSavedButton() {
  *alive_ = false;
  Constants::timeSavedButtonKey().unbind(this);
}

// Follows the current period with the tooltip and the list subscription. The constructor calls it
// once and the period listener on each change; the old subscription is cancelled first, so just
// one period's list is held at a time.
void TimeSavedButton::bindPeriod() {
  listSub_.cancel();
  ZarizoButtonOptions o;
  o.message = tooltipText();
  o.doNotConvertCase = true;
  o.tooltipLocation = ZarizoButtonTooltipLocation::bottom;
  button_->setOptions(o);
  if (ProviderContainer *c = currentContainer())
    listSub_ = c->listen(userActionSwitchListControllerProvider(timeSavedViewTypeNotifier().value()),
                         [](const auto &, const auto &) {});
}

QString TimeSavedButton::tooltipText() const {
  return TimeSavedViewTypeX::getTooltipMessage(timeSavedViewTypeNotifier().value());
}

// The hours, the wage and the period all lead here. The formatted texts are compared, so a change
// too small to show causes no repaint, and the counter counts changed texts, not animation frames.
void TimeSavedButton::updateMoneyString() {
  const QString next = timeSavedMoneyText(UserActionSwitchListController::savedTimeInHoursNotifier().value(),
                                          timeSavedHourlyWage(currentContainer()));
  if (next == moneyText_)
    return;
  moneyText_ = next;
  ++repaints_;
  face_->update();
}

// Gives the button's place in global coordinates, or nothing while it is hidden or has no width.
// Callers must handle the empty case; the congratulation popup then opens as a dialog.
std::optional<QRect> TimeSavedButton::getRect() const {
  if (!isVisible() || width() <= 0)
    return std::nullopt;
  return QRect(mapToGlobal(QPoint(0, 0)), size());
}

std::optional<QPoint> TimeSavedButton::getOffset() const {
  const auto r = getRect();
  return r ? std::optional<QPoint>(r->topLeft()) : std::nullopt;
}

// A start during a run is ignored, so the running animation finishes undisturbed, though with the
// logos stored last.
void TimeSavedButton::startAnimation() {
  if (animationStart_)
    return;
  animationStart_ = Clock::instance().nowMs();
  tick();
}

void TimeSavedButton::tick() {
  if (!animationStart_)
    return;
  // Progress comes from the clock and not from a count of ticks, so late timers skip frames
  // without lengthening the run. After 300 of 1200 ms t is 0.25, three quarters through the first
  // third.
  const double t = double(Clock::instance().nowMs() - *animationStart_) / animationMs;
  frame_ = transitionFrameAt(t);
  face_->update();
  if (t >= 1.0) {
    animationStart_.reset();
    // Back to the resting frame, with the logos above again for the next run. They are invisible
    // both here and at the end of the run, so the jump does not show.
    frame_ = TransitionFrame{};
    face_->update();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The weak pointer expires together with the widget, which holds the only shared one, so a late
  // timer finds nothing to lock and stops.
  Clock::instance().startTimer(16, this, [this, alive] {
    if (alive.lock())
      tick();
  });
}

void TimeSavedButton::onTap() {
  PopupOptions o;
  o.size = QSizeF(568, 1080);
  // The page decides what Escape does (it first ends the wage editing).
  o.disableEscapeClose = true;
  Utils::showPopupDialog(
      [](PopupDialog *popup) -> QWidget * {
        // The page may ask to close when the dialog is already gone, hence the guarded pointer.
        QPointer<PopupDialog> dialog(popup);
        return new TimeSavedScreen([dialog] {
          if (dialog)
            dialog->close();
        });
      },
      o);
}

// Handles a new last action in a fixed order: record it if needed, animate, then perhaps show the
// tutorial. An emptied value or a repeated id is ignored. Without a previous action there is no
// switch yet, so nothing is recorded or animated.
void TimeSavedButton::onLastAction(const std::optional<UserActionEntity> &previous,
                                   const std::optional<UserActionEntity> &next) {
  if (!next || (previous && previous->id == next->id))
    return;
  ProviderContainer *c = currentContainer();
  if (!c)
    return;
  auto list = c->readIfExists(userActionSwitchListControllerProvider(timeSavedViewTypeNotifier().value()));
  // An action this device did not record itself (another device's) is
  // recorded here too; its result stays out of the since-sign-up list.
  if (list && previous && (!list->lastSavedAction() || list->lastSavedAction()->id != next->id)) {
    auto running = list->saveUserActionSwtich(*next, previous);
    (void)running;
  }
  // Two actions with the same type and identifier stay within one context, so they count as no
  // switch to animate.
  if (!previous || previous->typeWithIdentifier() == next->typeWithIdentifier())
    return;
  if (auto transition = c->readIfExists(appTransitionAnimationControllerProvider))
    transition->triggerAnimation(*next, *previous);
  // Without a list the count is 0, which keeps the tutorial away.
  showTutorialIfDue(list ? list->appSwitchingCount() : 0);
}

QPointF TimeSavedButton::popupPosition() const {
  return mapTo(window(), QPoint(0, height() + 2));
}

// The card is due from the sixth switch on. The guarded tutorial_ pointer is set while a card is
// open, which prevents a second one, and clears itself when the card is deleted.
void TimeSavedButton::showTutorialIfDue(int appSwitchingCount) {
  if (appSwitchingCount <= 5 || tutorial_ || !isVisible())
    return;
  const std::optional<UserEntity> user = timeSavedUser(currentContainer());
  if (!user || user->timeSavedTutorialDone())
    return;
  // The card records itself as seen when it goes, so it stops coming back.
  auto *card = new FeatureTutorialWidget(FeatureTutorialType::timeSaved);
  tutorial_ = card;
  ContextMenuRequest request;
  request.child = card;
  request.context = this;
  request.backgroundColor = QColor(Qt::transparent);
  request.hideShadow = true;
  request.anchored = false;
  request.borderRadius = 8;
  request.width = FeatureTutorialWidget::kWidth;
  request.position = popupPosition();
  ContextMenuZone::showContextMenu(std::move(request));
}

// Compares the money before and after a new total and opens the popup when a milestone lies
// between. The previous value sent along is ignored: the base is the total last seen here or, on
// the first change, the stored one. At a wage of 40, going from 2.4 to 2.6 hours means 96 to 104,
// which passes a milestone of 100.
void TimeSavedButton::onTotalChanged(double, double nextHours) {
  ProviderContainer *c = currentContainer();
  const LocalPrefEntity *pref = timeSavedPrefs(c);
  if (!pref)
    return;
  const double wage = timeSavedHourlyWage(c);
  const double previousHours = previousTotalSaved_.value_or(pref->totalSavedTime.value_or(0));
  // Kept before the early returns below, so that the next change is measured from this total even
  // when this one can celebrate nothing.
  previousTotalSaved_ = nextHours;
  // A burst of totals stores the last one, once.
  if (storeTotalTimer_)
    Clock::instance().cancelTimer(storeTotalTimer_);
  std::weak_ptr<bool> alive = alive_;
  storeTotalTimer_ = Clock::instance().startTimer(1000, this, [this, alive, nextHours] {
    if (!alive.lock())
      return;
    // The timer has ended, so its id is cleared and the next total does not try to cancel it.
    storeTotalTimer_ = 0;
    if (ProviderContainer *container = currentContainer())
      if (auto p = container->readIfExists(localPrefControllerProvider)) {
        LocalPrefEntity given;
        given.totalSavedTime = nextHours;
        auto storing = p->set(given);
        (void)storing;
      }
  });
  // The first total of a fresh install is no milestone.
  if (previousHours <= 0 || wage <= 0)
    return;
  const double before = previousHours * wage, after = nextHours * wage;
  // Reaching a milestone exactly counts, while starting from it does not, so the same one is not
  // celebrated twice. A jump over several milestones opens one popup, as the loop returns at the
  // first.
  for (double milestone : Constants::moneySavedMilestones())
    if (before < milestone && after >= milestone) {
      MainScreenReactions::current().openTimeSavedPopup();
      return;
    }
}

void TimeSavedButton::paintEvent(QPaintEvent *event) {
  QWidget::paintEvent(event);
}

// --- congratulation popup -----------------------------------------------------------

TotalSavingPopup::TotalSavingPopup(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("TotalSavingPopup"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, zoomedPx(8));
  column->setSpacing(zoomedPx(8));
  auto *header = new QHBoxLayout;
  header->setContentsMargins(zoomedPx(12), zoomedPx(8), zoomedPx(8), 0);
  title_ = new QLabel(this);
  title_->setWordWrap(true);
  QFont f = ThemeContext::titleSmall().toFont(title_->font());
  f.setBold(true);
  title_->setFont(f);
  header->addWidget(title_, 1);
  ZarizoButtonStyle st;
  st.width = 28;
  st.height = 28;
  st.borderRadius = CornerRadii::circular(6);
  auto *close = new ZarizoButton(st, ZarizoButtonAnimationType::scaleAndOpacity, this);
  close->setObjectName(QStringLiteral("close"));
  close->setChild(new IconView(ControlIcon::glyph(59423), 16, &ThemeContext::outlineVariant));
  ZarizoButtonOptions o;
  o.message = QStringLiteral("Close");
  o.tooltipLocation = ZarizoButtonTooltipLocation::left;
  o.bypassMailEditScreen = true;
  ZarizoButtonKeyboardShortcut esc;
  esc.title = QStringLiteral("Close");
  esc.keys = {LogicalKeyboardKey::escape()};
  o.shortcuts = {esc};
  close->setOptions(o);
  close->setOnTap([this] {
    if (onClose_)
      onClose_();
  });
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  auto *body = new QHBoxLayout;
  body->setContentsMargins(zoomedPx(8), 0, zoomedPx(8), 0);
  body->addWidget(new YourSavingWidget(true, this));
  column->addLayout(body);
  title_->setText(titleText());
  // The subscription keeps the total list alive and renews the title when its data arrives; the
  // text set just before covers a list that is already filled.
  if (ProviderContainer *c = currentContainer())
    listSub_ = c->listen(userActionSwitchListControllerProvider(TimeSavedViewType::total),
                         [this](const auto &, const auto &) { title_->setText(titleText()); });
  confetti_ = new ConfettiOverlay(this);
  // Hidden explicitly, because showing the popup would otherwise show this child too; the burst
  // makes it visible.
  confetti_->hide();
}

// Without a container or a list the hours stay 0 and the title names the amount for 0.
QString TotalSavingPopup::titleText() const {
  ProviderContainer *c = currentContainer();
  double hours = 0;
  if (c)
    if (auto list = c->readIfExists(userActionSwitchListControllerProvider(TimeSavedViewType::total)))
      hours = ListUserActionSwitchCountEntityX::totalWastedTime(list->state());
  return QStringLiteral("Congrats 🎉🎉 $") + Utils::numberFormatter(hours * timeSavedHourlyWage(c)) +
         QStringLiteral(" saved so far.");
}

// A widget can be shown more than once, so fired_ limits the confetti to the first time. The burst
// is queued until after the show event, because it scatters its pieces over the size the overlay
// has at that moment.
void TotalSavingPopup::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (fired_)
    return;
  fired_ = true;
  QPointer<TotalSavingPopup> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self)
      self->confetti_->fire();
  });
}

} // namespace zarizo

#include "moc_time_saved_button.cpp"
