// The Mail tab of a new user, signed out on the sample data, in a real window.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/keyboard/key_registry.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/main_screen/main_screen_reactions.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"

#include <QMenu>

namespace zarizo::test {
namespace {
// ---- Mail ------------------------------------------------------------------

TEST_F(Journey, MailANewUserReadsSelectsSearchesAndComposes) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).size() >= 3;
  })) << describe();

  // A click opens the first mail; Down opens the next one.
  QWidget *first =
      shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).front();
  click(first);
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  const QString firstId = list->rows().front().id().value_or(QString());
  const QString secondId = list->rows().at(1).id().value_or(QString());
  EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == firstId; })) << describe();
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == secondId; })) << describe();

  // Shift+Down selects the open mail and the next one.
  key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(list->selection().selectedItemIds().size(), 2) << describe();
  // Escape drops the selection.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return list->selection().selectedItemIds().isEmpty(); })) << describe();

  // The search button opens the search field; Escape leaves it.
  click(byName(QStringLiteral("mailSearchButton")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("mailSearchBar")) != nullptr; })) << describe();
  type(QStringLiteral("invoice"));
  key(Qt::Key_Return);
  settle(600);
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("mailSearchButton")) != nullptr; })) << describe();

  // Compose opens the compose window.
  click(byName(QStringLiteral("mailMainButton")));
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("New Message")); })) << describe();

  screenshot(QStringLiteral("mail"));
  EXPECT_TRUE(showsText(QStringLiteral("Compose")));
  EXPECT_TRUE(isUnderPointer(QStringLiteral("mailMainButton")));
}

} // namespace
} // namespace zarizo::test
