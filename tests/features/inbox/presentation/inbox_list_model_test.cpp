/*
 * Drives a real inbox list model and controller with hand-built mail and chat rows under a virtual
 * clock. Rows and separators go into the controller first, and the model then rebuilds from it.
 * Tests read the result back as sections, a navigation order or an AI section. The model reaches
 * the controller, user, accounts and AI settings through callbacks into the fixture, so a test
 * sets those fields before it shows rows. Key presses go straight to the model, and delayed work
 * such as building a detail runs only when the test advances the clock.
 */
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/inbox/presentation/inbox_list_model.h"
#include "platform/async/throttle.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace zarizo {
namespace {

// The fixture sets the clock to noon of this day, so it counts as today and the day after it as
// the future.
const QDate kDay(2026, 3, 2);
const QString kHost = QStringLiteral("a@example.com");

// Local time is used because sections are chosen by the local hour.
QDateTime at(int h, int m = 0) {
  return QDateTime(kDay, QTime(h, m), Qt::LocalTime);
}

// With no thread given, the message id doubles as thread id, so the row forms a group of its own.
// The INBOX label without UNREAD makes the mail a read one. A due date has an effect only together
// with a reason, since it is stored on the suggestion.
InboxEntity mail(const QString &id, const QDateTime &when, const QString &thread = QString(),
                 std::optional<InboxSuggestionReason> reason = std::nullopt,
                 std::optional<QDateTime> due = std::nullopt) {
  InboxEntity row;
  row.id = inbox_ids::mailRowId(MailEntityType::google, kHost, id);
  LinkedMailEntity m;
  m.hostMail = kHost;
  m.messageId = id;
  m.threadId = thread.isEmpty() ? id : thread;
  m.date = when;
  m.labelIds = QStringList{QStringLiteral("INBOX")};
  row.linkedMail = m;
  row.config = InboxConfigEntity{QStringLiteral("u_") + id, QStringLiteral("u"), when};
  if (reason) {
    auto s = std::make_shared<InboxSuggestionEntity>();
    // The suggestion carries the same id as its row, because show() hands suggestions to the
    // controller apart from the rows.
    s->id = row.id;
    s->reason = *reason;
    s->target_date = due;
    row.suggestion = s;
  }
  return row;
}

// Builds a chat row in team T1, the team that the account filter tests attach to their account.
// The two flags choose between a direct message, a plain channel message and one that mentions the
// user.
InboxEntity chat(const QString &ts, const QDateTime &when, bool dm, bool tagged,
                 const QString &channel = "C1") {
  InboxEntity row;
  row.id = inbox_ids::messageRowId(QStringLiteral("T1"), channel, ts);
  LinkedMessageEntity m;
  m.teamId = QStringLiteral("T1");
  m.channelId = channel;
  m.messageId = ts;
  m.date = when;
  m.isDm = dm;
  m.isUserTagged = tagged;
  row.linkedMessage = m;
  row.config = InboxConfigEntity{QStringLiteral("u_") + ts, QStringLiteral("u"), when};
  return row;
}

class InboxListModelTest : public ::testing::Test {
protected:
  // The clock has to be in place before the controller and model are built, because the model
  // takes its first shown day from it. Debounce is a shared instance, so waits left by an earlier
  // test are cleared here.
  void SetUp() override {
    Clock::setInstance(&clock_);
    clock_.setNow(at(12).toMSecsSinceEpoch());
    Debounce::instance().clear();
    InboxListController::Services s;
    s.isSignedIn = [] { return false; };
    s.userId = [] { return QStringLiteral("u"); };
    controller_ = std::make_unique<InboxListController>(std::move(s));
    controller_->setCurrent(kDay, std::nullopt);
    makeModel();
  }
  // The model goes first because its callbacks reach into the controller. A detail still on show
  // sits in a shared holder outside both, so it is deleted here and the holder emptied before the
  // next test. The clock is detached last, while the fixture member behind it still exists.
  void TearDown() override {
    model_.reset();
    controller_.reset();
    if (QWidget *w = inboxSelectedItemWidget().value())
      delete w;
    inboxSelectedItemWidget().setValue(nullptr);
    Clock::setInstance(nullptr);
  }
  // Can be called again after the clock was moved, which gives a model that starts on the new day.
  // The callbacks capture the fixture and read its fields at the time of the call.
  void makeModel() {
    InboxListModel::Services m;
    m.controller = [this] { return controller_.get(); };
    m.user = [this] { return user_; };
    m.chatAccounts = [this] { return accounts_; };
    m.channelHasUnread = [](const QString &) { return std::optional<bool>(false); };
    m.suggestionFilter = [this] { return aiFilter_; };
    m.suggestionSort = [this] { return aiSort_; };
    m.makeDetail = [this](const InboxListModel::DetailArgs &args) {
      // Noting the id on each build lets a test tell how many details were made and for which
      // rows, not just which one is on show.
      details_ << args.row.messageId();
      return new QWidget;
    };
    model_ = std::make_unique<InboxListModel>(std::move(m));
    // Reports no held keys, so the outcome depends only on the keys that a test passes in.
    model_->setHeldKeys([] { return LogicalKeyList{}; });
  }
  // Suggestions are copied out of the rows before the rows are moved into the list. They are
  // merged into the controller ahead of its state update, and the model is rebuilt last, so it
  // sees both together.
  void show(std::vector<InboxEntity> rows, std::vector<QDateTime> separators) {
    std::vector<InboxSuggestionEntity> triage;
    for (const InboxEntity &r : rows)
      if (r.suggestion)
        triage.push_back(*r.suggestion);
    controller_->mergeSuggestions(triage);
    InboxFetchListEntity list{std::move(rows), std::move(separators)};
    controller_->updateState(list, std::nullopt, kDay, true, true);
    model_->getInboxes();
  }
  // Flattens the navigation order into ids. In these tests a row without a suggestion gives its
  // plain message id, such as "u1", so the expected lists stay short.
  QStringList order() const {
    QStringList out;
    for (const InboxEntity &r : model_->navigationInboxes())
      out << r.inboxIdWithCheckSuggestion();
    return out;
  }
  // "section: sep-hour [ids|ids] ..." for compact comparisons.
  QString layout() const {
    QStringList parts;
    for (const InboxSection &s : model_->groupedInboxes()) {
      QStringList seps;
      for (const InboxSeparatorGroup &sep : s.separators) {
        QStringList groups;
        for (const auto &g : sep.groups) {
          QStringList ids;
          for (const InboxEntity &r : g)
            ids << r.messageId();
          groups << ids.join(QLatin1Char(','));
        }
        seps << sep.separator.toString(QStringLiteral("HH:mm")) + QStringLiteral("[") +
                    groups.join(QLatin1Char('|')) + QStringLiteral("]");
      }
      parts << timeSectionOfDayName(s.section) + QStringLiteral(":") + seps.join(QLatin1Char(' '));
    }
    return parts.join(QStringLiteral("; "));
  }
  // The last key in the list is the one being pressed and those before it are held, so {kMeta,
  // kDown} is Down with Command held. The list must not be empty, since its last element is read.
  bool key(const LogicalKeyList &held, bool probe = false) {
    KeyEvent e;
    e.logicalKey = held.back();
    return model_->onKeyDown(e, held, probe);
  }

  test::VirtualClock clock_;
  std::unique_ptr<InboxListController> controller_;
  std::unique_ptr<InboxListModel> model_;
  UserEntity user_;
  // Together with the user and the two AI settings, this is read through the model's callbacks, so
  // a change takes effect at the next rebuild.
  QList<OAuthEntity> accounts_;
  InboxSuggestionFilterType aiFilter_ = InboxSuggestionFilterType::all;
  InboxSuggestionSortType aiSort_ = InboxSuggestionSortType::date;
  QStringList details_;
};

// With separators at 3:00 and 10:15, the 11:00 and 10:30 rows fall under 10:15, and the 10:00 row
// under 3:00 though it is still morning. The 3:00 separator appears in both morning and dawn
// because each section lists its own rows under it.
TEST_F(InboxListModelTest, RowsGroupBySectionSeparatorAndThreadAndOlderRowsDrop) {
  show({mail("b", at(11), "B"), mail("a2", at(10, 30), "A"), mail("a1", at(10), "A"), mail("d", at(4)),
        mail("old", at(1))},
       {at(3), at(10, 15)});
  // The thread A rows across the 10:15 separator form two groups; 1:00 is
  // older than every separator.
  EXPECT_EQ(layout(), QStringLiteral("morning:10:15[b|a2] 03:00[a1]; dawn:03:00[d]; midnight:"));
  // Without separators no row has a place to go, yet the section of the 11:00 row is still listed.
  show({mail("a", at(11))}, {});
  EXPECT_EQ(layout(), QStringLiteral("morning:"));
}

TEST_F(InboxListModelTest, SearchPutsEveryRowInOneSectionAndAloneInItsGroup) {
  // Search is switched on before the rows are shown, so the rebuild already follows it. The 11:00
  // and 4:00 rows would otherwise fall into morning and dawn. Here they share the night section,
  // and their common thread does not join them.
  controller_->updateIsSearch(true);
  show({mail("a2", at(11), "A"), mail("a1", at(4), "A")}, {at(0)});
  EXPECT_EQ(layout(), QStringLiteral("night:00:00[a2|a1]"));
  EXPECT_TRUE(model_->suggestionInboxes().empty());
}

// Counted from local midnight, the later moment is only two and a half hours into the day, which
// would still be the midnight section. The wall clock reads 3:30, so dawn is expected.
TEST(InboxSections, ADaylightSavingDayGoesByTheLocalHour) {
  // A null value means the variable was unset. It is then unset again at the end, rather than left
  // behind as an empty string.
  const QByteArray before = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  // Makes the C library read TZ again; without it, local times could still be worked out in the
  // former zone.
  tzset();
  // 29 March 2026: clocks go from 2:00 to 3:00 in Berlin.
  const QDateTime beforeChange =
      QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC).toSecsSinceEpoch());
  const QDateTime afterChange =
      QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC).toSecsSinceEpoch());
  EXPECT_EQ(timeSectionOf(beforeChange), TimeSectionOfDay::midnight); // 1:30 local
  EXPECT_EQ(timeSectionOf(afterChange), TimeSectionOfDay::dawn);      // 3:30 local
  if (before.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", before);
  tzset();
}

// The name becomes the test's suffix, so it must be unique in the suite and hold only letters,
// digits and underscores. The ids in shown are compared in order.
struct FilterCase {
  const char *name;
  InboxFilterType filter;
  QStringList shown;
};

class ListFilterTest : public InboxListModelTest, public ::testing::WithParamInterface<FilterCase> {};

// One set of rows serves each filter. A deleted row shows under the deleted filter alone, even
// though it is a mail like the others, and a read mail still passes the mail filter.
TEST_P(ListFilterTest, TheListFilterKeepsItsRows) {
  InboxEntity unread = mail("unread", at(11));
  unread.linkedMail->labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
  InboxEntity gone = mail("gone", at(10, 30));
  gone.config->isDeleted = true;
  InboxEntity read = mail("read", at(10));
  read.config->isRead = true;
  // The chat row is not unread, because the fixture's callback answers false for every channel.
  show({unread, gone, read, chat("c1", at(9, 30), true, false)}, {at(0)});
  // The filter is chosen after the rows are in, so the model has to rebuild its order by itself.
  model_->setInboxFilter(GetParam().filter);
  QStringList ids;
  for (const InboxEntity &r : model_->navigationInboxes())
    ids << r.messageId();
  EXPECT_EQ(ids, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Inbox, ListFilterTest,
                         ::testing::Values(FilterCase{"all", InboxFilterType::all, {"unread", "read", "c1"}},
                                           FilterCase{"unread", InboxFilterType::unread, {"unread"}},
                                           FilterCase{"chat", InboxFilterType::chat, {"c1"}},
                                           FilterCase{"mail", InboxFilterType::mail, {"unread", "read"}},
                                           FilterCase{"deleted", InboxFilterType::deleted, {"gone"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// If the unread list were filtered afresh on each rebuild, a row would vanish the moment the user
// opened it. The rows picked when the filter is chosen therefore stay until it is chosen again.
TEST_F(InboxListModelTest, UnreadKeepsItsSnapshotUntilChosenAgain) {
  InboxEntity unread = mail("u1", at(11));
  unread.linkedMail->labelIds = QStringList{QStringLiteral("UNREAD")};
  show({unread, mail("r1", at(10))}, {at(0)});
  model_->setInboxFilter(InboxFilterType::unread);
  ASSERT_EQ(order(), QStringList{"u1"});
  model_->open(model_->navigationInboxes()[0]); // marks it read
  EXPECT_TRUE(controller_->rows()[0].config->isRead.value_or(false));
  model_->getInboxes(QStringList{"u1"});
  EXPECT_EQ(order(), QStringList{"u1"});
  // Choosing the same filter again takes a new snapshot. The row is read by now, so nothing is
  // left.
  model_->setInboxFilter(InboxFilterType::unread);
  EXPECT_TRUE(order().isEmpty());
}

// A null setUp leaves the user's settings untouched, which is how the default rules are tested.
// withAccount matters for chat rows, since their settings apply only once an account for their
// team exists.
struct AccountFilterCase {
  const char *name;
  std::function<void(UserEntity &)> setUp;
  bool withAccount;
  QStringList shown;
};

class AccountFilterTest : public InboxListModelTest,
                          public ::testing::WithParamInterface<AccountFilterCase> {};

TEST_P(AccountFilterTest, EachAccountsInboxSettingApplies) {
  const AccountFilterCase &c = GetParam();
  // Settings and accounts are put in place before show(), because that call is what makes the
  // model read them.
  if (c.setUp)
    c.setUp(user_);
  if (c.withAccount) {
    OAuthEntity a;
    a.email = QStringLiteral("sam@example.com");
    MessageTeamEntity t;
    t.slackTeam = Json{{"id", "T1"}};
    a.team = t;
    accounts_ = {a};
  }
  InboxEntity labelled = mail("lab", at(11));
  // Replaces the INBOX label, so this is the one mail that a rule asking for Label_1 lets through.
  labelled.linkedMail->labelIds = QStringList{QStringLiteral("Label_1")};
  // The three chat rows cover a direct message without a mention, a channel message without one,
  // and a channel message with one.
  show({labelled, mail("plain", at(10, 50)), chat("dm", at(10, 40), true, false),
        chat("cm", at(10, 30), false, false, "C2"), chat("tag", at(10, 20), false, true, "C3")},
       {at(0)});
  QStringList ids;
  for (const InboxEntity &r : model_->navigationInboxes())
    ids << r.messageId();
  EXPECT_EQ(ids, c.shown);
}

// Chat settings are looked up by team id followed directly by the account's email. Both parts must
// match the account built in the test above. With another key the defaults would apply, and "dm"
// would show where the last case hides it.
const QString kKey = QStringLiteral("T1sam@example.com");

INSTANTIATE_TEST_SUITE_P(
    Inbox, AccountFilterTest,
    ::testing::Values(
        // Without a chat account every chat row passes.
        AccountFilterCase{"no_settings_no_account", nullptr, false, {"lab", "plain", "dm", "cm", "tag"}},
        // DMs default to all, channels to mentions.
        AccountFilterCase{"defaults_with_account", nullptr, true, {"lab", "plain", "dm", "tag"}},
        AccountFilterCase{
            "mail_none",
            [](UserEntity &u) {
              // Turning a mail account off removes both mails and leaves the chat rows alone.
              u.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{{kHost, MailInboxFilterType::none}};
            },
            false,
            {"dm", "cm", "tag"}},
        AccountFilterCase{"mail_labels",
                          [](UserEntity &u) {
                            u.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{
                                {kHost, MailInboxFilterType::withSpecificLables}};
                            u.mailInboxFilterLabelIds = QMap<QString, QStringList>{{kHost, {"Label_1"}}};
                          },
                          false,
                          {"lab", "dm", "cm", "tag"}},
        AccountFilterCase{"mail_labels_missing",
                          [](UserEntity &u) {
                            // Asking for chosen labels without naming any lets no mail through,
                            // not even the one that carries a label.
                            u.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{
                                {kHost, MailInboxFilterType::withSpecificLables}};
                          },
                          false,
                          {"dm", "cm", "tag"}},
        AccountFilterCase{"chat_dm_none_channel_all",
                          [](UserEntity &u) {
                            // Turns the defaults round: the direct message is hidden and the
                            // channel message without a mention appears. This shows that the two
                            // maps are read independently.
                            u.messageDmInboxFilterTypes =
                                QMap<QString, MessageInboxFilterType>{{kKey, MessageInboxFilterType::none}};
                            u.messageChannelInboxFilterTypes =
                                QMap<QString, MessageInboxFilterType>{{kKey, MessageInboxFilterType::all}};
                          },
                          true,
                          {"lab", "plain", "cm", "tag"}}),
    [](const auto &info) { return std::string(info.param.name); });

struct AiCase {
  const char *name;
  InboxSuggestionFilterType filter;
  InboxSuggestionSortType sort;
  QStringList section;
};

class AiSectionTest : public InboxListModelTest, public ::testing::WithParamInterface<AiCase> {};

// A level also lets in the levels above it: "important" keeps urgent rows, and "action required"
// keeps both of those. Rows whose reason is none, or that have no suggestion, stay out at each
// level.
TEST_P(AiSectionTest, FilterLevelsAndSortsWithTies) {
  aiFilter_ = GetParam().filter;
  aiSort_ = GetParam().sort;
  // u1 and i1 share their time; r and i2 share their due date.
  show({mail("u1", at(11), "", InboxSuggestionReason::urgent, at(18)),
        mail("i1", at(11), "", InboxSuggestionReason::important, at(15)),
        mail("a1", at(10), "", InboxSuggestionReason::action_required),
        mail("r", at(9), "", InboxSuggestionReason::need_review, at(14)),
        mail("i2", at(8), "", InboxSuggestionReason::important, at(14)),
        mail("n", at(7), "", InboxSuggestionReason::none, at(13)), mail("plain", at(6))},
       {at(0)});
  QStringList ids;
  for (const InboxEntity &r : model_->suggestionInboxes()) {
    EXPECT_TRUE(r.inboxIdWithCheckSuggestion().startsWith(QStringLiteral("suggestion_")));
    ids << r.messageId();
  }
  EXPECT_EQ(ids, GetParam().section);
}

// By due date the earliest comes first: r and i2 at 14:00, i1 at 15:00, u1 at 18:00, then a1,
// which has none. Within the 14:00 tie r precedes i2, as its mail is newer, although i2 ranks
// higher by importance. By importance i1 precedes i2 in the same way.
INSTANTIATE_TEST_SUITE_P(
    Inbox, AiSectionTest,
    ::testing::Values(AiCase{"all_by_date",
                             InboxSuggestionFilterType::all,
                             InboxSuggestionSortType::date,
                             {"u1", "i1", "a1", "r", "i2"}},
                      AiCase{"all_by_due",
                             InboxSuggestionFilterType::all,
                             InboxSuggestionSortType::due,
                             {"r", "i2", "i1", "u1", "a1"}},
                      AiCase{"all_by_importance",
                             InboxSuggestionFilterType::all,
                             InboxSuggestionSortType::importance,
                             {"u1", "i1", "i2", "a1", "r"}},
                      AiCase{
                          "urgent", InboxSuggestionFilterType::urgent, InboxSuggestionSortType::date, {"u1"}},
                      AiCase{"important",
                             InboxSuggestionFilterType::important,
                             InboxSuggestionSortType::date,
                             {"u1", "i1", "i2"}},
                      AiCase{"action_required",
                             InboxSuggestionFilterType::actionRequired,
                             InboxSuggestionSortType::date,
                             {"u1", "i1", "a1", "i2"}},
                      AiCase{"hide_all", InboxSuggestionFilterType::none, InboxSuggestionSortType::date, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The row carries an urgent suggestion, so only the deleted filter can be what empties the
// section. The row itself still appears in the ordinary list.
TEST_F(InboxListModelTest, TheAiSectionIsEmptyUnderDeleted) {
  InboxEntity gone = mail("g", at(11), "", InboxSuggestionReason::urgent);
  gone.config->isDeleted = true;
  show({gone}, {at(0)});
  model_->setInboxFilter(InboxFilterType::deleted);
  EXPECT_TRUE(model_->suggestionInboxes().empty());
  EXPECT_EQ(order(), QStringList{gone.inboxIdWithCheckSuggestion()});
}

const LogicalKeyboardKey kDown = LogicalKeyboardKey::arrowDown();
const LogicalKeyboardKey kUp = LogicalKeyboardKey::arrowUp();
const LogicalKeyboardKey kMeta = LogicalKeyboardKey::metaLeft();
const LogicalKeyboardKey kShift = LogicalKeyboardKey::shiftLeft();
const LogicalKeyboardKey kCtrl = LogicalKeyboardKey::controlLeft();

// A dash stands for no open row, so it cannot be taken for one of the message ids in use.
QString opened(const InboxListModel &m) {
  return m.openedInbox() ? m.openedInbox()->messageId() : QStringLiteral("-");
}

TEST_F(InboxListModelTest, ArrowsWalkTheOrderAndStopAtBothEnds) {
  show({mail("a", at(11)), mail("b", at(10)), mail("c", at(9))}, {at(0)});
  // With nothing open, Up has no row to start from and is refused, while Down opens the first row.
  EXPECT_FALSE(key({kUp}));
  EXPECT_TRUE(key({kDown}));
  EXPECT_EQ(opened(*model_), QStringLiteral("a"));
  EXPECT_FALSE(key({kUp}));
  key({kDown});
  key({kDown});
  EXPECT_EQ(opened(*model_), QStringLiteral("c"));
  EXPECT_FALSE(key({kDown})); // the last row stays
  EXPECT_TRUE(key({kUp}));
  EXPECT_EQ(opened(*model_), QStringLiteral("b"));
  // Control is not Command.
  EXPECT_FALSE(key({kCtrl, kDown}));
  // Repeats walk on, Shift does not repeat.
  KeyEvent repeat;
  repeat.kind = KeyEvent::Kind::repeat;
  repeat.logicalKey = kDown;
  EXPECT_TRUE(model_->onKeyRepeat(repeat, {kDown}));
  EXPECT_EQ(opened(*model_), QStringLiteral("c"));
  EXPECT_FALSE(model_->onKeyRepeat(repeat, {kShift, kDown}));
}

TEST_F(InboxListModelTest, ProbesAnswerAndChangeNothing) {
  show({mail("a", at(11)), mail("b", at(10))}, {at(0)});
  // The model's change value is compared before and after, so even a rebuild that gives an equal
  // list would be noticed.
  const int before = model_->changed().value();
  EXPECT_TRUE(key({kDown}, true));
  EXPECT_TRUE(key({LogicalKeyboardKey::escape()}, true));
  EXPECT_FALSE(key({kUp}, true));
  EXPECT_FALSE(key({kMeta, LogicalKeyboardKey::deleteKey()}, true)); // nothing open
  EXPECT_EQ(opened(*model_), QStringLiteral("-"));
  EXPECT_EQ(model_->changed().value(), before);
  // Opening a row marks it read, so a flag that was never set shows that the probe opened nothing.
  EXPECT_FALSE(controller_->rows()[0].config->isRead);
}

TEST_F(InboxListModelTest, EscapeClosesTheDetailThenForgetsTheRow) {
  show({mail("a", at(11)), mail("b", at(10))}, {at(0)});
  key({kDown});
  // The detail is built only after a pause, so the clock has to run before there is anything for
  // Escape to close.
  clock_.advance(500);
  ASSERT_TRUE(inboxSelectedItemWidget().value());
  key({LogicalKeyboardKey::escape()});
  EXPECT_FALSE(inboxSelectedItemWidget().value());
  EXPECT_EQ(opened(*model_), QStringLiteral("a"));
  key({LogicalKeyboardKey::escape()});
  EXPECT_EQ(opened(*model_), QStringLiteral("-"));
  EXPECT_EQ(model_->openCount(), 0);
}

TEST_F(InboxListModelTest, ABurstOfMovesShowsOneDetailAfterThePause) {
  // The moves come 200 ms apart and each starts the wait anew, so after 400 ms no detail exists
  // yet. Once the last wait runs out only c is built, while a and b were merely passed.
  show({mail("a", at(11)), mail("b", at(10)), mail("c", at(9))}, {at(0)});
  key({kDown});
  clock_.advance(200);
  key({kDown});
  clock_.advance(200);
  key({kDown});
  EXPECT_TRUE(details_.isEmpty());
  // Each row was marked read as it was passed.
  for (const InboxEntity &r : controller_->rows())
    EXPECT_TRUE(r.config->isRead.value_or(false)) << r.id.toStdString();
  clock_.advance(500);
  EXPECT_EQ(details_, QStringList{"c"});
}

// Notes the moves the list reports to the time-saved recorder.
class NotingRecorder : public ContextSwitchRecorder {
public:
  // Both kinds go into one list with a prefix, so their order relative to each other is checked as
  // well.
  void onOpenMail(const QString &host) override { calls << QStringLiteral("mail:") + host; }
  void onOpenInboxMessage(const QString &team) override { calls << QStringLiteral("chat:") + team; }
  QStringList calls;
};

TEST_F(InboxListModelTest, OpeningARowRecordsAMoveIntoItsContextOnceItShows) {
  NotingRecorder recorder;
  // The recorder is a local object registered by pointer. It has to be taken out again before the
  // test returns, or later moves would reach a dead object.
  ContextSwitchRecorder::install(&recorder);
  SlackMessageChannelEntity slack;
  slack.id = QStringLiteral("C1");
  slack.isChannel = true;
  const MessageChannelEntity channel(slack, QStringLiteral("T1"), QStringLiteral("U1"),
                                     QStringLiteral("general"));
  InboxListModel::Services m;
  m.controller = [this] { return controller_.get(); };
  m.channelOf = [channel](const QString &) { return std::optional<MessageChannelEntity>(channel); };
  m.makeDetail = [](const InboxListModel::DetailArgs &) { return new QWidget; };
  model_ = std::make_unique<InboxListModel>(std::move(m));
  show({mail("a", at(11)), chat("1.0", at(10), false, true)}, {at(0)});
  // Taken as a copy, because opening a row changes its read state and the model may rebuild its
  // own list meanwhile.
  const auto nav = model_->navigationInboxes();
  model_->open(nav[0]);
  EXPECT_TRUE(recorder.calls.isEmpty()); // not before the detail shows
  // The first detail needs time to appear before the next row is opened; otherwise its move would
  // be dropped as merely passed.
  clock_.advance(500);
  model_->open(nav[1]);
  clock_.advance(500);
  EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("mail:") + kHost, QStringLiteral("chat:T1")}));
  ContextSwitchRecorder::install(nullptr);
}

// The groups are A with two rows, B with one and C with two. Going down lands on the first row of
// the next group. Going up lands on the last row of the group above, which is why the walk ends on
// a1 and not a2.
TEST_F(InboxListModelTest, CommandArrowsJumpOverGroups) {
  show({mail("a2", at(11), "A"), mail("a1", at(10, 50), "A"), mail("b", at(10), "B"), mail("c2", at(9), "C"),
        mail("c1", at(8), "C")},
       {at(0)});
  key({kDown});
  EXPECT_TRUE(key({kMeta, kDown}));
  EXPECT_EQ(opened(*model_), QStringLiteral("b"));
  EXPECT_TRUE(key({kMeta, kDown}));
  EXPECT_EQ(opened(*model_), QStringLiteral("c2"));
  // The anchor's group ends the list: the row before the last.
  EXPECT_TRUE(key({kMeta, kDown}));
  EXPECT_EQ(opened(*model_), QStringLiteral("c2"));
  EXPECT_TRUE(key({kMeta, kUp}));
  EXPECT_EQ(opened(*model_), QStringLiteral("b"));
  EXPECT_TRUE(key({kMeta, kUp}));
  EXPECT_EQ(opened(*model_), QStringLiteral("a1"));
  EXPECT_FALSE(key({kMeta, kUp}));
}

TEST_F(InboxListModelTest, CommandDeleteMovesOnAndMarks) {
  show({mail("a", at(11)), mail("b", at(10))}, {at(0)});
  key({kDown});
  key({kDown});
  ASSERT_EQ(opened(*model_), QStringLiteral("b"));
  // Deleting the last row opens the one before it.
  EXPECT_TRUE(key({kMeta, LogicalKeyboardKey::deleteKey()}));
  EXPECT_EQ(opened(*model_), QStringLiteral("a"));
  // The controller keeps the deleted row and only marks it, so its index stays valid. It is the
  // model that leaves it out of the order.
  EXPECT_TRUE(controller_->rows()[1].config->isDeleted.value_or(false));
  EXPECT_EQ(order(), QStringList{"a"});
  // The only row: marked, nothing else to open.
  EXPECT_TRUE(key({kMeta, LogicalKeyboardKey::backspace()}));
  EXPECT_TRUE(controller_->rows()[0].config->isDeleted.value_or(false));
  EXPECT_TRUE(order().isEmpty());
}

// On a row that is already deleted, the same shortcut takes the mark off again. That empties the
// deleted list, and the model then returns to showing all.
TEST_F(InboxListModelTest, RestoringTheLastDeletedRowFallsBackToShowAll) {
  InboxEntity gone = mail("g", at(11));
  gone.config->isDeleted = true;
  show({gone, mail("b", at(10))}, {at(0)});
  model_->setInboxFilter(InboxFilterType::deleted);
  key({kDown});
  EXPECT_TRUE(key({kMeta, LogicalKeyboardKey::deleteKey()}));
  EXPECT_EQ(model_->inboxFilter(), InboxFilterType::deleted);
  // The fall-back to all is put off to the event loop, so the filter is still unchanged right
  // after the key and switches only here.
  QCoreApplication::processEvents();
  EXPECT_EQ(model_->inboxFilter(), InboxFilterType::all);
}

// The selection starts at the open row, so the first Shift+Down gives two ids and closes the open
// one. Shift+Up takes rows off the lower end until just the starting row remains.
TEST_F(InboxListModelTest, ShiftArrowsGrowAndShrinkTheSelection) {
  show({mail("a", at(11)), mail("b", at(10)), mail("c", at(9))}, {at(0)});
  key({kDown});
  EXPECT_TRUE(key({kShift, kDown}));
  EXPECT_EQ(model_->selectedInboxIds(), (QStringList{"a", "b"}));
  EXPECT_EQ(opened(*model_), QStringLiteral("-"));
  EXPECT_TRUE(key({kShift, kDown}));
  EXPECT_EQ(model_->selectedInboxIds(), (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(key({kShift, kDown})); // nothing below the last row
  EXPECT_TRUE(key({kShift, kUp}));
  EXPECT_EQ(model_->selectedInboxIds(), (QStringList{"a", "b"}));
  EXPECT_TRUE(key({kShift, kUp}));
  EXPECT_EQ(model_->selectedInboxIds(), QStringList{"a"});
  EXPECT_FALSE(key({kShift, kUp}));
}

TEST_F(InboxListModelTest, ADayLaterThanTodayOrTheSameDayIsIgnored) {
  show({mail("a", at(11))}, {at(0)});
  auto later = model_->moveToDate(kDay.addDays(1));
  EXPECT_EQ(model_->shownDate(), kDay);
  // Sets a filter other than the default, so that its return to all after the change of day can be
  // seen.
  model_->setInboxFilter(InboxFilterType::mail);
  auto earlier = model_->moveToDate(kDay.addDays(-1));
  EXPECT_EQ(model_->shownDate(), kDay.addDays(-1));
  EXPECT_FALSE(model_->isToday());
  EXPECT_EQ(model_->inboxFilter(), InboxFilterType::all);
}

// The process's zone for one test (the list reads local hours through it).
struct ScopedZone {
  // The former zone is saved in the initializer, before the body overwrites it.
  explicit ScopedZone(const char *zone) : before(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  // Runs on each way out of the test, including an early return from a failed assertion, so the
  // zone does not leak into later tests.
  ~ScopedZone() {
    if (before.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", before);
    tzset();
  }
  QByteArray before;
};

// Names an instant in UTC, because a local 2:30 on the day the clocks go back would stand for two
// different moments.
QDateTime utc(const QDate &d, int h, int m = 0) {
  return QDateTime(d, QTime(h, m), QTimeZone::utc());
}

TEST_F(InboxListModelTest, A25HourDayKeepsBothOfItsRepeatedHoursInTheirSection) {
  ScopedZone zone("Europe/Berlin");
  // 25 October 2026: at 3:00 summer time the clocks go back to 2:00.
  const QDate day(2026, 10, 25);
  // The test feeds the controller by hand rather than through show(), which would pass its own
  // fixed day.
  controller_->setCurrent(day, std::nullopt);
  std::vector<InboxEntity> rows = {
      mail(QStringLiteral("late"), utc(day, 22, 30)),               // 23:30, the 25th hour
      mail(QStringLiteral("dawn"), utc(day, 2, 30)),                // 3:30
      mail(QStringLiteral("second"), utc(day, 1, 30)),              // 2:30 winter time
      mail(QStringLiteral("first"), utc(day, 0, 30)),               // 2:30 summer time
      mail(QStringLiteral("before"), utc(day.addDays(-1), 21, 50)), // 23:50 the day before
  };
  InboxFetchListEntity list{rows, {QDateTime(day, QTime(0, 0), Qt::LocalTime)}};
  controller_->updateState(list, std::nullopt, day, true, true);
  model_->getInboxes();
  // Elapsed time would mislead here: "second" comes three and a half hours after midnight, yet its
  // clock reads 2:30, so it belongs to midnight with "first". The row from the evening before is
  // older than the 0:00 separator and drops out.
  EXPECT_EQ(layout(), QStringLiteral("night:00:00[late]; dawn:00:00[dawn]; midnight:00:00[second|first]"));
}

TEST_F(InboxListModelTest, AListOnTodayFollowsMidnightAfterShortAndLongDays) {
  ScopedZone zone("Europe/Berlin");
  // A day of 23 hours, one of 25, and the last day of a year. A timer that took each day for 24
  // hours would miss midnight on the first two.
  const struct { QDate day; } cases[] = {{QDate(2026, 3, 29)}, {QDate(2026, 10, 25)}, {QDate(2026, 12, 31)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
    clock_.setNow(QDateTime(c.day, QTime(23, 59, 30), Qt::LocalTime).toMSecsSinceEpoch());
    // The model is rebuilt after the clock is set, so that it starts on the case's day and plans
    // its midnight from there.
    makeModel();
    EXPECT_EQ(model_->shownDate(), c.day);
    // Goes from 23:59:30 to 0:00:30, just past midnight.
    clock_.advance(60'000);
    EXPECT_EQ(model_->shownDate(), c.day.addDays(1));
    EXPECT_TRUE(model_->isToday());
  }
}

TEST_F(InboxListModelTest, AListOnTodayFollowsMidnightAndAnEarlierDayStays) {
  clock_.setNow(QDateTime(kDay, QTime(23, 59, 30), Qt::LocalTime).toMSecsSinceEpoch());
  makeModel();
  clock_.advance(60'000);
  EXPECT_EQ(model_->shownDate(), kDay.addDays(1));
  // By now today is the following day, so this is a move into the past. A further 24 hours, given
  // in milliseconds, must not pull the list forward.
  auto back = model_->moveToDate(kDay);
  clock_.advance(24 * 3600'000LL);
  EXPECT_EQ(model_->shownDate(), kDay);
}

} // namespace
} // namespace zarizo
