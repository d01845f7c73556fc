/*
 * Gives calendar controller tests a complete world that runs without network or real time. A test
 * scripts the two fake providers, asks for a controller per tab, acts on it, then compares plain
 * text lines: provider calls, toasts, inbox updates and shown events. Requests travel from
 * controller through the real repository to the fakes, while the controllers' outward services are
 * replaced by lambdas that write into the fixture. The signed-in flag and those services are
 * global, so the constructor sets them and the destructor puts them back.
 */
#pragma once

// A signed-in world for the calendar controllers: an in-memory provider per
// kind (Google, Graph) behind the real repository, two connected accounts,
// one controller per tab on demand, and a virtual clock.

#include "config/core/global_notifiers.h"
#include "features/calendar/application/calendar_action.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/application/recurring_event_edit.h"
#include "support/await_task.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QFuture>
#include <QPromise>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

namespace zarizo::test {

// Builds a local time, so what a provider receives in UTC depends on the zone of the machine.
// Leaving out the hour gives midnight.
inline QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

inline const QString kGoogleMail = QStringLiteral("ada@example.com");
inline const QString kGraphMail = QStringLiteral("ada@outlook.example");

// One provider kept in memory. Every write is recorded as a short line
// ("update series WEEKLY;BYDAY=MO @12-15 09:00"); ops listed in failing
// answer with an error, and Graph inserts get an id of the provider's own.
class FakeCalendarSource : public CalendarDatasource {
public:
  // With graph true, inserts answer with a new id; otherwise the event comes back under the id it
  // was sent with.
  explicit FakeCalendarSource(bool graph) : graph_(graph) {}

  QStringList calls;
  QSet<QString> failing;    // "insert", "update", "delete", "instance", "fetch", "response"
  QSet<QString> refusedIds; // events whose updates answer with an error
  // While set, updates wait until it is finished (writes in flight).
  std::shared_ptr<QPromise<void>> updatesHeld;
  std::optional<EventEntity> occurrence; // what getInstnace answers
  QList<EventEntity> window;             // what fetchEventLists answers
  std::vector<std::pair<QDateTime, QDateTime>> windows;
  int graphIds = 0;

  // A missing id is written as "-", and a cancelled event shows " cancelled" in place of its
  // start. With an empty op the line begins with the separating space, which the fixture's listing
  // helpers cut off.
  static QString describe(const char *op, const EventEntity &e) {
    QString line = QString::fromLatin1(op) + u' ' + e.eventId().value_or(QStringLiteral("-"));
    if (const std::optional<QString> rule = e.rrule())
      line += u' ' + QString(*rule).remove(QStringLiteral("RRULE:FREQ="));
    if (e.isCancelled())
      line += QStringLiteral(" cancelled");
    else if (e.startDateTime())
      line += QStringLiteral(" @") + e.startDateTime()->toString(QStringLiteral("MM-dd HH:mm"));
    return line;
  }

  QCoro::Task<Result<CalendarListMap>> fetchCalendarLists(LocalPrefEntity) override {
    co_return CalendarListMap{};
  }
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity>, QDateTime from,
                                                                 QDateTime to, LocalPrefEntity) override {
    // Noted before the failure check, so refused fetches count too. The range doesn't filter the
    // answer: every event in window is returned, grouped by its calendar's id.
    windows.emplace_back(from, to);
    if (failing.contains(QStringLiteral("fetch")))
      throw std::runtime_error("fetch refused");
    CalendarEventResultEntity r;
    for (const EventEntity &e : window)
      r.eventLists[e.calendar().id].append(e);
    co_return r;
  }
  // As the local store: every list written to it.
  std::vector<QList<EventEntity>> cacheWrites;
  // Each write is kept as a whole list, in order and apart from calls, so cache writes don't
  // disturb a test that compares provider calls.
  QCoro::Task<Result<Unit>> cacheEventLists(QList<EventEntity> events) override {
    cacheWrites.push_back(std::move(events));
    co_return Unit{};
  }
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsByIds(CalendarEntity, QStringList,
                                                           LocalPrefEntity) override {
    co_return QList<EventEntity>{};
  }
  QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(CalendarEntity, LocalPrefEntity, QString series,
                                                              QDateTime start) override {
    calls << QStringLiteral("instance ") + series + QStringLiteral(" @") +
                 start.toString(QStringLiteral("MM-dd HH:mm"));
    if (failing.contains(QStringLiteral("instance")))
      throw std::runtime_error("instance refused");
    // Answers with a copy, leaving occurrence in place for the next tab that asks.
    std::optional<EventEntity> answer = occurrence; // asked once per tab
    co_return answer;
  }
  QCoro::Task<Result<EventEntity>> insertCalendar(EventEntity event, LocalPrefEntity) override {
    calls << describe("insert", event);
    if (failing.contains(QStringLiteral("insert")))
      throw std::runtime_error("insert refused");
    // A refused insert has already thrown, so it uses up no number: the first successful one gets
    // "graph-1", the next "graph-2".
    if (graph_) {
      EventEntityChanges c;
      c.id = QStringLiteral("graph-%1").arg(++graphIds);
      co_return event.copyWith(c);
    }
    co_return event;
  }
  QCoro::Task<Result<EventEntity>> updateCalendar(EventEntity event, std::optional<EventEntity>,
                                                  LocalPrefEntity) override {
    // Recorded before any waiting, so a test can see that the write has started while it is still
    // held.
    calls << describe("update", event);
    // The local copy keeps the promise alive while this coroutine is suspended, even if the test
    // resets updatesHeld meanwhile. Failures are looked up after the wait, so a test can still
    // decide the outcome of a write in flight.
    if (auto held = updatesHeld) {
      QFuture<void> released = held->future();
      co_await released;
    }
    if (failing.contains(QStringLiteral("update")) ||
        refusedIds.contains(event.eventId().value_or(QString())))
      throw std::runtime_error("update refused");
    co_return event;
  }
  QCoro::Task<Result<EventEntity>> deleteCalendar(EventEntity event, LocalPrefEntity) override {
    calls << describe("delete", event);
    if (failing.contains(QStringLiteral("delete")))
      throw std::runtime_error("delete refused");
    co_return event;
  }
  // The answer carries only the responding attendee: an event sent with three attendees comes back
  // with one.
  QCoro::Task<Result<EventEntity>> responseInvitation(EventEntity event, EventAttendeeEntity attendee,
                                                      CalendarEntity, LocalPrefEntity) override {
    calls << QStringLiteral("response ") + event.eventId().value_or(QString());
    if (failing.contains(QStringLiteral("response")))
      throw std::runtime_error("answer refused");
    QList<EventAttendeeEntity> list{attendee};
    EventEntityChanges c;
    c.attendees = list;
    co_return event.copyWith(c);
  }

private:
  bool graph_;
};

// GoogleTest builds a new fixture for each test, so calls, toasts and controllers start empty
// every time.
class CalendarWorld : public ::testing::Test {
protected:
  // The old flag must be read before the body overwrites it, or the destructor would restore the
  // wrong value.
  CalendarWorld() : wasSignedIn_(authStateListenable().value()) {
    // Signed out, event times carry the sample shift.
    authStateListenable().setValue(true);
    CalendarRepository::Sources sources;
    sources[DatasourceType::google] = google_;
    sources[DatasourceType::microsoft] = graph_;
    // The repository shares ownership of the fakes with the fixture, so tests can script and
    // inspect them through google_ and graph_ while it uses them.
    repository_ = std::make_shared<CalendarRepository>(
        std::move(sources), [](const QString &, const EventEntity &) {},
        [] { return QStringLiteral("moved"); });
    googleCalendar_.id = QStringLiteral("work");
    googleCalendar_.name = QStringLiteral("Work");
    googleCalendar_.email = kGoogleMail;
    googleCalendar_.type = CalendarEntityType::google;
    googleCalendar_.modifiable = true;
    // Copied once the other fields are filled in, so the two calendars share account, name and
    // type and differ only by id.
    otherGoogleCalendar_ = googleCalendar_;
    otherGoogleCalendar_.id = QStringLiteral("home");
    graphCalendar_.id = QStringLiteral("outlook");
    graphCalendar_.name = QStringLiteral("Calendar");
    graphCalendar_.email = kGraphMail;
    graphCalendar_.type = CalendarEntityType::microsoft;
    graphCalendar_.modifiable = true;

    CalendarActionServices &s = calendarActionServices();
    // Looks a tab up without creating it: null means no test has asked for that tab's controller,
    // or that it is still being constructed.
    s.controller = [this](TabType tab) -> CalendarEventListController * {
      auto it = controllers_.find(tab);
      return it == controllers_.end() ? nullptr : it->second.get();
    };
    // Every message is kept, but only the latest undo; a new toast replaces the earlier one.
    s.showToast = [this](const QString &message, std::function<void()> undo) {
      toasts_ << message;
      undo_ = std::move(undo);
    };
    s.upsertLinkedEventForInbox = [this](const EventEntity &e) {
      inbox_ << QStringLiteral("upsert ") + e.eventId().value_or(QString());
    };
    s.deleteLinkedEventForInbox = [this](const EventEntity &e) {
      inbox_ << QStringLiteral("delete ") + e.eventId().value_or(QString());
    };
    s.logCreateEvent = [](CalendarTaskEditSourceType, bool, bool, bool, bool, const QDateTime &, TabType) {};
  }
  ~CalendarWorld() override {
    // Controllers go first, while the services they may call still exist. The services capture
    // this fixture, so they are reset before it is gone, and work still queued is drained before
    // the signed-in flag changes back.
    controllers_.clear();
    resetCalendarActionServices();
    drainEvents();
    authStateListenable().setValue(wasSignedIn_);
  }

  CalendarEventListEnv env() {
    CalendarEventListEnv e;
    // The flag is captured by value, fixing the user when the environment is made. The scope
    // answer below reads scope_ through the fixture instead, so a test may change it between
    // questions.
    e.user = [signedOut = signedOut_] {
      UserEntity u;
      u.id = signedOut ? QString::fromLatin1(UserEntity::fakeUserId) : QStringLiteral("user-1");
      return u;
    };
    // Both accounts use the same addresses as the fixture's calendars.
    e.preferences = []() -> std::optional<LocalPrefEntity> {
      LocalPrefEntity pref;
      OAuthEntity google;
      google.email = kGoogleMail;
      google.type = OAuthType::google;
      OAuthEntity graph;
      graph.email = kGraphMail;
      graph.type = OAuthType::microsoft;
      pref.calendarOAuths = QList<OAuthEntity>{google, graph};
      return pref;
    };
    e.askRecurringScope = [this]() -> QCoro::Task<std::optional<RecurringEventEditType>> {
      co_return scope_;
    };
    e.sampleEvents = []() -> QCoro::Task<EventList> { co_return EventList{}; };
    e.uploadReminders = [](CalendarEventListController &) {};
    return e;
  }

  // The first call for a tab creates its controller and later calls return the same one, so
  // signedOut_ must be set before that first call.
  CalendarEventListController &controller(TabType tab = TabType::calendar) {
    auto &slot = controllers_[tab];
    if (!slot)
      slot = std::make_unique<CalendarEventListController>(tab, repository_, env());
    return *slot;
  }

  EventEntity googleEvent(const QString &id, const QDateTime &start, const QDateTime &end,
                          const char *rule = nullptr, int sequence = 0) const {
    Json e = Json::object();
    e["id"] = id.toStdString();
    e["summary"] = ("Event " + id).toStdString();
    e["status"] = "confirmed";
    e["sequence"] = sequence;
    // Without a rule the recurrence key is left out altogether, rather than written as an empty
    // list.
    if (rule) {
      Json lines = Json::array();
      lines.push_back(rule);
      e["recurrence"] = lines;
    }
    Json s = Json::object();
    // Converted to UTC first, so the text ends in Z and names one instant: 09:00 in a UTC+1 zone
    // becomes 08:00:00.000Z.
    s["dateTime"] = start.toUTC().toString(Qt::ISODateWithMs).toStdString();
    Json en = Json::object();
    en["dateTime"] = end.toUTC().toString(Qt::ISODateWithMs).toStdString();
    e["start"] = s;
    e["end"] = en;
    return EventEntity(GcalEvent::fromJson(e), std::nullopt, googleCalendar_, CalendarEntityType::google);
  }

  EventEntity graphEvent(const QString &id, const QDateTime &start, const QDateTime &end) const {
    Json e = Json::object();
    e["id"] = id.toStdString();
    e["subject"] = ("Event " + id).toStdString();
    Json s = Json::object();
    // Here the text has seven fixed zero decimals and no zone mark, so timeZone has to say UTC.
    // Milliseconds of the given time are dropped.
    s["dateTime"] = start.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")).toStdString();
    s["timeZone"] = "UTC";
    Json en = Json::object();
    en["dateTime"] = end.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")).toStdString();
    en["timeZone"] = "UTC";
    e["start"] = s;
    e["end"] = en;
    return EventEntity(std::nullopt, OutlookEventEntity::fromJson(e), graphCalendar_,
                       CalendarEntityType::microsoft);
  }

  static EventEntity moved(const EventEntity &e, const QDateTime &start, const QDateTime &end) {
    EventEntityChanges c;
    c.startDate = start;
    c.endDate = end;
    return e.copyWith(c);
  }

  // Puts events on a controller as if a load had answered with them.
  static void show(CalendarEventListController &c, const QList<EventEntity> &events) {
    // Passing the controller's own last change time back leaves it as it was, so showing events
    // doesn't count as a local edit.
    c.updateState(false, toEventList(events), c.lastLocalChangeAt());
    drainEvents();
  }

  // "id @MM-dd HH:mm" of every shown event, in the list's order.
  static QStringList shown(const CalendarEventListController &c) {
    QStringList out;
    for (const EventRef &e : c.events())
      out << FakeCalendarSource::describe("", *e).mid(1);
    // Text order puts the id before the time, so expected lists must be written sorted the same
    // way.
    out.sort();
    return out;
  }

  // What the calendar draws: shown events without the cancelled markers.
  static QStringList visible(const CalendarEventListController &c) {
    QStringList out;
    for (const EventRef &e : c.events())
      if (!e->isCancelled())
        out << FakeCalendarSource::describe("", *e).mid(1);
    out.sort();
    return out;
  }

  bool wasSignedIn_;
  // Declared before the controllers, so it is destroyed after them.
  ScopedVirtualClock clock_{1'765'000'000'000}; // Saturday 6 December 2025
  std::shared_ptr<FakeCalendarSource> google_ = std::make_shared<FakeCalendarSource>(false);
  std::shared_ptr<FakeCalendarSource> graph_ = std::make_shared<FakeCalendarSource>(true);
  std::shared_ptr<CalendarRepository> repository_;
  CalendarEntity googleCalendar_;
  CalendarEntity otherGoogleCalendar_;
  CalendarEntity graphCalendar_;
  std::map<TabType, std::unique_ptr<CalendarEventListController>> controllers_;
  QStringList toasts_;
  QStringList inbox_;
  std::function<void()> undo_;
  // Empty until a test sets it, and the question about a recurring edit is then answered with no
  // choice.
  std::optional<RecurringEventEditType> scope_;
  bool signedOut_ = false; // for controllers made from then on
};

} // namespace zarizo::test
