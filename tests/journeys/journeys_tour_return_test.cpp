// A new user takes the guided tour, signed out, in a real window, from
// wherever they are: the title bar's "See how it works", or a row of the
// tour list beside it. Every step is reached by a click, the wheel or a
// key, as a person reaches it, and the tour hands the window back as it
// found it: the tab, the mail tab's account and folder, a field's text.
#include "journey_world.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/feature_tour/guide.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/side_pane/side_pane.h"
#include "config/core/global_notifiers.h"
#include "features/common/sample/sample_state.h"
#include "features/common/tour/guide_step_entity.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_list_rules.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/tour_list_widget.h"

#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

namespace zarizo::test {
namespace {

class TourReturnJourney : public Journey {
protected:
  // The step notifier outlives the window: a case that fails with a tour
  // still on must not hand it to the next.
  void TearDown() override {
    isGuideOn().setValue(std::nullopt);
    Journey::TearDown();
  }
  static GuideHost *host() { return GuideHost::of(); }
  // A place is seen when some of it lies inside every box around it (its
  // own control covers it, so its unobscured region is empty).
  bool placeSeen(const QWidget *g) const {
    if (!g || !g->isVisible() || g->window() != window_.get())
      return false;
    QRect r(g->mapTo(window_.get(), QPoint()), g->size());
    for (const QWidget *p = g->parentWidget(); p; p = p->parentWidget())
      r &= QRect(p->mapTo(window_.get(), QPoint()), p->size());
    return r.width() > 4 && r.height() > 4;
  }
  Guide *showingGuide(const QString &key) const {
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->key() == key && g->isShowing() && g->overlayEntry() && g->overlayEntry()->isVisible() &&
          placeSeen(g))
        return g;
    return nullptr;
  }
  Guide *anyShowingGuide() const {
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->isShowing() && g->overlayEntry() && g->overlayEntry()->isVisible())
        return g;
    return nullptr;
  }
  bool tourEnded() const { return (!host() || !host()->isRunning()) && !anyShowingGuide(); }

  // The part of `w` not cut away by the boxes around it, in window
  // coordinates.
  QRect unclipped(const QWidget *w) const {
    QRect r(w->mapTo(window_.get(), QPoint()), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != window_.get(); p = p->parentWidget())
      r &= QRect(p->mapTo(window_.get(), QPoint()), p->size());
    return r;
  }
  bool wholeOnScreen(const QWidget *w) const {
    return w && w->isVisible() && unclipped(w) == QRect(w->mapTo(window_.get(), QPoint()), w->size());
  }

  // The wheel turned a notch at a point of the window, through the display
  // server as a mouse sends it: the window picks the widget under the
  // pointer, which hands it on to its parents when it has no use for it.
  void wheel(QPoint at, int notches) {
    pointer_ = at;
    const QPoint global = window_->mapToGlobal(at);
    for (int i = 0; i < std::abs(notches); ++i) {
      ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QString::number(global.x()),
                                   QString::number(global.y()), QStringLiteral("click"),
                                   notches < 0 ? QStringLiteral("5") : QStringLiteral("4")}),
                0);
      settle(80);
    }
  }

  TourListWidget *openTourList() {
    QWidget *button = nullptr;
    if (!waitFor([&] { return (button = byName(QStringLiteral("tourListButton"))); }, 15000))
      return nullptr;
    click(button);
    TourListWidget *list = nullptr;
    waitFor([&] { return (list = window_->findChild<TourListWidget *>()) && seen(list); });
    return list;
  }
  // The play button of the list row that reads the step's short text.
  ZarizoButton *playButtonOf(TourListWidget *list, const QString &step) const {
    const std::optional<GuideStepEntity> entity = findGuideEntity(getGuideEntities(), step);
    if (!entity)
      return nullptr;
    for (ZarizoButton *b : list->playButtons())
      if (auto *text = b->parentWidget()->findChild<QLabel *>();
          text && text->text() == entity->shortDescription)
        return b;
    return nullptr;
  }
  // Turns the wheel over the list until the row's button is whole on
  // screen, then clicks it.
  void playFromList(const QString &step) {
    TourListWidget *list = openTourList();
    ASSERT_NE(list, nullptr) << describe();
    ZarizoButton *play = playButtonOf(list, step);
    ASSERT_NE(play, nullptr) << step.toStdString();
    const QPoint over = list->mapTo(window_.get(), list->rect().center());
    for (int i = 0; i < 20 && !wholeOnScreen(play); ++i)
      wheel(over, -1);
    if (!wholeOnScreen(play))
      screenshot(QStringLiteral("tour-list-out-of-reach"));
    ASSERT_TRUE(wholeOnScreen(play)) << step.toStdString() << " cannot be scrolled into reach\n"
                                     << describe();
    click(play);
    ASSERT_TRUE(waitFor([&] { return showingGuide(step) != nullptr; }, 15000))
        << step.toStdString() << " is not lit\n"
        << describe();
  }
  void startTour() {
    QWidget *start = nullptr;
    ASSERT_TRUE(waitFor([&] { return (start = byName(QStringLiteral("seeHowItWorks"))); }, 15000))
        << describe();
    click(start);
    ASSERT_TRUE(waitFor([&] { return showingGuide(guideTourKeys().front()) != nullptr; }, 15000))
        << describe();
  }
  // Space, and the next step shows.
  void spaceOn(int fromIndex) {
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor(
        [&] {
          return host() && host()->activeIndex() == fromIndex + 1 && anyShowingGuide() &&
                 anyShowingGuide()->key() == guideTourKeys()[fromIndex + 1];
        },
        15000))
        << "Space did not go on from step " << fromIndex + 1 << "\n"
        << describe();
  }
  void closeByCross() {
    Guide *g = anyShowingGuide();
    ASSERT_NE(g, nullptr);
    GuideOverlay *o = g->overlayEntry();
    click(o->mapTo(window_.get(), o->closeButtonRect().center().toPoint()));
  }
};

// ---- ending the tour goes back to the tab it began on ---------------------

struct TourReturnCase {
  const char *name;
  TabType start;
  const char *listStep; // played from the tour list; null: "See how it works"
  int spaces;           // steps gone on with Space before ending
  bool cross;           // the close button, else Escape
};

void PrintTo(const TourReturnCase &c, std::ostream *os) {
  *os << c.name;
}

class TourReturnsToItsTab : public TourReturnJourney, public ::testing::WithParamInterface<TourReturnCase> {};

TEST_P(TourReturnsToItsTab, EndingTheTourEarlyGoesBackToTheTab) {
  const TourReturnCase c = GetParam();
  if (c.start != TabType::home)
    openTab(c.start);
  ASSERT_FALSE(HasFatalFailure());
  if (c.listStep) {
    playFromList(QString::fromLatin1(c.listStep));
  } else {
    startTour();
    for (int i = 0; i < c.spaces; ++i) {
      spaceOn(i);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  ASSERT_FALSE(HasFatalFailure());
  if (c.cross)
    closeByCross();
  else
    key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  EXPECT_TRUE(waitFor([&] { return tabNotifier().value() == c.start; }))
      << "the tour ended on tab " << TabTypeX::name(tabNotifier().value()).toStdString() << ", it began on "
      << TabTypeX::name(c.start).toStdString();
  EXPECT_FALSE(isGuideOn().value().has_value());
  screenshot(QStringLiteral("tour-return-") + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, TourReturnsToItsTab,
    ::testing::Values(TourReturnCase{"MailEscapeAtOnce", TabType::mail, nullptr, 0, false},
                      TourReturnCase{"MailSpaceThenEscape", TabType::mail, nullptr, 1, false},
                      TourReturnCase{"ChatCross", TabType::messages, nullptr, 0, true},
                      TourReturnCase{"CalendarListEscape", TabType::calendar, "inboxItemGuideKey", 0, false},
                      TourReturnCase{"MailListChatStepCross", TabType::mail, "chatTabGuideKey", 0, true},
                      TourReturnCase{"TaskListMailStepEscape", TabType::task, "mailTabGuideKey", 0, false}),
    [](const ::testing::TestParamInfo<TourReturnCase> &info) { return std::string(info.param.name); });

// ---- the tour list: every row within reach --------------------------------

// The list's rows, the last one too, come into reach by the wheel or by the
// keyboard, in the window sizes a laptop gives.
class TourListReach : public TourReturnJourney, public ::testing::WithParamInterface<int> {};

TEST_P(TourListReach, TheLastRowComesIntoReachByWheelAndByKeys) {
  window_->resize(1280, GetParam());
  settle(300);
  TourListWidget *list = openTourList();
  ASSERT_NE(list, nullptr) << describe();
  ASSERT_FALSE(list->playButtons().isEmpty());
  ZarizoButton *last = list->playButtons().back();
  const QPoint over = list->mapTo(window_.get(), list->rect().center());
  for (int i = 0; i < 20 && !wholeOnScreen(last); ++i)
    wheel(over, -1);
  screenshot(QStringLiteral("tour-list-wheel-%1").arg(GetParam()));
  EXPECT_TRUE(wholeOnScreen(last)) << "the wheel does not bring the last row into reach\n" << describe();
  // Its text too, not only its button.
  EXPECT_TRUE(wholeOnScreen(last->parentWidget()->findChild<QLabel *>())) << describe();
  // Back to the top, and down again by the keyboard alone.
  for (int i = 0; i < 20; ++i)
    wheel(over, +1);
  ASSERT_TRUE(wholeOnScreen(list->playButtons().front()));
  for (int i = 0; i < list->playButtons().size() + 2 && !wholeOnScreen(last); ++i)
    key(Qt::Key_Tab);
  EXPECT_TRUE(wholeOnScreen(last)) << "Tab does not bring the last row into reach\n" << describe();
  // The row within reach takes the click: its step starts.
  if (wholeOnScreen(last)) {
    click(last);
    EXPECT_TRUE(waitFor([&] { return anyShowingGuide() != nullptr; }, 15000)) << describe();
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return tourEnded(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(WindowHeights, TourListReach, ::testing::Values(720, 800));

// ---- what a step lights is what its text names ---------------------------

// The steps that show a calendar tile beside their own place: the tile is
// lit as a picture of itself over the darkening (not an empty picture of the
// marker laid over it), and the hole stays on the step's place once the
// calendar has settled on the sample day.
class TourLightsItsPlaces : public TourReturnJourney, public ::testing::WithParamInterface<const char *> {};

TEST_P(TourLightsItsPlaces, TheStepLightsItsPlaceAndTheTileBesideIt) {
  const QString step = QString::fromLatin1(GetParam());
  playFromList(step);
  ASSERT_FALSE(HasFatalFailure());
  Guide *g = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (g = showingGuide(step)) && !g->overlayEntry()->copies().empty(); }, 15000))
      << "no lit tile beside the step\n"
      << describe();
  settle(1500);
  g = showingGuide(step);
  ASSERT_NE(g, nullptr);
  GuideOverlay *o = g->overlayEntry();
  const QRectF place(QPointF(o->mapFrom(window_.get(), g->mapTo(window_.get(), QPoint()))),
                     QSizeF(g->size()));
  EXPECT_LT((o->target().topLeft() - place.topLeft()).manhattanLength(), 2)
      << "the hole is away from the place it lights";
  for (const GuideOverlay::Copy &c : o->copies()) {
    const QImage picture = c.picture.toImage();
    int opaque = 0;
    for (int y = 0; y < picture.height(); y += 2)
      for (int x = 0; x < picture.width(); x += 2)
        opaque += picture.pixelColor(x, y).alpha() > 200;
    EXPECT_GT(opaque, (picture.width() / 2) * (picture.height() / 2) / 2)
        << "the lit tile beside the step is an empty picture";
  }
  screenshot(QStringLiteral("tour-lights-") + step);
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
}

INSTANTIATE_TEST_SUITE_P(Steps, TourLightsItsPlaces,
                         ::testing::Values("taskOnCalendarGuideKey", "taskLinkedMailGuideKey",
                                           "taskLinkedChatGuideKey"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param);
                         });

// ---- Space while a field keeps the focus ---------------------------------

// The user is typing a search on Home and clicks "See how it works": the
// search field keeps the focus behind the first step. Space goes on with the
// tour, as it does anywhere else, and the field keeps its text.
TEST_F(TourReturnJourney, SpaceGoesToTheTourWhileAFieldHasTheFocus) {
  QWidget *search = nullptr;
  ASSERT_TRUE(waitFor([&] { return (search = byName(QStringLiteral("InboxSearchButton"))); }, 15000))
      << describe();
  click(search);
  QPointer<QLineEdit> field = qobject_cast<QLineEdit *>(focused());
  ASSERT_NE(field, nullptr) << describe();
  type(QStringLiteral("launch"));
  ASSERT_EQ(field->text(), QStringLiteral("launch"));
  startTour();
  ASSERT_FALSE(HasFatalFailure());
  // The field still has the keyboard behind the darkening.
  ASSERT_EQ(focused(), field) << describe();
  key(Qt::Key_Space);
  // A later step shows (the second, the inbox's first row, is passed over
  // while the search finds no row).
  EXPECT_TRUE(waitFor(
      [&] {
        Guide *g = anyShowingGuide();
        return g && g->key() != guideTourKeys().front() && host()->activeIndex().value_or(0) > 0;
      },
      15000))
      << "Space stayed in the field\n"
      << describe();
  EXPECT_EQ(field->text(), QStringLiteral("launch"));
  screenshot(QStringLiteral("tour-space-in-field"));
  // Escape too ends the tour, and leaves the search as it was.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("launch"));
}

// ---- the mail tab's account and folder -----------------------------------

// The tour's mail steps show the all-accounts inbox; afterwards the mail tab
// is back on the account and folder the user had chosen, whether the step
// was walked to its end or the tour was ended on it.
struct MailChoiceCase {
  const char *name;
  const char *step;
  bool finish; // Space walks the one-step tour to its end, else Escape
};

void PrintTo(const MailChoiceCase &c, std::ostream *os) {
  *os << c.name;
}

class TourKeepsMailChoice : public TourReturnJourney, public ::testing::WithParamInterface<MailChoiceCase> {
protected:
  std::pair<std::optional<QString>, QString> mailChoice() const {
    const MailSelectedMap &map = container_->read(mailSelectedProvider)->state();
    const auto it = map.find(TabType::mail);
    if (it == map.end())
      return {std::nullopt, MailLabelIds::inbox};
    return {it->second.email, it->second.labelId};
  }
};

TEST_P(TourKeepsMailChoice, TheMailStepsLeaveTheAccountAndFolderAsTheUserChoseThem) {
  const MailChoiceCase c = GetParam();
  openTab(TabType::mail);
  ASSERT_FALSE(HasFatalFailure());
  const QString account = QStringLiteral("sam@zarizo.example");
  auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
  ASSERT_NE(side, nullptr) << describe();
  // The account's group opens on a click, its Sent folder under it.
  ASSERT_TRUE(waitFor([&] { return seen(side->tileFor(account)); })) << describe();
  click(side->tileFor(account));
  const QString sentRoute = mailSelectedRoute(account, MailLabelIds::sent);
  ASSERT_TRUE(waitFor([&] { return seen(side->tileFor(sentRoute)); })) << describe();
  click(side->tileFor(sentRoute));
  ASSERT_TRUE(waitFor([&] {
    return mailChoice() == std::pair{std::optional<QString>(account), MailLabelIds::sent};
  })) << describe();
  const auto chosen = mailChoice();

  const QString step = QString::fromLatin1(c.step);
  playFromList(step);
  ASSERT_FALSE(HasFatalFailure());
  // The step shows the inbox of all accounts.
  EXPECT_TRUE(waitFor([&] {
    return mailChoice() == std::pair{std::optional<QString>(), MailLabelIds::inbox};
  }));
  key(c.finish ? Qt::Key_Space : Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return tourEnded(); })) << describe();
  EXPECT_TRUE(waitFor([&] { return mailChoice() == chosen; }))
      << "the mail tab is left on "
      << mailChoice().first.value_or(QStringLiteral("all accounts")).toStdString() << " / "
      << mailChoice().second.toStdString();
  // (Walked to its end, the tour asks the user to sign in.)
  popToFirstRoute();
  if (tabNotifier().value() != TabType::mail)
    openTab(TabType::mail);
  screenshot(QStringLiteral("tour-mail-choice-") + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Tours, TourKeepsMailChoice,
    ::testing::Values(MailChoiceCase{"MailTabStepWalkedToItsEnd", "mailTabGuideKey", true},
                      MailChoiceCase{"CreateTaskStepEndedByEscape", "mailCreateTaskGuideKey", false}),
    [](const ::testing::TestParamInfo<MailChoiceCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace zarizo::test
