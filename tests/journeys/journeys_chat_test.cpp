// The Chat tab of a new user, signed out on the sample data, in a real window.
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
// ---- Chat ------------------------------------------------------------------

TEST_F(Journey, ChatANewUserMovesBetweenChannelsWritesAndSearches) {
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // Alt+Down opens the next conversation of the list.
  key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
  key(Qt::Key_Up, Qt::AltModifier);
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // Ctrl+F opens the channel search and Escape leaves it, title and all
  // (a key of the list: it is the input's own while that has the keys).
  key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) != nullptr; })) << describe();
  EXPECT_TRUE(qobject_cast<QLineEdit *>(focused()) != nullptr) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) == nullptr; })) << describe();
  EXPECT_TRUE(showsText(QStringLiteral("Chat")));

  // A message typed into the input and sent with Enter.
  QWidget *input = byName(QStringLiteral("MessageInputField"));
  ASSERT_NE(input, nullptr);
  click(input);
  type(QStringLiteral("Hello team"));
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return shownText(input).trimmed().isEmpty(); })) << "Enter sent the message";

  // Both entries of the settings menu need an account: signed out it is
  // not offered.
  EXPECT_EQ(byName(QStringLiteral("ChatSettingsButton")), nullptr);

  // Search: the button opens the field, typing filters, the button leaves.
  click(byTip(QStringLiteral("Search")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) != nullptr; })) << describe();
  type(QStringLiteral("ran"));
  EXPECT_TRUE(waitFor([&] {
    return byName(QStringLiteral("C0VRANDOM")) && !byName(QStringLiteral("C0ZGENERAL"));
  })) << describe();
  click(byTip(QStringLiteral("Search")));
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) == nullptr; })) << describe();
  EXPECT_TRUE(byName(QStringLiteral("C0ZGENERAL")) != nullptr) << "every channel is back";

  screenshot(QStringLiteral("chat"));
  EXPECT_TRUE(showsText(QStringLiteral("# design")));
}

} // namespace
} // namespace zarizo::test
