/*
 * Checks the tutorial cards: what they record when they go away, what their button does, how their
 * texts are chosen, and how a finished tutorial is added to a user. Each card takes a kind, an
 * action, an optional description and a set of record callbacks; a small recorder supplies those
 * callbacks, so nothing needs storing. The sign-in state is a process-wide notifier that gates
 * both the records and the button, so the tests run their cases signed out and then signed in.
 */
#include "features/preference/presentation/feature_tutorial_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// Written out by hand, so a new kind is not covered by the layout test until it is added here.
constexpr FeatureTutorialType allKinds[] = {
    FeatureTutorialType::inboxIntegration, FeatureTutorialType::inboxDragAndDrop,
    FeatureTutorialType::gcalPermission,   FeatureTutorialType::gmailPermission,
    FeatureTutorialType::inboxFilter,      FeatureTutorialType::timeSaved,
    FeatureTutorialType::timeSavedShare,   FeatureTutorialType::createTaskFromMail,
};

struct Recorded {
  QList<UserTutorialType> user;
  int createTaskFromMail = 0;
  // The callbacks point back at this object instead of copying it, so what a card records shows up
  // in the fields above. The first callback takes a kind, the second is for createTaskFromMail
  // alone.
  TutorialRecords sink() {
    return {[this](UserTutorialType t) { user.append(t); }, [this] { ++createTaskFromMail; }};
  }
};

class FeatureTutorial : public ::testing::Test {
protected:
  void SetUp() override { ThemeContext::install(); }
  // Tests here end with the state signed in, and it outlives them.
  void TearDown() override { authStateListenable().setValue(false); }
};

TEST_F(FeatureTutorial, GoingAwayRecordsItsKindAFrameLaterOnlyWhenSignedIn) {
  const struct {
    FeatureTutorialType kind;
    std::optional<UserTutorialType> user;
    bool createTaskFromMail;
  } cases[] = {
      {FeatureTutorialType::inboxIntegration, std::nullopt, false},
      {FeatureTutorialType::inboxDragAndDrop, std::nullopt, false},
      {FeatureTutorialType::gcalPermission, UserTutorialType::desktopGcalPermission, false},
      {FeatureTutorialType::gmailPermission, UserTutorialType::desktopGmailPermission, false},
      {FeatureTutorialType::inboxFilter, UserTutorialType::desktopInboxFilter, false},
      {FeatureTutorialType::timeSaved, UserTutorialType::timeSaved, false},
      {FeatureTutorialType::timeSavedShare, UserTutorialType::timeSavedShare, false},
      {FeatureTutorialType::createTaskFromMail, std::nullopt, true},
  };
  for (bool signedIn : {false, true})
    for (const auto &c : cases) {
      authStateListenable().setValue(signedIn);
      Recorded recorded;
      // Destroys the card straight away, because going away is what triggers the record. The check
      // before events run shows that the record is queued, not made in the destructor.
      delete new FeatureTutorialWidget(c.kind, {}, std::nullopt, nullptr, recorded.sink());
      EXPECT_TRUE(recorded.user.isEmpty() && recorded.createTaskFromMail == 0) << "not before the next frame";
      QCoreApplication::processEvents();
      // Signed in, timeSaved gives a list of one, while inboxIntegration has no kind of its own
      // and gives an empty list. Signed out, the list is empty for each kind.
      const QList<UserTutorialType> expected =
          signedIn && c.user ? QList<UserTutorialType>{*c.user} : QList<UserTutorialType>{};
      EXPECT_EQ(recorded.user, expected) << int(c.kind) << " signed in " << signedIn;
      EXPECT_EQ(recorded.createTaskFromMail, signedIn && c.createTaskFromMail ? 1 : 0) << int(c.kind);
    }
}

TEST_F(FeatureTutorial, TheButtonActsOnlyForASignedInUser) {
  const struct {
    FeatureTutorialType kind;
    bool runsAction;
    // What the tap itself records, as opposed to what going away records. Drag and drop records at
    // once and leaves its action alone, while the permission kinds run the action and record
    // nothing at the tap.
    std::optional<UserTutorialType> recordsAtOnce;
  } cases[] = {
      {FeatureTutorialType::gcalPermission, true, std::nullopt},
      {FeatureTutorialType::gmailPermission, true, std::nullopt},
      {FeatureTutorialType::timeSavedShare, true, std::nullopt},
      {FeatureTutorialType::inboxDragAndDrop, false, UserTutorialType::desktopInboxDrag},
      {FeatureTutorialType::inboxFilter, false, std::nullopt},
      {FeatureTutorialType::inboxIntegration, false, std::nullopt},
  };
  for (bool signedIn : {false, true})
    for (const auto &c : cases) {
      authStateListenable().setValue(signedIn);
      Recorded recorded;
      int ran = 0;
      FeatureTutorialWidget card(
          c.kind, [&ran] { ++ran; }, std::nullopt, nullptr, recorded.sink());
      card.button()->onTap();
      // Read while the card still exists, so a record made on going away can't be counted as the
      // tap's.
      EXPECT_EQ(ran, signedIn && c.runsAction ? 1 : 0) << int(c.kind);
      const QList<UserTutorialType> expected =
          signedIn && c.recordsAtOnce ? QList<UserTutorialType>{*c.recordsAtOnce} : QList<UserTutorialType>{};
      EXPECT_EQ(recorded.user, expected) << int(c.kind);
    }
  QCoreApplication::processEvents();
}

TEST_F(FeatureTutorial, ADoneTutorialIsAddedOnceAndTheFirstOfEachKept) {
  UserEntity user;
  user.name = QStringLiteral("Ana");
  // A user whose list was never filled in gets a list holding just the new kind.
  EXPECT_EQ(withTutorialDone(user, UserTutorialType::timeSaved).tutorialDoneList(),
            QList<UserTutorialType>{UserTutorialType::timeSaved});
  user.userTutorialDoneList =
      QList<UserTutorialType>{UserTutorialType::timeSaved, UserTutorialType::desktopInboxDrag};
  // Already there: an equal record, which saves nothing.
  EXPECT_EQ(withTutorialDone(user, UserTutorialType::timeSaved), user);
  user.userTutorialDoneList = QList<UserTutorialType>{
      UserTutorialType::desktopInboxDrag, UserTutorialType::timeSaved, UserTutorialType::desktopInboxDrag};
  // Adding also drops repeats: drag, saved, drag plus filter becomes drag, saved, filter. The
  // first of each keeps its place and the new kind goes to the end.
  const UserEntity next = withTutorialDone(user, UserTutorialType::desktopInboxFilter);
  EXPECT_EQ(next.tutorialDoneList(),
            (QList<UserTutorialType>{UserTutorialType::desktopInboxDrag, UserTutorialType::timeSaved,
                                     UserTutorialType::desktopInboxFilter}));
  // The rest of the user must come through unchanged, since the result is a whole record and not
  // just the list.
  EXPECT_EQ(next.name, user.name);
}

TEST_F(FeatureTutorial, EveryKindLaysOutWithoutItsPictureAndTakesADescriptionOverride) {
  for (FeatureTutorialType kind : allKinds) {
    // Built with no action, description or record callbacks, so a card must be able to lay itself
    // out from its kind alone.
    FeatureTutorialWidget card(kind, {}, std::nullopt, nullptr, {});
    card.adjustSize();
    EXPECT_GT(card.sizeHint().height(), 0) << int(kind);
    EXPECT_FALSE(FeatureTutorialTypeX::getTitle(kind).isEmpty()) << int(kind);
    EXPECT_FALSE(FeatureTutorialTypeX::getButtonTitle(kind).isEmpty()) << int(kind);
  }
  // This kind has no description of its own, so the text in the next check can come only from the
  // override.
  EXPECT_TRUE(FeatureTutorialWidget(FeatureTutorialType::timeSavedShare, {}, std::nullopt, nullptr, {})
                  .descriptionText()
                  .isEmpty());
  EXPECT_EQ(FeatureTutorialWidget(FeatureTutorialType::timeSavedShare, {},
                                  QStringLiteral("Paste it with ⌘ V."), nullptr, {})
                .descriptionText(),
            QStringLiteral("Paste it with ⌘ V."));
}

} // namespace
} // namespace zarizo::test
