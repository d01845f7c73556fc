// The home calendar as the host of inbox row drops: a row released on a
// time opens the task create popup there with the row's texts; a release
// beside the dates opens nothing but still counts the switch.
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/inbox/presentation/inbox_calendar_host.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "platform/state/provider_container.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

namespace zarizo {
namespace inbox_host_test {

struct Switches : ContextSwitchRecorder {
  QStringList seen;
  void onOpenMail(const QString &host) override { seen << QStringLiteral("mail:") + host; }
  void onOpenExternalMessageLink(const QString &team) override { seen << QStringLiteral("chat:") + team; }
};

class InboxCalendarHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    authStateListenable().setValue(false);
    ContextSwitchRecorder::install(&switches_);
    container_ = std::make_shared<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    window_ = new QWidget;
    window_->resize(1200, 800);
    screen_ = new TaskCalendarScreen(TabType::home, window_);
    screen_->setGeometry(window_->rect());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    QTest::qWait(50);
  }
  void TearDown() override {
    delete window_;
    keepAuth_.cancel();
    setCurrentContainer(nullptr);
    ContextSwitchRecorder::install(nullptr);
  }
  // A point over the hours of the middle day, in the list's content units.
  QPointF overTheHours() const {
    const ZarizoCalendar &c = screen_->calendar();
    return QPointF(c.mapTo(window_, QPoint(c.width() / 2, c.height() * 3 / 4)));
  }
  Switches switches_;
  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  QWidget *window_ = nullptr;
  TaskCalendarScreen *screen_ = nullptr;
};

InboxEntity mailRow(std::optional<QString> summary) {
  InboxEntity row;
  row.title = QStringLiteral("Quarterly numbers");
  row.description = QStringLiteral("Please look at the figures");
  LinkedMailEntity mail;
  mail.hostMail = QStringLiteral("me@example.com");
  row.linkedMail = mail;
  if (summary) {
    auto suggestion = std::make_shared<InboxSuggestionEntity>();
    suggestion->summary = summary;
    row.suggestion = suggestion;
  }
  return row;
}

InboxSimpleTaskCreateWidget *openPopup(QWidget *window) {
  InboxSimpleTaskCreateWidget *popup = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (popup = window->findChild<InboxSimpleTaskCreateWidget *>()) != nullptr; }, 2000));
  return popup;
}

TEST_F(InboxCalendarHostTest, ARowReleasedOnATimeOpensATaskPopupWithItsTexts) {
  const struct {
    std::optional<QString> summary;
    QString title;
  } cases[] = {{std::nullopt, QStringLiteral("Quarterly numbers")},
               {QStringLiteral("Check the figures"), QStringLiteral("Check the figures")}};
  for (const auto &c : cases) {
    InboxCalendarDrop drop(screen_->calendarController(), homeCalendarDropServices(screen_));
    const InboxEntity row = mailRow(c.summary);
    drop.onDragUpdate(row, overTheHours());
    drop.onDragEnd(row, overTheHours(), true);
    InboxSimpleTaskCreateWidget *popup = openPopup(window_);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isEvent());
    ASSERT_NE(popup->taskPopup(), nullptr);
    // The row's text stands as the title until the user types another.
    EXPECT_EQ(popup->taskPopup()->titleField()->placeholderText(), c.title);
    EXPECT_EQ(popup->taskPopup()->descriptionField()->toPlainText(),
              QStringLiteral("Please look at the figures"));
    screen_->onRemoveCreateShadow();
    delete popup;
    QTest::qWait(20);
  }
  EXPECT_EQ(switches_.seen, (QStringList{"mail:me@example.com", "mail:me@example.com"}));
}

TEST_F(InboxCalendarHostTest, ARowReleasedBesideTheDatesOpensNothingButCountsTheSwitch) {
  InboxCalendarDrop drop(screen_->calendarController(), homeCalendarDropServices(screen_));
  const InboxEntity row = mailRow(std::nullopt);
  // Dragged over the hours, released above them on the app bar.
  drop.onDragUpdate(row, overTheHours());
  drop.onDragEnd(row, QPointF(screen_->mapTo(window_, QPoint(400, 10))), true);
  QTest::qWait(50);
  EXPECT_EQ(window_->findChild<InboxSimpleTaskCreateWidget *>(), nullptr);
  EXPECT_EQ(switches_.seen, (QStringList{"mail:me@example.com"}));
}

} // namespace inbox_host_test
} // namespace zarizo
