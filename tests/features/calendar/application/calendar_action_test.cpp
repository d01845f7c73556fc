#include "calendar_world.h"

namespace zarizo::test {
namespace {

enum class Kind { create, change, remove };

struct ActionCase {
  const char *name;
  Kind kind;
  bool graph;
  TabType tab;
  const char *failing;
  QStringList afterEdit; // what every tab shows once the edit is done
  QStringList inbox;     // linked inbox items told, edit and Undo
  QStringList afterUndo; // what every tab shows once Undo is done
  QStringList calls;     // every provider write, in order
};

class ActionTest : public CalendarWorld, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionTest, UndoRestoresBothSides) {
  const ActionCase &c = GetParam();
  const EventEntity event = c.graph
                                ? graphEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))
                                : googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  const std::vector<TabType> tabs{TabType::calendar, TabType::home, TabType::inbox};
  for (TabType t : tabs)
    show(controller(t), c.kind == Kind::create ? QList<EventEntity>{} : QList<EventEntity>{event});
  FakeCalendarSource &provider = c.graph ? *graph_ : *google_;
  if (*c.failing)
    provider.failing << QString::fromLatin1(c.failing);

  CalendarEditOptions options;
  options.showToast = true;
  std::optional<EventEntity> newEvent;
  std::optional<EventEntity> prior;
  switch (c.kind) {
  case Kind::create:
    newEvent = event;
    break;
  case Kind::change:
    newEvent = moved(event, at(2025, 12, 8, 11), at(2025, 12, 8, 12));
    prior = event;
    break;
  case Kind::remove:
    prior = event;
    break;
  }
  awaitTask(CalendarAction::editCalendarEvent(c.kind == Kind::create, newEvent, prior, event.endDate(),
                                              event.startDate(), c.tab, options));
  drainEvents();
  for (TabType t : tabs)
    EXPECT_EQ(visible(controller(t)), c.afterEdit) << TabTypeX::name(t).toStdString();
  if (*c.failing) {
    EXPECT_TRUE(toasts_.isEmpty());
  } else {
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_EQ(toasts_.front(), QString::fromLatin1(c.kind == Kind::remove ? CalendarActionTexts::deleted
                                                                          : CalendarActionTexts::saved));
    ASSERT_TRUE(undo_);
    undo_();
    drainEvents();
    for (TabType t : tabs)
      EXPECT_EQ(visible(controller(t)), c.afterUndo) << TabTypeX::name(t).toStdString();
    EXPECT_EQ(toasts_.size(), 1); // Undo shows no toast of its own
  }
  EXPECT_EQ(provider.calls, c.calls);
  EXPECT_EQ(inbox_, c.inbox); // after the edit and after its Undo
}

const QString kNine = QStringLiteral("a @12-08 09:00");
const ActionCase kActionCases[] = {
    {"ChangeAndUndo",
     Kind::change,
     false,
     TabType::calendar,
     "",
     {QStringLiteral("a @12-08 11:00")},
     {QStringLiteral("upsert a"), QStringLiteral("upsert a")},
     {kNine},
     {QStringLiteral("update a @12-08 11:00"), QStringLiteral("update a @12-08 09:00")}},
    {"ChangeFromTheGlobalTabIsWrittenByHome",
     Kind::change,
     false,
     TabType::global,
     "",
     {QStringLiteral("a @12-08 11:00")},
     {QStringLiteral("upsert a"), QStringLiteral("upsert a")},
     {kNine},
     {QStringLiteral("update a @12-08 11:00"), QStringLiteral("update a @12-08 09:00")}},
    {"DeleteAndUndo",
     Kind::remove,
     false,
     TabType::calendar,
     "",
     {},
     {QStringLiteral("delete a"), QStringLiteral("upsert a")},
     {kNine},
     {QStringLiteral("delete a @12-08 09:00"), QStringLiteral("insert a @12-08 09:00")}},
    {"GraphCreateAndUndoFollowTheProvidersId",
     Kind::create,
     true,
     TabType::calendar,
     "",
     {QStringLiteral("graph-1 @12-08 09:00")},
     {QStringLiteral("upsert graph-1"), QStringLiteral("delete graph-1")},
     {},
     {QStringLiteral("insert a @12-08 09:00"), QStringLiteral("delete graph-1 @12-08 09:00")}},
    {"RefusedChangeMovesNoTab",
     Kind::change,
     false,
     TabType::calendar,
     "update",
     {kNine},
     {},
     {},
     {QStringLiteral("update a @12-08 11:00")}},
    {"RefusedDeleteMovesNoTab",
     Kind::remove,
     false,
     TabType::home,
     "delete",
     {kNine},
     {},
     {},
     {QStringLiteral("delete a @12-08 09:00")}},
};
INSTANTIATE_TEST_SUITE_P(Cases, ActionTest, ::testing::ValuesIn(kActionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalendarWorld, NoActingControllerMeansNothingHappens) {
  const EventEntity event = googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  show(controller(TabType::home), {event});
  const auto scope = awaitTask(
      CalendarAction::editCalendarEvent(false, moved(event, at(2025, 12, 8, 11), at(2025, 12, 8, 12)), event,
                                        event.endDate(), event.startDate(), TabType::calendar));
  EXPECT_FALSE(scope);
  EXPECT_EQ(visible(controller(TabType::home)), QStringList{kNine});
  EXPECT_TRUE(google_->calls.isEmpty());
}

// --- invitations -------------------------------------------------------------

struct InvitationCase {
  const char *name;
  bool fail;
  const char *acting; // the own answer shown on the acting tab afterwards
  const char *mirror; // and on the other tab
};

class InvitationTest : public CalendarWorld, public ::testing::WithParamInterface<InvitationCase> {};

QString ownAnswer(const CalendarEventListController &c) {
  const EventList list = c.events();
  if (list.empty())
    return QStringLiteral("none");
  const std::optional<EventAttendeeEntity> own = list.front()->ownAttendee();
  return own && own->responseStatus ? eventAttendeeResponseStatusName(*own->responseStatus)
                                    : QStringLiteral("none");
}

TEST_P(InvitationTest, AnswerIsShownAtOnceAndMirroredOnlyWhenAccepted) {
  const InvitationCase &c = GetParam();
  EventAttendeeEntity me;
  me.email = kGoogleMail;
  me.responseStatus = EventAttendeeResponseStatus::needsAction;
  EventAttendeeEntity other;
  other.email = QStringLiteral("bob@example.com");
  other.responseStatus = EventAttendeeResponseStatus::accepted;
  EventEntityChanges invited;
  invited.attendees = QList<EventAttendeeEntity>{other, me};
  const EventEntity event =
      googleEvent(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10)).copyWith(invited);
  show(controller(TabType::home), {event});
  show(controller(TabType::calendar), {event});
  if (c.fail)
    google_->failing << QStringLiteral("response");
  const bool answered = awaitTask(CalendarAction::responseCalendarInvitation(
      event, EventAttendeeResponseStatus::accepted, TabType::global));
  drainEvents();
  EXPECT_EQ(answered, !c.fail);
  EXPECT_EQ(google_->calls, QStringList{QStringLiteral("response a")});
  EXPECT_EQ(ownAnswer(controller(TabType::home)), QString::fromLatin1(c.acting));
  EXPECT_EQ(ownAnswer(controller(TabType::calendar)), QString::fromLatin1(c.mirror));
}

const InvitationCase kInvitationCases[] = {
    {"Accepted", false, "accepted", "accepted"},
    {"RefusedRestoresTheActingTabAndLeavesTheOthers", true, "needsAction", "needsAction"},
};
INSTANTIATE_TEST_SUITE_P(Cases, InvitationTest, ::testing::ValuesIn(kInvitationCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zarizo::test
