#include "calendar_world.h"

#include "../../../components/recurrence/scoped_time_zone.h"

#include <QRegularExpression>

namespace zarizo::test {
namespace {

using namespace recurring_event_edit;

// --- the arithmetic ----------------------------------------------------------

struct ShiftCase {
  const char *name;
  QDateTime series, shown, dropped, expected;
};

class ShiftTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftTest, WholeDaysKeepTheDroppedWallClockTime) {
  ScopedTimeZone berlin("Europe/Berlin");
  const ShiftCase &c = GetParam();
  const QDateTime got = shiftedByDays(c.series, c.shown, c.dropped);
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(got.time(), c.dropped.time());
}

// Daylight saving time starts in Berlin on 29 March 2026 and ends on 26 October 2025.
const ShiftCase kShiftCases[] = {
    {"OneDayAcrossSpringForward", at(2026, 3, 23, 9), at(2026, 3, 28, 9), at(2026, 3, 29, 14, 30),
     at(2026, 3, 24, 14, 30)},
    {"ThreeDaysAcrossSpringForward", at(2026, 3, 20, 9), at(2026, 3, 27, 9), at(2026, 3, 30, 9),
     at(2026, 3, 23, 9)},
    {"BackwardsAcrossFallBack", at(2025, 10, 20, 9), at(2025, 10, 27, 9), at(2025, 10, 24, 8),
     at(2025, 10, 17, 8)},
    {"SameDayOtherTime", at(2025, 12, 1, 9), at(2025, 12, 15, 9), at(2025, 12, 15, 16), at(2025, 12, 1, 16)},
};
INSTANTIATE_TEST_SUITE_P(Cases, ShiftTest, ::testing::ValuesIn(kShiftCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RuleCase {
  const char *name;
  const char *rule;
  QDateTime seriesStart, shown, moved;
  const char *reaimed;   // the rule after reaimRule
  const char *truncated; // before `shown`, or "" when nothing comes before
};

class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, RulesFollowTheMovedOccurrenceAndEndBeforeTheSplit) {
  ScopedTimeZone utc("UTC");
  const RuleCase &c = GetParam();
  const RuleTextWriteOptions stored{true};
  const RecurrenceRule rule = RecurrenceRule::fromString(c.rule);
  EXPECT_EQ(reaimRule(rule, c.shown, c.moved, WeekdayOrdinals::followNewDay).toString(stored),
            QString::fromLatin1(c.reaimed));
  const std::optional<RecurrenceRule> cut = truncatedRule(rule, c.seriesStart, c.shown);
  EXPECT_EQ(cut ? cut->toString(stored) : QString(), QString::fromLatin1(c.truncated));
}

const RuleCase kRuleCases[] = {
    {"WeeklyMondayMovedToWednesday", "RRULE:FREQ=WEEKLY;BYDAY=MO", at(2025, 12, 1, 9), at(2025, 12, 15, 9),
     at(2025, 12, 17, 9), "RRULE:FREQ=WEEKLY;BYDAY=WE", "RRULE:FREQ=WEEKLY;UNTIL=20251208T090000Z;BYDAY=MO"},
    {"CountedSeriesKeepsItsForm", "RRULE:FREQ=DAILY;COUNT=10", at(2025, 12, 1, 9), at(2025, 12, 4, 9),
     at(2025, 12, 4, 11), "RRULE:FREQ=DAILY;COUNT=10", "RRULE:FREQ=DAILY;COUNT=3"},
    {"OrdinalWeekdayTakesTheNewOrdinal", "RRULE:FREQ=MONTHLY;BYDAY=2MO", at(2025, 12, 8, 9),
     at(2026, 1, 12, 9), at(2026, 1, 21, 9), "RRULE:FREQ=MONTHLY;BYDAY=3WE",
     "RRULE:FREQ=MONTHLY;UNTIL=20251208T090000Z;BYDAY=2MO"},
    {"MonthDayFollows", "RRULE:FREQ=MONTHLY;BYMONTHDAY=15", at(2025, 12, 15, 9), at(2025, 12, 15, 9),
     at(2025, 12, 16, 9), "RRULE:FREQ=MONTHLY;BYMONTHDAY=16", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, RuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OccurrenceId, IsTheSeriesIdAndThePlannedStartInUtc) {
  EXPECT_EQ(
      googleOccurrenceId(QStringLiteral("abc"), QDateTime(QDate(2025, 1, 7), QTime(9, 30), QTimeZone::utc())),
      QStringLiteral("abc_20250107T093000Z"));
}

// --- the three scopes against the provider ------------------------------------

enum class Change { edit, remove };

struct ScopeCase {
  const char *name;
  RecurringEventEditType scope;
  Change change;
  QDate occurrenceDay; // the shown occurrence of the Monday series
  int moveDays;        // edits: moved this many days, to 10:00
  QSet<QString> failing;
  bool applied;
  // {time} stands for the UTC text of the occurrence's 09:00, {until} for
  // the last Monday before it.
  QStringList calls;
};

class ScopeTest : public CalendarWorld, public ::testing::WithParamInterface<ScopeCase> {};

QString filled(QString line, const QDateTime &occurrence) {
  line.replace(QStringLiteral("{time}"), occurrence.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
  line.replace(QStringLiteral("{until}"),
               occurrence.addDays(-7).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
  return line;
}

TEST_P(ScopeTest, ProducesTheProviderCalls) {
  const ScopeCase &c = GetParam();
  // Mondays 09:00 to 10:00 from 1 December 2025.
  const EventEntity series = googleEvent(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 10),
                                         "RRULE:FREQ=WEEKLY;BYDAY=MO", 2);
  const QDateTime start(c.occurrenceDay, QTime(9, 0));
  const QDateTime end(c.occurrenceDay, QTime(10, 0));
  // The provider's own occurrence, as its instance read answers.
  EventEntityChanges occ;
  occ.id = googleOccurrenceId(QStringLiteral("series"), start);
  occ.recurringEventId = QStringLiteral("series");
  occ.originalStartTime = start;
  occ.startDate = start;
  occ.endDate = end;
  occ.removeRecurrence = true;
  google_->occurrence = series.copyWith(occ);
  google_->failing = c.failing;

  CalendarEventListController &list = controller();
  show(list, {series});
  const QStringList before = shown(list);
  std::optional<EventEntity> edited;
  if (c.change == Change::edit) {
    const QDateTime to(c.occurrenceDay.addDays(c.moveDays), QTime(10, 0));
    edited = moved(series, to, to.addSecs(3600));
  }
  const auto scope =
      awaitTask(list.editCalendarEvent(false, edited, series, end, start, TabType::calendar, c.scope));
  EXPECT_EQ(scope.has_value(), c.applied);
  if (c.applied) {
    EXPECT_EQ(*scope, c.scope);
  }
  QStringList expected;
  for (const QString &line : c.calls)
    expected << filled(line, start);
  QStringList calls = google_->calls;
  for (QString &line : calls)
    if (line.contains(QStringLiteral(" moved")) || !line.contains(QStringLiteral("series")))
      line.replace(QRegularExpression(QStringLiteral("^(\\w+) \\S+")), QStringLiteral("\\1 <new>"));
  EXPECT_EQ(calls, expected);
  if (!c.applied) {
    EXPECT_EQ(shown(list), before);
  }
}

const QString kWeekly = QStringLiteral("WEEKLY;BYDAY=MO");
const ScopeCase kScopeCases[] = {
    {"ThisEventOnlyEditsTheProvidersOccurrence",
     RecurringEventEditType::thisEventOnly,
     Change::edit,
     QDate(2025, 12, 15),
     2,
     {},
     true,
     {QStringLiteral("instance series @12-15 09:00"), QStringLiteral("update series_{time} @12-17 10:00")}},
    {"ThisEventOnlyDeletionCancelsTheOccurrence",
     RecurringEventEditType::thisEventOnly,
     Change::remove,
     QDate(2025, 12, 15),
     0,
     {},
     true,
     {QStringLiteral("instance series @12-15 09:00"), QStringLiteral("update series_{time} cancelled")}},
    {"ThisEventOnlyWithoutTheOccurrenceWritesNothing",
     RecurringEventEditType::thisEventOnly,
     Change::edit,
     QDate(2025, 12, 15),
     2,
     {QStringLiteral("instance")},
     false,
     {QStringLiteral("instance series @12-15 09:00")}},
    {"FollowingInsertsTheNewSeriesBeforeCuttingTheOld",
     RecurringEventEditType::thisAndFutureEvents,
     Change::edit,
     QDate(2025, 12, 15),
     2,
     {},
     true,
     {QStringLiteral("insert <new> WEEKLY;BYDAY=WE @12-17 10:00"),
      QStringLiteral("update series WEEKLY;UNTIL={until};BYDAY=MO @12-01 09:00")}},
    {"FollowingFromTheFirstOccurrenceDeletesTheOldSeries",
     RecurringEventEditType::thisAndFutureEvents,
     Change::edit,
     QDate(2025, 12, 1),
     2,
     {},
     true,
     {QStringLiteral("insert <new> WEEKLY;BYDAY=WE @12-03 10:00"),
      QStringLiteral("delete series ") + kWeekly + QStringLiteral(" @12-01 09:00")}},
    {"FollowingDeletionOnlyCutsTheSeries",
     RecurringEventEditType::thisAndFutureEvents,
     Change::remove,
     QDate(2025, 12, 15),
     0,
     {},
     true,
     {QStringLiteral("update series WEEKLY;UNTIL={until};BYDAY=MO @12-01 09:00")}},
    {"FollowingWithARefusedInsertLeavesTheOldSeriesWhole",
     RecurringEventEditType::thisAndFutureEvents,
     Change::edit,
     QDate(2025, 12, 15),
     2,
     {QStringLiteral("insert")},
     false,
     {QStringLiteral("insert <new> WEEKLY;BYDAY=WE @12-17 10:00")}},
    {"FollowingWithARefusedCutTakesTheNewSeriesBack",
     RecurringEventEditType::thisAndFutureEvents,
     Change::edit,
     QDate(2025, 12, 15),
     2,
     {QStringLiteral("update")},
     false,
     {QStringLiteral("insert <new> WEEKLY;BYDAY=WE @12-17 10:00"),
      QStringLiteral("update series WEEKLY;UNTIL={until};BYDAY=MO @12-01 09:00"),
      QStringLiteral("delete <new> WEEKLY;BYDAY=WE @12-17 10:00")}},
    {"AllEventsMovesTheSeriesByWholeDays",
     RecurringEventEditType::allEvents,
     Change::edit,
     QDate(2025, 12, 15),
     2,
     {},
     true,
     {QStringLiteral("update series WEEKLY;BYDAY=WE @12-03 10:00")}},
    {"AllEventsDeletionDeletesTheSeries",
     RecurringEventEditType::allEvents,
     Change::remove,
     QDate(2025, 12, 15),
     0,
     {},
     true,
     {QStringLiteral("delete series ") + kWeekly + QStringLiteral(" @12-01 09:00")}},
    {"AllEventsRefusedStaysAsItWas",
     RecurringEventEditType::allEvents,
     Change::edit,
     QDate(2025, 12, 15),
     2,
     {QStringLiteral("update")},
     false,
     {QStringLiteral("update series WEEKLY;BYDAY=WE @12-03 10:00")}},
};
INSTANTIATE_TEST_SUITE_P(Cases, ScopeTest, ::testing::ValuesIn(kScopeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalendarWorld, ASeriesMovedToAnotherCalendarMovesWholeWithoutAsking) {
  const EventEntity series = googleEvent(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 10),
                                         "RRULE:FREQ=WEEKLY;BYDAY=MO");
  CalendarEventListController &list = controller();
  show(list, {series});
  EventEntityChanges other;
  other.calendar = otherGoogleCalendar_;
  scope_ = RecurringEventEditType::thisEventOnly; // would be wrong if asked
  const EventEntity occurrence = moved(series, at(2025, 12, 15, 9), at(2025, 12, 15, 10));
  const auto scope =
      awaitTask(list.editCalendarEvent(false, occurrence.copyWith(other), series, at(2025, 12, 15, 10),
                                       at(2025, 12, 15, 9), TabType::calendar));
  EXPECT_EQ(scope, std::optional(RecurringEventEditType::allEvents));
  EXPECT_EQ(google_->calls, (QStringList{QStringLiteral("insert moved WEEKLY;BYDAY=MO @12-01 09:00"),
                                         QStringLiteral("delete series WEEKLY;BYDAY=MO @12-01 09:00")}));
}

// A daily series of ten: day 3 moved alone, then day 5 onwards moved. The
// changed day before the split stays, and the two parts hold ten days in
// all. On the acting tab the provider answers; on another tab the same
// change is only replayed, as it is for every tab signed out.
class SplitAfterAChangedDay : public CalendarWorld, public ::testing::WithParamInterface<TabType> {};

TEST_P(SplitAfterAChangedDay, KeepsTheEarlierChangeAndTheNumberOfDays) {
  const TabType tab = GetParam();
  const EventEntity series = googleEvent(QStringLiteral("series"), at(2025, 12, 8, 7, 30),
                                         at(2025, 12, 8, 7, 45), "RRULE:FREQ=DAILY;COUNT=10");
  CalendarEventListController &list = controller(tab);
  show(list, {series});

  const QDateTime third = at(2025, 12, 10, 7, 30);
  EventEntityChanges occ;
  occ.id = googleOccurrenceId(QStringLiteral("series"), third);
  occ.recurringEventId = QStringLiteral("series");
  occ.originalStartTime = third;
  occ.removeRecurrence = true;
  google_->occurrence = moved(series, third, third.addSecs(900)).copyWith(occ);
  ASSERT_EQ(awaitTask(list.editCalendarEvent(
                false, moved(series, at(2025, 12, 10, 10), at(2025, 12, 10, 10, 15)), series,
                third.addSecs(900), third, TabType::calendar, RecurringEventEditType::thisEventOnly)),
            std::optional(RecurringEventEditType::thisEventOnly));

  const QDateTime fifth = at(2025, 12, 12, 7, 30);
  ASSERT_EQ(awaitTask(list.editCalendarEvent(
                false, moved(series, at(2025, 12, 12, 9), at(2025, 12, 12, 9, 15)), series,
                fifth.addSecs(900), fifth, TabType::calendar, RecurringEventEditType::thisAndFutureEvents)),
            std::optional(RecurringEventEditType::thisAndFutureEvents));

  QStringList drawn = visible(list);
  for (QString &line : drawn)
    if (!line.startsWith(QStringLiteral("series")))
      line.replace(QRegularExpression(QStringLiteral("^\\S+")), QStringLiteral("<new>"));
  drawn.sort();
  EXPECT_EQ(drawn, (QStringList{QStringLiteral("<new> DAILY;COUNT=6 @12-12 09:00"),
                                QStringLiteral("series DAILY;COUNT=4 @12-08 07:30"),
                                *occ.id + QStringLiteral(" @12-10 10:00")}));
}

INSTANTIATE_TEST_SUITE_P(Tabs, SplitAfterAChangedDay, ::testing::Values(TabType::calendar, TabType::home),
                         [](const auto &info) {
                           return std::string(info.param == TabType::calendar ? "Acting" : "Replayed");
                         });

// A daily series of ten split on its fifth day, then a later day of the new
// part moved with "All events", each change made on one tab and replayed on
// the others: every tab holds the same two parts under the same ids, and
// the new part is moved, not drawn a second time at its former hour.
struct SplitThenAllCase {
  const char *name;
  bool graph;
  bool signedIn;
  TabType splitOn, movedOn;
};

class SplitThenAll : public CalendarWorld, public ::testing::WithParamInterface<SplitThenAllCase> {};

TEST_P(SplitThenAll, EveryTabHoldsTheSameTwoParts) {
  const SplitThenAllCase &c = GetParam();
  signedOut_ = !c.signedIn;
  const QDateTime first = at(2025, 12, 8, 7, 30);
  EventEntity series = c.graph ? graphEvent(QStringLiteral("series"), first, first.addSecs(900))
                               : googleEvent(QStringLiteral("series"), first, first.addSecs(900));
  EventEntityChanges daily;
  daily.rrule = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY;COUNT=10"));
  series = series.copyWith(daily);
  const std::vector<TabType> tabs{TabType::calendar, TabType::home, TabType::inbox};
  for (TabType t : tabs)
    show(controller(t), {series});

  auto edit = [&](TabType tab, const EventEntity &acted, const QDateTime &shown, const QDateTime &to,
                  RecurringEventEditType scope) {
    scope_ = scope;
    auto editing = CalendarAction::editCalendarEvent(false, moved(acted, to, to.addSecs(900)), acted,
                                                     shown.addSecs(900), shown, tab);
    clock_->advance(CalendarEventListController::scopePopupDelayMs);
    EXPECT_EQ(awaitTask(std::move(editing)), std::optional(scope));
    drainEvents();
  };
  edit(c.splitOn, series, at(2025, 12, 12, 7, 30), at(2025, 12, 12, 9),
       RecurringEventEditType::thisAndFutureEvents);
  std::optional<EventEntity> part;
  for (const EventRef &e : controller(c.movedOn).events())
    if (e->eventId() != QStringLiteral("series"))
      part = *e;
  ASSERT_TRUE(part);
  edit(c.movedOn, *part, at(2025, 12, 14, 9), at(2025, 12, 14, 6), RecurringEventEditType::allEvents);

  // Graph's rules read with their interval.
  const auto drawn = [this](TabType t) { return visible(controller(t)).replaceInStrings(";INTERVAL=1", ""); };
  const QStringList acting = drawn(c.movedOn);
  ASSERT_EQ(acting.size(), 2) << acting.join(u'|').toStdString();
  EXPECT_TRUE(
      acting.contains(part->eventId().value_or(QString()) + QStringLiteral(" DAILY;COUNT=6 @12-12 06:00")))
      << acting.join(u'|').toStdString();
  EXPECT_TRUE(acting.contains(QStringLiteral("series DAILY;COUNT=4 @12-08 07:30")))
      << acting.join(u'|').toStdString();
  for (TabType t : tabs)
    EXPECT_EQ(drawn(t), acting) << TabTypeX::name(t).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitThenAll,
                         ::testing::Values(SplitThenAllCase{"SignedOutBothOnTheCalendarTab", false, false,
                                                            TabType::calendar, TabType::calendar},
                                           SplitThenAllCase{"SignedOutSplitOnHomeMovedOnTheCalendarTab",
                                                            false, false, TabType::home, TabType::calendar},
                                           SplitThenAllCase{"GoogleSplitOnTheCalendarTabMovedOnHome", false,
                                                            true, TabType::calendar, TabType::home},
                                           SplitThenAllCase{"GraphKeepsTheProvidersIdOnEveryTab", true, true,
                                                            TabType::calendar, TabType::calendar}),
                         [](const auto &info) { return std::string(info.param.name); });

// One day of an Outlook series moved alone: Graph's occurrence has an id of
// its own, and it takes the place of the day's stand-in on every tab.
TEST_F(CalendarWorld, AnOutlookDayMovedAloneIsDrawnOnceOnEveryTab) {
  EventEntity series = graphEvent(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 10));
  EventEntityChanges weekly;
  weekly.rrule = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"));
  series = series.copyWith(weekly);
  const QDateTime day = at(2025, 12, 15, 9);
  const auto graphTime = [](const QDateTime &t) {
    Json v = Json::object();
    v["dateTime"] = t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")).toStdString();
    v["timeZone"] = "UTC";
    return v;
  };
  Json occurrence = Json::object();
  occurrence["id"] = "graph-occurrence";
  occurrence["subject"] = "Event series";
  occurrence["type"] = "occurrence";
  occurrence["seriesMasterId"] = "series";
  occurrence["originalStart"] = day.toUTC().toString(Qt::ISODate).toStdString();
  occurrence["start"] = graphTime(day);
  occurrence["end"] = graphTime(day.addSecs(3600));
  graph_->occurrence = EventEntity(std::nullopt, OutlookEventEntity::fromJson(occurrence), graphCalendar_,
                                   CalendarEntityType::microsoft);
  const std::vector<TabType> tabs{TabType::calendar, TabType::home};
  for (TabType t : tabs)
    show(controller(t), {series});

  scope_ = RecurringEventEditType::thisEventOnly;
  auto editing = CalendarAction::editCalendarEvent(false, moved(series, day.addSecs(3600), day.addSecs(7200)),
                                                   series, day.addSecs(3600), day, TabType::calendar);
  clock_->advance(CalendarEventListController::scopePopupDelayMs);
  EXPECT_EQ(awaitTask(std::move(editing)), std::optional(RecurringEventEditType::thisEventOnly));
  drainEvents();
  for (TabType t : tabs) {
    const QStringList onTheDay = visible(controller(t)).filter(QStringLiteral("@12-15"));
    EXPECT_EQ(onTheDay, QStringList{QStringLiteral("graph-occurrence @12-15 10:00")})
        << TabTypeX::name(t).toStdString();
  }
}

TEST_F(CalendarWorld, ThePopupIsAskedAfterItsDelayAndCancellingChangesNothing) {
  const EventEntity series = googleEvent(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 10),
                                         "RRULE:FREQ=WEEKLY;BYDAY=MO");
  CalendarEventListController &list = controller();
  show(list, {series});
  scope_ = std::nullopt;
  auto editing = list.editCalendarEvent(false, moved(series, at(2025, 12, 1, 11), at(2025, 12, 1, 12)),
                                        series, at(2025, 12, 1, 10), at(2025, 12, 1, 9), TabType::calendar);
  clock_->advance(CalendarEventListController::scopePopupDelayMs);
  EXPECT_FALSE(awaitTask(std::move(editing)));
  EXPECT_TRUE(google_->calls.isEmpty());
  EXPECT_EQ(shown(list), QStringList{QStringLiteral("series WEEKLY;BYDAY=MO @12-01 09:00")});
}

} // namespace
} // namespace zarizo::test
