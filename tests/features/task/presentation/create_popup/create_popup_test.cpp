#include "features/calendar/presentation/event_editor/mobile_calendar_edit_widget.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/widgets/mobile_task_edit_widget.h"
#include "support/print_qstring.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

QDateTime on(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

EventEditorEnv envWith(bool writable) {
  EventEditorEnv env;
  env.user.id = QStringLiteral("user-1");
  env.now = on(2025, 3, 12, 10, 50);
  env.deviceTimeZone = QStringLiteral("Europe/Berlin");
  CalendarEntity c;
  c.id = QStringLiteral("work");
  c.name = QStringLiteral("Work");
  c.email = QStringLiteral("ada@example.com");
  c.backgroundColor = QStringLiteral("#4285f4");
  c.type = CalendarEntityType::google;
  c.modifiable = writable;
  env.calendars = {c};
  env.prefs = LocalPrefEntity{};
  OAuthEntity account;
  account.email = *c.email;
  env.prefs->calendarOAuths = QList<OAuthEntity>{account};
  return env;
}

InboxSimpleTaskCreateParams range(bool isEvent, bool allDay = false) {
  InboxSimpleTaskCreateParams p;
  p.isEvent = isEvent;
  p.isAllDay = allDay;
  p.startDate = allDay ? on(2025, 3, 12) : on(2025, 3, 12, 10);
  p.endDate = allDay ? on(2025, 3, 12) : on(2025, 3, 12, 11);
  p.tab = TabType::home;
  return p;
}

TEST(CreatePopup, ATitleTypedInOneModeIsThereInTheOther) {
  InboxSimpleTaskCreateWidget w(range(false), envWith(true));
  ASSERT_TRUE(w.hasSwitch());
  ASSERT_TRUE(w.taskPopup());
  w.show();
  w.taskPopup()->titleField()->setPlainText(QStringLiteral("Call the bank"));
  w.switchToEvent(); // Ctrl+E
  ASSERT_TRUE(w.eventPopup());
  EXPECT_EQ(w.eventPopup()->state().title, QStringLiteral("Call the bank"));
  EXPECT_EQ(w.eventPopup()->titleField()->toPlainText(), QStringLiteral("Call the bank"));
  w.eventPopup()->titleField()->setPlainText(QStringLiteral("Call the bank today"));
  w.switchToTask(); // Ctrl+T
  ASSERT_TRUE(w.taskPopup());
  EXPECT_EQ(w.taskPopup()->state().title, QStringLiteral("Call the bank today"));
  // Switching wrote nothing: the hosted popups were only replaced.
  EXPECT_FALSE(w.eventPopup());
}

// The task half's card fills the popup's frame as the event half's does:
// no empty strip beside or below it.
TEST(CreatePopup, BothHalvesFillTheFrame) {
  InboxSimpleTaskCreateWidget w(range(true), envWith(true));
  w.show();
  // The room the frame leaves right of and below a half's card.
  const auto gaps = [&w](const char *card) {
    QWidget *c = w.findChild<QWidget *>(QString::fromLatin1(card));
    EXPECT_NE(c, nullptr) << card;
    if (!c)
      return QSize();
    QTest::qWait(0);
    const QRect r(c->mapTo(&w, QPoint()), c->size());
    return QSize(w.width() - r.right() - 1, w.height() - r.bottom() - 1);
  };
  ASSERT_TRUE(w.eventPopup());
  const QSize event = gaps("taskLinkedChatGuideKey");
  w.switchToTask();
  ASSERT_TRUE(w.taskPopup());
  const QSize task = gaps("taskLinkedMailGuideKey");
  EXPECT_EQ(task.width(), event.width()) << "beside the card";
  EXPECT_EQ(task.height(), event.height()) << "below the card";
}

TEST(CreatePopup, WithoutAWritableCalendarThereIsNoSwitchAndOnlyTheTaskPopup) {
  InboxSimpleTaskCreateWidget w(range(true), envWith(false));
  EXPECT_FALSE(w.hasSwitch());
  EXPECT_FALSE(w.isEvent());
  EXPECT_TRUE(w.taskPopup());
  EXPECT_FALSE(w.findChild<QWidget *>(QStringLiteral("eventMode")));
}

TEST(CreatePopup, AnAllDayRangeRemembersTheNextQuarterHourAsItsTimes) {
  InboxSimpleTaskCreateWidget w(range(false, true), envWith(true));
  EXPECT_EQ(w.savedStartDate(), on(2025, 3, 12, 11));
  EXPECT_EQ(w.savedEndDate(), on(2025, 3, 12, 12));
}

TEST(CreateForm, TheFieldsSurviveASwitchAndTheBorrowedScrollAreaStays) {
  auto *sheet = new QScrollArea();
  {
    MobileTaskCreateParams p;
    p.isEvent = false;
    p.startDate = on(2025, 3, 12, 10);
    p.endDate = on(2025, 3, 12, 11);
    p.description = QStringLiteral("  from   the\u200b  mail \n");
    p.titleHint = QStringLiteral("Subject of the mail");
    p.scrollController = sheet;
    MobileTaskCreateWidget w(p, envWith(true));
    ASSERT_TRUE(w.showsSwitch());
    EXPECT_EQ(w.description(), QStringLiteral("from the mail"));
    auto *task = qobject_cast<MobileTaskEditWidget *>(w.form());
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->titleField()->toPlainText().isEmpty());
    task->titleField()->setPlainText(QStringLiteral("Pay invoice"));
    w.setEventMode(true);
    auto *event = qobject_cast<MobileCalendarEditWidget *>(w.form());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->titleField()->toPlainText(), QStringLiteral("Pay invoice"));
    EXPECT_EQ(event->state().description, QStringLiteral("from the mail"));
    EXPECT_EQ(event->state().startDate, on(2025, 3, 12, 10));
    EXPECT_EQ(event->state().endDate, on(2025, 3, 12, 11));
    event->state().toggleAllDay();
    w.setEventMode(false);
    task = qobject_cast<MobileTaskEditWidget *>(w.form());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->titleField()->toPlainText(), QStringLiteral("Pay invoice"));
    EXPECT_TRUE(task->state().isAllDay);
  }
  QTest::qWait(0);
  // The sheet's scroll area belongs to the sheet.
  EXPECT_NO_FATAL_FAILURE(sheet->verticalScrollBar());
  delete sheet;
}

TEST(CreateForm, NoCalendarAccountNoSwitch) {
  EventEditorEnv env = envWith(true);
  env.prefs->calendarOAuths = QList<OAuthEntity>{};
  MobileTaskCreateParams p;
  p.isEvent = true;
  p.startDate = on(2025, 3, 12, 10);
  p.endDate = on(2025, 3, 12, 11);
  MobileTaskCreateWidget w(p, env);
  EXPECT_FALSE(w.showsSwitch());
  EXPECT_TRUE(qobject_cast<MobileTaskEditWidget *>(w.form()));
  env.prefs.reset(); // still loading
  MobileTaskCreateWidget loading(p, env);
  EXPECT_FALSE(loading.showsSwitch());
}

} // namespace
} // namespace zarizo::test
