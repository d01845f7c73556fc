#include "calendar_world.h"
#include "support/event_wait.h"

#include <QSet>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace zarizo::test {
namespace {

using namespace event_merge;

// --- merging -----------------------------------------------------------------

struct MergeCase {
  const char *name;
  // shown and incoming: (id, sequence, updated) triples; updated may be empty.
  std::vector<std::tuple<const char *, int, const char *>> shown;
  std::vector<std::tuple<const char *, int, const char *>> incoming;
  bool local;
  bool restore;
  bool able;             // isAbleToUpdate
  const char *published; // "id:sequence,..." after preparePublication (sorted)
};

class MergeTest : public CalendarWorld, public ::testing::WithParamInterface<MergeCase> {
protected:
  EventList list(const std::vector<std::tuple<const char *, int, const char *>> &items) const {
    EventList out;
    for (const auto &[id, sequence, updated] : items) {
      EventEntity e =
          googleEvent(QString::fromLatin1(id), at(2025, 12, 8, 9), at(2025, 12, 8, 10), nullptr, sequence);
      if (*updated) {
        EventEntityChanges c;
        c.updated = QDateTime::fromString(QString::fromLatin1(updated), Qt::ISODate);
        c.sequence = sequence;
        e = e.copyWith(c);
      }
      out.push_back(makeEventRef(e));
    }
    return out;
  }
};

TEST_P(MergeTest, FollowsSequenceAndProviderClock) {
  const MergeCase &c = GetParam();
  const EventList shownList = list(c.shown);
  const EventList incoming = list(c.incoming);
  EXPECT_EQ(isAbleToUpdate(c.local, incoming, shownList), c.able);
  PublishOptions options;
  options.local = c.local;
  options.restore = c.restore;
  options.displayDate = at(2025, 12, 6);
  QStringList out;
  for (const EventRef &e :
       preparePublication(incoming, shownList, *env().preferences()->calendarOAuths, options))
    out << e->eventId().value_or(QString()) + u':' + QString::number(sequenceNumber(*e));
  EXPECT_EQ(out.join(u','), QString::fromLatin1(c.published));
}

const MergeCase kMergeCases[] = {
    {"SameSequencesAreDropped",
     {{"a", 1, ""}, {"b", 1, ""}},
     {{"a", 1, ""}, {"b", 1, ""}},
     false,
     false,
     false,
     "a:1,b:1"},
    {"ShorterListReplaces", {{"a", 1, ""}, {"b", 1, ""}}, {{"a", 1, ""}}, false, false, true, "a:1"},
    {"RaisedSequenceReplaces", {{"a", 1, ""}}, {{"a", 2, ""}}, false, false, true, "a:2"},
    {"NewEventReplaces", {{"a", 1, ""}}, {{"a", 1, ""}, {"b", 0, ""}}, false, false, true, "a:1,b:0"},
    {"HigherShownSequenceStays", {{"a", 5, ""}}, {{"a", 2, ""}, {"b", 0, ""}}, false, false, true, "a:5,b:0"},
    {"NewerEditWithoutRaisedSequenceReplaces",
     {{"a", 3, "2025-12-01T08:00:00Z"}},
     {{"a", 2, "2025-12-02T08:00:00Z"}},
     false,
     false,
     true,
     "a:2"},
    {"OlderCopyDoesNotReplace",
     {{"a", 3, "2025-12-02T08:00:00Z"}},
     {{"a", 2, "2025-12-01T08:00:00Z"}},
     false,
     false,
     false,
     "a:3"},
    {"RestoreShowsTheListAsItWas", {{"a", 5, ""}}, {{"a", 2, ""}}, true, true, true, "a:2"},
    {"FirstOfEachKeyIsKept",
     {},
     {{"b", 2, ""}, {"a", 1, ""}, {"b", 3, ""}, {"a", 0, ""}},
     false,
     false,
     true,
     "a:1,b:2"},
    // The first incoming copy of a key not shown keeps it; a shown key
    // still finds its shown copy past it.
    {"FirstOfEachKeyIsKeptBesideShownOnes",
     {{"a", 1, ""}},
     {{"b", 2, ""}, {"a", 0, ""}, {"b", 3, ""}},
     false,
     false,
     true,
     "a:1,b:2"},
    {"LaterShownCopyOfAKeyStandsForIt",
     {{"a", 5, ""}, {"a", 1, ""}},
     {{"a", 2, ""}},
     false,
     false,
     true,
     "a:2"},
};
INSTANTIATE_TEST_SUITE_P(Cases, MergeTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A list lets go of every event it holds however it is done with, long
// lists (past how far ahead it asks for memory) and lists with empty
// places among them.
TEST_F(CalendarWorld, ListsLetGoOfTheirEvents) {
  const std::vector<std::pair<const char *, std::function<void(EventList &)>>> ways = {
      {"dropped", [](EventList &list) { EventList gone = std::move(list); }},
      {"cleared", [](EventList &list) { list.clear(); }},
      {"assigned over", [](EventList &list) { list = EventList{}; }},
      {"copied over",
       [](EventList &list) {
         const EventList other;
         list = other;
       }},
      {"given new items",
       [this](EventList &list) {
         list = {makeEventRef(googleEvent(QStringLiteral("new"), at(2025, 12, 8, 9), at(2025, 12, 8, 10)))};
       }},
  };
  for (const auto &[way, letGo] : ways) {
    for (const std::size_t count : {std::size_t(1), std::size_t(100)}) {
      SCOPED_TRACE(std::string(way) + ", " + std::to_string(count) + " events");
      EventList list;
      std::vector<std::weak_ptr<const EventEntity>> held;
      for (std::size_t i = 0; i < count; ++i) {
        list.push_back(
            makeEventRef(googleEvent(QStringLiteral("e%1").arg(i), at(2025, 12, 8, 9), at(2025, 12, 8, 10))));
        held.push_back(list.back());
        if (i % 7 == 3)
          list.push_back(nullptr);
      }
      letGo(list);
      for (const std::weak_ptr<const EventEntity> &event : held)
        EXPECT_TRUE(event.expired());
    }
  }
}

// A window large enough to be sorted by bytes rather than by comparison
// comes out in text order all the same: ids that are prefixes of others,
// that differ only after a long shared start, a Latin letter past ASCII and
// a NUL unit, which reads as a key's end would; and with letters beyond
// Latin among them (some differing only in a high byte) and pairs of
// surrogates, which the bytes alone do not place. (Thirteen stems or
// eleven: stepping by seven comes round to every one.)
TEST_F(CalendarWorld, PublicationOfALargeWindowIsInTextOrderOfItsKeys) {
  const QStringList latin{QStringLiteral("a"),
                          QStringLiteral("ab"),
                          QStringLiteral("abc"),
                          QStringLiteral("B"),
                          QString(QChar(0x00e9)),
                          QString(QChar(0x00ff)),
                          QStringLiteral("z"),
                          QStringLiteral("~"),
                          QStringLiteral("recurring_series_of_many_units_"),
                          QStringLiteral("recurring_series_of_many_units_x"),
                          QStringLiteral("a") + QChar(0)};
  const QStringList beyondLatin{QStringLiteral("a"),
                                QStringLiteral("ab"),
                                QStringLiteral("abc"),
                                QStringLiteral("B"),
                                QString(QChar(0x0161)),
                                QString(QChar(0x0261)),
                                QString(QChar(0x00e9)),
                                QString::fromUtf8("\xF0\x9F\x98\x80"),
                                QString(QChar(0xfb01)),
                                QStringLiteral("z"),
                                QStringLiteral("recurring_series_of_many_units_"),
                                QStringLiteral("recurring_series_of_many_units_x"),
                                QStringLiteral("a") + QChar(0)};
  for (const QStringList &stems : {latin, beyondLatin}) {
    SCOPED_TRACE(stems.join(u' ').toStdString());
    EventList incoming;
    QStringList expected;
    for (int i = 0; i < 6000; ++i) {
      const QString id = stems[(i * 7) % stems.size()] + QString::number((i * 7919) % 4000, 36) +
                         stems[(i / 3) % stems.size()];
      const EventEntity e =
          googleEvent(id, at(2025, 12, 8, 9).addDays(i % 40), at(2025, 12, 8, 10).addDays(i % 40));
      if (!expected.contains(e.uniqueId()))
        expected << e.uniqueId();
      incoming.push_back(makeEventRef(e));
    }
    PublishOptions options;
    options.displayDate = at(2025, 12, 6);
    const EventList out = preparePublication(incoming, {}, *env().preferences()->calendarOAuths, options);
    // The displayed month first, each part in the text order of the keys.
    std::sort(expected.begin(), expected.end());
    const QDateTime monthStart = QDate(2025, 12, 1).startOfDay(), monthEnd = QDate(2026, 1, 1).startOfDay();
    QSet<QString> ofTheMonth;
    for (const EventRef &e : out)
      if (e->startDate() < monthEnd && e->endDate() > monthStart && e->endDate() < monthEnd)
        ofTheMonth.insert(e->uniqueId());
    QStringList inMonth, later, got;
    for (const QString &key : expected)
      (ofTheMonth.contains(key) ? inMonth : later) << key;
    for (const EventRef &e : out)
      got << e->uniqueId();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, inMonth + later);
  }
}

// Ids of the shapes providers give, thousands at a time, so that a split
// reads several bytes at once: decimal numbers of mixed lengths after a
// shared stem, two kinds of id side by side, starts of twelve equal units,
// Latin letters past ASCII and a unit past U+00FF among them. Each comes out
// in the text order of its keys.
TEST_F(CalendarWorld, PublicationOfManyKeysOfOneShapeIsInTextOrder) {
  struct KeyCase {
    const char *name;
    std::function<QString(int)> id;
  };
  const std::vector<KeyCase> cases{
      {"numbers after a stem",
       [](int i) { return QStringLiteral("ev3x") + QString::number((i * 7919) % 6000); }},
      {"two kinds",
       [](int i) {
         return (i % 5 ? QStringLiteral("ev%1x").arg(i % 8) : QStringLiteral("AAMk%1x").arg(8 + i % 2)) +
                QString::number(i);
       }},
      {"equal twelve-unit starts",
       [](int i) { return QStringLiteral("abcdefghijkl") + QString::number(i, 7); }},
      {"shared prefixes",
       [](int i) {
         return QStringLiteral("series_") + QString::number(i % 97) + u'_' + QString::number(i, 36);
       }},
      {"Latin past ASCII",
       [](int i) { return QString(QChar(i % 3 ? 0x00e9 : 0x0041 + i % 26)) + QString::number(i * 31, 16); }},
      {"a unit past U+00FF",
       [](int i) {
         return (i == 2500 ? QString(QChar(0x0101)) : QStringLiteral("ev1x")) + QString::number(i);
       }},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    EventList incoming;
    QStringList expected;
    for (int i = 0; i < 5000; ++i) {
      const EventEntity e =
          googleEvent(c.id(i), at(2026, 2, 2, 9).addDays(i % 20), at(2026, 2, 2, 10).addDays(i % 20));
      expected << e.uniqueId();
      incoming.push_back(makeEventRef(e));
    }
    PublishOptions options;
    options.displayDate = at(2025, 12, 6);
    QStringList got;
    for (const EventRef &e : preparePublication(incoming, {}, *env().preferences()->calendarOAuths, options))
      got << e->uniqueId();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

TEST_F(CalendarWorld, PublicationLeavesOutDeclinedUnnamedAndDisconnectedEvents) {
  EventEntity declined = googleEvent(QStringLiteral("declined"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  EventAttendeeEntity me;
  me.email = kGoogleMail;
  me.responseStatus = EventAttendeeResponseStatus::declined;
  EventEntityChanges c;
  c.attendees = QList<EventAttendeeEntity>{me};
  declined = declined.copyWith(c);
  EventEntity unnamed = googleEvent(QString(), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  EventEntityChanges noId;
  noId.removeId = true;
  unnamed = unnamed.copyWith(noId);
  CalendarEntity foreign = googleCalendar_;
  foreign.email = QStringLiteral("someone@else.example");
  EventEntityChanges other;
  other.calendar = foreign;
  const EventEntity disconnected =
      googleEvent(QStringLiteral("foreign"), at(2025, 12, 8, 9), at(2025, 12, 8, 10)).copyWith(other);
  // A Graph calendar under the Google account's address is not that account's.
  CalendarEntity wrongKind = graphCalendar_;
  wrongKind.email = kGoogleMail;
  EventEntityChanges kind;
  kind.calendar = wrongKind;
  const EventEntity crossed =
      graphEvent(QStringLiteral("crossed"), at(2025, 12, 8, 9), at(2025, 12, 8, 10)).copyWith(kind);
  const EventEntity kept = googleEvent(QStringLiteral("kept"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));

  CalendarEventListController &list = controller();
  show(list, {declined, unnamed, disconnected, crossed, kept});
  EXPECT_EQ(shown(list), QStringList{QStringLiteral("kept @12-08 09:00")});
}

TEST_F(CalendarWorld, DisplayedMonthComesFirst) {
  CalendarEventListController &list = controller();
  show(list, {googleEvent(QStringLiteral("a-november"), at(2025, 11, 3, 9), at(2025, 11, 3, 10)),
              googleEvent(QStringLiteral("b-december"), at(2025, 12, 3, 9), at(2025, 12, 3, 10)),
              googleEvent(QStringLiteral("c-january"), at(2026, 1, 3, 9), at(2026, 1, 3, 10))});
  QStringList ids;
  for (const EventRef &e : list.events())
    ids << *e->eventId();
  EXPECT_EQ(ids, (QStringList{QStringLiteral("b-december"), QStringLiteral("a-november"),
                              QStringLiteral("c-january")}));
}

TEST_F(CalendarWorld, LargeListsArePublishedInSlicesAndCompleteWholeInTheEnd) {
  QList<EventEntity> many;
  const std::size_t total = CalendarEventListController::publishChunkSize * 2 + 10;
  for (std::size_t i = 0; i < total; ++i)
    many << googleEvent(QStringLiteral("e%1").arg(i), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  CalendarEventListController &list = controller();
  std::vector<std::size_t> sizes;
  auto watching = list.listen([&](const CalendarEventListState &, const CalendarEventListState &next) {
    sizes.push_back(next.value().size());
  });
  list.updateState(false, toEventList(many), list.lastLocalChangeAt());
  EXPECT_TRUE(list.isPublishing());
  for (int round = 0; round < 500 && list.isPublishing(); ++round) {
    QThreadPool::globalInstance()->waitForDone();
    drainEvents(1);
  }
  EXPECT_FALSE(list.isPublishing());
  EXPECT_EQ(list.events().size(), total);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{CalendarEventListController::publishChunkSize,
                                             CalendarEventListController::publishChunkSize * 2, total}));
}

// --- loading -----------------------------------------------------------------

TEST_F(CalendarWorld, MonthsAreRequestedOnceAndTheWindowCoversOnlyNewMonths) {
  google_->window = {googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))};
  CalendarEventListController &list = controller();
  const QList<CalendarEntity> calendars{googleCalendar_};
  awaitTask(list.load(calendars, true, at(2025, 12, 15)));
  awaitTask(list.load(calendars, true, at(2025, 12, 20)));
  awaitTask(list.load(calendars, true, at(2026, 1, 15)));
  ASSERT_EQ(google_->windows.size(), 2u);
  // October to February: from the Saturday before 1 October to six weeks and
  // a day after the Sunday on or before 1 February.
  EXPECT_EQ(google_->windows[0].first, at(2025, 9, 27));
  EXPECT_EQ(google_->windows[0].second, at(2026, 3, 16));
  // One month on, only March is new.
  EXPECT_EQ(google_->windows[1].first, at(2026, 2, 28));
  EXPECT_EQ(google_->windows[1].second, at(2026, 4, 13));
  EXPECT_EQ(shown(list), QStringList{QStringLiteral("a @12-08 09:00")});
  EXPECT_EQ(tabCalendarEventSuccessListener().value(), std::optional<bool>(true));
  EXPECT_EQ(tabCalendarEventLoadingListener().value(), std::optional<bool>(false));
}

TEST_F(CalendarWorld, FailedLoadKeepsTheListAndSaysSo) {
  CalendarEventListController &list = controller();
  show(list, {googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  google_->failing << QStringLiteral("fetch");
  awaitTask(list.load({googleCalendar_}, true, at(2025, 12, 15)));
  EXPECT_EQ(shown(list), QStringList{QStringLiteral("a @12-08 09:00")});
  EXPECT_EQ(tabCalendarEventSuccessListener().value(), std::optional<bool>(false));
}

// A start that shows the cached list writes nothing back until a provider
// has answered: quit before that, and the next start finds the same cache.
TEST_F(CalendarWorld, TheCachedListIsReplacedOnlyByAProviderAnswer) {
  auto local = std::make_shared<FakeCalendarSource>(false);
  CalendarRepository::Sources sources;
  sources[DatasourceType::google] = google_;
  sources[DatasourceType::microsoft] = graph_;
  sources[DatasourceType::localStore] = local;
  auto repository = std::make_shared<CalendarRepository>(std::move(sources));
  local->window = {googleEvent(QStringLiteral("kept"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))};
  CalendarEventListController list(TabType::calendar, repository, env());

  awaitTask(list.initializeLocalData());
  runFor(200);
  EXPECT_EQ(shown(list), QStringList{QStringLiteral("kept @12-08 09:00")});
  EXPECT_TRUE(local->cacheWrites.empty());

  google_->window = {googleEvent(QStringLiteral("fresh"), at(2025, 12, 9, 9), at(2025, 12, 9, 10))};
  awaitTask(list.load({googleCalendar_}, false, at(2025, 12, 15)));
  ASSERT_TRUE(waitUntil([&] { return !local->cacheWrites.empty(); }));
  QStringList written;
  for (const EventEntity &e : local->cacheWrites.back())
    written << e.eventId().value_or(QString());
  EXPECT_EQ(written, QStringList{QStringLiteral("fresh")});
}

// A controller can outlive its container (a screen still holds it), and a
// wait it began can end after the container was disposed and freed, as when
// a signed-in start replaces its first container: what it reads then is
// nothing, never the container's memory.
TEST_F(CalendarWorld, TheReadersOfAContainerGoneAnswerNothing) {
  auto container = std::make_shared<ProviderContainer>();
  const auto prefs = containerPreferencesReader(container.get());
  const auto user = containerUserReader(container.get());
  const CalendarEventListEnv env = CalendarEventListEnv::withDefaults({}, container.get());
  ASSERT_TRUE(prefs().has_value());
  container->dispose();
  EXPECT_FALSE(prefs().has_value());
  EXPECT_FALSE(user().isSignedIn());
  container.reset();
  EXPECT_FALSE(prefs().has_value());
  EXPECT_FALSE(env.preferences().has_value());
  EXPECT_FALSE(env.user().isSignedIn());
  awaitTask(env.preferencesLoaded());
}

// --- single writes -----------------------------------------------------------

struct WriteCase {
  const char *name;
  const char *failing; // op the provider refuses, or ""
  bool toOtherCalendar;
  QStringList calls;
  QStringList after;
  bool applied;
};

class SingleWriteTest : public CalendarWorld, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SingleWriteTest, MoveReachesTheProviderOrLeavesTheEventWhereItWas) {
  const WriteCase &c = GetParam();
  const EventEntity before =
      googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10), nullptr, 1);
  CalendarEventListController &list = controller();
  show(list, {before});
  if (*c.failing)
    google_->failing << QString::fromLatin1(c.failing);
  EventEntity after = moved(before, at(2025, 12, 9, 11), at(2025, 12, 9, 12));
  if (c.toOtherCalendar) {
    EventEntityChanges other;
    other.calendar = otherGoogleCalendar_;
    after = after.copyWith(other);
  }
  const auto scope = awaitTask(
      list.editCalendarEvent(false, after, before, before.endDate(), before.startDate(), TabType::calendar));
  EXPECT_EQ(scope.has_value(), c.applied);
  EXPECT_EQ(google_->calls, c.calls);
  EXPECT_EQ(shown(list), c.after);
}

const WriteCase kWriteCases[] = {
    {"MoveWithinTheCalendar",
     "",
     false,
     {QStringLiteral("update a @12-09 11:00")},
     {QStringLiteral("a @12-09 11:00")},
     true},
    {"FailedMoveStaysWhereItWas",
     "update",
     false,
     {QStringLiteral("update a @12-09 11:00")},
     {QStringLiteral("a @12-08 09:00")},
     false},
    {"MoveToAnotherCalendarInsertsFirst",
     "",
     true,
     {QStringLiteral("insert moved @12-09 11:00"), QStringLiteral("delete a @12-08 09:00")},
     {QStringLiteral("moved @12-09 11:00")},
     true},
    {"FailedInsertOfAMoveDeletesNothing",
     "insert",
     true,
     {QStringLiteral("insert moved @12-09 11:00")},
     {QStringLiteral("a @12-08 09:00")},
     false},
};
INSTANTIATE_TEST_SUITE_P(Cases, SingleWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Two moves on their way at once. A refused move takes back its own event
// only, to where the server last had it; the other move, confirmed or still
// in flight, keeps its change; and the adopted list (what is cached) holds
// only what the server confirmed.
TEST_F(CalendarWorld, ARefusedMoveTakesBackItsOwnEventOnly) {
  struct Case {
    const char *name;
    QStringList refused;
  };
  const Case cases[] = {
      {"both refused", {QStringLiteral("a"), QStringLiteral("b")}},
      {"first refused, second accepted", {QStringLiteral("a")}},
      {"first accepted, second refused", {QStringLiteral("b")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const EventEntity a =
        googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10), nullptr, 1);
    const EventEntity b =
        googleEvent(QStringLiteral("b"), at(2025, 12, 8, 11), at(2025, 12, 8, 12), nullptr, 1);
    CalendarEventListController &list = controller();
    show(list, {a, b});
    google_->refusedIds = QSet<QString>(c.refused.begin(), c.refused.end());
    google_->updatesHeld = std::make_shared<QPromise<void>>();
    google_->updatesHeld->start();
    auto movingA = list.editCalendarEvent(false, moved(a, at(2025, 12, 9, 9), at(2025, 12, 9, 10)), a,
                                          a.endDate(), a.startDate(), TabType::calendar);
    auto movingB = list.editCalendarEvent(false, moved(b, at(2025, 12, 9, 11), at(2025, 12, 9, 12)), b,
                                          b.endDate(), b.startDate(), TabType::calendar);
    drainEvents();
    EXPECT_EQ(visible(list),
              (QStringList{QStringLiteral("a @12-09 09:00"), QStringLiteral("b @12-09 11:00")}));
    google_->updatesHeld->finish();
    google_->updatesHeld.reset();
    awaitTask(std::move(movingA));
    awaitTask(std::move(movingB));
    drainEvents();

    QStringList expected{c.refused.contains(QStringLiteral("a")) ? QStringLiteral("a @12-08 09:00")
                                                                 : QStringLiteral("a @12-09 09:00"),
                         c.refused.contains(QStringLiteral("b")) ? QStringLiteral("b @12-08 11:00")
                                                                 : QStringLiteral("b @12-09 11:00")};
    EXPECT_EQ(visible(list), expected) << "shown";
    QStringList adopted;
    for (const EventRef &e : list.fetchedEvents())
      if (!e->isCancelled())
        adopted << FakeCalendarSource::describe("", *e).mid(1);
    adopted.sort();
    EXPECT_EQ(adopted, expected) << "adopted";
    google_->refusedIds.clear();
    controllers_.clear();
  }
}

TEST_F(CalendarWorld, FailedDeleteBringsTheEventBack) {
  const EventEntity event =
      googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10), nullptr, 1);
  CalendarEventListController &list = controller();
  show(list, {event});
  google_->failing << QStringLiteral("delete");
  const auto scope = awaitTask(list.editCalendarEvent(false, std::nullopt, event, event.endDate(),
                                                      event.startDate(), TabType::calendar));
  EXPECT_FALSE(scope);
  // The deletion marker has the higher sequence; it still must not win.
  EXPECT_EQ(shown(list), QStringList{QStringLiteral("a @12-08 09:00")});
}

TEST_F(CalendarWorld, MirrorTabChangesItsListWithoutWriting) {
  const EventEntity event = googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  CalendarEventListController &home = controller(TabType::home);
  show(home, {event});
  const auto scope = awaitTask(home.editCalendarEvent(
      false, moved(event, at(2025, 12, 8, 14), at(2025, 12, 8, 15)), event, event.endDate(),
      event.startDate(), TabType::calendar, RecurringEventEditType::single));
  EXPECT_EQ(scope, std::optional(RecurringEventEditType::single));
  EXPECT_TRUE(google_->calls.isEmpty());
  EXPECT_EQ(shown(home), QStringList{QStringLiteral("a @12-08 14:00")});
}

// --- Graph series ------------------------------------------------------------

TEST_F(CalendarWorld, GraphCancelledOccurrencesAreMatchedInTheSeriesZone) {
  // A daily series at 18:00 in Los Angeles, which is 02:00 UTC the next day.
  Json e = Json::object();
  e["id"] = "series";
  e["type"] = "seriesMaster";
  e["originalStartTimeZone"] = "Pacific Standard Time";
  Json s = Json::object();
  s["dateTime"] = "2025-12-09T02:00:00.0000000";
  s["timeZone"] = "UTC";
  Json en = s;
  en["dateTime"] = "2025-12-09T03:00:00.0000000";
  e["start"] = s;
  e["end"] = en;
  Json cancelled = Json::array();
  cancelled.push_back("OID.series.2025-12-10");
  e["cancelledOccurrences"] = cancelled;
  const EventEntity series(std::nullopt, OutlookEventEntity::fromJson(e), graphCalendar_,
                           CalendarEntityType::microsoft);
  const QDateTime expected(QDate(2025, 12, 11), QTime(2, 0), QTimeZone::utc());
  const QList<QDateTime> starts = graphCancelledOccurrenceStarts(series);
  ASSERT_EQ(starts.size(), 1);
  EXPECT_EQ(starts.front().toUTC(), expected);
  EXPECT_TRUE(seriesExceptionDates(series, {}).contains(expected.toLocalTime()));
}

} // namespace
} // namespace zarizo::test
