// A new user takes the guided tour, signed out, in a real window, and the
// tour leaves things as they were: the sample mail it shows stays unread,
// ending it early goes back to the tab it began on, each quick-view step
// shows its quick view alone, and the keys a person presses while a step
// covers the window reach nothing behind it. Each case starts the tour where
// it needs to (a step of the tour list, or the first step), so none walks
// the whole tour.
#include "journey_world.h"

#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/feature_tour/guide.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "features/common/sample/onboarding_task_content.h"
#include "features/common/sample/sample_state.h"
#include "features/common/tour/guide_step_entity.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "platform/async/clock.h"
#include "shell/main_screen/tour_list_widget.h"

#include <QScrollArea>

namespace zarizo::test {
namespace {

const QString kTourMail = QStringLiteral("m_0120_01");

class TourLeavesJourney : public Journey {
protected:
  static GuideHost *host() { return GuideHost::of(); }
  // The tour place of this key while its step is lit on screen.
  Guide *showingGuide(const QString &key) const {
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->key() == key && g->isShowing() && g->overlayEntry() && g->overlayEntry()->isVisible() && seen(g))
        return g;
    return nullptr;
  }
  bool tourEnded() const {
    if (host() && host()->isRunning())
      return false;
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->isShowing() && g->overlayEntry() && g->overlayEntry()->isVisible())
        return false;
    return true;
  }
  // Plays one step from the tour list beside "See how it works".
  void playStep(const QString &key) {
    QWidget *button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = byName(QStringLiteral("tourListButton"))); }, 15000))
        << describe();
    click(button);
    TourListWidget *list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = window_->findChild<TourListWidget *>()) && seen(list); }))
        << describe();
    // The row that reads the step's short description.
    const std::optional<GuideStepEntity> step = findGuideEntity(getGuideEntities(), key);
    ASSERT_TRUE(step.has_value()) << key.toStdString();
    ZarizoButton *play = nullptr;
    for (ZarizoButton *b : list->playButtons())
      if (auto *text = b->parentWidget()->findChild<QLabel *>();
          text && text->text() == step->shortDescription)
        play = b;
    ASSERT_NE(play, nullptr) << key.toStdString() << "\n" << describe();
    // The later steps lie below the list's fold, as the user scrolls to them.
    auto *scroll = list->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(waitFor([&] {
      scroll->ensureWidgetVisible(play, 0, 40);
      return seen(play);
    }));
    ASSERT_TRUE(seen(play)) << describe();
    click(play);
    ASSERT_TRUE(waitFor([&] { return showingGuide(key) != nullptr; }, 15000))
        << key.toStdString() << " is not lit\n"
        << describe();
  }
  // Whether the sample mail is unread in the mail tab's list.
  std::optional<bool> mailUnread(const QString &id) const {
    std::shared_ptr<MailListController> c = container_->readIfExists(mailListControllerProvider);
    if (!c)
      return std::nullopt;
    for (const MailEntity &m : MailListController::getMails(c->lists()))
      if (m.id() == id)
        return m.isUnread();
    return std::nullopt;
  }
  MailListScreen *mailList() const { return window_->findChild<MailListScreen *>(); }
  ZarizoCalendar *homeCalendar() const { return byName<ZarizoCalendar>(QStringLiteral("TaskCalendar")); }
};

TEST_F(TourLeavesJourney, TheMailStepLeavesItsMailUnreadAndEscapeGoesBackToTheTabTheTourBeganOn) {
  ASSERT_EQ(tabNotifier().value(), TabType::home);
  // The tour list's last row lies below the fold of its popup, out of the
  // pointer's reach: the step starts as that row's play button starts it.
  const QString step = QStringLiteral("mailCreateTaskGuideKey");
  ASSERT_TRUE(waitFor([&] { return host() && byName(QStringLiteral("tourListButton")); }, 15000))
      << describe();
  host()->startGuide({step});
  ASSERT_TRUE(waitFor([&] { return showingGuide(step) != nullptr; }, 15000)) << describe();
  EXPECT_EQ(tabNotifier().value(), TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailList() && mailList()->selectedItemId() == kTourMail; })) << describe();
  // Long enough for an opened thread to be read.
  settle(1000);
  EXPECT_EQ(mailUnread(kTourMail), std::optional<bool>(true)) << "the tour read the mail it shows";
  screenshot(QStringLiteral("tour-leaves-mail-step"));

  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  EXPECT_TRUE(waitFor([&] { return tabNotifier().value() == TabType::home; }))
      << "Escape left the user on tab " << TabTypeX::name(tabNotifier().value()).toStdString();
  EXPECT_FALSE(isGuideOn().value().has_value());
  // The mail tab no longer holds the thread the tour opened, and it is
  // still unread.
  EXPECT_TRUE(waitFor([&] { return mailList() && mailList()->selectedItemId() != kTourMail; }));
  EXPECT_EQ(mailUnread(kTourMail), std::optional<bool>(true));
  screenshot(QStringLiteral("tour-leaves-after-escape"));
}

// The quick-view steps: the popup the quick view opens from steps aside, so
// the step shows the quick view alone; ending the tour closes both.
struct QuickViewStep {
  const char *step;
  const char *popup;
};

class TourLeavesQuickView : public TourLeavesJourney, public ::testing::WithParamInterface<QuickViewStep> {};

TEST_P(TourLeavesQuickView, TheStepShowsTheQuickViewWithoutThePopupItCameFrom) {
  const QuickViewStep c = GetParam();
  const QString step = QString::fromLatin1(c.step);
  playStep(step);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("LinkedQuickViewBox")) != nullptr; })) << describe();
  // Covered by its own card, the popup never has a region of its own: it is
  // on screen while it is shown.
  const auto popupShown = [&] {
    for (QWidget *w : window_->findChildren<QWidget *>(QString::fromLatin1(c.popup)))
      if (w->isVisible())
        return true;
    return false;
  };
  EXPECT_TRUE(waitFor([&] { return !popupShown(); }))
      << c.popup << " is still on screen behind the quick view\n"
      << describe();
  EXPECT_NE(showingGuide(step), nullptr);
  screenshot(QStringLiteral("tour-leaves-") + step);

  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  EXPECT_TRUE(waitFor([&] {
    return (!OverlayLayer::main() || !OverlayLayer::main()->topRoute()) &&
           !byName(QStringLiteral("LinkedQuickViewBox")) && !popupShown();
  })) << describe();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TourLeavesQuickView,
    ::testing::Values(QuickViewStep{"taskLinkedMailDetailGuideKey", "TaskSimpleCreateWidget"},
                      QuickViewStep{"taskLinkedChatDetailGuideKey", "CalenderSimpleCreateWidget"}),
    [](const ::testing::TestParamInfo<QuickViewStep> &info) { return std::string(info.param.step); });

TEST_F(TourLeavesJourney, KeysPressedDuringAStepStayWithTheTour) {
  QWidget *start = nullptr;
  ASSERT_TRUE(waitFor([&] { return (start = byName(QStringLiteral("seeHowItWorks"))); }, 15000))
      << describe();
  ASSERT_TRUE(waitFor([&] { return homeCalendar() && !homeCalendar()->visibleDates().empty(); }))
      << describe();
  click(start);
  const QStringList keys = guideTourKeys();
  ASSERT_TRUE(waitFor([&] { return showingGuide(keys[0]) != nullptr; }, 15000)) << describe();
  const std::vector<WallTime> before = homeCalendar()->visibleDates();
  // The calendar behind the step moves a day on Right and a week on
  // Control+Right when nothing covers it.
  for (auto [k, mods] :
       {std::pair{Qt::Key_Right, Qt::NoModifier}, std::pair{Qt::Key_Right, Qt::ControlModifier},
        std::pair{Qt::Key_Left, Qt::NoModifier}, std::pair{Qt::Key_Tab, Qt::NoModifier}})
    key(k, mods);
  settle(600);
  EXPECT_EQ(homeCalendar()->visibleDates(), before) << "a key reached the calendar behind the step";
  EXPECT_EQ(host()->activeIndex(), std::optional<int>(0));
  EXPECT_NE(showingGuide(keys[0]), nullptr);
  // Space still goes on, Escape still ends the tour.
  key(Qt::Key_Space);
  EXPECT_TRUE(waitFor([&] { return showingGuide(keys[1]) != nullptr; }, 15000)) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  EXPECT_EQ(tabNotifier().value(), TabType::home);
  // And with the tour over, Right moves the calendar again.
  key(Qt::Key_Right);
  EXPECT_TRUE(waitFor([&] { return homeCalendar()->visibleDates() != before; })) << describe();
}

// The getting-started list's "1. Start the Tour" is ticked once a tour has
// been walked to its end, and not by one ended early.
TEST_F(TourLeavesJourney, WalkingATourToItsEndTicksStartTheTour) {
  const auto tourTask = [&]() -> std::optional<TaskEntity> {
    std::shared_ptr<CalendarTaskListController> c =
        container_->readIfExists(calendarTaskListControllerProvider);
    const QList<OnboardingTaskContent> onboarding = signedOutOnboardingTasks(Clock::instance().now().date());
    if (!c || onboarding.isEmpty())
      return std::nullopt;
    for (const TaskEntity &t : c->sampleTasks())
      if (t.id == onboarding.front().id)
        return t;
    return std::nullopt;
  };
  ASSERT_TRUE(waitFor([&] { return tourTask().has_value(); }, 8000)) << describe();
  ASSERT_TRUE(tourTask()->title().value_or(QString()).startsWith(QStringLiteral("1. Start the Tour")));
  EXPECT_EQ(tourTask()->status, TaskStatus::none);

  const QString last = guideTourKeys().back();
  playStep(last);
  ASSERT_FALSE(HasFatalFailure());
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  settle(300);
  EXPECT_EQ(tourTask()->status, TaskStatus::none) << "a tour ended early ticked it";

  playStep(last);
  ASSERT_FALSE(HasFatalFailure());
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  EXPECT_TRUE(waitFor([&] { return tourTask() && tourTask()->status == TaskStatus::done; })) << describe();
  screenshot(QStringLiteral("tour-leaves-finished"));
}

} // namespace
} // namespace zarizo::test
