/*
 * Drives EventEditorState without widgets, as the popup and as the form, and checks the values it
 * opens with, how edits move them and what it hands over for saving. A test describes what is
 * opened in EventEditorParams, describes the user, calendars and preferences in an EventEditorEnv,
 * and then reads the state's public fields, guestListForSave() or buildEvent(). The small
 * parameter builders serve both the table of opening times and the later tests. States are made
 * afresh in each test; the one process-wide setting changed here, the TZ variable, is put back by
 * a guard object.
 */
#include "editor_fixtures.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zarizo::test {
namespace {

const CalendarEntity kWork = calendarNamed(QStringLiteral("work"), QStringLiteral("ada@example.com"));

// One row of the opening table: the inputs, then the dates expected from them. params is a
// function, so the event is built when the test runs and not while the table is being registered.
// An empty length means the user has set no default duration.
struct OpeningCase {
  const char *name;
  EventEditorKind kind;
  TabType tab;
  std::optional<int> calendarLength, homeLength;
  std::function<EventEditorParams()> params;
  QDateTime start, end;
  bool allDay;
};

class EditorOpening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(EditorOpening, StartsAtTheTimesOfItsCase) {
  const OpeningCase &c = GetParam();
  EventEditorEnv env = editorEnv({kWork});
  env.user.defaultDurationInMinutes = c.calendarLength;
  env.user.homeCalendarDefaultDurationInMinutes = c.homeLength;
  EventEditorParams p = c.params();
  // The builders used in the table leave the tab unset; the row decides it here, because the tab
  // selects which of the two default durations applies.
  p.tabType = c.tab;
  EventEditorState s(c.kind, p, env);
  EXPECT_EQ(s.startDate, c.start) << c.name;
  EXPECT_EQ(s.endDate, c.end) << c.name;
  EXPECT_EQ(s.isAllDay, c.allDay) << c.name;
  // The initial dates have to match the current ones right after opening, before any edit.
  EXPECT_EQ(s.initialStartDate, c.start);
  EXPECT_EQ(s.initialEndDate, c.end);
}

// A range dragged out in the calendar: both times are given, so the editor takes them over as they
// are.
EventEditorParams dragged() {
  EventEditorParams p;
  p.proposedStart = on(2025, 3, 12, 10);
  p.proposedEnd = on(2025, 3, 12, 11);
  p.selectedDate = on(2025, 3, 12);
  return p;
}
// Only a day is known and the editor picks the time. The rows using it expect a start at 11:00 and
// a length of 60 minutes without a default, 30 on the calendar tab and 90 on the home tab when the
// defaults are 30 and 90.
EventEditorParams noTimes() {
  EventEditorParams p;
  p.selectedDate = on(2025, 3, 12);
  return p;
}
// No start or end is proposed, so the all-day event falls on the selected day. Start and end are
// both 12 March, because the editor's all-day end is the last day itself.
EventEditorParams oneDayAllDay() {
  EventEditorParams p;
  p.proposedAllDay = true;
  p.selectedDate = on(2025, 3, 12);
  return p;
}
// Google's all-day end date is exclusive: 10 to 13 March covers the 10th, 11th and 12th. The
// editor is expected to show the 12th as the end.
EventEditorParams googleAllDay() {
  EventEditorParams p;
  p.event = googleEventOf(googleJson(QStringLiteral("e1"), on(2025, 3, 10), on(2025, 3, 13), true), kWork);
  p.selectedDate = on(2025, 3, 10);
  return p;
}
// The series starts on Monday 3 March at 22:00 and runs four hours. Opened at the occurrence two
// weeks later, it must show 17 March 22:00 to 18 March 02:00: the selected date with the series'
// length, not the dates of its first event.
EventEditorParams weeklyOccurrence() {
  EventEditorParams p;
  Json j = googleJson(QStringLiteral("w1"), on(2025, 3, 3, 22), on(2025, 3, 4, 2));
  j["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;BYDAY=MO"});
  p.event = googleEventOf(j, kWork);
  p.selectedDate = on(2025, 3, 17, 22);
  return p;
}

// These cases run under the name BothEditors/EditorOpening, so the filter EditorOpening.* selects
// only the plain test below and not this table.
INSTANTIATE_TEST_SUITE_P(
    BothEditors, EditorOpening,
    ::testing::Values(OpeningCase{"drag popup",
                                  EventEditorKind::popup,
                                  TabType::calendar,
                                  {},
                                  {},
                                  dragged,
                                  on(2025, 3, 12, 10),
                                  on(2025, 3, 12, 11),
                                  false},
                      OpeningCase{"drag form",
                                  EventEditorKind::form,
                                  TabType::calendar,
                                  {},
                                  {},
                                  dragged,
                                  on(2025, 3, 12, 10),
                                  on(2025, 3, 12, 11),
                                  false},
                      OpeningCase{"10:50 no default",
                                  EventEditorKind::popup,
                                  TabType::calendar,
                                  {},
                                  {},
                                  noTimes,
                                  on(2025, 3, 12, 11),
                                  on(2025, 3, 12, 12),
                                  false},
                      OpeningCase{"10:50 calendar 30", EventEditorKind::form, TabType::calendar, 30, 90,
                                  noTimes, on(2025, 3, 12, 11), on(2025, 3, 12, 11, 30), false},
                      OpeningCase{"10:50 home 90", EventEditorKind::popup, TabType::home, 30, 90, noTimes,
                                  on(2025, 3, 12, 11), on(2025, 3, 12, 12, 30), false},
                      OpeningCase{"one-day all-day",
                                  EventEditorKind::popup,
                                  TabType::calendar,
                                  {},
                                  {},
                                  oneDayAllDay,
                                  on(2025, 3, 12),
                                  on(2025, 3, 12),
                                  true},
                      OpeningCase{"one-day all-day form",
                                  EventEditorKind::form,
                                  TabType::calendar,
                                  {},
                                  {},
                                  oneDayAllDay,
                                  on(2025, 3, 12),
                                  on(2025, 3, 12),
                                  true},
                      OpeningCase{"google all-day 10-13",
                                  EventEditorKind::popup,
                                  TabType::calendar,
                                  {},
                                  {},
                                  googleAllDay,
                                  on(2025, 3, 10),
                                  on(2025, 3, 12),
                                  true},
                      OpeningCase{"google all-day form",
                                  EventEditorKind::form,
                                  TabType::calendar,
                                  {},
                                  {},
                                  googleAllDay,
                                  on(2025, 3, 10),
                                  on(2025, 3, 12),
                                  true},
                      OpeningCase{"weekly Monday 22:00",
                                  EventEditorKind::popup,
                                  TabType::calendar,
                                  {},
                                  {},
                                  weeklyOccurrence,
                                  on(2025, 3, 17, 22),
                                  on(2025, 3, 18, 2),
                                  false}));

TEST(EditorOpening, AnEventOfAnotherZoneKeepsItsInstantAndItsZone) {
  // The event is written in New York; the editor shows it in the device's
  // own zone (Berlin here) and saves it back in New York's.
  const QByteArray oldTz = qgetenv("TZ");
  // Has to happen before the first local time is computed. tzset() makes the C library read the
  // variable again.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  // Restores the zone in its destructor, so it also runs when the ASSERT below leaves the test
  // early. An empty old value is treated as "not set", and the variable is then removed.
  struct Restore {
    QByteArray tz;
    ~Restore() {
      if (tz.isEmpty())
        qunsetenv("TZ");
      else
        qputenv("TZ", tz);
      tzset();
    }
  } restore{oldTz};
  const QTimeZone ny("America/New_York");
  // On this date New York is already on summer time (UTC-4) while Berlin is still on UTC+1, so the
  // gap is five hours instead of the usual six. A fixed offset between the two would give 15:00.
  const QDateTime start(QDate(2025, 3, 12), QTime(9, 0), ny);
  Json j = googleJson(QStringLiteral("ny"), start, start.addSecs(3600));
  // Start and end each name their zone in the JSON; the start's name is what buildEvent() is
  // checked for at the end.
  j["start"]["timeZone"] = "America/New_York";
  j["end"]["timeZone"] = "America/New_York";
  EventEditorParams p;
  p.event = googleEventOf(j, kWork);
  p.selectedDate = start.toLocalTime();
  EventEditorState s(EventEditorKind::popup, p, editorEnv({kWork}));
  EXPECT_EQ(s.startDate.toMSecsSinceEpoch(), start.toMSecsSinceEpoch());
  EXPECT_EQ(s.startDate.secsTo(s.endDate), 3600);
  EXPECT_EQ(s.startDate.time(), QTime(14, 0)); // 09:00 in New York is 14:00 in Berlin that day
  const EventEntity built = s.buildEvent();
  ASSERT_TRUE(built.googleEvent()->start());
  // A missing zone becomes an empty string and fails the comparison, where reading the empty
  // optional directly would not be allowed.
  EXPECT_EQ(built.googleEvent()->start()->timeZone.value_or(QString()), QStringLiteral("America/New_York"));
}

TEST(EditorCalendars, HiddenCalendarsGoExceptTheDefaultAndReadOnlyOnesAlwaysGo) {
  const CalendarEntity a = calendarNamed("a", "a@x.com"), b = calendarNamed("b", "b@x.com"),
                       hiddenDefault = calendarNamed("h", "h@x.com"), hidden = calendarNamed("g", "g@x.com"),
                       readOnly = calendarNamed("r", "r@x.com", CalendarEntityType::google, false);
  // Calendar a is listed twice to check that it is offered once.
  EventEditorEnv env = editorEnv({a, b, hiddenDefault, hidden, readOnly, a});
  // Preferences and the user's default name calendars by uniqueId, not by their plain id.
  env.prefs->excludedCalendarIds =
      QStringList{CalendarEntityX::uniqueId(hiddenDefault), CalendarEntityX::uniqueId(hidden)};
  env.user.defaultCalendarId = CalendarEntityX::uniqueId(hiddenDefault);
  for (EventEditorKind kind : {EventEditorKind::popup, EventEditorKind::form}) {
    EventEditorState s(kind, noTimes(), env);
    QStringList ids;
    for (const CalendarEntity &c : s.calendars)
      ids << c.id;
    // From six entries three remain: g is hidden, r cannot be modified and the second a is a
    // repeat. h is hidden too, but as the default calendar it stays, comes first and is the one
    // selected.
    EXPECT_EQ(ids, (QStringList{"h", "a", "b"}));
    ASSERT_TRUE(s.selectedCalendar);
    EXPECT_EQ(s.selectedCalendar->id, QStringLiteral("h"));
  }
}

// lastUsed holds unique ids, expected the plain ids in the order the editor should offer them.
struct OrderCase {
  QStringList lastUsed;
  QStringList expected;
};

// In both rows the first calendar of the last-used list leads. The other listed ones follow from
// the end of the list backwards, then the unlisted ones by address: a, b, c as last used gives a,
// then c before b, then d.
TEST(EditorCalendars, OthersFollowTheLastUsedListThenTheirAddress) {
  const CalendarEntity a = calendarNamed("a", "a@x.com"), b = calendarNamed("b", "b@x.com"),
                       c = calendarNamed("c", "c@x.com"), d = calendarNamed("d", "d@x.com");
  const auto id = [](const CalendarEntity &x) { return CalendarEntityX::uniqueId(x); };
  const OrderCase cases[] = {
      {{id(a), id(b)}, {"a", "b", "c", "d"}},
      {{id(a), id(b), id(c)}, {"a", "c", "b", "d"}},
  };
  for (const OrderCase &oc : cases) {
    // The calendars go in as d, c, b, a, so the expected order cannot come about by keeping the
    // input order.
    EventEditorState s(EventEditorKind::popup, noTimes(), editorEnv({d, c, b, a}, oc.lastUsed));
    QStringList ids;
    for (const CalendarEntity &cal : s.calendars)
      ids << cal.id;
    EXPECT_EQ(ids, oc.expected) << oc.lastUsed.join(',').toStdString();
  }
}

TEST(EditorReminders, ThePopupKeepsAnAllDayEventsRemindersTheFormDropsThem) {
  CalendarEntity cal = kWork;
  cal.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("popup"), 10}};
  Json j = googleJson("r1", on(2025, 3, 12), on(2025, 3, 13), true);
  // The event brings its own override, one email an hour before, and turns the calendar's default
  // off.
  j["reminders"] =
      Json{{"useDefault", false}, {"overrides", Json::array({Json{{"method", "email"}, {"minutes", 60}}})}};
  EventEditorParams p;
  p.event = googleEventOf(j, cal);
  p.selectedDate = on(2025, 3, 12);
  EventEditorState popup(EventEditorKind::popup, p, editorEnv({cal}));
  EventEditorState form(EventEditorKind::form, p, editorEnv({cal}));
  // The same all-day event opened both ways: one reminder in the popup, none in the form.
  EXPECT_EQ(popup.reminders.size(), 1);
  EXPECT_TRUE(form.reminders.isEmpty());
  // A new timed event starts with the calendar's defaults, as its own copy.
  EventEditorState fresh(EventEditorKind::popup, dragged(), editorEnv({cal}));
  ASSERT_EQ(fresh.reminders.size(), 1);
  fresh.removeReminder(0);
  // The calendar's list must still have its one entry. If the state edited that list directly,
  // removing the reminder would have emptied it.
  EXPECT_EQ(fresh.selectedCalendar->defaultReminders->size(), 1);
  // Another calendar brings its own defaults.
  CalendarEntity other = calendarNamed("o", "o@x.com");
  other.defaultReminders =
      QList<EventReminderEntity>{{QStringLiteral("popup"), 30}, {QStringLiteral("email"), 5}};
  // The reminder list is empty by now, so the two entries compared afterwards can only come from
  // the new calendar.
  fresh.updateCalendar(other);
  EXPECT_EQ(fresh.reminders, *other.defaultReminders);
}

TEST(EditorConference, IncludedByTheUserAMarkerForANewEvent) {
  EventEditorEnv env = editorEnv({kWork});
  env.user.includeConferenceLinkOnCalendarTab = true;
  for (EventEditorKind kind : {EventEditorKind::popup, EventEditorKind::form}) {
    EventEditorState s(kind, dragged(), env);
    // The field holds a marker and not an address: the event is new, so there is no link yet.
    EXPECT_EQ(s.conferenceLink, kConferenceAdded);
  }
  EventEditorParams home = dragged();
  home.tabType = TabType::home;
  // Only the calendar tab's setting is switched on, so the same event opened from the home tab
  // gets no conference.
  EXPECT_FALSE(EventEditorState(EventEditorKind::popup, home, env).conferenceLink);
}

TEST(EditorDates, AnEndBeforeTheStartMovesTheStart) {
  for (EventEditorKind kind : {EventEditorKind::popup, EventEditorKind::form}) {
    EventEditorState timed(kind, dragged(), editorEnv({kWork}));
    // The event runs from 10:00 to 11:00. An end at 09:00 lies before the start, so the start
    // moves to 08:00 and the hour's length is kept. savedStartDate has to move along with it.
    timed.setEndDateTime(on(2025, 3, 12, 9));
    EXPECT_EQ(timed.startDate, on(2025, 3, 12, 8));
    EXPECT_EQ(timed.savedStartDate, on(2025, 3, 12, 8));
    EventEditorState allDay(kind, oneDayAllDay(), editorEnv({kWork}));
    // A one-day event on the 12th has its end put on the 10th, so the start follows to the 10th.
    allDay.setEndDateTime(on(2025, 3, 10));
    EXPECT_EQ(allDay.startDate, on(2025, 3, 10));
    // The opposite direction, continuing from the 10th: a start after the end pulls the end to the
    // same day.
    allDay.setStartDateTime(on(2025, 3, 20));
    EXPECT_EQ(allDay.endDate, on(2025, 3, 20));
  }
}

struct AllDayCase {
  QDateTime start, end;
};

TEST(EditorDates, AllDayOnAndOffRestoresTheTimesAndNeverEndsBeforeTheStart) {
  // The second row crosses midnight, 22:00 to 01:00, which is where joining an end time to the
  // wrong day would put the end before the start.
  const AllDayCase cases[] = {{on(2025, 3, 12, 10), on(2025, 3, 12, 11)},
                              {on(2025, 3, 12, 22), on(2025, 3, 13, 1)}};
  for (EventEditorKind kind : {EventEditorKind::popup, EventEditorKind::form}) {
    for (const AllDayCase &c : cases) {
      EventEditorParams p;
      p.proposedStart = c.start;
      p.proposedEnd = c.end;
      p.selectedDate = on(2025, 3, 12);
      EventEditorState s(kind, p, editorEnv({kWork}));
      // Set so that there is something to lose: switching to all-day must empty the list.
      s.reminders = {{QStringLiteral("popup"), 5}};
      s.toggleAllDay();
      EXPECT_EQ(s.startDate, on(2025, 3, 12));
      // The end keeps its own day and loses only its time. The row crossing midnight therefore
      // becomes 12 to 13 March, two days.
      EXPECT_EQ(s.endDate, QDateTime(c.end.date(), QTime(0, 0)));
      EXPECT_TRUE(s.reminders.isEmpty());
      s.toggleAllDay();
      // Switching to all-day set both times to midnight, so the original hours have to be
      // remembered elsewhere in the state to come back here.
      EXPECT_EQ(s.startDate, c.start);
      EXPECT_EQ(s.endDate, c.end);
      // The end date moved to the start's day while all-day: back to timed,
      // 22:00 to 01:00 runs into the next day again instead of ending before it.
      if (c.end.date() != c.start.date()) {
        s.toggleAllDay();
        s.setEndDateTime(on(2025, 3, 12));
        s.toggleAllDay();
        EXPECT_EQ(s.startDate, c.start);
        EXPECT_EQ(s.endDate, c.end);
      }
    }
  }
}

TEST(EditorPresets, EachRepeatPresetIsRecognisedAndDuplicatesOfRemindersAreDropped) {
  EventEditorState s(EventEditorKind::popup, dragged(), editorEnv({kWork}));
  // A round trip on one state: chooseRepeat() sets a repeat and recurrenceOptionType() must
  // recognise the same preset again. Each choice replaces the one before it; custom is skipped.
  for (RecurrenceOptionType o : allRecurrenceOptionTypes) {
    if (o == RecurrenceOptionType::custom)
      continue;
    s.chooseRepeat(o);
    EXPECT_EQ(s.recurrenceOptionType(), o) << RecurrenceOptionTypeX::name(o).toStdString();
  }
  for (ReminderOptionType o : ReminderOptionTypeX::menuOptions(false)) {
    // Menu entries that stand for no reminder give an empty optional and are passed over.
    if (auto r = ReminderOptionTypeX::reminder(o)) {
      EXPECT_TRUE(s.addReminder(*r));
      EXPECT_FALSE(s.addReminder(*r));
    }
  }
  // The refused second additions must leave no trace, so the list ends with six entries and not
  // twelve.
  EXPECT_EQ(s.reminders.size(), 6);
}

TEST(EditorRule, AnUnreadableRuleOpensReadOnlyAndIsSavedAsItCame) {
  Json j = googleJson("bad", on(2025, 3, 12, 10), on(2025, 3, 12, 11));
  // FREQ may occur only once in a recurrence rule, so this one cannot be parsed, though it is
  // still a string that can be sent back.
  j["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;FREQ=DAILY"});
  EventEditorParams p;
  p.event = googleEventOf(j, kWork);
  p.selectedDate = on(2025, 3, 12, 10);
  EventEditorState s(EventEditorKind::popup, p, editorEnv({kWork}));
  ASSERT_TRUE(s.unreadableRule);
  EXPECT_FALSE(s.repeatEditable());
  // With an unreadable rule the repeat is locked: the call must be ignored and rrule must stay
  // empty.
  s.chooseRepeat(RecurrenceOptionType::daily);
  EXPECT_FALSE(s.rrule);
  // Changes something else, so the built event differs from the opened one while its recurrence
  // line has to come out word for word.
  s.setTitle(QStringLiteral("Renamed"));
  const EventEntity built = s.buildEvent();
  EXPECT_EQ(built.googleEvent()->recurrence(), (QStringList{"RRULE:FREQ=WEEKLY;FREQ=DAILY"}));
}

TEST(EditorGuests, SearchOffersFiveUniqueNewContactsByPosition) {
  QList<ConnectionEntity> contacts;
  // Contact i has i letters z in front of "ann", so the match sits at position i: ann0, zann1,
  // zzann2. This gives eight matches with a known ranking.
  for (int i = 0; i < 8; ++i)
    contacts.append(
        {QStringLiteral("%1ann%2@x.com").arg(QString(i, u'z')).arg(i), QStringLiteral("Person %1").arg(i)});
  contacts.append({QStringLiteral("ann0@x.com"), QStringLiteral("Again")});
  // Its name matches at position 0, but the address is already among the attendees, so it must not
  // be offered again.
  contacts.append({QStringLiteral("guest@x.com"), QStringLiteral("ann")});
  contacts.append({QStringLiteral("case@x.com"), QStringLiteral("ANN")});
  QList<EventAttendeeEntity> attendees;
  EventAttendeeEntity listed;
  listed.email = QStringLiteral("guest@x.com");
  attendees.append(listed);
  // The last argument chooses between the popup's behaviour, false, and the form's, true.
  const QList<EventAttendeeEntity> popup = EventEditorState::rankGuests(contacts, attendees, "ann", false);
  // More than five contacts match, so this checks the limit. It is fatal because the lines below
  // index into the list.
  ASSERT_EQ(popup.size(), 5);
  EXPECT_EQ(popup[0].email, QStringLiteral("ann0@x.com"));
  EXPECT_EQ(popup[0].displayName, QStringLiteral("Person 0"));
  // The contact named "ANN" must not take second place, where a match at position 0 ignoring case
  // would put it.
  EXPECT_EQ(popup[1].email, QStringLiteral("zann1@x.com"));
  for (const EventAttendeeEntity &g : popup)
    EXPECT_NE(g.email, QStringLiteral("guest@x.com"));
  // The form keeps the last name of a doubled address.
  EXPECT_EQ(EventEditorState::rankGuests(contacts, attendees, "ann", true)[0].displayName,
            QStringLiteral("Again"));
}

TEST(EditorGuests, RemovingAGuestWithItsCrossIsAnEditTheOpenerHears) {
  Json j = googleJson("g", on(2025, 3, 12, 10), on(2025, 3, 12, 11));
  // The organizer is the address of the calendar the event is opened in, so this is the user's own
  // event and not an invitation.
  j["organizer"] = Json{{"email", "ada@example.com"}};
  j["attendees"] = Json::array({Json{{"email", "bob@x.com"}}, Json{{"email", "eve@x.com"}}});
  EventEditorParams p;
  p.event = googleEventOf(j, kWork);
  p.selectedDate = on(2025, 3, 12, 10);
  int heard = 0;
  // heard is captured by reference and declared before the state, so it outlives the state that
  // may call back.
  p.onEventEdited = [&heard](const EventEntity &) { ++heard; };
  EventEditorState s(EventEditorKind::popup, p, editorEnv({kWork}));
  // Opening alone must not count as an edit; otherwise the check after the removal would prove
  // nothing.
  ASSERT_FALSE(s.isEdited);
  s.removeGuest(0);
  EXPECT_TRUE(s.isEdited);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(s.attendees.size(), 1);
  // The event given to the editor keeps both guests.
  EXPECT_EQ(p.event->attendees().size(), 2);
}

TEST(EditorGuests, TheOrganizerEntryLeadsOnAPrimaryGoogleCalendarOnly) {
  CalendarEntity primary =
      calendarNamed(QStringLiteral("ada@example.com"), QStringLiteral("ada@example.com"));
  // Two calendars of the same user. The Google one has the address itself as its id, which marks
  // it as the primary calendar; the Graph one has an unrelated id.
  CalendarEntity graph =
      calendarNamed(QStringLiteral("cal"), QStringLiteral("ada@example.com"), CalendarEntityType::microsoft);
  for (const CalendarEntity &cal : {primary, graph}) {
    for (EventEditorKind kind : {EventEditorKind::popup, EventEditorKind::form}) {
      EventEditorState s(kind, dragged(), editorEnv({cal}));
      EventAttendeeEntity own, bob;
      own.email = QStringLiteral("ada@example.com");
      bob.email = QStringLiteral("bob@x.com");
      // Assigned directly to the field, so the list under test is shaped by guestListForSave()
      // alone.
      s.attendees = {own, bob};
      QStringList sent;
      // Writes the organizer flag as a trailing star, so one list comparison checks order,
      // addresses and flag together. Google expects the user first and starred; Graph expects the
      // user left out.
      for (const EventAttendeeEntity &a : s.guestListForSave())
        sent << a.email.value_or(QString()) + (a.organizer.value_or(false) ? "*" : "");
      if (cal.type == CalendarEntityType::google)
        EXPECT_EQ(sent, (QStringList{"ada@example.com*", "bob@x.com"}));
      else
        EXPECT_EQ(sent, (QStringList{"bob@x.com"}));
    }
  }
}

TEST(EditorLinks, OnlyWebLinksOpenAndThePrefixIsDropped) {
  EXPECT_TRUE(isWebLink("https://meet.example.com/abc"));
  EXPECT_TRUE(isWebLink("http://meet.example.com/abc"));
  // The check accepts http and https and refuses other schemes, including one that belongs to a
  // meeting program, since such a link would start something other than a browser.
  EXPECT_FALSE(isWebLink("javascript:alert(1)"));
  EXPECT_FALSE(isWebLink("file:///etc/passwd"));
  EXPECT_FALSE(isWebLink("zoommtg://join?x=1"));
  EXPECT_EQ(shownConferenceLink("https://meet.example.com/abc"), QStringLiteral("meet.example.com/abc"));
  EXPECT_EQ(durationChipLabel(45), QStringLiteral("45m"));
  // 75 minutes is one hour and 15 minutes. At 120 the rest is zero and its part is left out, and
  // below an hour the hour's part is.
  EXPECT_EQ(durationChipLabel(75), QStringLiteral("1h 15m"));
  EXPECT_EQ(durationChipLabel(120), QStringLiteral("2h"));
}

} // namespace
} // namespace zarizo::test
