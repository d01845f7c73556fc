#include "features/inbox/presentation/inbox_calendar_drop.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// A calendar whose inbox-drag hooks record what they were asked, with the
// shadow standing on a time only where the case says.
struct FakeCalendar {
  CalendarController controller;
  std::vector<QString> calls;
  std::optional<WallTime> shadowTime;
  bool allDay = false;
  FakeCalendar() {
    controller.showInboxDragShadow.bind(
        [this](QPointF p, int minutes, quint32 argb, std::function<void(QRectF)>) {
          calls.push_back(
              QStringLiteral("show %1,%2 %3m %4").arg(p.x()).arg(p.y()).arg(minutes).arg(argb, 0, 16));
        });
    controller.endInboxDragShadow.bind([this] { calls.push_back(QStringLiteral("end")); });
    controller.getInboxDragTime.bind([this] { return shadowTime; });
    controller.getInboxDragIsAllDay.bind([this] { return allDay; });
  }
};

struct DropCase {
  const char *name;
  std::vector<QPointF> moves; // content points; x < 0 is off the calendar
  QPointF endAt;
  bool released;
  bool signedIn;
  bool shadowOnATime;
  std::optional<int> duration;
  std::vector<QString> calls;
  bool dropped;
  bool logged;
};

TEST(InboxCalendarDrop, MovesShowTheShadowAndOnlyAReleaseOnATimeDrops) {
  const WallTime at = WallTime::fromDayNumber(20000).plusSeconds(15 * 3600);
  const DropCase cases[] = {
      {"drop signed out",
       {{300, 200}},
       {300, 200},
       true,
       false,
       true,
       std::nullopt,
       {"show 300,200 60m ffe53935", "show 300,200 60m ffe53935", "end"},
       true,
       true},
      {"drop signed in logs nothing",
       {{300, 200}},
       {300, 200},
       true,
       true,
       true,
       30,
       {"show 300,200 30m ffe53935", "show 300,200 30m ffe53935", "end"},
       true,
       false},
      {"cancel only removes the shadow",
       {{300, 200}},
       {300, 200},
       false,
       false,
       true,
       std::nullopt,
       {"show 300,200 60m ffe53935", "end"},
       false,
       false},
      {"released off the calendar",
       {{300, 200}, {-5, 200}},
       {-5, 200},
       true,
       false,
       true,
       std::nullopt,
       {"show 300,200 60m ffe53935", "end", "end"},
       false,
       false},
      {"shadow outside the shown days",
       {{300, 200}},
       {300, 200},
       true,
       false,
       false,
       std::nullopt,
       {"show 300,200 60m ffe53935", "show 300,200 60m ffe53935", "end"},
       false,
       false},
      {"never over the calendar",
       {{-5, 10}},
       {-5, 10},
       true,
       false,
       true,
       std::nullopt,
       {"end"},
       false,
       false},
  };
  for (const DropCase &c : cases) {
    SCOPED_TRACE(c.name);
    FakeCalendar calendar;
    if (c.shadowOnATime)
      calendar.shadowTime = at;
    int drops = 0;
    QStringList events;
    InboxCalendarDrop::Services s;
    s.toCalendar = [](QPointF p) -> std::optional<QPointF> {
      if (p.x() < 0)
        return std::nullopt;
      return p;
    };
    s.taskDurationMinutes = [&] { return c.duration; };
    s.isSignedIn = [&] { return c.signedIn; };
    s.logEvent = [&](const QString &e) { events << e; };
    s.onDrop = [&](const InboxEntity &, WallTime t, bool) {
      EXPECT_EQ(t, at);
      ++drops;
    };
    InboxCalendarDrop drop(calendar.controller, s);
    const InboxListView::Hooks hooks = drop.hooks();
    InboxEntity row;
    row.id = QStringLiteral("r1");
    for (const QPointF &p : c.moves)
      hooks.onDragUpdate(row, p);
    hooks.onDragEnd(row, c.endAt, c.released);
    EXPECT_EQ(calendar.calls, c.calls);
    EXPECT_EQ(drops, c.dropped ? 1 : 0);
    EXPECT_EQ(events, c.logged ? QStringList{"onboarding_drag_drop"} : QStringList{});
  }
}

} // namespace
} // namespace zarizo
