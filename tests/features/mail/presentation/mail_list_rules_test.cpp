#include "features/mail/presentation/mail_list_rules.h"
#include "features/mail/presentation/mail_screen.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_list_rules_test {

using L = LogicalKeyboardKey;
using O = MailRightClickOptionType;
using A = MailPrefSwipeActionType;

const QString me = QStringLiteral("me@example.com");

struct Msg {
  QString id;
  QStringList labels;
  QString from = QStringLiteral("Ann <ann@example.org>");
  QString to = QStringLiteral("me@example.com");
};

GmailMessage gmail(const Msg &m) {
  Json json = FakeMailProviders::gmailMessage(m.id, QStringLiteral("t-") + m.id, m.labels);
  json["payload"]["headers"][0]["value"] = m.from.toStdString();
  json["payload"]["headers"][1]["value"] = m.to.toStdString();
  return GmailMessage::fromJson(JsonView(json));
}

// A row: the last message stands for the thread of all of them.
MailEntity row(const QList<Msg> &thread) {
  QList<GmailMessage> messages;
  for (const Msg &m : thread)
    messages << gmail(m);
  MailEntityFields fields;
  fields.gmailMessage = messages.back();
  fields.gmailThreads = messages;
  fields.hostEmail = me;
  return MailEntity(fields);
}
MailEntity row(const QString &id, const QStringList &labels) {
  return row(QList<Msg>{{id, labels}});
}

MailEntity outlook(const QString &id, const QStringList &labels) {
  const OutlookMailMessage message =
      OutlookMailMessage::fromJson(
          JsonView(FakeMailProviders::graphMessage(id, QStringLiteral("c1"), QStringLiteral("f"))))
          .copyWith(labels);
  MailEntityFields fields;
  fields.msMessage = message;
  fields.msThreads = QList<OutlookMailMessage>{message};
  fields.type = MailEntityType::microsoft;
  fields.hostEmail = QStringLiteral("me@outlook.com");
  return MailEntity(fields);
}

QStringList idsOf(const QList<MailEntity> &mails) {
  QStringList ids;
  for (const MailEntity &m : mails)
    ids << m.id().value_or(QString());
  return ids;
}

const QStringList inbox{QStringLiteral("INBOX")};
const QStringList unreadInbox{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
const QStringList pinnedInbox{QStringLiteral("INBOX"), QStringLiteral("STARRED")};

// ---- a list of six rows behind the selection ----

struct FakeList {
  QList<MailEntity> rows;
  QStringList items; // the bulk entry first, as the layout holds it
  std::optional<QString> open;
  int pageAsks = 0;
  bool searching = false;
  int unsearches = 0;
  QString label = QStringLiteral("INBOX");
  std::vector<MailActionPlan> runs;

  FakeList() {
    items << kMultipleSelectId;
    for (int i = 1; i <= 6; ++i) {
      const QString id = QStringLiteral("r%1").arg(i);
      rows << row(id, i % 2 ? unreadInbox : pinnedInbox);
      items << id;
    }
  }
  std::optional<QString> step(const std::optional<QString> &from, int by) {
    const int at = from ? int(items.indexOf(*from)) : (by > 0 ? 0 : -1);
    const int next = at + by;
    if (next < 0 || next >= items.size())
      return std::nullopt;
    if (next == items.size() - 1)
      ++pageAsks;
    return items[next];
  }
  MailListHooks hooks() {
    MailListHooks h;
    h.rows = [this] { return rows; };
    h.labelId = [this] { return label; };
    h.selectedItemId = [this] { return open; };
    h.openDetails = [this](const QString &id) { open = id; };
    h.closeDetails = [this] { open.reset(); };
    h.selectNext = [this] {
      if (auto next = step(open, 1))
        open = next;
    };
    h.selectPrev = [this] {
      if (open)
        if (auto prev = step(open, -1))
          open = prev;
    };
    h.nextItemId = [this](const QString &id) { return step(id, 1); };
    h.prevItemId = [this](const QString &id) { return step(id, -1); };
    h.isSearching = [this] { return searching; };
    h.unsearch = [this] { ++unsearches; };
    h.run = [this](const MailActionPlan &p) { runs.push_back(p); };
    return h;
  }
  const MailEntity &at(const QString &id) const {
    for (const MailEntity &m : rows)
      if (m.id() == id)
        return m;
    return rows.front();
  }
};

// One user step: a tap with modifiers, a key, or a two-finger pass.
struct Step {
  enum Kind { tap, cmdTap, shiftTap, cmdShiftTap, keys, fingerAdd, fingerRemove } kind;
  QString id{};
  LogicalKeyList held{};
};

struct SelectionCase {
  const char *name;
  std::optional<QString> open;
  std::vector<Step> steps;
  QStringList selected;
  std::optional<QString> openAfter;
  int pageAsks = 0;
};

class Selection : public testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, FollowsTapsKeysAndTwoFingerPasses) {
  FakeList list;
  list.open = GetParam().open;
  MailListSelection selection(list.hooks());
  for (const Step &s : GetParam().steps) {
    switch (s.kind) {
    case Step::tap:
      selection.tapRow(list.at(s.id), false, false);
      break;
    case Step::cmdTap:
      selection.tapRow(list.at(s.id), true, false);
      break;
    case Step::shiftTap:
      selection.tapRow(list.at(s.id), false, true);
      break;
    case Step::cmdShiftTap:
      selection.tapRow(list.at(s.id), true, true);
      break;
    case Step::keys:
      EXPECT_TRUE(selection.onKeyDown(s.held));
      break;
    case Step::fingerAdd:
      selection.addToSelectedItemIds({s.id});
      break;
    case Step::fingerRemove:
      selection.removeFromSelectedItemIds({s.id});
      break;
    }
  }
  EXPECT_EQ(selection.selectedItemIds(), GetParam().selected);
  EXPECT_EQ(list.open, GetParam().openAfter);
  EXPECT_EQ(list.pageAsks, GetParam().pageAsks);
}

const QString r1 = QStringLiteral("r1"), r2 = QStringLiteral("r2"), r3 = QStringLiteral("r3"),
              r4 = QStringLiteral("r4"), r5 = QStringLiteral("r5"), r6 = QStringLiteral("r6");
const LogicalKeyList up{L::arrowUp()}, down{L::arrowDown()};
const LogicalKeyList shiftUp{L::shift(), L::arrowUp()}, shiftDown{L::shift(), L::arrowDown()};
const LogicalKeyList cmdDown{L::meta(), L::arrowDown()};

INSTANTIATE_TEST_SUITE_P(
    MailList, Selection,
    testing::Values(
        SelectionCase{
            "CmdTapBesideTheOpenMailSelectsBoth", r1, {{Step::cmdTap, r2}}, {r2, r1}, kMultipleSelectId},
        SelectionCase{"CmdTapOnOneOfTwoOpensTheOther", r1, {{Step::cmdTap, r2}, {Step::cmdTap, r2}}, {}, r1},
        SelectionCase{"CmdTapOnTheOpenMailAloneKeepsItOpen", r1, {{Step::cmdTap, r1}}, {}, r1},
        SelectionCase{
            "CmdAndShiftTapTogglesOneRow", r1, {{Step::cmdShiftTap, r3}}, {r3, r1}, kMultipleSelectId},
        SelectionCase{"ShiftTapSelectsTowardsTheAnchor",
                      r2,
                      {{Step::shiftTap, r5}},
                      {r5, r4, r3, r2},
                      kMultipleSelectId},
        SelectionCase{"ShiftTapUpwardsToo", r5, {{Step::shiftTap, r3}}, {r3, r4, r5}, kMultipleSelectId},
        SelectionCase{"ShiftUpShrinksByTheAnchor",
                      r2,
                      {{Step::shiftTap, r5}, {Step::keys, {}, shiftUp}},
                      {r4, r3, r2},
                      kMultipleSelectId},
        SelectionCase{"ShiftDownGrowsPastTheAnchor",
                      r2,
                      {{Step::shiftTap, r5}, {Step::keys, {}, shiftDown}},
                      {r6, r5, r4, r3, r2},
                      kMultipleSelectId,
                      1},
        SelectionCase{
            "CmdDownExtendsLikeShift", r3, {{Step::keys, {}, cmdDown}}, {r4, r3}, kMultipleSelectId},
        SelectionCase{
            "ShiftTapWithoutAnchorDoesNothing", std::nullopt, {{Step::shiftTap, r3}}, {}, std::nullopt},
        SelectionCase{"PlainTapClearsAndOpens", r1, {{Step::cmdTap, r2}, {Step::tap, r4}}, {}, r4},
        SelectionCase{"DownWithNothingOpenOpensTheFirstMail", std::nullopt, {{Step::keys, {}, down}}, {}, r1},
        SelectionCase{
            "UpFromTheFirstMailOpensTheBulkEntry", r1, {{Step::keys, {}, up}}, {}, kMultipleSelectId},
        SelectionCase{"DownWithASelectionOpensTheMailAfterTheAnchor",
                      r2,
                      {{Step::shiftTap, r4}, {Step::keys, {}, down}},
                      {},
                      r5},
        SelectionCase{"DownFromTheLastRowChangesNothing", r6, {{Step::keys, {}, down}}, {}, r6},
        SelectionCase{"ShiftDownFromTheLastRowChangesNothing", r6, {{Step::keys, {}, shiftDown}}, {}, r6},
        SelectionCase{"DownReachingTheLastRowAsksForAPage", r5, {{Step::keys, {}, down}}, {}, r6, 1},
        SelectionCase{"EscapeClearsTheSelection",
                      r1,
                      {{Step::cmdTap, r2}, {Step::keys, {}, {L::escape()}}},
                      {},
                      kMultipleSelectId},
        SelectionCase{"TwoFingerSelectGathersRows",
                      std::nullopt,
                      {{Step::fingerAdd, r1}, {Step::fingerAdd, r2}, {Step::fingerAdd, r3}},
                      {r3, r2, r1},
                      kMultipleSelectId},
        SelectionCase{"TwoFingerDeselectCanLeaveOne",
                      std::nullopt,
                      {{Step::fingerAdd, r1}, {Step::fingerAdd, r2}, {Step::fingerRemove, r1}},
                      {r2},
                      kMultipleSelectId},
        SelectionCase{"TwoFingerDeselectNeverEmpties",
                      std::nullopt,
                      {{Step::fingerAdd, r1},
                       {Step::fingerAdd, r2},
                       {Step::fingerRemove, r1},
                       {Step::fingerRemove, r2}},
                      {r2},
                      kMultipleSelectId}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MailListSelectionTest, OneSelectedByDeselectLeavesTheBulkShortcutsUnhandled) {
  FakeList list;
  MailListSelection selection(list.hooks());
  selection.addToSelectedItemIds({r1});
  selection.addToSelectedItemIds({r2});
  selection.removeFromSelectedItemIds({r1});
  ASSERT_EQ(selection.selectedItemIds().size(), 1);
  EXPECT_FALSE(selection.onKeyDown({L::character(QLatin1Char('e'))}));
  EXPECT_TRUE(list.runs.empty());
}

// ---- key-down table ----

struct KeyCase {
  const char *name;
  QString label;
  LogicalKeyList held;
  QStringList selected; // r1, r3, r5 are unread; r2, r4, r6 pinned
  bool searching;
  bool handled;
  MailCall call;
  QStringList mails;
  bool reset = false;
};

class KeyDown : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDown, ActsOrStandsBackByTheTable) {
  const KeyCase &c = GetParam();
  FakeList list;
  list.label = c.label;
  list.searching = c.searching;
  list.open = r2;
  MailListSelection selection(list.hooks());
  if (!c.selected.isEmpty())
    selection.addToSelectedItemIds(c.selected);
  const QStringList before = selection.selectedItemIds();
  const std::optional<QString> openBefore = list.open;

  // Asking only: the same answer, and nothing moves.
  EXPECT_EQ(selection.onKeyDown(c.held, true), c.handled);
  EXPECT_EQ(selection.selectedItemIds(), before);
  EXPECT_EQ(list.open, openBefore);
  EXPECT_TRUE(list.runs.empty());
  EXPECT_EQ(list.unsearches, 0);

  EXPECT_EQ(selection.onKeyDown(c.held), c.handled);
  if (c.call == MailCall::none) {
    EXPECT_TRUE(list.runs.empty());
  } else {
    ASSERT_EQ(list.runs.size(), 1u);
    EXPECT_EQ(list.runs[0].call, c.call);
    EXPECT_EQ(idsOf(list.runs[0].mails), c.mails);
    EXPECT_EQ(list.runs[0].resetAndClose, c.reset);
  }
}

const QString INBOX = QStringLiteral("INBOX"), STARRED = QStringLiteral("STARRED"),
              SENT = QStringLiteral("SENT"), TRASH = QStringLiteral("TRASH"), SPAM = QStringLiteral("SPAM"),
              ARCHIVE = QStringLiteral("ARCHIVE"), DRAFT = QStringLiteral("DRAFT"),
              UNREAD = QStringLiteral("UNREAD");
LogicalKeyList k(char c) {
  return {L::character(QLatin1Char(c))};
}
LogicalKeyList cmd(LogicalKeyboardKey key) {
  return {L::meta(), key};
}
LogicalKeyList shift(char c) {
  return {L::shift(), L::character(QLatin1Char(c))};
}
const QStringList two{QStringLiteral("r1"), QStringLiteral("r2")};

INSTANTIATE_TEST_SUITE_P(
    MailList, KeyDown,
    testing::Values(
        KeyCase{"R1EscapeLeavesTheSearch", INBOX, {L::escape()}, two, true, true, MailCall::none, {}},
        KeyCase{"R2EscapeClearsTheSelection", INBOX, {L::escape()}, two, false, true, MailCall::none, {}},
        KeyCase{
            "R2EscapeWithNothingToUndoIsLeft", INBOX, {L::escape()}, {}, false, false, MailCall::none, {}},
        KeyCase{"R3ShiftUpExtends", INBOX, {L::shift(), L::arrowUp()}, {}, false, true, MailCall::none, {}},
        KeyCase{"R4CmdDownExtends", INBOX, cmd(L::arrowDown()), {}, false, true, MailCall::none, {}},
        KeyCase{"R5UpMoves", INBOX, {L::arrowUp()}, {}, false, true, MailCall::none, {}},
        KeyCase{"R6DownMoves", TRASH, {L::arrowDown()}, {}, false, true, MailCall::none, {}},
        KeyCase{"R7OneSelectedLeavesShortcuts", INBOX, k('e'), {}, false, false, MailCall::none, {}},
        KeyCase{"R8CmdPPinsTheUnpinned",
                INBOX,
                cmd(L::character(QLatin1Char('p'))),
                two,
                false,
                true,
                MailCall::pin,
                {r1}},
        KeyCase{"R8CmdPInPinnedUnpins",
                STARRED,
                cmd(L::character(QLatin1Char('p'))),
                two,
                false,
                true,
                MailCall::unpin,
                {r2}},
        KeyCase{"R8SuperPIsNoShortcut",
                INBOX,
                {L::control(), L::character(QLatin1Char('p'))},
                two,
                false,
                false,
                MailCall::none,
                {}},
        KeyCase{"R9CmdBackspaceTrashes",
                INBOX,
                cmd(L::backspace()),
                two,
                false,
                true,
                MailCall::trash,
                {r1, r2},
                true},
        KeyCase{"R9CmdDeleteTrashes",
                INBOX,
                cmd(L::deleteKey()),
                two,
                false,
                true,
                MailCall::trash,
                {r1, r2},
                true},
        KeyCase{"R9SkippedInTrash", TRASH, cmd(L::backspace()), two, false, true, MailCall::none, {}},
        KeyCase{"R10ShiftIReads", INBOX, shift('i'), two, false, true, MailCall::read, {r1}},
        KeyCase{"R10SkippedInSent", SENT, shift('i'), two, false, true, MailCall::none, {}},
        KeyCase{"R11ShiftUUnreads", INBOX, shift('u'), two, false, true, MailCall::unread, {r2}},
        KeyCase{"R11SkippedInSent", SENT, shift('u'), two, false, true, MailCall::none, {}},
        KeyCase{"R12Shift3Trashes", INBOX, shift('3'), two, false, true, MailCall::trash, {r1, r2}, true},
        KeyCase{"R12ShiftHashTrashes", DRAFT, shift('#'), two, false, true, MailCall::trash, {r1, r2}, true},
        KeyCase{"R13Shift1ReportsSpam", INBOX, shift('1'), two, false, true, MailCall::spam, {r1, r2}, true},
        KeyCase{"R13SkippedInSpam", SPAM, shift('1'), two, false, true, MailCall::none, {}},
        KeyCase{"R14SPins", UNREAD, k('s'), two, false, true, MailCall::pin, {r1}},
        KeyCase{"R14SkippedInPinned", STARRED, k('s'), two, false, true, MailCall::none, {}},
        KeyCase{"R15EArchives", INBOX, k('e'), two, false, true, MailCall::archive, {r1, r2}, true},
        KeyCase{"R15SkippedInArchive", ARCHIVE, k('e'), two, false, true, MailCall::none, {}},
        KeyCase{"R16BangReportsSpam", INBOX, k('!'), two, false, true, MailCall::spam, {r1, r2}, true},
        KeyCase{"R17OtherKeysAreLeft", INBOX, k('x'), two, false, false, MailCall::none, {}},
        KeyCase{"R17ThreeKeysAreLeft",
                INBOX,
                {L::meta(), L::shift(), L::character(QLatin1Char('p'))},
                two,
                false,
                false,
                MailCall::none,
                {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MailListKeyRepeat, MovesAndExtendsOnly) {
  FakeList list;
  list.open = r2;
  MailListSelection selection(list.hooks());
  EXPECT_TRUE(selection.onKeyRepeat({L::arrowDown()}));
  EXPECT_EQ(list.open, r3);
  EXPECT_TRUE(selection.onKeyRepeat({L::shift(), L::arrowDown()}));
  EXPECT_EQ(selection.selectedItemIds(), (QStringList{r4, r3}));
  EXPECT_FALSE(selection.onKeyRepeat(k('e')));
  EXPECT_FALSE(selection.onKeyRepeat(cmd(L::character(QLatin1Char('p')))));
}

// ---- swipes ----

struct SwipeCase {
  const char *name;
  QStringList labels;
  std::vector<A> withButton;
};

class SwipeButtons : public testing::TestWithParam<SwipeCase> {};

TEST_P(SwipeButtons, FollowTheMailsState) {
  const MailEntity mail = row(QStringLiteral("m"), GetParam().labels);
  std::vector<A> shown;
  for (A action : allMailPrefSwipeActionTypes)
    if (swipeGivesButton(mail, action))
      shown.push_back(action);
  EXPECT_EQ(shown, GetParam().withButton);
}

INSTANTIATE_TEST_SUITE_P(
    MailList, SwipeButtons,
    testing::Values(
        SwipeCase{"Draft", {QStringLiteral("DRAFT")}, {A::delete_}},
        SwipeCase{"Spam", {QStringLiteral("SPAM")}, {A::archive, A::delete_}},
        SwipeCase{"Trash", {QStringLiteral("TRASH")}, {A::delete_, A::reportSpam}},
        SwipeCase{"Sent",
                  {QStringLiteral("SENT")},
                  {A::readUnread, A::pinUnpin, A::createTask, A::archive, A::delete_}},
        SwipeCase{"Inbox",
                  {QStringLiteral("INBOX")},
                  {A::readUnread, A::pinUnpin, A::createTask, A::archive, A::delete_, A::reportSpam}},
        SwipeCase{
            "SpamBeforeTrash", {QStringLiteral("SPAM"), QStringLiteral("TRASH")}, {A::archive, A::delete_}}),
    [](const auto &info) { return std::string(info.param.name); });

struct SwipePlanCase {
  const char *name;
  QList<Msg> thread;
  A action;
  QString label;
  bool removes;
  MailCall call;
  QStringList mails;
};

class SwipePlans : public testing::TestWithParam<SwipePlanCase> {};

TEST_P(SwipePlans, RunTheActionOnTheThread) {
  const MailSwipePlan plan = swipePlan(row(GetParam().thread), GetParam().action, GetParam().label);
  EXPECT_EQ(plan.removesRow, GetParam().removes);
  EXPECT_EQ(plan.plan.call, GetParam().call);
  EXPECT_EQ(idsOf(plan.plan.mails), GetParam().mails);
}

const QStringList trashL{QStringLiteral("TRASH")}, spamL{QStringLiteral("SPAM")};

INSTANTIATE_TEST_SUITE_P(
    MailList, SwipePlans,
    testing::Values(
        SwipePlanCase{"ReadInUnreadLeavesTheList",
                      {{"a", unreadInbox}, {"b", inbox}, {"c", unreadInbox}},
                      A::readUnread,
                      UNREAD,
                      true,
                      MailCall::read,
                      {"a", "c"}},
        SwipePlanCase{"UnreadStaysInInbox",
                      {{"a", inbox}, {"b", inbox}},
                      A::readUnread,
                      INBOX,
                      false,
                      MailCall::unread,
                      {"a", "b"}},
        SwipePlanCase{"UnpinInPinnedLeaves",
                      {{"a", pinnedInbox}, {"b", inbox}},
                      A::pinUnpin,
                      STARRED,
                      true,
                      MailCall::unpin,
                      {"a"}},
        SwipePlanCase{"PinStays", {{"a", inbox}}, A::pinUnpin, INBOX, false, MailCall::pin, {"a"}},
        SwipePlanCase{"ArchiveLeaves", {{"a", inbox}}, A::archive, INBOX, true, MailCall::archive, {"a"}},
        SwipePlanCase{"DeleteTrashesWhatIsNotInTrash",
                      {{"a", trashL}, {"b", inbox}},
                      A::delete_,
                      INBOX,
                      true,
                      MailCall::trash,
                      {"b"}},
        SwipePlanCase{"DeleteInSpamGoesForeverForTheSpamOnly",
                      {{"a", inbox}, {"b", spamL}},
                      A::delete_,
                      SPAM,
                      true,
                      MailCall::deleteForever,
                      {"b"}},
        SwipePlanCase{"DeleteInTrashGoesForeverForTheTrashOnly",
                      {{"a", inbox}, {"b", trashL}},
                      A::delete_,
                      TRASH,
                      true,
                      MailCall::deleteForever,
                      {"b"}},
        SwipePlanCase{"DeleteOfADraftDiscardsIt",
                      {{"a", {QStringLiteral("DRAFT")}}},
                      A::delete_,
                      DRAFT,
                      true,
                      MailCall::removeDraft,
                      {"a"}},
        SwipePlanCase{"ReportSpamLeaves",
                      {{"a", inbox}, {"b", spamL}},
                      A::reportSpam,
                      INBOX,
                      true,
                      MailCall::spam,
                      {"a"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- right-click ----

struct MenuCase {
  const char *name;
  QString label;
  QList<MailEntity> targets;
  QList<O> options;
};

class MenuOptions : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuOptions, DependOnLabelAndTargets) {
  EXPECT_EQ(rightClickOptions(GetParam().targets, GetParam().label), GetParam().options);
}

MailEntity toOthers(const QString &id, const QStringList &labels) {
  return row(QList<Msg>{{id, labels, QStringLiteral("Ann <ann@example.org>"),
                         QStringLiteral("me@example.com, bob@example.org")}});
}

INSTANTIATE_TEST_SUITE_P(
    MailList, MenuOptions,
    testing::Values(
        MenuCase{"DraftOffersDeleteAlone", QStringLiteral("DRAFT"), {row("d", {"DRAFT"})}, {O::delete_}},
        MenuCase{"InboxToMeOnlyHasNoReplyAll",
                 INBOX,
                 {row("a", inbox)},
                 {O::reply, O::forward, O::read, O::pin, O::createTask, O::archive, O::delete_, O::spam}},
        MenuCase{"InboxToOthersHasReplyAll",
                 INBOX,
                 {toOthers("a", inbox)},
                 {O::reply, O::replyAll, O::forward, O::read, O::pin, O::createTask, O::archive, O::delete_,
                  O::spam}},
        MenuCase{"SeveralTargetsDropTheSingleEntries",
                 INBOX,
                 {row("a", inbox), row("b", inbox), row("c", inbox)},
                 {O::read, O::pin, O::archive, O::delete_, O::spam}},
        MenuCase{"SentHasNoSpam",
                 SENT,
                 {row("a", {"SENT"})},
                 {O::reply, O::forward, O::read, O::pin, O::createTask, O::archive, O::delete_}},
        MenuCase{"TrashOffersMoveToInbox",
                 TRASH,
                 {row("a", trashL)},
                 {O::reply, O::forward, O::delete_, O::spam, O::untrash}},
        MenuCase{"MicrosoftInTrashHasNoDelete",
                 TRASH,
                 {outlook("o", trashL)},
                 {O::reply, O::forward, O::spam, O::untrash}},
        MenuCase{
            "SpamLabel", SPAM, {row("a", spamL)}, {O::reply, O::forward, O::archive, O::delete_, O::spam}},
        MenuCase{"MicrosoftInSpamHasNoDelete",
                 SPAM,
                 {outlook("o", spamL), row("a", spamL)},
                 {O::archive, O::spam}},
        MenuCase{"MicrosoftElsewhereKeepsDelete",
                 INBOX,
                 {outlook("o", inbox), row("a", inbox)},
                 {O::read, O::pin, O::archive, O::delete_, O::spam}},
        MenuCase{"LowerCaseLabelsMatchTheMenuRules",
                 QStringLiteral("trash"),
                 {row("a", trashL), row("b", trashL)},
                 {O::delete_, O::spam, O::untrash}}),
    [](const auto &info) { return std::string(info.param.name); });

struct MenuEntryCase {
  const char *name;
  QString label;
  QList<MailEntity> targets;
  O option;
  QString title;
  bool danger;
  MailCall call;
  QStringList mails;
  bool reset;
};

class MenuEntries : public testing::TestWithParam<MenuEntryCase> {};

TEST_P(MenuEntries, TitleFollowsTheActionThatRuns) {
  const MenuEntryCase &c = GetParam();
  EXPECT_EQ(MailRightClickOptionTypeX::getTitle(c.option, c.targets, c.label), c.title);
  EXPECT_EQ(MailRightClickOptionTypeX::isDistructive(c.option, c.targets), c.danger);
  const MailActionPlan plan = rightClickPlan(c.targets, c.option, c.label, true);
  EXPECT_EQ(plan.call, c.call);
  EXPECT_EQ(idsOf(plan.mails), c.mails);
  EXPECT_EQ(plan.resetAndClose, c.reset);
}

const QStringList archived{QStringLiteral("IMPORTANT")};

INSTANTIATE_TEST_SUITE_P(MailList, MenuEntries,
                         testing::Values(MenuEntryCase{"MixedPinsPin",
                                                       INBOX,
                                                       {row("a", pinnedInbox), row("b", inbox)},
                                                       O::pin,
                                                       "Pin",
                                                       false,
                                                       MailCall::pin,
                                                       {"b"},
                                                       false},
                                         MenuEntryCase{"AllPinnedUnpin",
                                                       INBOX,
                                                       {row("a", pinnedInbox), row("b", pinnedInbox)},
                                                       O::pin,
                                                       "Unpin",
                                                       false,
                                                       MailCall::unpin,
                                                       {"a", "b"},
                                                       false},
                                         MenuEntryCase{"MixedArchiveArchives",
                                                       QStringLiteral("ALL"),
                                                       {row("a", archived), row("b", inbox)},
                                                       O::archive,
                                                       "Archive",
                                                       false,
                                                       MailCall::archive,
                                                       {"b"},
                                                       false},
                                         MenuEntryCase{"AllArchivedUnarchive",
                                                       QStringLiteral("ALL"),
                                                       {row("a", archived), row("b", archived)},
                                                       O::archive,
                                                       "Unarchive",
                                                       false,
                                                       MailCall::unarchive,
                                                       {"a", "b"},
                                                       false},
                                         MenuEntryCase{"MixedSpamReportsSpam",
                                                       QStringLiteral("ALL"),
                                                       {row("a", spamL), row("b", inbox)},
                                                       O::spam,
                                                       "Report spam",
                                                       true,
                                                       MailCall::spam,
                                                       {"b"},
                                                       true},
                                         MenuEntryCase{"AllSpamNotSpam",
                                                       SPAM,
                                                       {row("a", spamL), row("b", spamL)},
                                                       O::spam,
                                                       "Not spam",
                                                       false,
                                                       MailCall::unspam,
                                                       {"a", "b"},
                                                       true},
                                         MenuEntryCase{"AnyUnreadMarksRead",
                                                       INBOX,
                                                       {row("a", unreadInbox), row("b", inbox)},
                                                       O::read,
                                                       "Mark as read",
                                                       false,
                                                       MailCall::read,
                                                       {"a"},
                                                       false},
                                         MenuEntryCase{"NoneUnreadMarksUnread",
                                                       INBOX,
                                                       {row("a", inbox)},
                                                       O::read,
                                                       "Mark as unread",
                                                       false,
                                                       MailCall::unread,
                                                       {"a"},
                                                       false},
                                         MenuEntryCase{"DeleteTrashesTheRest",
                                                       INBOX,
                                                       {row(QList<Msg>{{"a", trashL}, {"b", inbox}})},
                                                       O::delete_,
                                                       "Delete",
                                                       true,
                                                       MailCall::trash,
                                                       {"b"},
                                                       true},
                                         MenuEntryCase{"DeleteForeverOnlyTrash",
                                                       TRASH,
                                                       {row(QList<Msg>{{"a", inbox}, {"b", trashL}})},
                                                       O::delete_,
                                                       "Delete forever",
                                                       true,
                                                       MailCall::deleteForever,
                                                       {"b"},
                                                       true},
                                         MenuEntryCase{"DeleteForeverOnlySpam",
                                                       SPAM,
                                                       {row(QList<Msg>{{"a", {"SENT"}}, {"b", spamL}})},
                                                       O::delete_,
                                                       "Delete forever",
                                                       true,
                                                       MailCall::deleteForever,
                                                       {"b"},
                                                       true},
                                         MenuEntryCase{"DeleteInDraftsDiscardsEach",
                                                       DRAFT,
                                                       {row("a", {"DRAFT"}), row("b", {"DRAFT"})},
                                                       O::delete_,
                                                       "Delete",
                                                       true,
                                                       MailCall::removeDraft,
                                                       {"a", "b"},
                                                       true},
                                         MenuEntryCase{"UntrashTheTrashedMessages",
                                                       TRASH,
                                                       {row(QList<Msg>{{"a", inbox}, {"b", trashL}})},
                                                       O::untrash,
                                                       "Move to Inbox",
                                                       false,
                                                       MailCall::untrash,
                                                       {"b"},
                                                       true},
                                         MenuEntryCase{"ReplyNeedsOneTarget",
                                                       INBOX,
                                                       {row("a", inbox), row("b", inbox)},
                                                       O::reply,
                                                       "Reply",
                                                       false,
                                                       MailCall::none,
                                                       {},
                                                       false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MailListMenu, IconsFollowTheActionToo) {
  const QList<MailEntity> mixed{row("a", pinnedInbox), row("b", inbox)};
  const QList<MailEntity> pinned{row("a", pinnedInbox)};
  EXPECT_NE(MailRightClickOptionTypeX::getIcon(O::pin, mixed),
            MailRightClickOptionTypeX::getIcon(O::pin, pinned));
  EXPECT_EQ(MailRightClickOptionTypeX::getIcon(O::pin, mixed),
            MailRightClickOptionTypeX::getIcon(O::pin, {row("c", inbox)}));
}

TEST(MailListMenu, CreateTaskNeedsAPosition) {
  EXPECT_EQ(rightClickPlan({row("a", inbox)}, O::createTask, INBOX, false).call, MailCall::none);
  EXPECT_EQ(rightClickPlan({row("a", inbox)}, O::createTask, INBOX, true).call, MailCall::createTask);
}

// ---- rows ----

struct SenderCase {
  const char *name;
  QString label;
  QList<Msg> thread;
  QString text;
};

class SenderText : public testing::TestWithParam<SenderCase> {};

TEST_P(SenderText, DependsOnTheLabel) {
  EXPECT_EQ(mailSenderText(row(GetParam().thread), GetParam().label), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    MailList, SenderText,
    testing::Values(
        SenderCase{"DraftNamesRecipients",
                   DRAFT,
                   {{"a", {"DRAFT"}, "me@example.com", "Bob <bob@x.org>, carl@x.org"}},
                   "Bob, carl@x.org"},
        SenderCase{
            "DraftWithoutRecipients", DRAFT, {{"a", {"DRAFT"}, "me@example.com", ""}}, "(No Recipients)"},
        SenderCase{"SentPrefixesTo", SENT, {{"a", {"SENT"}, "me@example.com", "Bob <bob@x.org>"}}, "To: Bob"},
        SenderCase{"SentWithoutRecipients", SENT, {{"a", {"SENT"}, "me@example.com", ""}}, "To: "},
        SenderCase{"OwnMailIsMe", INBOX, {{"a", inbox, "Me <me@example.com>"}}, "me"},
        SenderCase{"SameSenderOnce",
                   INBOX,
                   {{"a", inbox, "Ann <ann@x.org>"},
                    {"b", inbox, "Ann <ann@x.org>"},
                    {"c", inbox, "me@example.com"}},
                   "Ann, me"},
        SenderCase{"AddressWithoutName", INBOX, {{"a", inbox, "ann@x.org"}}, "ann@x.org"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MailListRow, CountBadgeAndPlaceholders) {
  EXPECT_EQ(mailThreadCount(row("a", inbox)), 1);
  EXPECT_EQ(mailThreadCount(row(QList<Msg>{{"a", inbox}, {"b", inbox}})), 2);
  Json json = FakeMailProviders::gmailMessage("e", "t", inbox, QString());
  json["snippet"] = "";
  json["payload"]["body"]["data"] = "";
  MailEntityFields fields;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(json));
  fields.hostEmail = me;
  const MailEntity empty(fields);
  EXPECT_EQ(mailSubjectText(empty), "(No Subject)");
  EXPECT_EQ(mailPreviewText(empty), "(No Content)");
}

TEST(MailListRow, BreakpointIsTheListWidthPlus240RoundedDown) {
  EXPECT_EQ(mailListBreakpoint(300), 540);
  EXPECT_EQ(mailListBreakpoint(280.7), 520);
}

// ---- side bar ----

MailLabelEntity label(const QString &id, qint64 total, qint64 unread, const QString &name = QString()) {
  GmailLabel g;
  if (!id.isEmpty())
    g.id = id;
  g.name = name.isEmpty() ? id : name;
  g.threadsTotal = total;
  g.messagesTotal = total;
  g.threadsUnread = unread;
  g.messagesUnread = unread;
  return MailLabelEntity(g, std::nullopt);
}

std::map<QString, std::optional<int>> countsOf(const std::vector<SidePaneItem> &items) {
  std::map<QString, std::optional<int>> out;
  for (const SidePaneItem &item : SidePane::expandAll(items))
    out[item.route] = item.badgeCount.value_or(0) >= 1 ? item.badgeCount : std::nullopt;
  return out;
}

TEST(MailSideBar, CountsSumAccountsByTheLabelsRule) {
  MailLabelMap labels;
  labels.insert("a@x.org", {label("INBOX", 10, 3), label("STARRED", 4, 1), label("UNREAD", 9, 9),
                            label("DRAFT", 2, 0), label("SENT", 7, 1), label("SPAM", 5, 2),
                            label("TRASH", 6, 0), label("Label_1", 8, 4, "Work")});
  labels.insert("b@x.org", {label("INBOX", 20, 5), label("STARRED", 1, 0), label("SPAM", 1, 1)});
  const auto counts =
      countsOf(mailSideBarItems(labels, {{"a@x.org", "#ff0000"}}, [] { return QString("x"); }));
  const std::map<QString, std::optional<int>> want{{"INBOX", std::nullopt},
                                                   {"UNREAD", 8},
                                                   {"STARRED", 5},
                                                   {"DRAFT", 2},
                                                   {"SENT", 1},
                                                   {"ALL", std::nullopt},
                                                   {"SPAM", 3},
                                                   {"TRASH", std::nullopt},
                                                   {"a@x.orgINBOX", 3},
                                                   {"a@x.orgSTARRED", 4},
                                                   {"a@x.orgUNREAD", std::nullopt},
                                                   {"a@x.orgDRAFT", 2},
                                                   {"a@x.orgSENT", 1},
                                                   {"a@x.orgSPAM", 5},
                                                   {"a@x.orgTRASH", 6},
                                                   {"a@x.orgLabel_1", 4},
                                                   {"b@x.orgINBOX", 5},
                                                   {"b@x.orgSTARRED", 1},
                                                   {"b@x.orgSPAM", 1}};
  EXPECT_EQ(counts, want);
}

TEST(MailSideBar, ItemsTitlesColoursAndRoutes) {
  MailLabelMap labels;
  labels.insert("a@x.org",
                {label("INBOX", 1, 1), label(QString(), 0, 0, "Loose"), label("Label_9", 0, 0, "Work")});
  labels.insert("b@x.org", {});
  int fresh = 0;
  const auto items =
      mailSideBarItems(labels, {{"a@x.org", "#00ff00"}}, [&] { return QString("u%1").arg(++fresh); });
  QStringList top;
  for (const SidePaneItem &item : items)
    top << item.route;
  EXPECT_EQ(top, (QStringList{"INBOX", "UNREAD", "STARRED", "DRAFT", "SENT", "More", "a@x.org", "b@x.org"}));
  EXPECT_EQ(items[5].shownTitle(true), "Less");
  QStringList more;
  for (const SidePaneItem &c : items[5].children)
    more << c.label();
  EXPECT_EQ(more, (QStringList{"All Mail", "Spam", "Trash"}));
  EXPECT_EQ(items[6].color, QColor(0, 255, 0));
  EXPECT_EQ(items[7].color, QColor(Qt::transparent));
  EXPECT_EQ(items[6].groupTileHeight, 25);
  ASSERT_EQ(items[6].children.size(), 3u);
  EXPECT_EQ(items[6].children[0].label(), "Inbox");
  EXPECT_EQ(items[6].children[1].route, "a@x.orgu1");
  EXPECT_EQ(items[6].children[1].label(), "Loose");
  EXPECT_EQ(items[6].children[2].label(), "Work");
}

struct RouteCase {
  const char *name;
  QString route;
  MailLabelChoice choice;
};

class Routes : public testing::TestWithParam<RouteCase> {};

TEST_P(Routes, GiveLabelAndAccount) {
  const QStringList accounts{"a@x.org", "aa@x.org", "b@x.org"};
  const MailLabelChoice choice = mailLabelOfRoute(GetParam().route, accounts);
  EXPECT_EQ(choice, GetParam().choice);
  EXPECT_EQ(mailSelectedRoute(choice.email, choice.labelId), GetParam().route);
}

INSTANTIATE_TEST_SUITE_P(
    MailList, Routes,
    testing::Values(RouteCase{"Common", "SPAM", {std::nullopt, "SPAM"}},
                    RouteCase{"Account", "b@x.orgINBOX", {"b@x.org", "INBOX"}},
                    RouteCase{"LongestAccountWins", "aa@x.orgLabel_2", {"aa@x.org", "Label_2"}},
                    RouteCase{"AccountOwnLabel", "a@x.orgLabel_1", {"a@x.org", "Label_1"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MailSideBar, TabChangeEventNamesCommonLabelsOnly) {
  SidePaneItem common;
  common.route = "STARRED";
  common.title = QString("Pinned");
  SidePaneItem own;
  own.route = "a@x.orgSTARRED";
  own.title = QString("Pinned");
  EXPECT_EQ(mailTabChangeName(common), "Pinned");
  EXPECT_EQ(mailTabChangeName(own), "Etc");
}

// ---- emptying and times ----

TEST(MailEmptyLabel, TextsSayWhatIsPermanent) {
  for (const QString &id : {TRASH, SPAM}) {
    const auto text = mailEmptyLabelText(id);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->message.contains("permanently")) << text->message.toStdString();
    EXPECT_TRUE(text->message.contains("Gmail"));
    EXPECT_TRUE(text->message.contains("Outlook"));
    EXPECT_TRUE(text->message.contains("cannot be undone"));
  }
  EXPECT_EQ(mailEmptyLabelText(TRASH)->button, "Empty Trash");
  EXPECT_EQ(mailEmptyLabelText(SPAM)->button, "Empty Spam");
  EXPECT_EQ(mailEmptyLabelText(DRAFT)->message, "This will discard all drafts and cannot be undone.");
  EXPECT_FALSE(mailEmptyLabelText(INBOX));
  EXPECT_FALSE(mailEmptyLabelText("a@x.orgTRASH"));
}

TEST(MailCreateTask, StartsAtTheNextQuarterHour) {
  const QDate day(2026, 3, 2);
  const std::pair<QTime, QDateTime> cases[] = {
      {QTime(10, 7, 31), QDateTime(day, QTime(10, 15))},
      {QTime(10, 15), QDateTime(day, QTime(10, 30))},
      {QTime(10, 50), QDateTime(day, QTime(11, 0))},
      {QTime(23, 59), QDateTime(day.addDays(1), QTime(0, 0))},
  };
  for (const auto &[now, start] : cases)
    EXPECT_EQ(nextQuarterHour(QDateTime(day, now)), start) << now.toString().toStdString();
}

// ---- bulk view ----

TEST(MailBulkView, ButtonsFollowLabelAndRows) {
  const QList<MailEntity> rows{row("a", unreadInbox), row("b", pinnedInbox)};
  const auto titles = [](const std::vector<MailBulkButton> &buttons) {
    QStringList out;
    for (const MailBulkButton &b : buttons)
      out << b.title;
    return out;
  };
  EXPECT_EQ(titles(mailBulkButtons(rows, INBOX)),
            (QStringList{"Mark as read", "Pin", "Archive", "Delete", "Report spam"}));
  EXPECT_EQ(titles(mailBulkButtons(rows, SENT)), (QStringList{"Pin", "Archive", "Delete", "Report spam"}));
  EXPECT_EQ(titles(mailBulkButtons({row("b", pinnedInbox)}, STARRED)),
            (QStringList{"Archive", "Delete", "Report spam"}));
  EXPECT_EQ(titles(mailBulkButtons({row("t", trashL)}, TRASH)),
            (QStringList{"Pin", "Archive", "Report spam"}));
  const auto buttons = mailBulkButtons(rows, INBOX);
  EXPECT_EQ(idsOf(buttons[1].plan.mails), QStringList{"a"});
  EXPECT_TRUE(buttons[3].plan.resetAndClose);
  EXPECT_FALSE(buttons[0].plan.resetAndClose);
}

} // namespace mail_list_rules_test
} // namespace zarizo::test

namespace zarizo::test {
namespace mail_list_rules_test {

TEST(MailSideBar, WidthStaysWithinItsBounds) {
  const std::pair<std::optional<double>, double> cases[] = {{std::nullopt, 180}, {100, 120}, {120, 120},
                                                            {200, 200},          {240, 240}, {400, 240}};
  for (const auto &[saved, shown] : cases)
    EXPECT_EQ(MailScreen::sidebarWidthFor(saved), shown) << saved.value_or(-1);
}

} // namespace mail_list_rules_test
} // namespace zarizo::test
