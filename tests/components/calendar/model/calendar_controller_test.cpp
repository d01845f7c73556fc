// The controller, its hooks and the notifiers of the engine.
#include "calendar_test_support.h"
#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_view_ops.h"

#include <gtest/gtest.h>

using namespace zarizo;
using zarizo::test::at;

namespace {

TEST(CalendarControllerTest, SetPropertiesNotifiesOnChangesOnly) {
  // Fields a row leaves out of its changes keep their defaults and count as not given.
  struct Case {
    const char *name;
    CalendarPropertyChanges changes;
    std::vector<QString> expected;
  };
  // Each row starts from a week view with 5 March selected. An equal view stays silent while an
  // equal selected date does not, and a given changeKey takes the place of "update".
  const std::vector<Case> cases = {
      {"nothing given", {}, {}},
      {"same view", {.view = CalendarView::week}, {}},
      {"other view", {.view = CalendarView::month}, {QStringLiteral("update")}},
      {"same selected date still notifies", {.selectedDate = at(2025, 3, 5)}, {QStringLiteral("update")}},
      {"move key",
       {.displayDate = at(2025, 4, 1), .changeKey = QStringLiteral("move")},
       {QStringLiteral("move")}},
      {"several at once notify once",
       {.selectedDate = at(2025, 3, 5), .tappedDate = at(2025, 3, 5), .view = CalendarView::day},
       {QStringLiteral("update")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CalendarController controller;
    // The start state is written straight to the fields, before the listener is added, so the
    // recorded keys come from setProperties alone.
    controller.view = CalendarView::week;
    controller.selectedDate = at(2025, 3, 5);
    std::vector<QString> keys;
    controller.addPropertyListener([&](const QString &key) { keys.push_back(key); });
    controller.setProperties(c.changes);
    EXPECT_EQ(keys, c.expected);
  }
}

TEST(CalendarControllerTest, UnboundHooksAnswerTheirEmptyValue) {
  CalendarController controller;
  // Calls without an answer just have to return while nothing is bound. The getters below fall
  // back to no value, an empty list, zero or false.
  controller.forward();
  controller.showCreateShadow(at(2025, 3, 5, 9), at(2025, 3, 5, 10), false, QPointF(1, 2), [](QRectF) {});
  EXPECT_FALSE(controller.getCurrentTargetedDisplayDate().has_value());
  EXPECT_TRUE(controller.getCurrentVisibleDates().empty());
  EXPECT_EQ(controller.getCurrentScrollPositionRatio(), 0.0);
  EXPECT_FALSE(controller.getInboxDragIsAllDay());
  EXPECT_FALSE(controller.isAppointmentCreateViewVisible());
  // Once a handler is bound, its answer replaces the fallback.
  controller.getCurrentScrollPositionRatio.bind([] { return 0.25; });
  EXPECT_EQ(controller.getCurrentScrollPositionRatio(), 0.25);
}

TEST(CalendarControllerTest, ListenersChangedDuringANotificationGetASnapshot) {
  CalendarController controller;
  std::vector<std::string> calls;
  // Declared ahead of the listener because the lambda captures it by reference: the token is only
  // assigned after registration and is read when the listener runs.
  int self = 0;
  self = controller.addPropertyListener([&](const QString &) {
    calls.push_back("removes itself and adds one");
    // The lambda goes on using its captures after this call, so the notifier must keep a running
    // listener alive even when it has just been removed.
    controller.removePropertyListener(self);
    controller.addPropertyListener([&](const QString &) { calls.push_back("added"); });
  });
  controller.addPropertyListener([&](const QString &) { calls.push_back("second"); });
  controller.notifyPropertyListeners(QStringLiteral("update"));
  // Removing the first listener does not make the pass skip the second, and the one added on the
  // way waits for the next pass.
  EXPECT_EQ(calls, (std::vector<std::string>{"removes itself and adds one", "second"}));
  calls.clear();
  controller.notifyPropertyListeners(QStringLiteral("update"));
  // The second pass runs in order of registration: the added listener comes after "second", and
  // the removed one is gone.
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "added"}));

  AppointmentItemSource source;
  int notified = 0;
  int token = 0;
  token = source.addListener([&](ItemSourceChange change, const std::vector<int> &) {
    ++notified;
    EXPECT_EQ(change, ItemSourceChange::reset);
    source.removeListener(token);
  });
  source.addListener([&](ItemSourceChange, const std::vector<int> &) { ++notified; });
  source.notifyListeners(ItemSourceChange::reset, {});
  source.notifyListeners(ItemSourceChange::reset, {});
  // The first round reaches both listeners and the second only the one that stayed: 2 + 1 = 3.
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(source.listenerCount(), 1);
}

TEST(CalendarControllerTest, UnsetCallbacksAreNotCalled) {
  // There is nothing to compare for the empty set; the three calls pass by returning.
  CalendarCallbacks none;
  CalendarViewOps::raiseCalendarTapCallback(none, at(2025, 3, 5), std::nullopt,
                                            CalendarHitTarget::calendarCell, {}, {}, std::nullopt);
  CalendarViewOps::raiseViewChangedCallback(none);
  CalendarViewOps::raiseAppointmentResizeEndCallback(none, {}, at(2025, 3, 5), at(2025, 3, 5, 1));
  CalendarCallbacks set;
  int taps = 0;
  set.onTap = [&](const CalendarTapInfo &info) {
    ++taps;
    EXPECT_EQ(info.targetElement, CalendarHitTarget::appointment);
    // ASSERT leaves only the lambda, not the test, which is allowed as the lambda returns void.
    ASSERT_TRUE(info.rect.has_value());
  };
  CalendarViewOps::raiseCalendarTapCallback(set, at(2025, 3, 5), std::vector<std::any>{},
                                            CalendarHitTarget::appointment, {}, {}, QRectF(0, 0, 10, 10));
  // Without this count the checks inside the callback would go unnoticed if it were not called.
  EXPECT_EQ(taps, 1);
}

TEST(CalendarControllerTest, ViewKindsAndTheirDates) {
  EXPECT_EQ(datesShown(CalendarView::twoDays), 2);
  EXPECT_EQ(datesShown(CalendarView::threeDays), 3);
  // The enum does not follow the number of days: threeDays comes before twoDays, so its integer
  // value can't be used to compare lengths.
  EXPECT_LT(static_cast<int>(CalendarView::threeDays), static_cast<int>(CalendarView::twoDays));
  EXPECT_EQ(datesShown(CalendarView::workWeek), 5);
  EXPECT_EQ(toString(CalendarView::timelineWorkWeek), QStringLiteral("CalendarView.timelineWorkWeek"));
  EXPECT_EQ(toString(CalendarHitTarget::moreAppointmentRegion),
            QStringLiteral("CalendarHitTarget.moreAppointmentRegion"));
  EXPECT_TRUE(isTimelineView(CalendarView::timelineMonth));
  // The schedule does not count as a timeline view.
  EXPECT_FALSE(isTimelineView(CalendarView::schedule));
}

} // namespace
