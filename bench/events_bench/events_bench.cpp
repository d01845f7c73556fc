// 20,000 events of 10 calendars (two accounts) arriving as one window answer
// and merged into an event list, then published a slice per frame. Reports
// the whole merge-and-publish time and the longest slice the UI thread spent
// on it in one go.
#include "config/core/global_notifiers.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "growth_sizes.h"
#include "platform/async/clock.h"
#include "signed_in_bench_main.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zarizo;

namespace {

// Event ids take just the last character of the calendar id, so ten is the most calendars that
// keep them apart: "calendar-10" would end in "0" as "calendar-0" does, and its events would
// repeat the ids of the first calendar.
constexpr int kCalendars = 10;
constexpr int kEventsPerCalendar = 2000;

const QString kGoogleAccount = QStringLiteral("ada@example.com");
const QString kGraphAccount = QStringLiteral("ada@outlook.example");

// Indexes 0 to 7 are google calendars and 8 and 9 microsoft ones, so one answer mixes both payload
// kinds: 16,000 google events and 4,000 microsoft events at the default size. The email ties each
// calendar to one of the accounts listed by benchEnv().
CalendarEntity calendar(int i) {
  CalendarEntity c;
  const bool graph = i >= 8;
  c.id = QStringLiteral("calendar-%1").arg(i);
  c.name = QStringLiteral("Calendar %1").arg(i);
  c.email = graph ? kGraphAccount : kGoogleAccount;
  c.backgroundColor = QStringLiteral("#3f51b5");
  c.foregroundColor = QStringLiteral("#ffffff");
  c.type = graph ? CalendarEntityType::microsoft : CalendarEntityType::google;
  c.modifiable = true;
  return c;
}

Json attendee(const QString &email, const char *status) {
  Json a = Json::object();
  a["email"] = email.toStdString();
  a["responseStatus"] = status;
  return a;
}

// Goes through JSON and GcalEvent::fromJson instead of setting fields, so the entity holds a
// payload read the way provider data is. Calendar 3 and n = 17 give the id "ev3x17"; the pair is
// unique within one window answer.
EventEntity googleEvent(const CalendarEntity &c, int n, const QDateTime &start) {
  Json e = Json::object();
  e["kind"] = "calendar#event";
  e["id"] = QStringLiteral("ev%1x%2").arg(c.id.right(1)).arg(n).toStdString();
  e["status"] = "confirmed";
  e["htmlLink"] = "https://calendar.example/event";
  e["created"] = "2025-09-01T08:00:00.000Z";
  e["updated"] = "2025-09-02T08:00:00.000Z";
  e["summary"] = QStringLiteral("Meeting number %1 about the usual things").arg(n).toStdString();
  e["description"] = "Agenda: one, two, three. A line or two of notes.";
  Json organizer = Json::object();
  organizer["email"] = kGoogleAccount.toStdString();
  organizer["self"] = true;
  e["organizer"] = organizer;
  Json s = Json::object();
  // Converted to UTC first, so the text ends in "Z" and names one instant whatever zone the bench
  // machine is in. The timeZone beside it is a separate field and does not shift that instant.
  s["dateTime"] = start.toUTC().toString(Qt::ISODateWithMs).toStdString();
  s["timeZone"] = "Europe/Berlin";
  // Copied from the start so the end keeps the same timeZone; only dateTime is then replaced, one
  // hour later.
  Json en = s;
  en["dateTime"] = start.addSecs(3600).toUTC().toString(Qt::ISODateWithMs).toStdString();
  e["start"] = s;
  e["end"] = en;
  e["sequence"] = n % 3;
  Json attendees = Json::array();
  attendees.push_back(attendee(kGoogleAccount, "accepted"));
  attendees.push_back(attendee(QStringLiteral("bob@example.com"), "needsAction"));
  attendees.push_back(attendee(QStringLiteral("eve@example.com"), "declined"));
  e["attendees"] = attendees;
  Json reminders = Json::object();
  reminders["useDefault"] = false;
  Json overrides = Json::array();
  Json popup = Json::object();
  popup["method"] = "popup";
  popup["minutes"] = 10;
  overrides.push_back(popup);
  reminders["overrides"] = overrides;
  e["reminders"] = reminders;
  return EventEntity(GcalEvent::fromJson(e), std::nullopt, c, CalendarEntityType::google);
}

// The microsoft counterpart of googleEvent(): the google slot stays empty and the payload goes in
// the second one. These events last half an hour, against an hour for the google ones.
EventEntity graphEvent(const CalendarEntity &c, int n, const QDateTime &start) {
  Json e = Json::object();
  e["id"] = QStringLiteral("AAMk%1x%2").arg(c.id.right(1)).arg(n).toStdString();
  e["subject"] = QStringLiteral("Review number %1").arg(n).toStdString();
  e["bodyPreview"] = "Notes for the review.";
  e["isAllDay"] = false;
  e["lastModifiedDateTime"] = "2025-09-02T08:00:00Z";
  Json s = Json::object();
  // The text carries no offset, the zone being named only in timeZone, so the time has to be in
  // UTC before it is formatted. The seven zeros are literal characters of the format, not a
  // fraction taken from the time.
  s["dateTime"] = start.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")).toStdString();
  s["timeZone"] = "UTC";
  Json en = s;
  en["dateTime"] =
      start.addSecs(1800).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")).toStdString();
  e["start"] = s;
  e["end"] = en;
  e["reminderMinutesBeforeStart"] = 15;
  return EventEntity(std::nullopt, OutlookEventEntity::fromJson(e), c, CalendarEntityType::microsoft);
}

// Builds one answer holding a list for each calendar, keyed by calendar id. The content follows
// from the month and the count alone, so two calls with the same arguments in the same time zone
// give the same events.
CalendarEventResultEntity windowAnswer(const QDate &month, int eventsPerCalendar = kEventsPerCalendar) {
  CalendarEventResultEntity answer;
  // addMonths() carries over the year, so a January date starts the window on 1 November of the
  // year before.
  const QDateTime first = QDate(month.year(), month.month(), 1).addMonths(-2).startOfDay();
  for (int i = 0; i < kCalendars; ++i) {
    const CalendarEntity c = calendar(i);
    QList<EventEntity> list;
    list.reserve(eventsPerCalendar);
    for (int n = 0; n < eventsPerCalendar; ++n) {
      // Days run from 0 to 149 and hours from 7 to 17, so n = 160 lands on day 10, 13 hours after
      // its midnight. For a date in October the window runs from 1 August to 28 December. At 2,000
      // events a calendar has 13 or 14 on each day, so many start times coincide across calendars.
      const QDateTime start = first.addDays(n % 150).addSecs(3600LL * (7 + n % 11));
      list << (c.type == CalendarEntityType::microsoft ? graphEvent(c, n, start) : googleEvent(c, n, start));
    }
    answer.eventLists.insert(c.id, list);
  }
  return answer;
}

// Supplies the hooks the controller is built with: a fixed user, preferences naming both accounts,
// and a reminder upload that does nothing, so no upload work enters the figures. The account
// emails and types have to match those given by calendar().
CalendarEventListEnv benchEnv() {
  CalendarEventListEnv env;
  env.user = [] {
    UserEntity u;
    u.id = QStringLiteral("user-1");
    return u;
  };
  env.preferences = []() -> std::optional<LocalPrefEntity> {
    LocalPrefEntity pref;
    OAuthEntity google;
    google.email = kGoogleAccount;
    google.type = OAuthType::google;
    OAuthEntity graph;
    graph.email = kGraphAccount;
    graph.type = OAuthType::microsoft;
    pref.calendarOAuths = QList<OAuthEntity>{google, graph};
    return pref;
  };
  env.uploadReminders = [](CalendarEventListController &) {};
  return env;
}

// The pool is drained first and the event loop run second, so that whatever the finished jobs
// posted to this thread is delivered before the caller tears anything down.
void settle() {
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

// Times one merge from the call that hands over the answer until the controller stops publishing.
// Alongside the total it keeps the longest single stretch on this thread, since a short total can
// still hide one long stall.
void BM_MergeAndPublishWindow(benchmark::State &state) {
  auto repository = std::make_shared<CalendarRepository>(CalendarRepository::Sources{},
                                                         [](const QString &, const EventEntity &) {});
  // Built once, outside the loop: parsing 20,000 payloads is not part of what is measured.
  const CalendarEventResultEntity answer = windowAnswer(QDate::currentDate());
  double longestSliceMs = 0;
  std::size_t shown = 0;
  int slices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The copy still shares its lists with the answer, as Qt containers do until written to.
    // Detaching each list here, while the clock is paused, keeps that deep copy out of the timed
    // merge, which consumes its argument.
    CalendarEventResultEntity copy = answer;
    for (QList<EventEntity> &list : copy.eventLists)
      list.detach();
    // A new controller for each iteration, so none starts with the list the one before it
    // published.
    auto controller =
        std::make_unique<CalendarEventListController>(TabType::calendar, repository, benchEnv());
    // A screen that watches the list.
    auto watching =
        controller->listen([&](const CalendarEventListState &, const CalendarEventListState &next) {
          if (const EventList *list = next.valueOrNull())
            shown = list->size();
        });
    state.ResumeTiming();

    QElapsedTimer slice;
    slice.start();
    // The call itself runs on this thread and counts as the first slice, which is why count starts
    // at 1.
    controller->mergeLoadAnswer(std::move(copy), Clock::instance().now());
    double longest = static_cast<double>(slice.nsecsElapsed()) / 1e6;
    int count = 1;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    while (controller->isPublishing()) {
      // Restarted at the top of each turn, so the sleep of an idle turn never counts towards a
      // slice. It does count towards the real time of the benchmark.
      slice.restart();
      // One turn of the event loop: a frame's worth of UI-thread work.
      if (dispatcher->processEvents(QEventLoop::AllEvents)) {
        longest = std::max(longest, static_cast<double>(slice.nsecsElapsed()) / 1e6);
        ++count;
      } else {
        // processEvents() returned false, so nothing was handled: the turn is left out of both the
        // count and the maximum. The short sleep keeps this thread from spinning while it waits.
        QThread::usleep(100); // idle while the merge runs on its worker
      }
    }

    state.PauseTiming();
    // The maximum is kept over all iterations, while the slice count is that of the last one.
    longestSliceMs = std::max(longestSliceMs, longest);
    slices = count;
    // Order matters: pending work is finished while the controller still exists, then the listener
    // is removed, and only then is the controller destroyed.
    settle();
    watching.cancel();
    controller.reset();
    state.ResumeTiming();
  }
  state.counters["events_shown"] = static_cast<double>(shown);
  state.counters["slices"] = slices;
  state.counters["longest_slice_ms"] = longestSliceMs;
}
BENCHMARK(BM_MergeAndPublishWindow)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The merge rules alone, on a list already held as shared events.
void BM_PreparePublication(benchmark::State &state) {
  EventList list;
  for (const QList<EventEntity> &events : windowAnswer(QDate::currentDate()).eventLists)
    for (const EventEntity &e : events)
      list.push_back(makeEventRef(e));
  // The list is copied here, as the environment and the preferences it comes from are temporaries
  // that end with this statement.
  const QList<OAuthEntity> accounts = *benchEnv().preferences()->calendarOAuths;
  event_merge::PublishOptions options;
  options.displayDate = QDateTime::currentDateTime();
  // Nothing is passed as already shown, so each pass prepares the whole list as a first
  // publication.
  for (auto _ : state)
    benchmark::DoNotOptimize(event_merge::preparePublication(list, {}, accounts, options));
}
BENCHMARK(BM_PreparePublication)->Unit(benchmark::kMillisecond);

// The same rules over 5,000 to 160,000 events, half of them shown already
// (a refresh of a window on screen): the CPU time of the calling thread per
// event should stay flat as the list grows.
void BM_PreparePublicationScaling(benchmark::State &state) {
  // The total is split evenly over the calendars: 5,000 becomes 500 for each. A size that is no
  // multiple of ten would be rounded down, which is why the counter below reports the list's real
  // length.
  const int total = static_cast<int>(state.range(0));
  EventList list;
  for (const QList<EventEntity> &events : windowAnswer(QDate::currentDate(), total / kCalendars).eventLists)
    for (const EventEntity &e : events)
      list.push_back(makeEventRef(e));
  // A shuffled order, as several calendars' answers interleave.
  std::vector<std::size_t> order(list.size());
  // Multiplying by a prime visits each index once as long as the size is no multiple of that
  // prime; the sizes used here have only 2 and 5 as factors. With 5,000 events the order begins 0,
  // 2919, 838. The result is the same on each run, so rows stay comparable.
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = (i * 7919) % order.size();
  EventList shuffled;
  shuffled.reserve(list.size());
  for (std::size_t i : order)
    shuffled.push_back(list[i]);
  // The first half of the shuffled list, so events of different calendars are among those shown:
  // 2,500 of 5,000.
  const EventList shown(shuffled.begin(),
                        shuffled.begin() + static_cast<std::ptrdiff_t>(shuffled.size() / 2));
  const QList<OAuthEntity> accounts = *benchEnv().preferences()->calendarOAuths;
  event_merge::PublishOptions options;
  options.displayDate = QDateTime::currentDateTime();
  for (auto _ : state)
    benchmark::DoNotOptimize(event_merge::preparePublication(shuffled, shown, accounts, options));
  state.counters["events"] = static_cast<double>(list.size());
}
BENCHMARK(BM_PreparePublicationScaling)->Apply(zarizo::growthSizes)->Unit(benchmark::kMillisecond);

// One iteration reads the start of all 20,000 events, so a result of 1 ms means 50 ns for each
// read.
void BM_EventTimes(benchmark::State &state) {
  EventList list;
  for (const QList<EventEntity> &events : windowAnswer(QDate::currentDate()).eventLists)
    for (const EventEntity &e : events)
      list.push_back(makeEventRef(e));
  for (auto _ : state)
    for (const EventRef &e : list)
      benchmark::DoNotOptimize(e->startDate());
}
BENCHMARK(BM_EventTimes)->Unit(benchmark::kMillisecond);

// What every event read from a provider or the cache pays once: its id and
// both ends taken from the payload.
void BM_ReadPayloads(benchmark::State &state) {
  // The JSON has been parsed by the time this list exists. The loop therefore times building
  // entities from payloads already held, not parsing them.
  EventList list;
  for (const QList<EventEntity> &events : windowAnswer(QDate::currentDate()).eventLists)
    for (const EventEntity &e : events)
      list.push_back(makeEventRef(e));
  for (auto _ : state)
    for (const EventRef &e : list)
      benchmark::DoNotOptimize(EventEntity(e->storedGoogleEvent(), e->msEvent(), e->calendar(), e->type()));
}
BENCHMARK(BM_ReadPayloads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return zarizo::runSignedInBenchmarks(argc, argv);
}
