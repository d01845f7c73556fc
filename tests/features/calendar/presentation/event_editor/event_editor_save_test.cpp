#include "editor_fixtures.h"
#include "features/calendar/application/calendar_world.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// Saves of both editors through the real calendar action, controllers and
// repository, over recording Google and Graph sources.
class EditorSaves : public CalendarWorld {
protected:
  EventEditorEnv env(QList<CalendarEntity> calendars = {}) {
    if (calendars.isEmpty())
      calendars = {googleCalendar_, graphCalendar_};
    EventEditorEnv e = editorEnv(calendars, lastUsed_);
    e.setPrefs = [this](LocalPrefEntity given) -> QCoro::Task<bool> {
      if (given.lastUsedCalendarIds)
        storedLastUsed_ = given.lastUsedCalendarIds;
      if (given.inboxLastCreateEventType)
        prefWrites_ << QStringLiteral("lastCreate");
      co_return true;
    };
    e.upsertTask = [this](CalendarTaskEditSourceType, TabType, TaskEntity task,
                          TaskUpsertOptions) -> QCoro::Task<bool> {
      order_ << QStringLiteral("task ") + task.storedTitle.value_or(QString());
      linkedTask_ = task;
      co_return true;
    };
    e.showActionToast = [this](const QString &message, const QString &, std::function<void()> action) {
      toasts_ << message;
      retry_ = std::move(action);
    };
    return e;
  }

  EventEditorParams existing(const EventEntity &event) {
    EventEditorParams p;
    p.event = event;
    p.selectedDate = event.startDate();
    p.tabType = TabType::calendar;
    return p;
  }

  EventEditorParams fresh() {
    EventEditorParams p;
    p.proposedStart = at(2025, 3, 12, 10);
    p.proposedEnd = at(2025, 3, 12, 11);
    p.selectedDate = at(2025, 3, 12);
    p.tabType = TabType::calendar;
    return p;
  }

  QStringList writes() const { return google_->calls + graph_->calls; }

  std::optional<QStringList> lastUsed_;
  std::optional<QStringList> storedLastUsed_;
  QStringList prefWrites_;
  QStringList order_;
  std::optional<TaskEntity> linkedTask_;
  std::function<void()> retry_;
};

TEST_F(EditorSaves, WhatClosingThePopupWrites) {
  const EventEntity event = googleEvent(QStringLiteral("e1"), at(2025, 3, 12, 10), at(2025, 3, 12, 11));
  struct Case {
    const char *name;
    std::function<void(EventEditorState &)> act;
    QStringList expected;
  };
  const Case cases[] = {
      {"unchanged", [](EventEditorState &) {}, {}},
      {"changed then Escape",
       [](EventEditorState &s) {
         s.setTitle(QStringLiteral("Renamed"));
         s.isDiscarded = true;
       },
       {}},
      {"changed",
       [](EventEditorState &s) { s.setTitle(QStringLiteral("Renamed")); },
       {"update e1 @03-12 10:00"}},
  };
  for (const Case &c : cases) {
    google_->calls.clear();
    controller();
    show(controller(), {event});
    EventEditorState s(EventEditorKind::popup, existing(event), env());
    c.act(s);
    awaitTask(s.save());
    drainEvents();
    EXPECT_EQ(writes(), c.expected) << c.name;
  }
}

TEST_F(EditorSaves, AnEmptyTitleTakesTheDefaultTitleOrIsNotSaved) {
  controller();
  for (bool withDefault : {true, false}) {
    google_->calls.clear();
    EventEditorParams p = fresh();
    if (withDefault)
      p.defaultTitle = QStringLiteral("Reply to Bob");
    EventEditorState s(EventEditorKind::popup, p, env());
    awaitTask(s.save());
    drainEvents();
    if (withDefault) {
      ASSERT_EQ(google_->calls.size(), 1);
      EXPECT_TRUE(google_->calls.front().startsWith(QStringLiteral("insert ")));
    } else {
      EXPECT_TRUE(google_->calls.isEmpty());
    }
  }
}

TEST_F(EditorSaves, TheSavedCalendarLeadsTheLastUsedList) {
  controller();
  const QStringList ids{"A", "B", "C", "D", "E", "F"};
  lastUsed_ = ids;
  CalendarEntity c = googleCalendar_;
  // A calendar whose unique id is "C".
  c.id = QStringLiteral("C");
  c.email.reset();
  lastUsed_ = QStringList{"A", "B", CalendarEntityX::uniqueId(c), "D", "E", "F"};
  for (EventEditorKind kind : {EventEditorKind::popup, EventEditorKind::form}) {
    storedLastUsed_.reset();
    EventEditorParams p = fresh();
    p.initialTitle = QStringLiteral("Standup");
    EventEditorState s(kind, p, env({c}));
    s.setTitle(QStringLiteral("Standup"));
    awaitTask(s.save());
    drainEvents();
    ASSERT_TRUE(storedLastUsed_);
    EXPECT_EQ(*storedLastUsed_, (QStringList{CalendarEntityX::uniqueId(c), "A", "B", "D", "E"}));
  }
}

TEST_F(EditorSaves, ANewAllDayEventEndsOnTheProvidersNextDay) {
  controller();
  EventEditorParams p;
  p.proposedAllDay = true;
  p.selectedDate = at(2025, 3, 12);
  p.tabType = TabType::calendar;
  EventEditorState s(EventEditorKind::popup, p, env());
  s.setTitle(QStringLiteral("Offsite"));
  const EventEntity built = s.buildEvent();
  EXPECT_EQ(built.googleEvent()->start()->date, QDate(2025, 3, 12));
  EXPECT_EQ(built.googleEvent()->end()->date, QDate(2025, 3, 13));
}

TEST_F(EditorSaves, FromAMailTheTaskThenTheEventThenTheToastWhoseUndoDeletes) {
  controller();
  EventEditorParams p = fresh();
  LinkedMailEntity mail;
  mail.title = QStringLiteral("Quarterly review");
  mail.fromName = QStringLiteral("Bob");
  p.linkedMail = mail;
  p.sourceType = CalendarTaskEditSourceType::mail;
  EventEditorState s(EventEditorKind::popup, p, env());
  s.setTitle(QStringLiteral("Review"));
  awaitTask(s.save());
  drainEvents();
  ASSERT_EQ(order_, QStringList{"task Review"});
  ASSERT_EQ(google_->calls.size(), 1);
  EXPECT_TRUE(google_->calls.front().startsWith(QStringLiteral("insert ")));
  ASSERT_TRUE(linkedTask_);
  ASSERT_EQ(linkedTask_->linkedMails->size(), 1u);
  ASSERT_TRUE(linkedTask_->linkedEvent);
  EXPECT_EQ(toasts_, QStringList{"Event created"});
  ASSERT_TRUE(undo_);
  undo_();
  drainEvents();
  ASSERT_EQ(google_->calls.size(), 2);
  EXPECT_TRUE(google_->calls.back().startsWith(QStringLiteral("delete ")));
}

TEST_F(EditorSaves, ADuplicateOfASeriesIsOneNewEventAndTheSeriesStays) {
  const EventEntity series = googleEvent(QStringLiteral("s1"), at(2025, 3, 10, 9), at(2025, 3, 10, 10),
                                         "RRULE:FREQ=WEEKLY;BYDAY=MO");
  show(controller(), {series});
  EventEditorState s(EventEditorKind::popup, existing(series), env());
  s.copy();
  awaitTask(s.save());
  drainEvents();
  ASSERT_EQ(google_->calls.size(), 1);
  EXPECT_TRUE(google_->calls.front().startsWith(QStringLiteral("insert ")));
  EXPECT_FALSE(google_->calls.front().contains(QStringLiteral("WEEKLY")));
  EXPECT_FALSE(google_->calls.front().contains(QStringLiteral("s1")));
}

TEST_F(EditorSaves, DeletingAnInvitationDeclinesItAndADeleteAfterEditsWritesOnlyTheDelete) {
  Json invite = Json::object();
  const EventEntity plain = googleEvent(QStringLiteral("d1"), at(2025, 3, 12, 10), at(2025, 3, 12, 11));
  EventEntityChanges c;
  EventAttendeeEntity me;
  me.email = kGoogleMail;
  me.responseStatus = EventAttendeeResponseStatus::needsAction;
  c.attendees = QList<EventAttendeeEntity>{me};
  c.id = QStringLiteral("i1");
  const EventEntity invitation = plain.copyWith(c);
  show(controller(), {plain, invitation});

  EventEditorState asked(EventEditorKind::popup, existing(invitation), env());
  ASSERT_TRUE(asked.isRequest());
  awaitTask(asked.deleteEvent());
  awaitTask(asked.save());
  drainEvents();
  EXPECT_EQ(google_->calls, QStringList{"response i1"});

  google_->calls.clear();
  EventEditorState edited(EventEditorKind::popup, existing(plain), env());
  edited.setTitle(QStringLiteral("Changed"));
  awaitTask(edited.deleteEvent());
  awaitTask(edited.save()); // the close that follows
  drainEvents();
  EXPECT_EQ(google_->calls, QStringList{"delete d1 @03-12 10:00"});
}

TEST_F(EditorSaves, RemovingAGuestWithItsCrossIsSavedOnClose) {
  EventEntityChanges c;
  EventAttendeeEntity bob;
  bob.email = QStringLiteral("bob@x.com");
  c.attendees = QList<EventAttendeeEntity>{bob};
  const EventEntity event =
      googleEvent(QStringLiteral("g1"), at(2025, 3, 12, 10), at(2025, 3, 12, 11)).copyWith(c);
  show(controller(), {event});
  EventEditorState s(EventEditorKind::popup, existing(event), env());
  s.removeGuest(0);
  awaitTask(s.save());
  drainEvents();
  EXPECT_EQ(google_->calls, QStringList{"update g1 @03-12 10:00"});
}

TEST_F(EditorSaves, GuestsGoToGoogleWithTheOrganizerAndToGraphWithout) {
  CalendarEntity primary = googleCalendar_;
  primary.id = kGoogleMail;
  for (const CalendarEntity &cal : {primary, graphCalendar_}) {
    EventEditorState s(EventEditorKind::form, fresh(), env({cal}));
    EventAttendeeEntity own, bob;
    own.email = cal.email;
    bob.email = QStringLiteral("bob@x.com");
    s.attendees = {own, bob};
    s.setTitle(QStringLiteral("Sync"));
    QStringList sent;
    for (const EventAttendeeEntity &a : s.buildEvent().attendees())
      sent << a.email.value_or(QString());
    if (cal.type == CalendarEntityType::google)
      EXPECT_EQ(sent, (QStringList{kGoogleMail, "bob@x.com"}));
    else
      EXPECT_EQ(sent, QStringList{"bob@x.com"});
  }
}

TEST_F(EditorSaves, ARenameKeepsTheUsersOwnGuestEntryAsItWas) {
  using R = EventAttendeeResponseStatus;
  const auto person = [](const QString &email, std::optional<R> answer, bool organizer = false) {
    EventAttendeeEntity a;
    a.email = email;
    a.displayName = email.section(QLatin1Char('@'), 0, 0);
    a.responseStatus = answer;
    if (organizer)
      a.organizer = true;
    return a;
  };
  const EventAttendeeEntity alice = person(QStringLiteral("alice@x.com"), R::accepted, true);
  const EventAttendeeEntity bob = person(QStringLiteral("bob@x.com"), R::needsAction);
  EventAttendeeEntity me = person(kGoogleMail, std::nullopt);
  me.comment = QStringLiteral("late by ten minutes");
  me.id = QStringLiteral("me-1");
  const auto answering = [&](std::optional<R> answer) {
    EventAttendeeEntity a = me;
    a.responseStatus = answer;
    return a;
  };
  EventAttendeeEntity addedOrganizer;
  addedOrganizer.email = kGoogleMail;
  addedOrganizer.organizer = true;
  addedOrganizer.responseStatus = R::accepted;
  EventAttendeeEntity meOrganizing = answering(R::accepted);
  meOrganizing.organizer = true;

  struct Case {
    const char *name;
    QList<EventAttendeeEntity> guests;
    // What goes out on the account's primary calendar and on a calendar
    // shared with it; an own entry always goes out as it came.
    QList<EventAttendeeEntity> onPrimary, onShared;
  };
  const QList<Case> cases = {
      {"a guest who has not answered", {alice, answering(R::needsAction), bob}, {}, {}},
      {"a guest who said yes", {alice, answering(R::accepted), bob}, {}, {}},
      {"a guest who said no", {alice, answering(R::declined), bob}, {}, {}},
      {"a guest who said maybe", {alice, answering(R::tentative), bob}, {}, {}},
      {"a guest listed last", {alice, bob, answering(R::accepted)}, {}, {}},
      {"the organizer", {meOrganizing, bob}, {}, {}},
      {"the only guest", {answering(R::tentative)}, {}, {}},
      {"not invited", {alice, bob}, {addedOrganizer, alice, bob}, {alice, bob}},
  };
  CalendarEntity primary = googleCalendar_;
  primary.id = kGoogleMail;
  CalendarEntity shared = googleCalendar_;
  shared.id = QStringLiteral("team@group.calendar.example.com");
  for (const Case &c : cases) {
    for (const CalendarEntity &cal : {primary, shared}) {
      for (EventEditorKind kind : {EventEditorKind::popup, EventEditorKind::form}) {
        const bool onPrimary = cal.id == primary.id;
        SCOPED_TRACE(std::string(c.name) + (onPrimary ? ", primary" : ", shared") +
                     (kind == EventEditorKind::popup ? ", popup" : ", form"));
        EventEntityChanges ch;
        ch.attendees = c.guests;
        const EventEntity event =
            EventEntity(googleEvent(QStringLiteral("inv"), at(2025, 3, 12, 10), at(2025, 3, 12, 11))
                            .copyWith(ch)
                            .storedGoogleEvent(),
                        std::nullopt, cal, CalendarEntityType::google);
        EventEditorState s(kind, existing(event), env({cal}));
        s.setTitle(QStringLiteral("Invoice overdue (paid)"));
        QList<EventAttendeeEntity> expected = onPrimary ? c.onPrimary : c.onShared;
        if (expected.isEmpty())
          expected = c.guests;
        EXPECT_EQ(s.buildEvent().attendees(), expected);
        // A second build (the full form has dropped the entry from its own
        // list by then) writes the same list.
        EXPECT_EQ(s.buildEvent().attendees(), expected);
      }
    }
  }
}

TEST_F(EditorSaves, AnOccurrenceChangeThatWasNotWrittenIsTakenBackAndSaysSo) {
  const QDateTime start = at(2025, 3, 10, 9), end = at(2025, 3, 10, 10);
  const EventEntity series = googleEvent(QStringLiteral("s1"), start, end, "RRULE:FREQ=WEEKLY;BYDAY=MO");
  EventEntityChanges occ;
  occ.id = QStringLiteral("s1_") + start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  occ.recurringEventId = QStringLiteral("s1");
  occ.originalStartTime = start;
  occ.removeRecurrence = true;
  const EventEntity occurrence = series.copyWith(occ);
  struct Case {
    const char *name;
    std::optional<RecurringEventEditType> answer; // to which occurrences
    bool providerHasIt;
    QSet<QString> failing;
    QStringList toasts;
  };
  const QStringList failed{EventEditorTexts::saveFailed};
  const Case cases[] = {
      {"the provider has no such occurrence", RecurringEventEditType::thisEventOnly, false, {}, failed},
      {"the occurrence read fails", RecurringEventEditType::thisEventOnly, true, {"instance"}, failed},
      {"the occurrence write is refused", RecurringEventEditType::thisEventOnly, true, {"update"}, failed},
      {"the question is put away", std::nullopt, true, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    toasts_.clear();
    google_->calls.clear();
    scope_ = c.answer;
    google_->occurrence = c.providerHasIt ? std::optional<EventEntity>(occurrence) : std::nullopt;
    google_->failing = c.failing;
    CalendarEventListController &list = controller();
    show(list, {series});
    const QStringList before = shown(list);
    EventEditorState s(EventEditorKind::popup, existing(series), env());
    s.setTitle(QStringLiteral("Stand-up, moved to the small room"));
    auto saving = s.save();
    drainEvents();
    clock_->advance(CalendarEventListController::scopePopupDelayMs);
    awaitTask(std::move(saving));
    drainEvents();
    EXPECT_EQ(shown(list), before);
    EXPECT_EQ(toasts_, c.toasts);
  }
}

TEST_F(EditorSaves, ARefusedSaveIsTakenBackAndOffersTheSameWriteAgain) {
  const EventEntity event = googleEvent(QStringLiteral("f1"), at(2025, 3, 12, 10), at(2025, 3, 12, 11));
  show(controller(), {event});
  google_->failing.insert(QStringLiteral("update"));
  EventEditorState s(EventEditorKind::popup, existing(event), env());
  s.setTitle(QStringLiteral("Typed by the user"));
  awaitTask(s.save());
  drainEvents();
  EXPECT_EQ(toasts_, QStringList{EventEditorTexts::saveFailed});
  // The list shows the event as it was.
  ASSERT_EQ(controller().events().size(), 1u);
  EXPECT_EQ(controller().events().front()->googleEvent()->text("summary"), QStringLiteral("Event f1"));
  google_->failing.clear();
  ASSERT_TRUE(retry_);
  retry_();
  drainEvents();
  EXPECT_EQ(google_->calls.size(), 2);
  EXPECT_EQ(controller().events().front()->googleEvent()->text("summary"),
            QStringLiteral("Typed by the user"));
}

} // namespace
} // namespace zarizo::test
