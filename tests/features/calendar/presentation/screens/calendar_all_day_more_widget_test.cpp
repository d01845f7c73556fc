// The all-day overflow list: its order, title and day-view button.
#include "features/calendar/presentation/screens/calendar_all_day_more_widget.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

EventEntity event(const char *id, const char *calendarId, const QString &start, const QString &end,
                  bool allDay = false) {
  Json calendar{{"id", calendarId},          {"name", "Cal"},
                {"email", "me@example.com"}, {"background_color", "#4caf50"},
                {"foreground_color", ""},    {"type", "google"}};
  const char *key = allDay ? "date" : "dateTime";
  const Json payload{{"id", id},
                     {"summary", id},
                     {"start", {{key, start.toStdString()}}},
                     {"end", {{key, end.toStdString()}}}};
  return EventEntity(GcalEvent::fromJson(payload), std::nullopt, CalendarEntity::fromJson(calendar),
                     CalendarEntityType::google);
}

QString at(int hour, int minute = 0) {
  return QDateTime(QDate(2026, 4, 14), QTime(hour, minute)).toOffsetFromUtc(0).toString(Qt::ISODate);
}

std::vector<std::string> ids(const std::vector<EventEntity> &events) {
  std::vector<std::string> out;
  for (const EventEntity &e : events)
    out.push_back(e.eventId().value_or(QString()).toStdString());
  return out;
}

TEST(CalendarAllDayMoreTest, AllDayFirstThenByTimeThenByIdsWithinAndAcrossCalendars) {
  std::vector<EventEntity> events = {
      event("t2", "cal", at(11), at(12)),
      event("a3", "cal", "2026-04-14", "2026-04-15", true),
      event("t1", "cal", at(9), at(10)),
      event("a1", "cal", "2026-04-14", "2026-04-16", true),
      event("a2", "cal", "2026-04-13", "2026-04-15", true),
      event("sameB", "zeta", at(13), at(14)),
      event("sameA", "alpha", at(13), at(14)),
      event("y2", "cal", at(15), at(16)),
      event("y1", "cal", at(15), at(16)),
  };
  const std::vector<EventEntity> sorted = sortedForOverflow(events);
  const std::vector<std::string> order = ids(sorted);
  // All-day ones first (all at midnight: by id on their one calendar), then
  // timed ones by time, equal times by calendar id across calendars and by
  // event id within one.
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "a3", "t1", "t2", "sameA", "sameB", "y1", "y2"}));
}

TEST(CalendarAllDayMoreTest, TitleAndGoToDayViewClosesBeforeTheHostMoves) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  bool closedFirst = false;
  std::optional<QDate> went;
  ContextMenu *popup = nullptr;
  auto *list = new CalendarAllDayMoreWidget(TabType::calendar, {event("t1", "cal", at(9), at(10))},
                                            QDate(2026, 4, 14), [&](const QDate &d) {
                                              closedFirst = popup && popup->isClosed();
                                              went = d;
                                            });
  EXPECT_EQ(list->titleText(), QStringLiteral("14 TUE"));
  ASSERT_EQ(list->tiles().size(), 1u);
  ContextMenuRequest request;
  request.child = list;
  request.context = &window;
  request.width = 200;
  popup = ContextMenuZone::showContextMenu(std::move(request));
  ASSERT_NE(popup, nullptr);
  list->goToDayViewButton()->onTap();
  EXPECT_EQ(went, QDate(2026, 4, 14));
  EXPECT_TRUE(closedFirst);
}

} // namespace
} // namespace zarizo
