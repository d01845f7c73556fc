#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace zarizo {
namespace {

using namespace calendar_rules;

struct WeekStartCase {
  QDate today;
  int startWeekday;
  QDate expected;
};

TEST(CalendarRules, FirstWeekStartIsLatestStartWeekdayOnOrBeforeToday) {
  const WeekStartCase cases[] = {
      {QDate(2026, 12, 16), 1, QDate(2026, 12, 14)}, // Wednesday, Monday start
      {QDate(2026, 12, 16), 7, QDate(2026, 12, 13)}, // Wednesday, Sunday start
      {QDate(2026, 12, 13), 7, QDate(2026, 12, 13)}, // a Sunday is its own start
      {QDate(2026, 12, 13), 1, QDate(2026, 12, 7)},  // Sunday, Monday start: six back
      {QDate(2026, 12, 15), 3, QDate(2026, 12, 9)},  // Tuesday, Wednesday start: never forwards
      {QDate(2026, 12, 16), 3, QDate(2026, 12, 16)}, // Wednesday, Wednesday start
      {QDate(2026, 3, 31), 1, QDate(2026, 3, 30)},   // the week after the spring change
      {QDate(2026, 3, 29), 1, QDate(2026, 3, 23)},   // the change day itself (Sunday)
      {QDate(2027, 1, 1), 6, QDate(2026, 12, 26)},   // across a year
  };
  for (const WeekStartCase &c : cases)
    EXPECT_EQ(firstWeekStart(c.today, c.startWeekday), c.expected)
        << c.today.toString(Qt::ISODate).toStdString() << " start " << c.startWeekday;
}

// Wednesday 16 December 2026; no start weekday keeps the day itself.
TEST(CalendarRules, AWeekViewStartsOnTheChosenWeekdayOrOnTheDayItself) {
  const struct {
    QDate date;
    std::optional<int> start;
    QDate expected;
  } cases[] = {
      {QDate(2026, 12, 16), std::nullopt, QDate(2026, 12, 16)},
      {QDate(2026, 12, 16), 0, QDate(2026, 12, 16)}, // stored as "none"
      {QDate(2026, 12, 16), 1, QDate(2026, 12, 14)},
      {QDate(2026, 12, 20), 1, QDate(2026, 12, 14)}, // a Sunday, Monday start: six days back
      {QDate(2026, 12, 20), 7, QDate(2026, 12, 20)}, // a Sunday, Sunday start: the day itself
      {QDate(2026, 12, 14), 3, QDate(2026, 12, 9)},  // a Monday, Wednesday start: five back
      {QDate(2026, 12, 20), 3, QDate(2026, 12, 16)}, // a Sunday, Wednesday start: four back
      {QDate(2026, 12, 16), 9, QDate(2026, 12, 16)}, // out of range: none
  };
  for (const auto &c : cases)
    EXPECT_EQ(weekViewStart(c.date, c.start), c.expected)
        << c.date.toString(Qt::ISODate).toStdString() << " start " << c.start.value_or(-1);
}

struct LengthCase {
  QDate first, endExclusive;
  int days;
};

TEST(CalendarRules, AllDayLengthCountsCalendarDays) {
  const LengthCase cases[] = {
      {QDate(2026, 3, 28), QDate(2026, 3, 31), 3},   // holds the 23-hour day of the spring change
      {QDate(2026, 10, 24), QDate(2026, 10, 26), 2}, // holds the 25-hour autumn day
      {QDate(2026, 12, 16), QDate(2026, 12, 17), 1},
      {QDate(2026, 12, 16), QDate(2026, 12, 16), 1}, // an empty range still covers its day
      {QDate(2026, 12, 16), QDate(2026, 12, 10), 1},
  };
  for (const LengthCase &c : cases)
    EXPECT_EQ(allDayLengthDays(c.first, c.endExclusive), c.days)
        << c.first.toString(Qt::ISODate).toStdString();
}

TEST(CalendarRules, DraggedAllDayEventKeepsItsDaysAcrossDaylightSaving) {
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  // Three days moved onto the spring change: the durations in seconds would
  // give 71 hours and a two-day event.
  const QDateTime start = QDate(2026, 3, 20).startOfDay(berlin);
  const QDateTime end = QDate(2026, 3, 23).startOfDay(berlin);
  const DropTimes moved = droppedTimes(start, end, true, QDate(2026, 3, 28).startOfDay(berlin), true);
  EXPECT_TRUE(moved.isAllDay);
  EXPECT_EQ(moved.start.date(), QDate(2026, 3, 28));
  EXPECT_EQ(moved.end.date(), QDate(2026, 3, 31));
}

TEST(CalendarRules, DropKeepsTimedLengthAndConvertsBetweenRows) {
  const QDateTime start(QDate(2026, 12, 14), QTime(9, 0));
  const QDateTime end(QDate(2026, 12, 14), QTime(10, 30));
  const QDateTime drop(QDate(2026, 12, 16), QTime(14, 30));
  const DropTimes timed = droppedTimes(start, end, false, drop, false);
  EXPECT_EQ(timed.start, drop);
  EXPECT_EQ(timed.end, QDateTime(QDate(2026, 12, 16), QTime(16, 0)));
  const DropTimes toAllDay = droppedTimes(start, end, false, drop, true);
  EXPECT_TRUE(toAllDay.isAllDay);
  EXPECT_EQ(toAllDay.start, QDate(2026, 12, 16).startOfDay());
  EXPECT_EQ(toAllDay.end, QDate(2026, 12, 17).startOfDay());
  const DropTimes toTimed =
      droppedTimes(QDate(2026, 12, 14).startOfDay(), QDate(2026, 12, 16).startOfDay(), true, drop, false);
  EXPECT_FALSE(toTimed.isAllDay);
  EXPECT_EQ(toTimed.start.secsTo(toTimed.end), 3600);
}

TEST(CalendarRules, JoinLinksOpenOnlyForWebSchemes) {
  const std::pair<const char *, bool> cases[] = {
      {"https://meet.example.com/abc-defg", true},
      {"HTTP://zoom.example.com/j/1", true},
      {"  https://teams.example.com/l/x  ", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"zoommtg://zoom.us/join?confno=1", false},
      {"smb://host/share", false},
      {"https://", false},
      {"", false},
      {"meet.example.com/abc", false},
  };
  for (const auto &[link, opens] : cases)
    EXPECT_EQ(isOpenableJoinLink(QString::fromUtf8(link)), opens) << link;
}

TEST(CalendarRules, QuarterHourSnap) {
  const std::pair<QTime, QTime> cases[] = {
      {QTime(10, 7), QTime(10, 0)},   {QTime(10, 8), QTime(10, 15)}, {QTime(10, 0), QTime(10, 0)},
      {QTime(10, 52), QTime(10, 45)}, {QTime(10, 53), QTime(11, 0)},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(snapToQuarterHour(QDateTime(QDate(2026, 12, 16), in)).time(), out)
        << in.toString().toStdString();
  EXPECT_EQ(snapToQuarterHour(QDateTime(QDate(2026, 12, 16), QTime(23, 56))),
            QDate(2026, 12, 17).startOfDay());
}

TEST(CalendarScreenZoom, StepsStayWithinTheBounds) {
  struct Case {
    double current, delta, minimum, expected;
  };
  const Case cases[] = {
      {60, -120, 34, 63}, // wheel up grows the slots
      {60, 120, 34, 57},  // wheel down shrinks them
      {60, 0, 34, 57},    // no movement counts as down
      {299, -120, 34, 300}, {300, -120, 34, 300}, {35, 120, 34, 34},
      {34, 120, 34, 34},    {40, 120, 50, 50}, // a taller window raises the floor
  };
  for (const Case &c : cases)
    EXPECT_EQ(CalendarScreen::zoomedSlotHeight(c.current, c.delta, c.minimum), c.expected)
        << c.current << " " << c.delta;
}

TEST(CalendarScreenViews, StoredIndexIsHeldToTheList) {
  const std::pair<int, CalendarView> cases[] = {
      {-4, CalendarView::day}, {0, CalendarView::day},   {1, CalendarView::twoDays},
      {6, CalendarView::week}, {7, CalendarView::month}, {42, CalendarView::month},
  };
  for (const auto &[index, view] : cases)
    EXPECT_EQ(calendarTabViewAt(index), view) << index;
}

TEST(CalendarScreenTitle, NamesOneOrTwoMonths) {
  EXPECT_EQ(calendarTitleFor(QDate(2026, 12, 13), QDate(2026, 12, 19)), QStringLiteral("December 2026"));
  EXPECT_EQ(calendarTitleFor(QDate(2026, 11, 29), QDate(2026, 12, 5)), QStringLiteral("Nov – Dec 2026"));
  EXPECT_EQ(calendarTitleFor(QDate(2026, 12, 27), QDate(2027, 1, 2)), QStringLiteral("Dec 2026 – Jan 2027"));
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

EventEntity eventOn(const char *calendarId, const char *email, const char *type) {
  Json calendar{{"id", calendarId},
                {"name", "Cal"},
                {"background_color", "#4caf50"},
                {"foreground_color", ""},
                {"type", type}};
  if (email)
    calendar["email"] = email;
  const Json event{{"id", "e1"},
                   {"start", {{"dateTime", "2025-03-05T09:00:00Z"}}},
                   {"end", {{"dateTime", "2025-03-05T10:00:00Z"}}}};
  const bool graph = QString::fromLatin1(type) == QLatin1String("outlook");
  return EventEntity(GcalEvent::fromJson(event), std::nullopt, CalendarEntity::fromJson(calendar),
                     graph ? CalendarEntityType::microsoft : CalendarEntityType::google);
}

OAuthEntity account(OAuthType type, const char *email) {
  OAuthEntity a;
  a.type = type;
  a.email = QString::fromLatin1(email);
  return a;
}

TEST(CalendarRules, ShownEventsNeedTheirAccountAndAnIncludedCalendar) {
  const QList<OAuthEntity> both{account(OAuthType::google, "me@example.com"),
                                account(OAuthType::microsoft, "me@outlook.example")};
  const struct {
    const char *name;
    EventEntity event;
    QStringList excluded;
    QList<OAuthEntity> accounts;
    bool shown;
  } cases[] = {
      {"google calendar of a google account", eventOn("cal", "me@example.com", "google"), {}, both, true},
      {"graph calendar of a microsoft account",
       eventOn("c2", "me@outlook.example", "outlook"),
       {},
       both,
       true},
      {"excluded by its unique id",
       eventOn("cal", "me@example.com", "google"),
       {"calme@example.com"},
       both,
       false},
      {"another calendar excluded", eventOn("cal", "me@example.com", "google"), {"other"}, both, true},
      {"the account was disconnected",
       eventOn("cal", "me@example.com", "google"),
       {},
       {account(OAuthType::microsoft, "me@outlook.example")},
       false},
      {"same address, other kind",
       eventOn("cal", "me@example.com", "google"),
       {},
       {account(OAuthType::microsoft, "me@example.com")},
       false},
      {"a chat account matches nothing",
       eventOn("cal", "me@example.com", "google"),
       {},
       {account(OAuthType::slack, "me@example.com")},
       false},
      {"no account list", eventOn("cal", "me@example.com", "google"), {}, {}, false},
      {"a calendar without an address", eventOn("cal", nullptr, "google"), {}, both, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isShownEvent(c.event, c.excluded, c.accounts), c.shown) << c.name;
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(CalendarRules, OnlyAltAloneDuplicatesADrop) {
  using K = LogicalKeyboardKey;
  const std::pair<LogicalKeyList, bool> cases[] = {
      {{}, false},
      {{K::alt()}, true},
      {{K::altLeft()}, true},
      {{K::alt(), K::shift()}, false},
      {{K::meta(), K::alt()}, false},
      {{K::shift()}, false},
  };
  for (const auto &[held, duplicate] : cases)
    EXPECT_EQ(isDuplicateDrop(held), duplicate) << held.size();
}

CalendarEntity calendarNamed(const char *id, const char *email) {
  CalendarEntity c;
  c.id = QString::fromLatin1(id);
  c.email = QString::fromLatin1(email);
  c.backgroundColor = QStringLiteral("#123456");
  return c;
}

TEST(CalendarRules, NewEventsGoToTheDefaultThenTheLastUsedThenTheFirstCalendar) {
  CalendarListMap map;
  map[QStringLiteral("a@x")] = {calendarNamed("one", "a@x"), calendarNamed("two", "a@x")};
  map[QStringLiteral("b@x")] = {calendarNamed("three", "b@x")};
  const struct {
    std::optional<QString> defaultId;
    QStringList lastUsed;
    const char *expected;
  } cases[] = {
      {QStringLiteral("threeb@x"), {QStringLiteral("twoa@x")}, "three"},
      {QString(), {QStringLiteral("twoa@x")}, "two"}, // an empty default counts as none
      {std::nullopt, {QStringLiteral("gone")}, "one"},
      {QStringLiteral("gone"), {}, "one"},
  };
  for (const auto &c : cases) {
    const std::optional<CalendarEntity> picked = calendarForNewEvents(map, c.defaultId, c.lastUsed);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->id, QString::fromLatin1(c.expected));
  }
  EXPECT_FALSE(calendarForNewEvents({}, std::nullopt, {}));
}

TEST(CalendarRules, PopupsOpenBesideTheirAnchorAndFlipAtTheRightEdge) {
  const QRectF anchor(500, 200, 100, 40);
  EXPECT_EQ(popupBeside(anchor, 276, 1400), QPoint(610, 198));
  // 600 + 276 + 10 + 16 = 902 passes an edge at 900: to the left.
  EXPECT_EQ(popupBeside(anchor, 276, 900), QPoint(500 - 276 - 10, 198));
  EXPECT_EQ(popupBeside(anchor, 276, 902), QPoint(610, 198));
  EXPECT_EQ(popupBeside(anchor, 276, 1400, 38), QPoint(610, 160));
}

} // namespace
} // namespace zarizo
