// A new user's inbox rows and the settings window, signed out on the sample
// data, with real clicks and keys.
#include "journey_world.h"

#include "features/inbox/presentation/inbox_list_model.h"
#include "features/inbox/presentation/inbox_list_screen.h"
#include "features/preference/application/local_pref_controller.h"

namespace zarizo::test {
namespace {

// Helpers look the screen up again on each call, so a test keeps no pointer to it across clicks. A
// test waits for the inbox before it uses the helpers that dereference it.
class InboxSettingsJourney : public Journey {
protected:
  void TearDown() override {
    // The theme is process-wide: the next journey starts in the light.
    Utils::setThemeMode(ThemeMode::system);
    Journey::TearDown();
  }
  // Gives the first inbox screen in the window that is seen, passing over hidden ones, or null.
  // clickRow and listed use the result without a check.
  InboxListScreen *inboxScreen() const {
    for (InboxListScreen *s : window_->findChildren<InboxListScreen *>())
      if (seen(s))
        return s;
    return nullptr;
  }
  InboxListModel *inbox() const { return inboxScreen() ? &inboxScreen()->model() : nullptr; }
  // Clicks the row at a position of the display order.
  void clickRow(int position) {
    // Position 0 is the first row under the current filter. A failed assertion here leaves only
    // this helper, and the calling test goes on.
    InboxListView *list = inboxScreen()->list();
    const QRect r = list->rowRect(position);
    ASSERT_FALSE(r.isEmpty()) << describe();
    // The row's rectangle is in the list's own coordinates, so its centre is mapped to the window
    // before the click.
    click(list->mapTo(window_.get(), r.center()));
  }
  void showFilter(const QString &name) {
    click(byName(QStringLiteral("InboxFilter_") + name));
    settle(200);
  }
  bool listed(const QString &rowId) const {
    for (const InboxEntity &row : inbox()->navigationInboxes())
      if (row.id == rowId)
        return true;
    return false;
  }
};

TEST_F(InboxSettingsJourney, AMailRowOpensItsLinkedViewAndUnreadKeepsAReadRow) {
  // The null check comes first because the inbox may not be on screen yet while this polls.
  ASSERT_TRUE(waitFor([&] { return inbox() && inbox()->navigationInboxes().size() >= 2; }, 8000))
      << describe();
  // A mail row shows the bar of a mail seen from the inbox.
  showFilter(QStringLiteral("Mail"));
  ASSERT_TRUE(waitFor([&] { return !inbox()->navigationInboxes().empty(); })) << describe();
  clickRow(0);
  EXPECT_TRUE(waitFor(
      [&] { return byName(QStringLiteral("mail_detail_screen_remove_from_inbox_false")) != nullptr; }, 4000))
      << describe();
  EXPECT_NE(byName(QStringLiteral("mail_detail_screen_open_in_mail_tab")), nullptr) << describe();
  EXPECT_NE(byName(QStringLiteral("mail_detail_screen_open_in_web")), nullptr) << describe();
  EXPECT_EQ(byName(QStringLiteral("mail_detail_screen_trash_spam_false")), nullptr) << describe();
  screenshot(QStringLiteral("inbox-linked-mail"));
  // The detail has to be gone before the next filter is chosen, so the wait follows the key at
  // once.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDetailScrim")) == nullptr; })) << describe();

  // Under Unread an opened row is read and stays listed until Unread is
  // chosen again.
  showFilter(QStringLiteral("Unread"));
  ASSERT_TRUE(waitFor([&] { return !inbox()->navigationInboxes().empty(); })) << describe();
  const std::size_t unread = inbox()->navigationInboxes().size();
  // A copy, not a reference, so the id can still be compared after opening the row changes the
  // model's list.
  const InboxEntity first = inbox()->navigationInboxes().front();
  clickRow(0);
  ASSERT_TRUE(waitFor([&] { return inbox()->openedInbox().has_value(); })) << describe();
  // The row is already open here. The extra time lets a late removal happen, which would otherwise
  // come after the checks and go unnoticed.
  settle(800);
  EXPECT_TRUE(listed(first.id)) << describe();
  EXPECT_EQ(inbox()->navigationInboxes().size(), unread) << describe();
  EXPECT_FALSE(showsText(QStringLiteral("You're all set!"))) << describe();
  // Shows that the row stayed listed under Unread itself, not because the filter had changed.
  EXPECT_EQ(inbox()->inboxFilter(), InboxFilterType::unread);
}

TEST_F(InboxSettingsJourney, TheSearchButtonTakesTheKeysTypedRightAfterIt) {
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxSearchButton")) != nullptr; })) << describe();
  click(byName(QStringLiteral("InboxSearchButton")));
  // No wait stands between the click and the typing on purpose: the field must have the focus by
  // the time the first key arrives, or letters are lost.
  type(QStringLiteral("budget"));
  QLineEdit *field = qobject_cast<QLineEdit *>(focused());
  ASSERT_NE(field, nullptr) << describe();
  EXPECT_EQ(field->text(), QStringLiteral("budget"));
  // Escape in the field leaves search.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDayPicker")) != nullptr; })) << describe();
}

TEST_F(InboxSettingsJourney, SignedOutTheSettingsWindowSwitchesToDark) {
  // Starting in the dark would let the later wait for dark mode pass without any click.
  ASSERT_FALSE(ThemeContext::isDarkMode());
  key(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
  settle(300);
  click(byName(QStringLiteral("general")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general_theme")) != nullptr; })) << describe();
  EXPECT_TRUE(showsText(QStringLiteral("Not signed in"))) << describe();
  click(byName(QStringLiteral("general_theme")));
  QWidget *dark = nullptr;
  // The condition also stores the widget it finds, so the click goes to the very one the wait saw.
  ASSERT_TRUE(waitFor([&] { return (dark = byText(QStringLiteral("Dark"))) != nullptr; })) << describe();
  click(dark);
  EXPECT_TRUE(waitFor([&] { return ThemeContext::isDarkMode(); })) << describe();
  // The theme on screen and the stored preference are checked separately, since one could change
  // without the other.
  const LocalPrefEntity *prefs = container_->read(localPrefControllerProvider)->current();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->themeMode, ThemeMode::dark);
  screenshot(QStringLiteral("settings-signed-out-dark"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();
}

} // namespace
} // namespace zarizo::test
