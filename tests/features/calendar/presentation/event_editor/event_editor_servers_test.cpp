// Saves of the event popup through the whole path down to the fake Google
// and Graph servers on 127.0.0.1: what reaches the provider's write.
#include "features/calendar/application/calendar_action.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/infrastructure/calendar_test_support.h"
#include "features/calendar/infrastructure/google_calendar_datasource.h"
#include "features/calendar/infrastructure/microsoft_calendar_datasource.h"
#include "features/calendar/presentation/event_editor/event_editor_state.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// Connects the editor's save to a real controller and repository, which talk to both providers'
// data sources over the base fixture's fake server, so a test can read from server_ what was sent.
// The editor finds the controller through calendarActionServices(), which is global state, so the
// constructor fills it and the destructor has to clear it.
class EditorServerSaves : public CalendarSourceTest {
protected:
  EditorServerSaves() {
    CalendarRepository::Sources sources;
    sources[DatasourceType::google] = std::make_shared<GoogleCalendarDatasource>(access_);
    sources[DatasourceType::microsoft] = std::make_shared<MicrosoftCalendarDatasource>(access_);
    repository_ = std::make_shared<CalendarRepository>(
        std::move(sources), [](const QString &, const EventEntity &) {},
        [] { return QStringLiteral("moved"); });
    CalendarEventListEnv env;
    env.user = [] {
      UserEntity u;
      u.id = QStringLiteral("user-1");
      return u;
    };
    // The lambda takes its own copy of the preferences, so a later change to pref_ does not reach
    // the controller.
    const LocalPrefEntity pref = pref_;
    env.preferences = [pref]() -> std::optional<LocalPrefEntity> { return pref; };
    // Answers the question about a recurring event's scope at once with "single", so a save cannot
    // stall waiting for a dialog.
    env.askRecurringScope = []() -> QCoro::Task<std::optional<RecurringEventEditType>> {
      co_return RecurringEventEditType::single;
    };
    env.sampleEvents = []() -> QCoro::Task<EventList> { co_return EventList{}; };
    env.uploadReminders = [](CalendarEventListController &) {};
    controller_ = std::make_unique<CalendarEventListController>(TabType::calendar, repository_, env);
    CalendarActionServices &s = calendarActionServices();
    // Reads controller_ at the time of the call and knows only the calendar tab; another tab gets
    // nullptr.
    s.controller = [this](TabType tab) -> CalendarEventListController * {
      return tab == TabType::calendar ? controller_.get() : nullptr;
    };
    s.showToast = [](const QString &, std::function<void()>) {};
    s.upsertLinkedEventForInbox = [](const EventEntity &) {};
    s.deleteLinkedEventForInbox = [](const EventEntity &) {};
    s.logCreateEvent = [](CalendarTaskEditSourceType, bool, bool, bool, bool, const QDateTime &, TabType) {};
  }
  ~EditorServerSaves() override {
    // The controller goes first, while the repository it was given still exists. A lookup in
    // between gets nullptr, not a stale pointer, and resetting the services drops the lambda that
    // holds this. Events still queued are then run before the members are destroyed.
    controller_.reset();
    resetCalendarActionServices();
    drainEvents();
  }

  // Offers the editor a single calendar and a fixed clock, 12 March 2025 at 09:00, so results do
  // not depend on the day of the run. setPrefs reports success but stores nothing.
  EventEditorEnv editorEnv(const CalendarEntity &cal) {
    EventEditorEnv e;
    e.user.id = QStringLiteral("user-1");
    e.now = QDateTime(QDate(2025, 3, 12), QTime(9, 0));
    e.deviceTimeZone = QStringLiteral("Europe/Berlin");
    e.calendars = {cal};
    e.prefs = pref_;
    e.setPrefs = [](LocalPrefEntity) -> QCoro::Task<bool> { co_return true; };
    return e;
  }

  // The writes (POST, PATCH, PUT, DELETE) the servers saw, with their bodies.
  std::vector<FakeRequest> writes() const {
    // Takes whatever is not a GET, so reads made along the way do not disturb the counts. The
    // result holds copies, which stay valid after server_.clearRequests().
    std::vector<FakeRequest> out;
    for (const FakeRequest &r : server_.requests())
      if (r.method != "GET")
        out.push_back(r);
    return out;
  }

  std::shared_ptr<CalendarRepository> repository_;
  std::unique_ptr<CalendarEventListController> controller_;
};

TEST_F(EditorServerSaves, ANewEventWithGuestsReachesEachProviderWithItsOwnGuestList) {
  struct Case {
    CalendarEntityType type;
    QStringList emails;
  };
  // The same two guests are added in both rows. Google is expected to receive the user's own
  // address along with bob's, Microsoft only bob's.
  const Case cases[] = {{CalendarEntityType::google, {"me@example.com", "bob@x.com"}},
                        {CalendarEntityType::microsoft, {"bob@x.com"}}};
  for (const Case &c : cases) {
    // Both rows share one server. Without this the second row would count the first row's write
    // too and find 2 instead of 1.
    server_.clearRequests();
    const CalendarEntity cal = calendar(
        c.type == CalendarEntityType::google ? QStringLiteral("me@example.com") : QStringLiteral("AAMkCal="),
        c.type);
    EventEditorParams p;
    p.proposedStart = QDateTime(QDate(2025, 3, 12), QTime(10, 0));
    p.proposedEnd = QDateTime(QDate(2025, 3, 12), QTime(11, 0));
    p.selectedDate = QDateTime(QDate(2025, 3, 12), QTime(0, 0));
    p.tabType = TabType::calendar;
    EventEditorState s(EventEditorKind::popup, p, editorEnv(cal));
    s.setTitle(QStringLiteral("Sync"));
    EventAttendeeEntity own, bob;
    own.email = QStringLiteral("me@example.com");
    bob.email = QStringLiteral("bob@x.com");
    s.addGuest(own);
    s.addGuest(bob);
    awaitTask(s.save());
    // Runs what the save left queued, so a late second request would be counted as well.
    drainEvents();
    const std::vector<FakeRequest> sent = writes();
    // Fatal on purpose: sent.front() below needs an element.
    ASSERT_EQ(sent.size(), 1u) << int(c.type);
    const auto body = json::tryParse(sent.front().body);
    ASSERT_TRUE(body) << sent.front().body.toStdString();
    QStringList emails;
    // Google lists a guest as {"email": ...}, Graph as {"emailAddress": {"address": ...}}. An
    // entry with neither key is skipped and shows up as a missing address in the comparison.
    for (const Json &a : (*body)["attendees"]) {
      if (a.contains("email"))
        emails << QString::fromStdString(a["email"].get<std::string>());
      else if (a.contains("emailAddress"))
        emails << QString::fromStdString(a["emailAddress"]["address"].get<std::string>());
    }
    EXPECT_EQ(emails, c.emails) << sent.front().body.toStdString();
    // The title travels as "summary" to Google and as "subject" to Graph.
    EXPECT_EQ(QString::fromStdString((*body).contains("summary") ? (*body)["summary"].get<std::string>()
                                                                 : (*body)["subject"].get<std::string>()),
              QStringLiteral("Sync"));
  }
}

TEST_F(EditorServerSaves, AnUnchangedPopupSendsNothing) {
  const CalendarEntity cal = calendar(QStringLiteral("me@example.com"), CalendarEntityType::google);
  Json e = Json::object();
  e["id"] = "e1";
  e["summary"] = "Standup";
  // A 15-minute event written in UTC; its local hour does not matter, since selectedDate is taken
  // from the parsed event.
  e["start"] = Json{{"dateTime", "2025-03-12T09:00:00.000Z"}};
  e["end"] = Json{{"dateTime", "2025-03-12T09:15:00.000Z"}};
  EventEditorParams p;
  p.event = EventEntity(GcalEvent::fromJson(e), std::nullopt, cal, CalendarEntityType::google);
  p.selectedDate = p.event->startDate();
  p.tabType = TabType::calendar;
  EventEditorState s(EventEditorKind::popup, p, editorEnv(cal));
  // save() is called outright, so an empty list of writes shows that the save path itself found
  // nothing to send.
  awaitTask(s.save());
  drainEvents();
  EXPECT_TRUE(writes().empty());
}

} // namespace
} // namespace zarizo::test
