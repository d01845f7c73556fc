/*
 * Lays out the strip as one horizontal row: the menu bar, a stretch that takes the spare width,
 * the tour pair or the refresh button, and last the time-saved slot. The sign-in state is read
 * only while constructing, so a change of it needs a new bar. Left presses and double clicks on
 * the bare strip act on the top-level window. Starting a tour needs no bar and works through the
 * shared guide host, tab notifier and reactions.
 */
#include "shell/main_screen/desktop_title_bar.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/tour/guide_step_entity.h"
#include "shell/main_screen/desktop_reset_button.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/shell_icons.h"
#include "shell/main_screen/shell_menu_bar.h"
#include "shell/main_screen/tour_list_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace zarizo {

DesktopTitleBar::DesktopTitleBar(bool signedIn, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("desktopTitleBar"));
  setFixedHeight(zoomedPx(kHeight));
  // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  row_ = new QHBoxLayout(this);
  // The left margin is room kept by the host and stays unzoomed, unlike the right margin and the
  // spacing.
  row_->setContentsMargins(kWindowButtonsWidth, 0, zoomedPx(8), 0);
  row_->setSpacing(zoomedPx(8));
  menuBar_ = new ShellMenuBar(signedIn, this);
  row_->addWidget(menuBar_, 0, Qt::AlignVCenter);
  // The free part: what is not a button moves the window.
  row_->addStretch(1);
  // The pointers of the branch not taken stay null, so users of tourButton(), tourListMenu() or
  // refreshButton() must check them.
  if (!signedIn) {
    row_->addWidget(buildTutorialButtons(), 0, Qt::AlignVCenter);
  } else {
    refreshButton_ = new DesktopResetButton(this);
    row_->addWidget(refreshButton_, 0, Qt::AlignVCenter);
  }
  if (QWidget *timeSaved = MainScreenReactions::current().buildTimeSavedButton(this))
    setTimeSavedButton(timeSaved);
  ThemeContext::onChanged(this, [this] { update(); });
}

QWidget *DesktopTitleBar::buildTutorialButtons() {
  auto *pair = new QWidget(this);
  auto *layout = new QHBoxLayout(pair);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(zoomedPx(1));

  ZarizoButtonStyle style;
  style.backgroundColor = ThemeContext::primary();
  style.hoverColor = ThemeContext::primary().lighter(110);
  style.padding = EdgeInsets::symmetric(8, 0);
  style.height = 28;
  // Square where the tour list button joins it.
  style.borderRadius = CornerRadii{6, 0, 0, 6};
  tourButton_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, pair);
  tourButton_->setObjectName(QStringLiteral("seeHowItWorks"));
  auto *content = new QWidget(tourButton_);
  auto *contentRow = new QHBoxLayout(content);
  contentRow->setContentsMargins(0, 0, 0, 0);
  contentRow->setSpacing(zoomedPx(8));
  contentRow->addWidget(new IconView(ShellIcons::tour(), 16, &ThemeContext::onPrimary, content));
  auto *text = new QLabel(QStringLiteral("See how it works"), content);
  text->setObjectName(QStringLiteral("seeHowItWorksText"));
  // The text takes the user's text size, and the theme's colours, whenever
  // they change, as the rest of the bar does; the button grows with it.
  const auto applyLook = [this, text] {
    // font() is the bar's font, not the label's, so repeated runs start from the same base instead
    // of building on the last result.
    text->setFont(ThemeContext::bodyMedium().toFont(font()));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, ThemeContext::onPrimary());
    text->setPalette(pal);
  };
  // The listener covers later changes only; the first look has to be applied by hand.
  applyLook();
  ThemeContext::onChanged(text, applyLook);
  contentRow->addWidget(text);
  tourButton_->setChild(content);
  tourButton_->setOnTap([] { startTour(); });
  layout->addWidget(tourButton_);

  ZarizoButtonStyle listStyle;
  listStyle.backgroundColor = ThemeContext::primary();
  listStyle.hoverColor = ThemeContext::primary().lighter(110);
  listStyle.width = 28;
  listStyle.height = 28;
  // Mirrors the tour button's radii, so only the outer ends of the joined pair are round.
  listStyle.borderRadius = CornerRadii{0, 6, 6, 0};
  PopupMenuOptions options;
  options.height = 400;
  options.width = 320;
  // The step ids are gathered when the menu asks for its popup, not when the bar is built.
  options.popup = [] {
    QStringList steps;
    for (const auto &[id, step] : getGuideEntities())
      steps.append(id);
    return static_cast<QWidget *>(new TourListWidget(steps));
  };
  ZarizoButtonOptions tip;
  tip.message = QStringLiteral("Tour list");
  options.options = tip;
  auto *list = new PopupMenu(new IconView(ShellIcons::tourList(), 16, &ThemeContext::onPrimary),
                             PopupMenuLocation::bottom, listStyle, MenuOpenTrigger::tap, options, pair);
  list->setObjectName(QStringLiteral("tourListButton"));
  tourListMenu_ = list;
  tourListButton_ = list->button();
  // The Tab key reaches the title bar's controls too.
  tourButton_->setFocusPolicy(Qt::TabFocus);
  if (tourListButton_)
    tourListButton_->setFocusPolicy(Qt::TabFocus);
  layout->addWidget(list);
  return pair;
}

// Without a guide host no tour runs, yet the reactions, the analytics event and the switch to the
// home tab still happen.
void DesktopTitleBar::startTour() {
  popToFirstRoute();
  MainScreenReactions::current().onTourStarted();
  logAnalyticsEvent(QStringLiteral("onboarding_tutorial_button"));
  // The tour notes the tab it began on as it starts, so that ending it
  // early goes back there: it must still be the user's tab then.
  if (GuideHost *host = GuideHost::of())
    host->startGuide(guideTourKeys());
  tabNotifier().setValue(TabType::home);
}

void DesktopTitleBar::toggleMaximizeStatus() {
  QWidget *w = window();
  if (w->isMaximized())
    w->showNormal();
  else
    w->showMaximized();
}

void DesktopTitleBar::setTimeSavedButton(QWidget *button) {
  // The QPointer reads null if the old button was destroyed elsewhere, and then this does nothing.
  // Deleting a live one also takes it out of the row.
  delete timeSaved_;
  timeSaved_ = button;
  if (button) {
    button->setParent(this);
    row_->addWidget(button, 0, Qt::AlignVCenter);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    button->show();
    // The widget given may be the button itself or a wrapper around one; in a wrapper the first
    // button found gets the focus policy.
    ZarizoButton *pressable = qobject_cast<ZarizoButton *>(button);
    if (!pressable)
      pressable = button->findChild<ZarizoButton *>();
    if (pressable)
      pressable->setFocusPolicy(Qt::TabFocus);
  }
}

void DesktopTitleBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), ThemeContext::outline());
}

// The window system carries out the move once it has started, so no move events are handled here.
// windowHandle() is null until the native window exists.
void DesktopTitleBar::mousePressEvent(QMouseEvent *event) {
  // Presses on the buttons never reach here, so only the free part moves
  // the window.
  if (event->button() == Qt::LeftButton)
    if (QWindow *handle = window()->windowHandle())
      handle->startSystemMove();
  QWidget::mousePressEvent(event);
}

void DesktopTitleBar::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    toggleMaximizeStatus();
  QWidget::mouseDoubleClickEvent(event);
}

} // namespace zarizo

#include "moc_desktop_title_bar.cpp"
