/*
 * Drives the inbox list, and the tab page that sets it beside the calendar, with invented rows and
 * nobody signed in. Rows go through show() into an InboxListController, make() builds the list
 * screen on that controller, and a test then acts by Qt events or calls on the model and reads
 * back the model, the widgets or the controller. The opened row's detail travels through the
 * global inboxSelectedItemWidget(), so it is cleared between tests. Time is virtual: work that is
 * due later happens after the clock is advanced and events are processed.
 */
#include "components/controls/button/accessible_control.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/gestures/multi_finger_gesture_detector.h"
#include "components/controls/gestures/scroll_physics.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/core/usage_events.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "features/inbox/presentation/inbox_list_screen.h"
#include "features/inbox/presentation/inbox_screen.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "platform/async/throttle.h"
#include "platform/state/provider_container.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QCoro/QCoroTask>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// The day of all sample rows. SetUp puts the clock on the same day, which is what makes the list
// call it today.
const QDate kDay(2026, 3, 2);

// A local time on kDay; the sample rows and the clock share it, so their order and distance do not
// depend on the machine's zone.
QDateTime at(int h, int m = 0) {
  return QDateTime(kDay, QTime(h, m), Qt::LocalTime);
}

// Builds one mail row. Rows given the same thread value belong to one conversation, and the id
// names the message, which tests read back with messageId(). The config is filled in as well,
// because several tests set isDeleted on it directly.
InboxEntity mail(const QString &id, const QDateTime &when, const QString &thread, const QString &from,
                 const QString &title, bool unread = false) {
  InboxEntity row;
  row.id = inbox_ids::mailRowId(MailEntityType::google, QStringLiteral("sam@example.com"), id);
  row.title = title;
  row.description = QStringLiteral("Could you look at the numbers before Friday? The travel line is over.");
  LinkedMailEntity m;
  m.hostMail = QStringLiteral("sam@example.com");
  m.fromName = from;
  m.messageId = id;
  m.threadId = thread;
  m.date = when;
  // Unread is expressed by the mail's labels, not by the config: the UNREAD label is there beside
  // INBOX or it is not.
  m.labelIds = unread ? QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")} : QStringList{"INBOX"};
  row.linkedMail = m;
  row.config = InboxConfigEntity{QStringLiteral("u_") + id, QStringLiteral("u"), when};
  return row;
}

// Builds one chat row in a channel, with the user tagged. ts is both the message id and part of
// the row id, so it has to differ between rows.
InboxEntity chat(const QString &ts, const QDateTime &when) {
  InboxEntity row;
  row.id = inbox_ids::messageRowId(QStringLiteral("T1"), QStringLiteral("C1"), ts);
  row.title = QStringLiteral("@Sam can you approve the release notes before 4 PM?");
  LinkedMessageEntity m;
  m.teamId = QStringLiteral("T1");
  m.channelId = QStringLiteral("C1");
  m.messageId = ts;
  m.userName = QStringLiteral("Leo Park");
  m.channelName = QStringLiteral("general");
  m.date = when;
  m.isDm = false;
  m.isUserTagged = true;
  row.linkedMessage = m;
  row.config = InboxConfigEntity{QStringLiteral("u_") + ts, QStringLiteral("u"), when};
  return row;
}

// Holds a controller for a signed-out user and, after make(), a list screen on it. A test calls
// show() for the rows first and make() second; calling show() again later replaces the rows under
// the open screen.
class InboxScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    QDir().mkpath(test::screenDir(QStringLiteral("inbox")));
  }
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    // The virtual clock is installed before the controller is built, so whatever the controller
    // and the screen schedule runs on it.
    Clock::setInstance(&clock_);
    // 13:00 on kDay: later than each sample row, and before the 15:00 target of the urgent
    // suggestion.
    clock_.setNow(at(13).toMSecsSinceEpoch());
    // The debouncer is shared by the process, so calls left waiting by an earlier test are dropped
    // here.
    Debounce::instance().clear();
    InboxListController::Services s;
    // The controller is told that nobody is signed in, and the user id is the one the sample
    // configs carry.
    s.isSignedIn = [] { return false; };
    s.userId = [] { return QStringLiteral("u"); };
    controller_ = std::make_unique<InboxListController>(std::move(s));
    controller_->setCurrent(kDay, std::nullopt);
  }
  void TearDown() override {
    // The screen goes first because its input hands out the raw controller pointer. The clock is
    // taken away last, since the objects destroyed before it may still use it.
    screen_.reset();
    controller_.reset();
    inboxSelectedItemWidget().setValue(nullptr);
    Clock::setInstance(nullptr);
  }
  void show(std::vector<InboxEntity> rows) {
    // Suggestions are handed over apart from the rows, so they are collected first; after the move
    // at the end, rows is no longer to be read.
    std::vector<InboxSuggestionEntity> triage;
    for (const InboxEntity &r : rows)
      if (r.suggestion)
        triage.push_back(*r.suggestion);
    controller_->mergeSuggestions(triage);
    // The rows replace those of an earlier call, which is how tests change or remove a row while
    // the screen is open.
    controller_->updateState(InboxFetchListEntity{std::move(rows), {at(0)}}, std::nullopt, kDay, true, true);
  }
  void make() {
    InboxListScreen::Inputs in;
    in.controller = [this] { return controller_.get(); };
    // Chooses the detail when a row is opened and not when the screen is made: the application's
    // own view with linkedDetails_, else the test's factory, else an empty widget. The two members
    // may therefore be set up to the moment of opening.
    in.services.makeDetail = [this](const InboxListModel::DetailArgs &args) {
      if (linkedDetails_)
        return makeInboxDetail(TabType::inbox, args);
      return detailFactory_ ? detailFactory_() : new QWidget;
    };
    in.drag.onDragUpdate = [this](const InboxEntity &, QPointF p) { dragPoints_.push_back(p); };
    in.drag.onDragEnd = [this](const InboxEntity &row, QPointF p, bool released) {
      // Writes how a drag ended as one word, such as "m3:drop" or "m3:cancel", so a test can
      // compare the whole list and notice a second end as well.
      drags_ << QStringLiteral("%1:%2").arg(row.messageId(), released ? "drop" : "cancel");
      dragEnd_ = p;
    };
    screen_ = std::make_unique<InboxListScreen>(in);
    // Replaces the lookup of held keys with an empty list, so a key really held on the machine
    // cannot turn a click into a selection.
    screen_->model().setHeldKeys([] { return LogicalKeyList{}; });
    screen_->resize(380, 640);
    screen_->show();
    // Several passes, because handling one event can post another, such as a rebuild that asks for
    // a new layout.
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
  }
  QString save(const QString &name) {
    const QString path =
        QStringLiteral("%1/%2_%3.png")
            .arg(test::screenDir(QStringLiteral("inbox")), name,
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    EXPECT_TRUE(screen_->grab().toImage().save(path)) << path.toStdString();
    return path;
  }

  // The shown button of that name (a strip being rebuilt still holds the
  // old ones, hidden, until they are deleted).
  ZarizoButton *shownButton(const QString &name) const {
    // The name alone is not enough, as an old and a new button may carry the same one. Null is
    // returned when no button of that name is visible.
    for (ZarizoButton *b : screen_->findChildren<ZarizoButton *>(name))
      if (b->isVisible())
        return b;
    return nullptr;
  }

  // Declared first and so destroyed last, after the controller and the screen that run on it.
  test::VirtualClock clock_;
  // What an opened row's detail is; a bare widget when unset, the
  // application's own views with linkedDetails_.
  std::function<QWidget *()> detailFactory_;
  bool linkedDetails_ = false;
  std::unique_ptr<InboxListController> controller_;
  std::unique_ptr<InboxListScreen> screen_;
  QStringList drags_;
  std::vector<QPointF> dragPoints_;
  QPointF dragEnd_;
};

// Five rows, two of them with a suggestion. Listed, they take seven positions: 0 and 1 are the
// suggestion copies of the urgent mail and the chat, then come the rows by time, m3 at 2, m2 at 3,
// m1 at 4, the chat at 5 and m0 at 6. The tests below use these numbers, so a row added here
// shifts them.
std::vector<InboxEntity> sampleDay() {
  InboxEntity urgent = mail("m3", at(11, 40), "t3", "Priya Nair", "Quarterly budget review", true);
  auto s = std::make_shared<InboxSuggestionEntity>();
  // The suggestion carries the id of its row, which ties the two together.
  s->id = urgent.id;
  s->reason = InboxSuggestionReason::urgent;
  s->reasoned_body = QStringLiteral("The travel line is over.");
  // A target of 15:00 with a duration of 30 gives the slot from 15:00 to 15:30 that the triage tag
  // test expects.
  s->target_date = at(15);
  s->duration = 30;
  urgent.suggestion = s;
  InboxEntity asap = chat("1772450000.000100", at(10, 15));
  auto a = std::make_shared<InboxSuggestionEntity>();
  a->id = asap.id;
  a->reason = InboxSuggestionReason::action_required;
  a->is_asap = true;
  // Taken from the clock-dependent helper, so sampleDay() has to be called after SetUp has set the
  // time.
  a->target_date = inboxAsapDate();
  asap.suggestion = a;
  // m2 and m1 share the thread t1, and of the two just the older one is unread.
  return {urgent, mail("m2", at(11, 10), "t1", "Tom Becker", "Re: Contract draft for the pilot"),
          mail("m1", at(10, 50), "t1", "Dana Wolf", "Contract draft for the pilot", true), asap,
          mail("m0", at(8, 5), "t0", "Billing", "Your invoice is ready")};
}

TEST_P(InboxScreens, DayWithThreadChatAndSuggestions) {
  show(sampleDay());
  make();
  // The suggestion copies come first, then the rows by section.
  const auto nav = screen_->model().navigationInboxes();
  // Five rows and two suggestion copies. It is an assertion because nav is indexed below.
  ASSERT_EQ(nav.size(), 7u);
  EXPECT_TRUE(nav[0].isSuggestion.value_or(false));
  EXPECT_EQ(screen_->appbar()->titleText(), QStringLiteral("Today"));
  save(QStringLiteral("day"));
  // Open the thread's newer row and hover the chat row.
  screen_->model().open(nav[3]);
  // Position 5 is the chat row, while the open row is m2 at position 3, so one picture shows both
  // looks.
  screen_->list()->setHovered(5);
  QApplication::processEvents();
  save(QStringLiteral("selected_hovered"));
}

// Enters search through the model and requires the bar's search field before the picture is taken.
TEST_P(InboxScreens, SearchModeBar) {
  show(sampleDay());
  make();
  screen_->model().onSearchButtonPressed();
  QApplication::processEvents();
  ASSERT_TRUE(screen_->appbar()->searchBar());
  save(QStringLiteral("search"));
}

// Covers the tests written for InboxScreens itself. Fixtures derived from it have their own tests
// and need an instantiation of their own.
INSTANTIATE_TEST_SUITE_P(Themes, InboxScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) {
                           return info.param == Brightness::dark ? std::string("dark") : std::string("light");
                         });

// The same set-up under another name, so that the behaviour tests can run in one theme while the
// pictures above run in two.
class InboxScreenBehaviour : public InboxScreens {};

TEST_P(InboxScreenBehaviour, ScrollingToAMovedToRowUsesWhereTheRowIsPainted) {
  // Thirty rows a minute apart, from 11:59 down to 11:30, which is more than the window can show.
  // None has a suggestion, so row i stands at position i.
  std::vector<InboxEntity> rows;
  for (int i = 0; i < 30; ++i)
    rows.push_back(mail(QStringLiteral("r%1").arg(i), at(11, 59 - i), QStringLiteral("t%1").arg(i),
                        QStringLiteral("Sender"), QStringLiteral("Row %1").arg(i)));
  show(rows);
  make();
  auto *scroll = screen_->findChild<QScrollArea *>(QStringLiteral("InboxListScroll"));
  ASSERT_TRUE(scroll);
  // Thirty presses: the first opens row 0 and the thirtieth row 29, the last one.
  for (int i = 0; i < 30; ++i) { // the first press opens row 0
    KeyEvent e;
    e.logicalKey = LogicalKeyboardKey::arrowDown();
    screen_->model().onKeyDown(e, {LogicalKeyboardKey::arrowDown()});
  }
  // The header above the rows shifts them: the last row is fully in view.
  const QRect last = screen_->list()->rowRect(29);
  // The row's rectangle is in the list's coordinates, and the list is what scrolls. The visible
  // part therefore runs from the scroll bar's value to that value plus the viewport's height, and
  // the row must lie inside it.
  const int top = scroll->verticalScrollBar()->value();
  EXPECT_GE(last.top(), top);
  EXPECT_LE(last.bottom(), top + scroll->viewport()->height())
      << "max " << scroll->verticalScrollBar()->maximum() << " view " << screen_->list()->height();
}

// Follows one selection through three clicks. Position 2 is the row of m3, below the two
// suggestion copies.
TEST_P(InboxScreenBehaviour, APressWithoutMoveIsAClickAndModifiersSelect) {
  show(sampleDay());
  make();
  InboxListView *list = screen_->list();
  const auto centre = [&](int position) { return list->rowRect(position).center(); };
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, centre(2));
  ASSERT_TRUE(screen_->model().openedInbox());
  EXPECT_EQ(screen_->model().openedInbox()->messageId(), QStringLiteral("m3"));
  EXPECT_TRUE(drags_.isEmpty());
  // Shift-click selects from the open row down to the clicked one.
  QTest::mouseClick(list, Qt::LeftButton, Qt::ShiftModifier, centre(4));
  // From the open row at 2 to the clicked one at 4, both ends included. The selection takes the
  // place of the open row, so nothing is open afterwards.
  EXPECT_EQ(screen_->model().selectedInboxIds(), (QStringList{"m3", "m2", "m1"}));
  EXPECT_FALSE(screen_->model().openedInbox());
  // Control-click (Command) toggles one row.
  QTest::mouseClick(list, Qt::LeftButton, Qt::ControlModifier, centre(3));
  // Position 3 is m2, which was selected, so the click takes it out and leaves its neighbours.
  EXPECT_EQ(screen_->model().selectedInboxIds(), (QStringList{"m3", "m1"}));
}

TEST_P(InboxScreenBehaviour, AMailRowsDetailIsTheLinkedViewAndAnUnknownConversationHasNone) {
  InboxListModel::DetailArgs args;
  // The second sample is m2, a mail without a suggestion.
  args.row = sampleDay()[1];
  int removed = 0;
  // Counts the calls, so the test can tell that the button acts through the caller's callback
  // exactly once.
  args.onDelete = [&] { ++removed; };
  // The factory returns a widget without an owner, so the test keeps it. The reset() further down
  // deletes the first view when the second one is there.
  std::unique_ptr<QWidget> detail(makeInboxDetail(TabType::inbox, args));
  ASSERT_TRUE(qobject_cast<MailDetailScreen *>(detail.get()));
  // The short bar of a mail seen from elsewhere: its delete takes the item
  // off the inbox and leaves the mail where it is.
  const auto button = [&](const QString &name) { return detail->findChild<ZarizoButton *>(name); };
  EXPECT_TRUE(button(QStringLiteral("mail_detail_screen_open_in_mail_tab")));
  EXPECT_TRUE(button(QStringLiteral("mail_detail_screen_open_in_web")));
  EXPECT_FALSE(button(QStringLiteral("mail_detail_screen_trash_spam_false")));
  ZarizoButton *remove = button(QStringLiteral("mail_detail_screen_remove_from_inbox_false"));
  ASSERT_TRUE(remove);
  remove->onTap();
  EXPECT_EQ(removed, 1);
  // A removed item's view offers to put it back.
  InboxConfigEntity config = args.row.config.value_or(InboxConfigEntity{});
  config.isDeleted = true;
  args.row.config = config;
  detail.reset(makeInboxDetail(TabType::inbox, args));
  EXPECT_TRUE(detail->findChild<ZarizoButton *>(QStringLiteral("mail_detail_screen_remove_from_inbox_true")));
  // No chat account is signed in: the row's conversation is not known.
  args.row = sampleDay()[3];
  EXPECT_EQ(makeInboxDetail(TabType::inbox, args), nullptr);
}

// The open mail's pane follows its item: put back from the list's menu, or
// removed again, its button says what a press would do now.
TEST_P(InboxScreenBehaviour, TheOpenPanesRemoveButtonFollowsTheListsRestore) {
  std::vector<InboxEntity> rows = sampleDay();
  // The third sample, m1, starts out removed, which leaves exactly one row under the Deleted
  // filter.
  rows[2].config->isDeleted = true;
  show(rows);
  // Asks for the real mail view, as a bare widget has no button to follow. It must be set before
  // the click that opens the row.
  linkedDetails_ = true;
  make();
  screen_->model().setInboxFilter(InboxFilterType::deleted);
  ASSERT_EQ(screen_->model().navigationInboxes().size(), 1u);
  // A copy taken before the changes: its id finds the row again later, when it has moved to
  // another list.
  const InboxEntity item = screen_->model().navigationInboxes()[0];
  QTest::mouseClick(screen_->list(), Qt::LeftButton, Qt::NoModifier, screen_->list()->rowRect(0).center());
  // The detail is not there at once after the click, so the clock is moved past the delay before
  // the pane is read.
  clock_.advance(600);
  QApplication::processEvents();
  // A guarded pointer becomes null when the pane is deleted. The comparisons below thus notice a
  // pane that was closed or rebuilt and do not read a dead one.
  QPointer<QWidget> pane = inboxSelectedItemWidget().value();
  ASSERT_TRUE(qobject_cast<MailDetailScreen *>(pane.data()));
  // Found afresh on each call, by the start of its name, since the end of the name tells the
  // state. isHidden() asks for the button's own flag, whereas isVisible() would also need each
  // ancestor to be on screen.
  const auto removeButton = [&]() -> ZarizoButton * {
    for (ZarizoButton *b : pane->findChildren<ZarizoButton *>())
      if (b->objectName().startsWith(QLatin1String("mail_detail_screen_remove_from_inbox_")) &&
          b->parentWidget() && !b->isHidden())
        return b;
    return nullptr;
  };
  ASSERT_TRUE(removeButton());
  EXPECT_EQ(removeButton()->objectName(), QStringLiteral("mail_detail_screen_remove_from_inbox_true"));
  // The row starts as removed, so the first step puts it back and the second removes it again. The
  // button names the opposite of the row's state: with deleted false it offers to remove.
  const struct {
    const char *name;
    bool deleted;
    const char *button;
    const char *tip;
  } steps[] = {
      {"put back from the list", false, "mail_detail_screen_remove_from_inbox_false", "Remove from inbox"},
      {"removed from the list", true, "mail_detail_screen_remove_from_inbox_true", "Move back to inbox"},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    screen_->model().setInboxConfigOnSelectedInboxes({item}, step.deleted, std::nullopt);
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    // Compares the widget itself, because a new pane with the right button would also pass the
    // checks below.
    ASSERT_EQ(inboxSelectedItemWidget().value(), pane.data()) << "the pane stays open";
    ZarizoButton *button = removeButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->objectName(), QString::fromLatin1(step.button));
    EXPECT_EQ(button->options() ? button->options()->message.value_or(QString()) : QString(),
              QString::fromLatin1(step.tip));
  }
  // And from the pane's own button: put back, the list goes to Show all and
  // the pane, still open, offers to remove it again; pressed again, the item
  // is removed and the pane offers to put it back.
  screen_->model().setInboxFilter(InboxFilterType::deleted);
  QTest::mouseClick(screen_->list(), Qt::LeftButton, Qt::NoModifier, screen_->list()->rowRect(0).center());
  clock_.advance(600);
  QApplication::processEvents();
  // The item was removed again by the last step, so it is the single row under Deleted once more
  // and opens a new pane.
  pane = inboxSelectedItemWidget().value();
  ASSERT_TRUE(qobject_cast<MailDetailScreen *>(pane.data()));
  // Reads the stored row from the controller and not what the pane shows. A row that is gone or
  // has no config counts as not deleted.
  const auto isDeleted = [&] {
    for (const InboxEntity &row : controller_->rows())
      if (row.id == item.id)
        return row.config && row.config->isDeleted.value_or(false);
    return false;
  };
  // The same two steps again, this time set off by the pane's own button.
  for (const auto &step : steps) {
    SCOPED_TRACE(std::string(step.name) + ", with the pane's button");
    ZarizoButton *own = removeButton();
    ASSERT_TRUE(own);
    own->onTap();
    // The press may finish later than the call, so the test waits for the stored state before it
    // looks at the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isDeleted() == step.deleted; }));
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    ASSERT_EQ(inboxSelectedItemWidget().value(), pane.data()) << "the pane stays open";
    ZarizoButton *button = removeButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->objectName(), QString::fromLatin1(step.button));
    EXPECT_EQ(button->options() ? button->options()->message.value_or(QString()) : QString(),
              QString::fromLatin1(step.tip));
  }
}

// A mail read or marked unread in the mail tab: its suggestion copy in the AI
// section and its row below read alike, under every filter that lists them.
TEST_P(InboxScreenBehaviour, AMailReadElsewhereReadsInTheAiSectionAsInItsRow) {
  show(sampleDay());
  make();
  const QString id = sampleDay()[0].id;
  // Lists the unread state of each entry with the mail's id, the suggestion copy first and the row
  // second. The length is checked along with the values: one entry in place of two would fail the
  // comparison.
  const auto unreadDots = [&] {
    QList<bool> out;
    for (const InboxEntity &row : screen_->model().navigationInboxes())
      if (row.id == id)
        out << row.getIsUnread({});
    return out;
  };
  ASSERT_EQ(unreadDots(), (QList<bool>{true, true})) << "the copy and the row, both unread";
  // Both filters list the copy and the row. Each pass ends with the mail unread again, so the next
  // one starts from the same state.
  for (const InboxFilterType filter : {InboxFilterType::all, InboxFilterType::mail}) {
    SCOPED_TRACE(inboxFilterTypeName(filter).toStdString());
    screen_->model().setInboxFilter(filter);
    // Mails are marked by thread; t3 holds the urgent mail alone.
    controller_->readMailLocally({QStringLiteral("t3")});
    QApplication::processEvents();
    EXPECT_EQ(unreadDots(), (QList<bool>{false, false}));
    controller_->unreadMailLocally({QStringLiteral("t3")});
    QApplication::processEvents();
    EXPECT_EQ(unreadDots(), (QList<bool>{true, true}));
  }
}

TEST_P(InboxScreenBehaviour, UnderUnreadAnOpenedRowStaysListedUntilUnreadIsChosenAgain) {
  show({mail("m2", at(11, 10), "t2", "Tom Becker", "Contract draft", true),
        mail("m1", at(10, 50), "t1", "Dana Wolf", "Design review", true),
        mail("m0", at(8, 5), "t0", "Billing", "Your invoice is ready")});
  make();
  // An ASSERT inside a lambda leaves the lambda and not the test, so a missing button is reported
  // and the checks after it still run. The button is looked up for each tap because the strip may
  // have been rebuilt.
  const auto tapFilter = [&](const QString &name) {
    ZarizoButton *b = shownButton(QStringLiteral("InboxFilter_") + name);
    ASSERT_TRUE(b);
    b->onTap();
    QApplication::processEvents();
  };
  tapFilter(QStringLiteral("Unread"));
  // Two of the three rows are unread.
  ASSERT_EQ(screen_->model().navigationInboxes().size(), 2u);
  // Opening a row reads it (the controller's rows change and the list
  // regroups); it stays where it was.
  QTest::mouseClick(screen_->list(), Qt::LeftButton, Qt::NoModifier, screen_->list()->rowRect(0).center());
  QApplication::processEvents();
  // Shows that the click did mark m2 as read; otherwise its staying in the list would prove
  // nothing.
  ASSERT_TRUE(controller_->rows()[0].config->isRead.value_or(false));
  EXPECT_EQ(screen_->model().navigationInboxes().size(), 2u);
  EXPECT_EQ(screen_->model().inboxFilter(), InboxFilterType::unread);
  // Choosing the filter again builds the list anew, and now the read row drops out, leaving m1.
  tapFilter(QStringLiteral("Unread"));
  EXPECT_EQ(screen_->model().navigationInboxes().size(), 1u);
}

// Read rows stay under Unread; one the user removed from the inbox does not
// linger there (Deleted lists it).
TEST_P(InboxScreenBehaviour, UnderUnreadARemovedRowLeavesAtOnce) {
  // The same rows as in the test before, so the two differ in what happens to the open row: there
  // it is read, here it is also removed.
  show({mail("m2", at(11, 10), "t2", "Tom Becker", "Contract draft", true),
        mail("m1", at(10, 50), "t1", "Dana Wolf", "Design review", true),
        mail("m0", at(8, 5), "t0", "Billing", "Your invoice is ready")});
  make();
  ZarizoButton *unread = shownButton(QStringLiteral("InboxFilter_Unread"));
  ASSERT_TRUE(unread);
  unread->onTap();
  QApplication::processEvents();
  ASSERT_EQ(screen_->model().navigationInboxes().size(), 2u);
  QTest::mouseClick(screen_->list(), Qt::LeftButton, Qt::NoModifier, screen_->list()->rowRect(0).center());
  QApplication::processEvents();
  ASSERT_TRUE(screen_->model().openedInbox());
  // The click must have opened m2, since the removal below acts on the open row and names none.
  ASSERT_EQ(screen_->model().openedInbox()->messageId(), QStringLiteral("m2"));
  // What the open row's "Remove from inbox" does.
  ASSERT_TRUE(screen_->model().toggleDeleteInbox());
  QApplication::processEvents();
  // The message ids in the order in which they are listed, so one comparison covers both number
  // and order.
  const auto listed = [&] {
    QStringList ids;
    for (const InboxEntity &row : screen_->model().navigationInboxes())
      ids << row.messageId();
    return ids;
  };
  EXPECT_EQ(listed(), QStringList{"m1"});
  // The filter stays on Unread, as m1 is still listed there.
  EXPECT_EQ(screen_->model().inboxFilter(), InboxFilterType::unread);
  screen_->model().setInboxFilter(InboxFilterType::deleted);
  EXPECT_EQ(listed(), QStringList{"m2"});
}

TEST_P(InboxScreenBehaviour, TheSearchButtonPutsTheCursorInTheField) {
  show(sampleDay());
  make();
  // The application has a focus widget just while one of its windows is active.
  screen_->activateWindow();
  ZarizoButton *button = shownButton(QStringLiteral("InboxSearchButton"));
  ASSERT_TRUE(button);
  // No events are processed between the tap and the focus check, so the field must take the focus
  // within the tap itself. If it did so later, the first typed keys would go elsewhere.
  button->onTap();
  ZarizoSearchBar *bar = screen_->appbar()->searchBar();
  ASSERT_TRUE(bar);
  // The very next keys are the query, before anything else runs.
  EXPECT_EQ(QApplication::focusWidget(), bar->field());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("inv"));
  EXPECT_EQ(bar->field()->text(), QStringLiteral("inv"));
  // Pressed again while searching, it gives the field the cursor back.
  screen_->setFocus();
  // Confirms that the focus really left the field, so the last check cannot pass on the old state.
  ASSERT_NE(QApplication::focusWidget(), bar->field());
  screen_->model().onSearchButtonPressed();
  EXPECT_EQ(QApplication::focusWidget(), bar->field());
}

TEST_P(InboxScreenBehaviour, MovingTheLastDeletedRowBackFallsBackToShowAll) {
  std::vector<InboxEntity> rows = sampleDay();
  // m1 is the one removed row, so putting it back empties the Deleted filter.
  rows[2].config->isDeleted = true;
  show(rows);
  make();
  screen_->model().setInboxFilter(InboxFilterType::deleted);
  ASSERT_EQ(screen_->model().navigationInboxes().size(), 1u);
  const InboxEntity gone = screen_->model().navigationInboxes()[0];
  // "Move back to inbox" of the row's menu.
  screen_->model().setInboxConfigOnSelectedInboxes({gone}, false, std::nullopt);
  QApplication::processEvents();
  EXPECT_EQ(screen_->model().inboxFilter(), InboxFilterType::all);
  // A second pass for the strip, whose buttons may be rebuilt after the filter has changed.
  QApplication::processEvents();
  EXPECT_TRUE(shownButton(QStringLiteral("InboxFilter_Show all")));
  EXPECT_FALSE(shownButton(QStringLiteral("InboxFilter_Deleted"))) << "no row is deleted any more";
}

// Sends a left-button event straight to the widget, without moving the real pointer. A move has no
// button of its own, so it carries Qt::NoButton, while the buttons argument says what is held: the
// left button during a drag and none after a release.
void sendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// One way for a drag to end, at a given zoom, with the single record it must leave behind.
struct DragCase {
  const char *name;
  double zoom;
  // Released over the window, cancelled with Escape, cut short by hiding the list, or lost because
  // a move arrives with no button held.
  enum End { release, escape, hidden, buttonLost } end;
  // Takes the carried row out of the list during the drag, which must turn the later release into
  // a cancel.
  bool removeRowMidway;
  QString expected;
};

// Each case presses on m3, moves past the start distance, checks the carried card and then ends
// the drag in its own way. The screen is rebuilt per case, and the recorders are cleared as they
// belong to the fixture.
TEST_P(InboxScreenBehaviour, ADragCarriesACardAndEndsOnceWithHowItEnded) {
  const DragCase cases[] = {
      {"drop at 1.25", 1.25, DragCase::release, false, "m3:drop"},
      {"drop at 1", 1.0, DragCase::release, false, "m3:drop"},
      {"escape cancels", 1.0, DragCase::escape, false, "m3:cancel"},
      {"hidden list cancels", 1.0, DragCase::hidden, false, "m3:cancel"},
      {"button up elsewhere cancels", 1.0, DragCase::buttonLost, false, "m3:cancel"},
      {"row removed while carried ends as a cancel", 1.25, DragCase::release, true, "m3:cancel"},
  };
  for (const DragCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the screen is built, so the zoom is in force from its first layout.
    setAppZoomFactor(c.zoom);
    show(sampleDay());
    make();
    drags_.clear();
    dragPoints_.clear();
    InboxListView *list = screen_->list();
    const QPoint start = list->rowRect(2).center();
    sendMouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Under the start distance nothing is carried yet.
    sendMouse(list, QEvent::MouseMove, start + QPoint(1, 0), Qt::LeftButton);
    EXPECT_FALSE(list->isDragging());
    const QPoint far = start + QPoint(40, 30);
    sendMouse(list, QEvent::MouseMove, far, Qt::LeftButton);
    // An assertion, as the lines below use the card.
    ASSERT_TRUE(list->isDragging());
    ASSERT_TRUE(list->dragCard());
    EXPECT_TRUE(list->dragCard()->isVisible());
    // The pointer in the window's units over the zoom.
    ASSERT_FALSE(dragPoints_.empty());
    // The point is mapped to the window and divided by the zoom: at 1.25 a window x of 250 is
    // reported as 200.
    const QPointF expected = QPointF(list->mapTo(screen_.get(), far)) / c.zoom;
    EXPECT_NEAR(dragPoints_.back().x(), expected.x(), 0.01);
    EXPECT_NEAR(dragPoints_.back().y(), expected.y(), 0.01);
    // The card's top-left corner is at the pointer, in the window.
    EXPECT_EQ(list->dragCard()->mapTo(screen_.get(), QPoint(0, 0)), list->mapTo(screen_.get(), far));
    EXPECT_LE(list->dragCard()->width(), 180);
    if (c.removeRowMidway) {
      auto rows = sampleDay();
      // The first sample is m3, the row being carried.
      rows.erase(rows.begin());
      show(rows);
      QApplication::processEvents();
      const size_t before = dragPoints_.size();
      sendMouse(list, QEvent::MouseMove, far + QPoint(0, 10), Qt::LeftButton);
      EXPECT_EQ(dragPoints_.size(), before) << "a row gone from the list reports no more moves";
      // The drag itself goes on without its row, so the card can still be let go and the end is
      // still reported.
      EXPECT_TRUE(list->isDragging());
    }
    switch (c.end) {
    case DragCase::release:
      sendMouse(list, QEvent::MouseButtonRelease, far, Qt::NoButton);
      EXPECT_NEAR(dragEnd_.x(), expected.x(), 0.01);
      break;
    case DragCase::escape: {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // The key goes to the screen and not to the list. The release after it must add no second
      // record, as the button is still physically down when Escape ends the drag.
      QApplication::sendEvent(screen_.get(), &key);
      sendMouse(list, QEvent::MouseButtonRelease, far, Qt::NoButton);
      break;
    }
    case DragCase::hidden:
      // A hidden list gets no release, so hiding has to end the drag by itself.
      list->hide();
      break;
    case DragCase::buttonLost:
      // A move without a held button means that the release went to another window.
      sendMouse(list, QEvent::MouseMove, far + QPoint(5, 5), Qt::NoButton);
      break;
    }
    // Comparing with a list of one catches a wrong ending, a missing one and a second one alike.
    EXPECT_EQ(drags_, QStringList{c.expected});
    EXPECT_FALSE(list->isDragging());
    // A mouse grab left behind would send all later clicks to the list.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // The press that carried the row opened nothing.
    EXPECT_FALSE(screen_->model().openedInbox());
    QApplication::processEvents();
    // The screen is destroyed within the case, so the next one starts without its state.
    screen_.reset();
  }
  // The zoom is global to the process and is put back for the tests that follow.
  setAppZoomFactor(1.0);
}

// A stored width is limited to 260 through 480 and cut to whole pixels, so 333.4 gives 333. With
// nothing stored, or a value that is not a number, the default of 280 is used; NaN needs its own
// row because comparisons with it are false and a plain clamp would let it through.
TEST(InboxScreenWidth, TheStoredListWidthIsKeptInsideThePanesBounds) {
  const struct {
    std::optional<double> stored;
    int expected;
  } cases[] = {{std::nullopt, 280},
               {100, 260},
               {260, 260},
               {333.4, 333},
               {480, 480},
               {900, 480},
               {std::numeric_limits<double>::quiet_NaN(), 280}};
  for (const auto &c : cases)
    EXPECT_EQ(InboxScreen::clampedListWidth(c.stored), c.expected) << c.stored.value_or(-1);
}

// The wanted width is first held between 260 and 480, then cut to what the calendar's 290 leave
// over. With 700 that is 700 - 290 = 410; with 500 it would be 210, and there the list's own
// minimum of 260 wins.
TEST(InboxScreenWidth, TheListKeepsItsBoundsAndTheCalendarItsMinimum) {
  const struct {
    int total, wanted, expected;
  } cases[] = {
      {1000, 280, 280}, // first start
      {1000, 100, 260}, // dragged under the minimum
      {1000, 900, 480}, // dragged over the maximum
      {700, 480, 410},  // the calendar pinned at 290, the list gets the rest
      {770, 480, 480},  // just room for both
      {500, 280, 260},  // too narrow for both: the list keeps its 260
  };
  for (const auto &c : cases)
    EXPECT_EQ(InboxScreen::listWidthFor(c.total, c.wanted), c.expected) << c.total << " " << c.wanted;
}

TEST(InboxScreenWidth, TheCardIsTheLinkedPopupsSizeInsideThePane) {
  // The card starts 8 in from the pane's corner and is at most 480 wide. In a 400 wide pane it
  // gets 400 - 16 = 384. Its height is the window's less 64, so 800 gives 736 and 600 gives 536.
  EXPECT_EQ(InboxScreen::cardRect(QSize(900, 800), 800), QRect(8, 8, 480, 736));
  EXPECT_EQ(InboxScreen::cardRect(QSize(400, 800), 800), QRect(8, 8, 384, 736));
  // A window shorter than the pane's room.
  EXPECT_EQ(InboxScreen::cardRect(QSize(900, 800), 600), QRect(8, 8, 480, 536));
  // When the margins use up the whole pane the result is an empty rectangle, not one with a
  // negative size.
  EXPECT_TRUE(InboxScreen::cardRect(QSize(10, 10), 800).isEmpty());
}

// The tab page with its calendar, signed out on the sample data.
class InboxScreenTab : public InboxScreenBehaviour {
protected:
  // Adds to the base set-up what the calendar needs: a signed-out state, a provider container made
  // current, and preferences that have finished loading. The order matters, as the providers read
  // the state that was set before them.
  void SetUp() override {
    InboxScreenBehaviour::SetUp();
    authStateListenable().setValue(false);
    container_ = std::make_shared<ProviderContainer>();
    // The callback does nothing. The subscription itself is what counts: it keeps the auth
    // controller in use for the length of the test.
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    prefs_ = container_->read(localPrefControllerProvider);
    // The preferences load in the background, and the tests read through current(), so the set-up
    // waits up to two seconds for it to be set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prefs_->current() != nullptr; }, 2000));
  }
  void TearDown() override {
    // Undone in reverse: the tab first, then what it used, then the global pointer to the
    // container, and after that the container itself. The base comes last because it destroys the
    // controller that the tab was lent.
    tab_.reset();
    prefs_.reset();
    keepAuth_.cancel();
    setCurrentContainer(nullptr);
    container_.reset();
    InboxScreenBehaviour::TearDown();
  }
  // Builds the tab page at the given size and waits until it is on screen, so the widths read
  // afterwards are those of a finished layout.
  void makeTab(int width, int height = 700) {
    // The page wants a shared pointer, while controller_ remains the single owner. The deleter
    // therefore does nothing, and the page must be gone before controller_ is reset.
    std::shared_ptr<InboxListController> shared(controller_.get(), [](InboxListController *) {});
    tab_ = std::make_unique<InboxScreen>(TabType::home, shared);
    tab_->resize(width, height);
    tab_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab_.get()));
    QApplication::processEvents();
  }
  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  std::shared_ptr<LocalPrefController> prefs_;
  std::unique_ptr<InboxScreen> tab_;
};

TEST_P(InboxScreenTab, TheListSitsBesideTheCalendarAndKeepsItsWidth) {
  show(sampleDay());
  for (const int width : {1000, 700, 560}) {
    SCOPED_TRACE(width);
    makeTab(width);
    // One pixel goes to the splitter's handle. At 1000 and 700 the list gets its 280; at 560 there
    // are 559, and 559 - 290 leaves it 269.
    EXPECT_EQ(tab_->listWidth(), InboxScreen::listWidthFor(width - 1, 280));
    EXPECT_EQ(tab_->calendar()->parentWidget(), tab_->calendarPane());
    EXPECT_EQ(tab_->calendar()->size(), tab_->calendarPane()->size());
  }
  // Dragging the divider far right pins the calendar and stores the width.
  makeTab(1000);
  QSplitterHandle *handle = tab_->splitter()->handle(1);
  // The drag starts at the middle of the handle between list and calendar, and the moves are in
  // the handle's own coordinates.
  const QPoint from = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, from);
  // Built by hand so that it carries the left button as held, which makes it a drag. 600 to the
  // right of 280 is far beyond the list's maximum, so the width has to stop at 480.
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(600, 0)),
                   handle->mapToGlobal(QPointF(from + QPoint(600, 0))), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(600, 0));
  QApplication::processEvents();
  EXPECT_EQ(tab_->listWidth(), 480);
  EXPECT_GE(tab_->calendarPane()->width(), InboxScreen::minCalendarWidth);
  // The width is saved after a pause and not on each move, so the clock is advanced by that delay;
  // the write then finishes in the background and is waited for.
  clock_.advance(InboxScreen::widthSaveMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prefs_->current()->inboxListWidth == 480.0; }, 2000));
  // The next screen starts at the stored width; a narrower window squeezes
  // the list, a wider one gives it back.
  makeTab(700);
  // 700 - 1 - 290 leaves 409 for a list that wants 480. The squeeze must not be stored, which the
  // wider window below shows by giving back the 480.
  EXPECT_EQ(tab_->listWidth(), 700 - 1 - InboxScreen::minCalendarWidth);
  tab_->resize(1100, 700);
  QApplication::processEvents();
  EXPECT_EQ(tab_->listWidth(), 480);
}

TEST_P(InboxScreenTab, TheDetailFloatsOverTheCalendarAndATapBesideItOnlyClosesIt) {
  show(sampleDay());
  makeTab(1100, 700);
  QWidget *pane = tab_->calendarPane();
  // A point near the right edge, clear of the card. In a window of 1100 the pane is 1100 - 1 - 280
  // = 819 wide, so this is at 779, while the card ends at 8 + 480 = 488.
  const QPoint beside(pane->width() - 40, pane->height() / 2);
  // No detail: the calendar takes the tap.
  EXPECT_FALSE(tab_->scrim()->isVisible());
  // childAt() returns the innermost widget, which may lie deep inside the calendar, hence the
  // question about its ancestor.
  EXPECT_TRUE(tab_->calendar()->isAncestorOf(pane->childAt(beside)));

  auto *detail = new QLabel(QStringLiteral("detail"));
  // Setting the global value is enough: the page takes the widget into its card at once, without
  // events being processed in between.
  inboxSelectedItemWidget().setValue(detail);
  EXPECT_EQ(detail->parentWidget(), tab_->detailCard());
  EXPECT_TRUE(tab_->detailCard()->isVisible());
  // The window is 700 high, so the card is 700 - 64 = 636.
  EXPECT_EQ(tab_->detailCard()->geometry(), QRect(8, 8, 480, tab_->window()->height() - 64));
  EXPECT_EQ(pane->childAt(beside), tab_->scrim());
  // Becomes null when the label is deleted, which is how the end of the test sees that closing did
  // not leak it.
  QPointer<QLabel> guard(detail);
  QTest::mouseClick(tab_->scrim(), Qt::LeftButton, {}, beside);
  QApplication::processEvents();
  EXPECT_EQ(inboxSelectedItemWidget().value(), nullptr);
  EXPECT_FALSE(tab_->scrim()->isVisible());
  EXPECT_FALSE(tab_->detailCard()->isVisible());
  EXPECT_TRUE(tab_->calendar()->isAncestorOf(pane->childAt(beside)));
  // Widgets given to deleteLater() wait for a deferred delete event, which processEvents() may
  // leave in the queue, so it is sent explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()); // the list's detail went with its closing
}

// This fixture checks layout and behaviour, not colours, so one theme will do.
INSTANTIATE_TEST_SUITE_P(Light, InboxScreenTab, ::testing::Values(Brightness::light),
                         [](const auto &) { return std::string("light"); });

// The names of the filter buttons in strip order, cut from their object names: "InboxFilter_Show
// all" gives "Show all".
QStringList filterTexts(InboxListScreen &screen) {
  QStringList out;
  for (ZarizoButton *b : screen.filterButtons())
    out << b->objectName().mid(QStringLiteral("InboxFilter_").size());
  return out;
}

TEST_P(InboxScreenBehaviour, KeysTypedIntoATextInputBelongToItAndEscapeLeavesSearch) {
  show(sampleDay());
  // The detail of an opened row holds a reply composer.
  QPointer<QPlainTextEdit> composer;
  // The composer is caught in a guarded pointer, as the screen makes it when the row opens and
  // owns its end too.
  detailFactory_ = [&composer] {
    auto *edit = new QPlainTextEdit;
    composer = edit;
    return edit;
  };
  make();
  QApplication::setActiveWindow(screen_.get());
  InboxListView *list = screen_->list();
  // Position 3 is m2, a row with neighbours on both sides, so an arrow that wrongly reached the
  // list would show as another open row.
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, list->rowRect(3).center());
  clock_.advance(600);
  QApplication::processEvents();
  ASSERT_TRUE(screen_->model().openedInbox());
  const QString opened = screen_->model().openedInbox()->messageId();
  ASSERT_TRUE(composer);
  // Where the tab puts the detail: beside the list, in the same window.
  composer->setParent(screen_.get());
  composer->setGeometry(0, 400, 380, 120);
  composer->show();
  composer->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), composer.data());
  // Asked again for each key, since Escape and the search field move the focus during the test.
  // With no focus widget the keys go to the screen, as they would in a window.
  const auto focus = [this]() -> QWidget * {
    return QApplication::focusWidget() ? QApplication::focusWidget() : screen_.get();
  };
  const auto type = [focus](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(focus(), Qt::Key(key), mods);
  };
  QTest::keyClicks(focus(), QStringLiteral("first line"));
  // Return makes a second line, so that Up has a line to move to. The caret then being in block 0
  // shows that the composer got the key.
  type(Qt::Key_Return);
  QTest::keyClicks(focus(), QStringLiteral("second line"));
  type(Qt::Key_Up);
  EXPECT_EQ(composer->textCursor().blockNumber(), 0) << "Up moved the caret";
  type(Qt::Key_Down);
  type(Qt::Key_End);
  type(Qt::Key_Backspace, Qt::ControlModifier);
  // Still open and still the same row: the arrows and the chord above were used up by the
  // composer.
  ASSERT_TRUE(screen_->model().openedInbox());
  EXPECT_EQ(screen_->model().openedInbox()->messageId(), opened) << "the list moved while typing";
  EXPECT_TRUE(screen_->model().selectedInboxIds().isEmpty());
  type(Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(composer->hasFocus()) << "Escape leaves the composer";
  EXPECT_TRUE(inboxSelectedItemWidget().value()) << "and leaves the detail open";

  // The search field: arrows stay in it, Escape leaves search.
  screen_->model().onSearchButtonPressed();
  QApplication::processEvents();
  ASSERT_TRUE(screen_->appbar()->searchBar());
  QLineEdit *field = screen_->appbar()->searchBar()->field();
  QApplication::setActiveWindow(screen_.get());
  field->setFocus();
  QApplication::processEvents();
  // Some platforms give no focus to a window that is not active. The checks above have run by
  // then, and the rest would test the platform instead of the field.
  if (!field->hasFocus())
    GTEST_SKIP() << "the search field took no focus on this platform";
  QTest::keyClicks(focus(), QStringLiteral("budget"));
  type(Qt::Key_Left);
  // "budget" has six letters, so one step to the left puts the cursor at 5.
  EXPECT_EQ(field->cursorPosition(), 5);
  type(Qt::Key_Down);
  EXPECT_EQ(field->text(), QStringLiteral("budget"));
  type(Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(screen_->model().isSearch()) << "Escape in the search field leaves search";
}

// Deleted is offered just while a row is deleted, and search mode drops both Unread and Deleted.
TEST_P(InboxScreenBehaviour, FilterButtonsFollowTheModeAndTheDeletedRows) {
  std::vector<InboxEntity> rows = sampleDay();
  show(rows);
  make();
  EXPECT_EQ(filterTexts(*screen_), (QStringList{"Show all", "Unread", "Chat", "Mail"}));
  // The first show() took its own copy of the vector, so the change reaches the screen with the
  // second call.
  rows.back().config->isDeleted = true;
  show(rows);
  QApplication::processEvents();
  EXPECT_EQ(filterTexts(*screen_), (QStringList{"Show all", "Unread", "Chat", "Mail", "Deleted"}));
  screen_->model().onSearchButtonPressed();
  QApplication::processEvents();
  EXPECT_EQ(filterTexts(*screen_), (QStringList{"Show all", "Chat", "Mail"}));
}

// Looks among the buttons the strip holds at the moment and gives null for a filter that is not
// offered. The result should not be kept over a change of filter, which may rebuild the strip.
ZarizoButton *filterButton(InboxListScreen &screen, const QString &name) {
  for (ZarizoButton *b : screen.filterButtons())
    if (b->objectName() == QStringLiteral("InboxFilter_") + name)
      return b;
  return nullptr;
}

// The part of a filter button the strip shows.
QRect shownPart(InboxListScreen &screen, ZarizoButton *b) {
  // Maps the button into the viewport and cuts it to the visible area. A part as large as the
  // button means it is wholly in view, a smaller one that it is cut, and an empty one that it is
  // scrolled out.
  QWidget *viewport = screen.filterStripScroll()->viewport();
  return QRect(b->mapTo(viewport, QPoint()), b->size()) & viewport->rect();
}

TEST_P(InboxScreenBehaviour, AtTheListsNarrowWidthsTheWheelAndATapBringTheLastFilterIntoView) {
  show(sampleDay());
  make();
  QScrollBar *sideways = screen_->filterStripScroll()->horizontalScrollBar();
  QWidget *viewport = screen_->filterStripScroll()->viewport();
  // The least width a list can have and the width it starts with.
  for (const int width : {260, 280}) {
    SCOPED_TRACE(width);
    // Each pass starts from Show all at the left end, as the pass before it left Mail chosen and
    // in view.
    screen_->model().setInboxFilter(InboxFilterType::all);
    screen_->resize(width, 640);
    QApplication::processEvents();
    QApplication::processEvents();
    sideways->setValue(0);
    ZarizoButton *mailButton = filterButton(*screen_, QStringLiteral("Mail"));
    ASSERT_TRUE(mailButton);
    // Guards the test against passing idly: if a change of fonts or texts made the strip fit,
    // there would be nothing to scroll.
    ASSERT_NE(shownPart(*screen_, mailButton).size(), mailButton->size())
        << "the strip fits: nothing to test";

    // An ordinary (vertical) wheel moves the strip sideways to its end.
    for (int notch = 0; notch < 10 && shownPart(*screen_, mailButton).size() != mailButton->size(); ++notch) {
      const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
      // -120 is one notch of a common wheel, turned down; the sideways part is 0, so the strip has
      // to turn the vertical motion itself.
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_EQ(shownPart(*screen_, mailButton).size(), mailButton->size());

    // Back at the start, a tap on the visible part of the cut button chooses
    // it and shows all of it.
    sideways->setValue(0);
    QApplication::processEvents();
    const QRect part = shownPart(*screen_, mailButton);
    ASSERT_FALSE(part.isEmpty());
    // The click goes to the innermost widget under the point, as a real one would, with the
    // position mapped into that widget.
    QWidget *under = viewport->childAt(part.center());
    ASSERT_TRUE(under && (under == mailButton || mailButton->isAncestorOf(under)));
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(viewport, part.center()));
    EXPECT_EQ(screen_->model().inboxFilter(), InboxFilterType::mail);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
          // Looked up at each poll, because choosing a filter may replace the buttons and leave
          // mailButton pointing to a deleted one.
          ZarizoButton *chosen = filterButton(*screen_, QStringLiteral("Mail"));
          return chosen && shownPart(*screen_, chosen).size() == chosen->size();
        },
        5000));
  }
  save(QStringLiteral("filters_narrow_mail"));
}

// A mouse wheel turned over a chip reaches the chip first and climbs to the
// strip, as the device's wheel does (a sent event would stay at the chip).
TEST_P(InboxScreenBehaviour, TheWheelOverAChipMovesTheStripSideways) {
  std::vector<InboxEntity> rows = sampleDay();
  rows[2].config->isDeleted = true; // so the strip ends with Deleted
  show(rows);
  make();
  screen_->resize(260, 640);
  QApplication::processEvents();
  QApplication::processEvents();
  QScrollBar *sideways = screen_->filterStripScroll()->horizontalScrollBar();
  QWidget *viewport = screen_->filterStripScroll()->viewport();
  // The strip must be wider than its view, or the wheel has nothing to move.
  ASSERT_GT(sideways->maximum(), 0) << "the strip fits: nothing to test";
  sideways->setValue(0);
  ZarizoButton *deleted = filterButton(*screen_, QStringLiteral("Deleted"));
  ASSERT_TRUE(deleted && deleted->isVisible());
  ASSERT_NE(shownPart(*screen_, deleted).size(), deleted->size());
  for (int notch = 0; notch < 20 && shownPart(*screen_, deleted).size() != deleted->size(); ++notch) {
    const QPoint at(viewport->width() / 2, viewport->height() / 2);
    // Asked again for each notch, since another chip lies under the same point once the strip has
    // moved.
    QWidget *under = viewport->childAt(at);
    ASSERT_TRUE(under);
    const QPointF local = under->mapFrom(viewport, at);
    QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marks the event as one from the window system, which is what lets it climb from the chip to
    // its parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(under, &wheel);
  }
  EXPECT_GT(sideways->value(), 0);
  EXPECT_EQ(shownPart(*screen_, deleted).size(), deleted->size());
}

// The filter chips are one Tab stop, read as a group of radio buttons, and
// the arrows move between them without reaching a screen shortcut on the
// same keys (the home calendar turns its days on Left and Right).
TEST_P(InboxScreenBehaviour, TheArrowsMoveBetweenTheFilterChipsAndStayThere) {
  show(sampleDay());
  make();
  // Wide enough for the chips to be in view, so that the test is about keys and not about
  // scrolling.
  screen_->resize(640, 640);
  screen_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen_.get()));
  QStringList behind;
  // Stands in for the screen shortcut on the same keys: it notes each press of Left or Right that
  // gets past the chips and claims it. It refers to a local list, so it has to be removed before
  // the test ends.
  const KeyRegistry::HandlerId calendar = KeyRegistry::instance().addHandler([&](const KeyEvent &e) {
    if (e.kind == KeyEvent::Kind::down && (e.qtKey == Qt::Key_Left || e.qtKey == Qt::Key_Right))
      behind << QString::number(e.qtKey);
    return e.qtKey == Qt::Key_Left || e.qtKey == Qt::Key_Right;
  });
  QAccessibleInterface *group = QAccessible::queryAccessibleInterface(screen_->filterGroup());
  ASSERT_TRUE(group);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Inbox filter"));
  // The chips that Tab can reach. One stop for the whole group means that this list has exactly
  // one name, that of the chosen chip.
  const auto tabStops = [this] {
    QStringList stops;
    for (ZarizoButton *b : screen_->filterButtons())
      if (b->focusPolicy() & Qt::TabFocus)
        stops << b->objectName();
    return stops;
  };
  // Reads the chips as a screen reader would and checks the role of each on the way. Just one may
  // report itself as checked.
  const auto checkedChips = [this] {
    QStringList out;
    for (ZarizoButton *b : screen_->filterButtons()) {
      QAccessibleInterface *chip = QAccessible::queryAccessibleInterface(b);
      EXPECT_EQ(chip->role(), QAccessible::RadioButton) << b->objectName().toStdString();
      EXPECT_TRUE(chip->state().checkable);
      if (chip->state().checked)
        out << chip->text(QAccessible::Name);
    }
    return out;
  };
  EXPECT_EQ(tabStops(), QStringList{"InboxFilter_Show all"});
  EXPECT_EQ(checkedChips(), QStringList{"Show all"});
  filterButton(*screen_, QStringLiteral("Show all"))->setFocus(Qt::TabFocusReason);
  struct Step {
    Qt::Key key;
    InboxFilterType filter;
    const char *chip;
  };
  // A walk from Show all: right to Unread and Chat, back to Unread, End to Mail, where a further
  // Right stays, then Home to Show all, where Left stays too. The ends do not wrap round.
  const Step steps[] = {
      {Qt::Key_Right, InboxFilterType::unread, "Unread"}, {Qt::Key_Right, InboxFilterType::chat, "Chat"},
      {Qt::Key_Left, InboxFilterType::unread, "Unread"},  {Qt::Key_End, InboxFilterType::mail, "Mail"},
      {Qt::Key_Right, InboxFilterType::mail, "Mail"}, // the last stays
      {Qt::Key_Home, InboxFilterType::all, "Show all"},   {Qt::Key_Left, InboxFilterType::all, "Show all"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.chip);
    // Read anew for each step, as the focus moves with the choice and must still lie inside the
    // group.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused && screen_->filterGroup()->isAncestorOf(focused));
    QTest::keyClick(focused, step.key);
    QApplication::processEvents();
    EXPECT_EQ(screen_->model().inboxFilter(), step.filter);
    ZarizoButton *chosen = filterButton(*screen_, QString::fromLatin1(step.chip));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->hasFocus()) << "the keyboard stays on the chosen chip";
    EXPECT_EQ(tabStops(), QStringList{chosen->objectName()});
    EXPECT_EQ(checkedChips(), QStringList{QString::fromLatin1(step.chip)});
  }
  // None of the arrows may have reached the shortcut, not even those at the ends that changed
  // nothing.
  EXPECT_TRUE(behind.isEmpty()) << behind.join(',').toStdString();
  save(QStringLiteral("filter_chip_focused"));
  // Away from the chips the shortcut has its keys again.
  screen_->list()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(screen_->list(), Qt::Key_Right);
  // One entry, as the handler notes the press and not the release.
  EXPECT_EQ(behind.size(), 1);
  KeyRegistry::instance().removeHandler(calendar);
}

// The rows a screen reader is told are focused, by name, while the test
// listens in the bridge's place.
struct ReaderFocus {
  ReaderFocus() {
    // The list of names is static and shared by all tests, so it is emptied for each new listener.
    heard().clear();
    // The listener captures nothing and writes to the static list instead. Events with a child
    // index below 0 are about the list widget itself and are passed over; the others name a row.
    setAccessibleListenerInPlace([](QAccessibleEvent *event) {
      if (event->type() == QAccessible::Focus && event->child() >= 0)
        if (QAccessibleInterface *row = event->accessibleInterface())
          heard().append(row->text(QAccessible::Name));
    });
  }
  // Gives the place back, so later events are not collected for a test that is over.
  ~ReaderFocus() { setAccessibleListenerInPlace(nullptr); }
  static QStringList &heard() {
    static QStringList names;
    return names;
  }
};

// A reader on the inbox list hears the open row when the list takes the
// focus and each row the keys open next, not only the list's own name.
TEST_P(InboxScreenBehaviour, AReaderHearsTheOpenRowOfTheFocusedList) {
  show(sampleDay());
  make();
  screen_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen_.get()));
  // The row is opened before the listener is in place, so what is heard comes from the focus and
  // not from the click.
  QTest::mouseClick(screen_->list(), Qt::LeftButton, Qt::NoModifier, screen_->list()->rowRect(2).center());
  ASSERT_TRUE(screen_->model().openedInbox());
  const QString opened = screen_->model().openedInbox()->title;
  ReaderFocus reader;
  // The focus is moved away first, because giving it to a list that already has it would report
  // nothing.
  screen_->setFocus();
  screen_->list()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ReaderFocus::heard().isEmpty(); }, 2000));
  EXPECT_TRUE(ReaderFocus::heard().back().contains(opened)) << ReaderFocus::heard().join('|').toStdString();
  KeyEvent down;
  down.logicalKey = LogicalKeyboardKey::arrowDown();
  ASSERT_TRUE(screen_->model().onKeyDown(down, {LogicalKeyboardKey::arrowDown()}));
  QApplication::processEvents();
  ASSERT_TRUE(screen_->model().openedInbox());
  const QString next = screen_->model().openedInbox()->title;
  // With equal titles the check below would also pass on the old row's name.
  ASSERT_NE(next, opened);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ReaderFocus::heard().back().contains(next); }, 2000))
      << ReaderFocus::heard().join('|').toStdString();
}

TEST_P(InboxScreenBehaviour, TheListHoldsHeadersRowsAndTheFooterInOrder) {
  // Rows at 11:40 .. 8:05 on today at 13:00: morning and sunrise shown, no
  // empty noon above the first shown section, dawn and midnight after.
  show(sampleDay());
  make();
  // The list's content as text, from top to bottom, headers included, so that order and presence
  // can be checked without looking at pixels.
  const QStringList d = screen_->list()->describe();
  ASSERT_FALSE(d.isEmpty());
  EXPECT_EQ(d.front(), QString::fromUtf8("\u26A1\uFE0E AI Suggestions"));
  EXPECT_TRUE(d.contains(QString::fromUtf8("\u2600\uFE0F Morning")));
  EXPECT_TRUE(d.contains(QString::fromUtf8("\U0001F305 Sunrise")));
  EXPECT_FALSE(d.contains(QString::fromUtf8("\U0001F31E Noon")));
  // Empty sections after the last filled one are still listed, and these two close the list.
  EXPECT_EQ(d.mid(d.size() - 2),
            (QStringList{QString::fromUtf8("\u2728 Dawn"), QString::fromUtf8("\U0001F319 Midnight")}));
}

TEST_P(InboxScreenBehaviour, ARightClickOnAnUnselectedRowActsOnItAndTheSelection) {
  show(sampleDay());
  make();
  InboxListView *list = screen_->list();
  const auto nav = screen_->model().navigationInboxes();
  // Selects m3 and m2, at positions 2 and 3. The menu is then asked for at position 6, which is m0
  // and not selected.
  screen_->model().selectInboxes(nav[2], nav);
  screen_->model().selectInboxes(nav[3], nav);
  // Made without a parent, so the test owns the menu and deletes it.
  std::unique_ptr<QMenu> menu(list->buildContextMenu(6, nullptr));
  ASSERT_TRUE(menu);
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Read")); // m1 is unread
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Delete"));
  EXPECT_TRUE(actions[1]->property("destructive").toBool());
  EXPECT_FALSE(actions[0]->property("destructive").toBool());
  actions[1]->trigger();
  int deleted = 0;
  for (const InboxEntity &r : controller_->rows())
    deleted += r.config && r.config->isDeleted.value_or(false);
  // The two selected rows and the one under the pointer.
  EXPECT_EQ(deleted, 3);
}

// Signed out, a chat row opens its conversation at once, before the chat tab
// was ever shown.
TEST_P(InboxScreenBehaviour, SignedOutAChatRowOpensItsConversationBeforeTheChatTabWasShown) {
  // A container without the tab page's set-up: the chat's providers are created by opening the row
  // and not beforehand.
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  InboxEntity row = chat(QStringLiteral("1757520000.000000"), at(10, 15));
  // Team and channel are changed in the linked message too, because the row id and the message
  // must name the same conversation.
  row.id = inbox_ids::messageRowId(QStringLiteral("zarizo"), QStringLiteral("C0ZGENERAL"),
                                   QStringLiteral("1757520000.000000"));
  row.linkedMessage->teamId = QStringLiteral("zarizo");
  row.linkedMessage->channelId = QStringLiteral("C0ZGENERAL");
  show({row, mail("m0", at(8, 5), "t0", "Billing", "Your invoice is ready")});
  make();
  InboxListView *list = screen_->list();
  int position = -1;
  // Clicks the listed rows one by one until the open one is a chat message. Positions without a
  // row are passed over, and the search stops with the chat row open.
  for (int i = 0; i < 6 && position < 0; ++i)
    if (list->rowRect(i).isValid()) {
      QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, list->rowRect(i).center());
      if (screen_->model().openedInbox() && screen_->model().openedInbox()->linkedMessage)
        position = i;
    }
  ASSERT_GE(position, 0) << "the chat row was not found";
  clock_.advance(600);
  QApplication::processEvents();
  EXPECT_TRUE(inboxSelectedItemWidget().value()) << "the chat row opened nothing";
  // The screen and its detail go while the container is still current, since both may read
  // providers until they are destroyed.
  screen_.reset();
  inboxSelectedItemWidget().setValue(nullptr);
  setCurrentContainer(nullptr);
}

TEST_P(InboxScreenBehaviour, ASecondTapOnTheOpenRowClosesItsDetail) {
  show(sampleDay());
  make();
  InboxListView *list = screen_->list();
  const QPoint row = list->rowRect(2).center();
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row);
  // The first tap needs the delay to pass before its detail is there. The second one closes it at
  // once, so the clock is not moved again.
  clock_.advance(600);
  QApplication::processEvents();
  ASSERT_TRUE(inboxSelectedItemWidget().value());
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row);
  EXPECT_FALSE(inboxSelectedItemWidget().value());
}

TEST_P(InboxScreenBehaviour, TheSortAndFilterMenuMarksTheDefaults) {
  show(sampleDay());
  make();
  const auto items = screen_->sortFilterItems();
  // Checked first, as the lines below pick entries by their index.
  ASSERT_EQ(items.size(), 10u);
  QStringList marked;
  for (const auto &i : items)
    if (i.selected)
      marked << i.title;
  // One mark in each half of the menu: the sort order and the filter.
  EXPECT_EQ(marked, (QStringList{"Sort by recent", "Show all"}));
  // The current entries carry the check; the others none.
  for (size_t i : {size_t(1), size_t(2), size_t(5), size_t(6)}) {
    std::unique_ptr<QWidget> row(items[i].child());
    // The check mark must be there exactly when the entry is selected, so this holds for marked
    // and unmarked entries alike.
    EXPECT_EQ(row->findChild<QWidget *>(QStringLiteral("InboxSortFilterCheck")) != nullptr, items[i].selected)
        << items[i].title.toStdString();
  }
  // Entry 0 cannot be chosen; the choices of the first group start at index 1.
  EXPECT_EQ(items[0].selectable, std::optional<bool>(false));
  EXPECT_EQ(items[4].childHeight, std::optional<double>(28));
}

TEST_P(InboxScreenBehaviour, ATriageTagShowsItsSlotThenOpensTheCreatePopup) {
  std::vector<std::tuple<QDateTime, QDateTime, bool>> shadows;
  show(sampleDay());
  // Builds its own inputs in place of make(), as the shadow callback has to be there when the
  // screen is constructed.
  InboxListScreen::Inputs in;
  in.controller = [this] { return controller_.get(); };
  in.services.makeDetail = [](const InboxListModel::DetailArgs &) { return new QWidget; };
  in.drag.onShowCreateShadow = [&](const QDateTime &a, const QDateTime &b, bool allDay) {
    shadows.emplace_back(a, b, allDay);
  };
  screen_ = std::make_unique<InboxListScreen>(in);
  screen_->resize(380, 640);
  screen_->show();
  QApplication::processEvents();
  InboxListView *list = screen_->list();
  // The first suggestion is the urgent mail, due at 15:00 for 30 minutes.
  const QRect tag = list->tagRect(0, InboxListView::Tag::reason);
  ASSERT_FALSE(tag.isEmpty());
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, tag.center());
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(std::get<0>(shadows[0]), at(15));
  // The target time plus the suggestion's 30 minutes.
  EXPECT_EQ(std::get<1>(shadows[0]), at(15, 30));
  EXPECT_FALSE(std::get<2>(shadows[0]));
  auto *popup = screen_->window()->findChild<InboxSimpleTaskCreateWidget *>();
  ASSERT_TRUE(popup);
  EXPECT_FALSE(popup->isEvent());
  // A tag tap opens nothing in the detail pane.
  EXPECT_FALSE(screen_->model().openedInbox());
  // The ASAP chat suggestion's date tag opens at its own date.
  EXPECT_FALSE(list->tagRect(1, InboxListView::Tag::date).isEmpty());
  // The chat's suggestion has no linked tasks, so that tag has no place and an empty rectangle is
  // returned.
  EXPECT_TRUE(list->tagRect(1, InboxListView::Tag::linkedTasks).isEmpty());
}

TEST_P(InboxScreenBehaviour, ATaskMadeFromASuggestionLogsItsSourceAndLinks) {
  QStringList events;
  // Collects the names of usage events. The sink refers to a local list and is therefore taken out
  // again at the end of the test.
  setUsageEventSink([&](const QString &name, const QVariantMap &) { events << name; });
  show(sampleDay());
  make();
  InboxListView *list = screen_->list();
  // The urgent mail's and the chat message's suggestion copies.
  const struct {
    int position;
    const char *expected;
  } cases[] = {{0, "inbox_gmail_suggestion_task"}, {1, "inbox_slack_suggestion_task"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.position);
    events.clear();
    // Opens the tag directly and gets the popup back, which saves looking up the pixel to click.
    auto *popup =
        qobject_cast<InboxSimpleTaskCreateWidget *>(list->openTag(c.position, InboxListView::Tag::reason));
    ASSERT_TRUE(popup);
    ASSERT_FALSE(popup->isEvent());
    ASSERT_TRUE(popup->taskPopup());
    // Runs the event loop until the save has finished, so its event has been logged before the
    // comparison.
    QCoro::waitFor(popup->taskPopup()->state().save());
    // A list of one: the right name, logged once.
    EXPECT_EQ(events, QStringList{QString::fromLatin1(c.expected)});
    // Deleted here, so the next case opens a popup of its own.
    delete popup;
  }
  setUsageEventSink({});
}

TEST_P(InboxScreenBehaviour, ATwoFingerDragSelectsTheRowsItPassesAndTurningBackTakesOneOut) {
  show(sampleDay());
  make();
  InboxListView *list = screen_->list();
  MultiFingerGestureDetector *gestures = screen_->gestures();
  ASSERT_TRUE(gestures);
  // The detector takes global positions, so the middle of the row is mapped from the list to the
  // screen.
  const auto over = [&](int position) {
    return QPointF(list->mapToGlobal(list->rowRect(position).center()));
  };
  const std::vector<InboxEntity> nav = screen_->model().navigationInboxes();
  ASSERT_GE(nav.size(), 5u);
  const auto id = [&](int position) { return nav[size_t(position)].inboxIdWithCheckSuggestion(); };
  // Two fingers land on the third row and move down over two more.
  gestures->pointerDown(1);
  gestures->pointerDown(2);
  EXPECT_EQ(screen_->pointerCounter().pointerCount(), 2);
  // Of the two pointers one moves; the last argument is the step, and its sign tells down from up.
  gestures->pointerMove(2, over(2), QPointF(0, 4));
  gestures->pointerMove(2, over(3), QPointF(0, 4));
  gestures->pointerMove(2, over(4), QPointF(0, 4));
  EXPECT_EQ(screen_->model().selectedInboxIds(), (QStringList{id(2), id(3), id(4)}));
  // Back up: the last row is left the way the drag came and goes out.
  gestures->pointerMove(2, over(3), QPointF(0, -4));
  // The finger went 2, 3, 4 and back to 3, so the row at 4 is taken out again.
  EXPECT_FALSE(screen_->model().selectedInboxIds().contains(id(4)));
  // Pointers lifted (one twice, one unknown) never count below zero.
  for (int pointer : {2, 2, 1, 7})
    gestures->pointerUp(pointer);
  EXPECT_EQ(screen_->pointerCounter().pointerCount(), 0);
}

TEST_P(InboxScreenBehaviour, TheThinkingStripGrowsAndShrinksOverThreeHundredMilliseconds) {
  show(sampleDay());
  make();
  InboxListView *list = screen_->list();
  EXPECT_EQ(list->thinkingStripHeight(), 0);
  controller_->isSuggestionLoadingNotifier().setValue(true);
  const struct {
    int advanceMs;
    // Each advance adds to the one before, so the checks are at 0, 150, 300 and 400 ms: nothing,
    // half of 42, the full height, and no growth beyond it.
    double height;
  } growing[] = {{0, 0}, {150, 21}, {150, 42}, {100, 42}};
  for (const auto &step : growing) {
    clock_.advance(step.advanceMs);
    // The tolerance of 3 allows for the animation's tick not falling exactly on the checked
    // moment.
    EXPECT_NEAR(list->thinkingStripHeight(), step.height, 3) << step.advanceMs;
  }
  EXPECT_TRUE(list->describe().contains(QStringLiteral("thinking")));
  controller_->isSuggestionLoadingNotifier().setValue(false);
  // A little more than the whole animation, so its last step has certainly run and the strip is
  // gone from the list.
  clock_.advance(InboxListView::kThinkingAnimationMs + 20);
  EXPECT_EQ(list->thinkingStripHeight(), 0);
  EXPECT_FALSE(list->describe().contains(QStringLiteral("thinking")));
}

TEST_P(InboxScreenBehaviour, TheFirstRowIsTheTourStepOfARow) {
  show(sampleDay());
  make();
  InboxListView *list = screen_->list();
  ASSERT_TRUE(list->firstRowTarget());
  // The target is a widget laid over the first row, so it has to start at the same height.
  EXPECT_EQ(list->firstRowTarget()->geometry().top(), list->rowRect(0).top());
  // The overlay lets the mouse through, or it would take the clicks meant for the row below it.
  EXPECT_TRUE(list->firstRowTarget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// These tests check behaviour and not colours, so they run in the light theme alone.
INSTANTIATE_TEST_SUITE_P(Light, InboxScreenBehaviour, ::testing::Values(Brightness::light),
                         [](const auto &) { return std::string("light"); });

} // namespace
} // namespace zarizo
