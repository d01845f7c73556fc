// The settings window and the time-saved page, from a new user's window.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/keyboard/key_registry.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"

#include <QMenu>

namespace zarizo::test {
namespace {
// ---- Settings --------------------------------------------------------------

TEST_F(Journey, SettingsANewUserOpensTheWindowFromChatAndSearchesChannels) {
  openTab(TabType::messages);
  // Signed out Ctrl+, opens the window on the sample user; Escape closes it.
  key(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
  settle(300);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();

  // Once the user has signed in (a user record of their own in place of the
  // placeholder; the signed-in shell itself is another test's), the
  // settings window opens at the page of the current tab, as the menu's
  // "Preference" opens it.
  UserEntity user = fakeUser();
  user.id = QStringLiteral("user-1");
  container_->read(authControllerProvider)->updateState(user);
  settle(200);
  ASSERT_TRUE(MainScreenReactions::current().canOpenSettings());
  MainScreenReactions::current().openSettings();
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
  settle(500);
  // With no account connected yet the list holds General and Integrations;
  // the Integrations page offers each provider.
  ASSERT_NE(byName(QStringLiteral("integration")), nullptr) << describe();
  click(byName(QStringLiteral("integration")));
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Calendars")); })) << describe();
  EXPECT_TRUE(showsText(QStringLiteral("Mails")));

  // The General page is a click away.
  ASSERT_NE(byName(QStringLiteral("general")), nullptr) << describe();
  click(byName(QStringLiteral("general")));
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Theme")); })) << describe();
  screenshot(QStringLiteral("settings"));
  EXPECT_TRUE(showsText(QStringLiteral("Appearance")));
  EXPECT_TRUE(isUnderPointer(QStringLiteral("general")));
  // Escape closes the window.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();
}

// By the keyboard alone: Tab reaches the Theme drop-down, Space opens its
// list, Escape closes only the list and the keys stay on the drop-down,
// which opens again and takes a choice with Down and Return; Escape then
// closes the window.
TEST_F(Journey, SettingsTheKeyboardAloneChoosesFromADropDown) {
  openTab(TabType::task);
  key(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general_theme")) != nullptr; })) << describe();
  settle(300);
  const auto onTheme = [&] { return focused()->objectName() == QStringLiteral("general_theme"); };
  for (int i = 0; i < 60 && !onTheme(); ++i)
    key(Qt::Key_Tab);
  ASSERT_TRUE(onTheme()) << "Tab never reached the drop-down; " << describe();
  const auto listShown = [] {
    for (QWidget *top : QApplication::topLevelWidgets())
      for (SelectionWidget *w : top->findChildren<SelectionWidget *>())
        if (w->isVisible())
          return true;
    return false;
  };
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor(listShown)) << describe();
  key(Qt::Key_Down);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !listShown(); })) << describe();
  ASSERT_NE(byName(QStringLiteral("preferenceClose")), nullptr) << "one Escape closed the window";
  EXPECT_TRUE(onTheme()) << "the keys went to " << focused()->objectName().toStdString();
  screenshot(QStringLiteral("settings-keyboard"));

  const std::optional<ThemeMode> before = container_->read(localPrefControllerProvider)->current()->themeMode;
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor(listShown)) << describe();
  key(before == ThemeMode::dark ? Qt::Key_Up : Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] {
    return container_->read(localPrefControllerProvider)->current()->themeMode != before;
  })) << describe();
  EXPECT_TRUE(waitFor(onTheme)) << "the keys went to " << focused()->objectName().toStdString();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();
}
// ---- Time saved ------------------------------------------------------------

TEST_F(Journey, TimeSavedANewUserOpensThePageAndStepsTheWage) {
  TimeSavedButton *button = nullptr;
  ASSERT_TRUE(waitFor([&] { return (button = window_->findChild<TimeSavedButton *>()) && seen(button); }))
      << describe();
  click(button);
  TimeSavedScreen *page = nullptr;
  ASSERT_TRUE(waitFor([&] { return (page = window_->findChild<TimeSavedScreen *>()) != nullptr; }))
      << describe();
  settle(400);
  const auto wage = [&] {
    QWidget *box = byName(QStringLiteral("wageBox"));
    QString texts;
    if (box)
      for (QLabel *l : box->findChildren<QLabel *>())
        if (l->text().startsWith(QLatin1Char('$')))
          texts = l->text();
    return texts;
  };
  const QString before = wage();
  ASSERT_TRUE(before.startsWith(QLatin1Char('$'))) << before.toStdString();
  const int dollars = before.mid(1).toInt();
  // The arrows step the wage; the opposite arrow takes the step back.
  key(Qt::Key_Right);
  EXPECT_TRUE(waitFor([&] { return wage() == QStringLiteral("$%1").arg(dollars + 1); }))
      << wage().toStdString() << describe();
  key(Qt::Key_Left);
  EXPECT_TRUE(waitFor([&] { return wage() == QStringLiteral("$%1").arg(dollars); })) << wage().toStdString();
  EXPECT_TRUE(showsText(QStringLiteral("$%1").arg(dollars)));
  // Its close button closes the page: the home screen is back in front.
  click(byName(QStringLiteral("close")));
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("TimeSavedScreen")) == nullptr; })) << describe();
  screenshot(QStringLiteral("time-saved"));
  EXPECT_TRUE(showsText(QStringLiteral("Show all")));
  EXPECT_TRUE(seen(button)) << "the title bar's button is in front again";
}

} // namespace
} // namespace zarizo::test
