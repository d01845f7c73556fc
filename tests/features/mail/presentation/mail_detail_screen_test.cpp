/*
 * Checks the mail detail view: which mails it unfolds and reports as read, its reply row,
 * attachments, button bars, task seeds, scrolling to a notified mail, and drawn pixels. A screen
 * takes Inputs, the data it starts from, and Services, the callbacks it acts through; the tests
 * pass recording callbacks and compare what was recorded. The usual path is to build mails from
 * Gmail-style JSON, show the screen, change what a service returns, call refresh() and look
 * widgets up by object name. Some tests change process-wide values, such as the pending
 * notification, the current tab or the theme brightness, and put them back at the end.
 */
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/presentation/mail_attachment_widget.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/presentation/feature_tutorial_widget.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "support/event_wait.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_detail_screen_test {

// One address serves as the default recipient, the host of the built mails and the account the
// fixture signs in with, so a mail built with the defaults is addressed to the user alone.
const QString me = QStringLiteral("me@example.com");

// One attachment for mail(): the id becomes the attachmentId that a download asks for, and the cid
// becomes the Content-ID that an inline image in the HTML refers to.
struct File {
  const char *name;
  const char *id;
  const char *cid;
};

// Builds a mail by editing the JSON of a fake Gmail message and parsing it, so the entity goes
// through GmailMessage::fromJson as a Gmail message does. The thread id is t1 whatever the
// arguments; tests that select or link a thread rely on that id.
MailEntity mail(const QString &id, const QStringList &labels,
                const QString &html = QStringLiteral("<p>Hi</p>"), const QString &to = me,
                const QString &cc = {}, const std::vector<File> &files = {}) {
  Json json = FakeMailProviders::gmailMessage(id, QStringLiteral("t1"), labels);
  Json &payload = json["payload"];
  Json &headers = payload["headers"];
  // The recipient is written by position, so this depends on the fake message keeping To as its
  // second header. If that order changes, another header is overwritten and the tests on
  // recipients fail.
  headers[1]["value"] = to.toStdString();
  // An empty cc adds no header at all, so the mail has no Cc line rather than a blank one.
  if (!cc.isEmpty()) {
    Json h = Json::object();
    h["name"] = "Cc";
    h["value"] = cc.toStdString();
    headers.push_back(h);
  }
  // Gmail carries body data in the URL-safe base64 alphabet; the padding is left off here as well.
  payload["body"]["data"] =
      html.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
  Json parts = Json::array();
  for (const File &f : files) {
    Json part = Json::object();
    part["partId"] = "1";
    part["mimeType"] = "image/png";
    part["filename"] = f.name;
    Json ph = Json::array();
    Json cidHeader = Json::object();
    cidHeader["name"] = "Content-ID";
    // A Content-ID is written in angle brackets while the HTML names it without them: cid "logo"
    // becomes <logo> here and is referred to as cid:logo. An empty cid still yields a header, with
    // the value <>.
    cidHeader["value"] = std::string("<") + f.cid + ">";
    ph.push_back(cidHeader);
    part["headers"] = ph;
    Json body = Json::object();
    body["size"] = 3;
    body["attachmentId"] = f.id;
    part["body"] = body;
    parts.push_back(part);
  }
  // Without files the payload keeps no parts added here, so the body data stays its only content.
  // With files it has both the body data and the parts.
  if (!files.empty())
    payload["parts"] = parts;
  const GmailMessage message = GmailMessage::fromJson(JsonView(json));
  MailEntityFields fields;
  fields.gmailMessage = message;
  // The thread list inside the entity holds this message alone, even when a test shows several
  // mails; the thread on screen comes from Inputs::mails and the thread service instead.
  fields.gmailThreads = QList<GmailMessage>{message};
  fields.hostEmail = me;
  return MailEntity(fields);
}

// Records what the screen asks of its services. The callbacks capture this, which is sound because
// a screen held by a test body is destroyed before the fixture and its records are.
class MailDetailScreenTest : public testing::Test {
protected:
  // Shows a screen of 600 by 800 and runs the pending events before returning it, so the result is
  // laid out. Opening may already report the thread as read, so commands can hold an entry when
  // this returns. Services not set here, such as compose and createTask, stay empty; tests that
  // need them build their own screen.
  std::unique_ptr<MailDetailScreen> open(QList<MailEntity> mails, const QString &anchor) {
    MailDetailScreen::Inputs inputs;
    inputs.mails = mails;
    inputs.anchorMailId = anchor;
    inputs.me = MailUserEntity{me, QStringLiteral("Me Myself"), MailEntityType::google};
    MailDetailScreen::Services services;
    // The member is read afresh at each call, so a test changes the thread by assigning it and
    // calling refresh(). While it is empty the tests still expect the mails given in Inputs to be
    // shown.
    services.thread = [this] { return thread; };
    services.selectedThreadId = [this] { return selectedThread; };
    services.run = [this](MailThreadCommand c) { commands.push_back(c); };
    services.fetch = [this](const QStringList &ids, const MailEntity &,
                            std::function<void(QMap<QString, std::optional<QByteArray>>)> done) {
      fetched << ids;
      // The answer comes before fetch returns, so downloadAll() has run to its end when it returns
      // and the tests can check without waiting. It also means that answer must be filled before
      // the download starts.
      done(answer);
    };
    services.save = [this](QList<QByteArray> bytes, QStringList names, std::function<void()> done) {
      saved.emplace_back(bytes, names);
      done();
    };
    services.fail = [this](const QString &message) { failures << message; };
    services.makeBody = [this](const MailEntity &m, QWidget *parent) {
      auto *body = new QWidget(parent);
      // The name carries the mail's id, which lets a test find one mail's body and tell whether it
      // is still the same widget.
      body->setObjectName(QStringLiteral("body:") + m.id().value_or(QString()));
      // Counts creations, not living widgets: a body that is replaced still counts, so the number
      // only grows.
      ++bodiesMade;
      return body;
    };
    auto screen = std::make_unique<MailDetailScreen>(inputs, services);
    screen->resize(600, 800);
    screen->show();
    QCoreApplication::processEvents();
    return screen;
  }

  QList<MailEntity> thread;
  int bodiesMade = 0;
  std::optional<QString> selectedThread;
  // Commands in the order they were issued, including the read that opening a view reports. Tests
  // that count later commands clear it first.
  std::vector<MailThreadCommand> commands;
  // The ids of all fetches run together in one list, so it shows the order of the ids but not how
  // many calls asked for them.
  QStringList fetched;
  // Bytes by attachment id; an id with nullopt stands for a file that could not be fetched. Left
  // empty, nothing arrives.
  QMap<QString, std::optional<QByteArray>> answer;
  // One entry for each save call, the bytes beside the names at the same index.
  std::vector<std::pair<QList<QByteArray>, QStringList>> saved;
  QStringList failures;
};

TEST_F(MailDetailScreenTest, ReadsTheThreadOnceAndAgainInANewView) {
  const QList<MailEntity> mails{mail("m0", {"INBOX", "UNREAD"}), mail("m1", {"INBOX"})};
  auto screen = open(mails, QStringLiteral("m1"));
  thread = mails;
  screen->refresh();
  screen->readOnFirst();
  // Opening, refreshing and calling readOnFirst() are three occasions to report the thread, yet
  // one view reports it once.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].op, MailThreadCommand::Op::read);
  // Only m0 carries UNREAD, so the command names m0 and leaves out m1, although m1 is the opened
  // mail.
  ASSERT_EQ(commands[0].mails.size(), 1);
  EXPECT_EQ(commands[0].mails[0].id(), QStringLiteral("m0"));
  // The thread is read now; a new view still reports it, with nobody unread.
  thread = {mail("m0", {"INBOX"}), mail("m1", {"INBOX"})};
  // The first screen is still alive here, so the single report is counted for each view and not
  // for each thread.
  auto again = open(thread, QStringLiteral("m1"));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_TRUE(commands[1].mails.isEmpty());
}

TEST_F(MailDetailScreenTest, NothingIsReadWithoutTheOpenedMail) {
  // The anchor "gone" is not among the mails, so the view has no opened mail yet and must not mark
  // m0 as read on its behalf.
  auto screen = open({mail("m0", {"INBOX", "UNREAD"})}, QStringLiteral("gone"));
  EXPECT_TRUE(commands.empty());
  // It arrives with the thread: read then.
  thread = {mail("gone", {"INBOX", "UNREAD"})};
  screen->refresh();
  ASSERT_EQ(commands.size(), 1u);
}

TEST_F(MailDetailScreenTest, OnlyTheOpenedMailStartsExpanded) {
  auto screen = open({mail("m0", {"INBOX"}), mail("m1", {"INBOX"})}, QStringLiteral("m1"));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:m1")));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_collapsed:m0")));
  // Unfolding a second mail swaps its card for one under another object name, collapsed:m0 giving
  // way to expanded:m0. The events are run before the new name is looked up.
  screen->setExpanded(QStringLiteral("m0"), true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:m0")));
}

TEST_F(MailDetailScreenTest, DraftsOnlyShowsTheSkeleton) {
  // A draft does not count as a mail to show, so even the anchored one gives no title and is not
  // reported as read.
  auto screen = open({mail("d", {"DRAFT"})}, QStringLiteral("d"));
  EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("mail_detail_screen_title")));
  EXPECT_TRUE(commands.empty());
}

// The name ends up in the generated test name, where GoogleTest accepts only letters, digits and
// underscores. An empty cc means no Cc header.
struct ReplyCase {
  const char *name;
  const char *to;
  const char *cc;
  bool replyAll;
};

// Joins the fixture to a parameter interface so that a parameterized test can still use open() and
// the records.
class ReplyRow : public MailDetailScreenTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyRow, ReplyAllNeedsMoreThanOneRecipient) {
  auto screen = open({mail("m0", {"INBOX"}, "<p>x</p>", GetParam().to, GetParam().cc)}, QStringLiteral("m0"));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_detail_screen_Reply")));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_detail_screen_Forward")));
  // Comparing the button's presence with the flag covers both outcomes: it must exist where
  // replyAll is true and be missing where it is false.
  EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("mail_detail_screen_Reply All")) != nullptr,
            GetParam().replyAll);
}

// Recipients are counted over To and Cc together. One To gives 1 and no Reply All; two in To give
// 2; one To and one Cc also give 2, and both of those cases show the button.
INSTANTIATE_TEST_SUITE_P(Recipients, ReplyRow,
                         testing::Values(ReplyCase{"one_to", "me@example.com", "", false},
                                         ReplyCase{"two_to", "me@example.com, Bo <bo@x.org>", "", true},
                                         ReplyCase{"cc", "me@example.com", "Cy <cy@x.org>", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RecipientsLines, OwnAddressShowsTheAccountNameInToOnly) {
  const MailEntity m =
      mail("m0", {"INBOX"}, "<p>x</p>", "Someone <me@example.com>, bo@x.org", "Header Name <me@example.com>");
  const MailUserEntity account{me, QStringLiteral("Me Myself"), MailEntityType::google};
  // The account's address matches the first recipient, so "Someone" gives way to "Me Myself". The
  // second recipient has no name and shows its address in both places. Two spaces stand before a
  // name and before its address, and three follow each recipient, also the last.
  EXPECT_EQ(MailDetailScreen::toLine(m, account),
            "to  Me Myself  <me@example.com>   bo@x.org  <bo@x.org>   ");
  // ccLine() takes no account, so the same address keeps the name written in the header here.
  EXPECT_EQ(MailDetailScreen::ccLine(m), "cc  Header Name  <me@example.com>   ");
}

TEST_F(MailDetailScreenTest, LongToLineGetsItsOverflowButton) {
  QString many;
  for (int i = 0; i < 20; ++i)
    many += QStringLiteral("Person %1 <person%1@example.org>, ").arg(i);
  // The second mail stays folded, so only the unfolded card has a To line and exactly one overflow
  // button is expected below.
  auto screen = open({mail("m0", {"INBOX"}, "<p>x</p>", many), mail("m1", {"INBOX"})}, QStringLiteral("m0"));
  QCoreApplication::processEvents();
  std::vector<bool> overflows;
  // The button is recognised by its dynamic property "overflows": isValid() tells whether a button
  // has the property at all, and its value tells whether the line is too long. Other buttons of
  // the screen are passed over.
  for (ZarizoButton *b : screen->findChildren<ZarizoButton *>())
    if (b->property("overflows").isValid())
      overflows.push_back(b->property("overflows").toBool());
  ASSERT_EQ(overflows.size(), 1u);
  EXPECT_TRUE(overflows[0]);
  // A single recipient fits in the same width, so a button that carries the property must say
  // false.
  auto short_ = open({mail("m2", {"INBOX"})}, QStringLiteral("m2"));
  QCoreApplication::processEvents();
  for (ZarizoButton *b : short_->findChildren<ZarizoButton *>())
    if (b->property("overflows").isValid()) {
      EXPECT_FALSE(b->property("overflows").toBool());
    }
}

TEST(Attachments, InlineImagesAreNotListed) {
  // Only a file the HTML refers to is left out. The image tag names cid:logo, which matches
  // logo.png; report.pdf has a blank id and other.png has the id nope, which the body does not
  // mention, so both stay listed in their order.
  const MailEntity m =
      mail("m0", {"INBOX"}, "<img src=\"cid:logo\">", me, {},
           {{"logo.png", "a1", "logo"}, {"report.pdf", "a2", " "}, {"other.png", "a3", "nope"}});
  QStringList names;
  for (const MailFileEntity &f : MailDetailScreen::listedAttachments(m))
    names << f.name;
  EXPECT_EQ(names, (QStringList{"report.pdf", "other.png"}));
}

TEST_F(MailDetailScreenTest, DownloadAllSavesWhatArrivedByName) {
  const MailEntity m = mail("m0", {"INBOX"}, "<p>x</p>", me, {}, {{"a.txt", "a1", ""}, {"b.txt", "a2", ""}});
  auto screen = open({m}, QStringLiteral("m0"));
  // Three kinds of answer at once: a2 arrived, a1 failed, and zz was not asked for. Only a2 may be
  // saved, and under b.txt, since the name has to come from the mail's file with that id and not
  // from its position in the answer.
  answer = {{QStringLiteral("a2"), QByteArray("bb")},
            {QStringLiteral("zz"), QByteArray("?")},
            {QStringLiteral("a1"), std::nullopt}};
  screen->downloadAll(m);
  EXPECT_EQ(fetched, (QStringList{"a1", "a2"}));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].second, QStringList{"b.txt"});
  EXPECT_EQ(saved[0].first, QList<QByteArray>{"bb"});
  // The busy flag has to be down once the answer is handled, otherwise the view would go on
  // showing a running download.
  EXPECT_FALSE(screen->downloadingAll());
  // One missing file is not reported as long as another arrived; the next test covers the case
  // where none did.
  EXPECT_TRUE(failures.isEmpty());
}

TEST_F(MailDetailScreenTest, FailedDownloadAllSaysSoAndSavesNothing) {
  const MailEntity m = mail("m0", {"INBOX"}, "<p>x</p>", me, {}, {{"a.txt", "a1", ""}});
  auto screen = open({m}, QStringLiteral("m0"));
  // The fixture's answer is still empty, so the request for a1 brings nothing back. That gives one
  // failure message and no save call, not a save with empty lists.
  screen->downloadAll(m);
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(failures.size(), 1);
  EXPECT_FALSE(screen->downloadingAll());
}

TEST_F(MailDetailScreenTest, BarButtonsRunTheirCommands) {
  // Both mails carry TRASH, the state for which the bar offers deleting for good and moving back.
  auto screen = open({mail("m0", {"TRASH"}), mail("m1", {"TRASH"})}, QStringLiteral("m0"));
  // Opening the view has already reported it as read; without this the count of two below would be
  // off by one.
  commands.clear();
  auto *forever =
      screen->bar()->findChild<ZarizoButton *>(QStringLiteral("mail_detail_screen_trash_spam_true"));
  ASSERT_TRUE(forever);
  QTest::mouseClick(forever->surface(), Qt::LeftButton);
  auto *back = screen->bar()->findChild<ZarizoButton *>(QStringLiteral("mail_detail_screen_trash_true"));
  ASSERT_TRUE(back);
  QTest::mouseClick(back->surface(), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].op, MailThreadCommand::Op::deleteForever);
  // A command from the bar concerns the thread, so it carries both mails and not just the anchored
  // m0.
  EXPECT_EQ(commands[0].mails.size(), 2);
  EXPECT_EQ(commands[1].op, MailThreadCommand::Op::untrash);
}

TEST_F(MailDetailScreenTest, TheCreateTaskButtonOpensThePopupUnderItWithTheThreadsSeed) {
  // Declared before the view because the createTask callback refers to it; locals go in reverse
  // order, so the list outlives the screen that may call back.
  std::vector<std::pair<MailCreateTaskSeed, QWidget *>> opened;
  MailDetailScreen::Inputs inputs;
  inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"}), mail("m1", {"INBOX"})};
  inputs.anchorMailId = QStringLiteral("m1");
  MailDetailScreen::Services services;
  services.makeBody = [](const MailEntity &, QWidget *parent) { return new QWidget(parent); };
  services.defaultDurationInMinutes = [] { return std::optional<int>(30); };
  services.createTask = [&](const MailCreateTaskSeed &seed, QWidget *anchor) {
    opened.emplace_back(seed, anchor);
  };
  MailDetailScreen view(inputs, services);
  view.resize(600, 800);
  view.show();
  QCoreApplication::processEvents();
  auto *task = view.bar()->findChild<ZarizoButton *>(QStringLiteral("mail_detail_screen_task"));
  ASSERT_TRUE(task);
  QTest::mouseClick(task->surface(), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(opened.size(), 1u);
  // The popup is placed by the widget passed along, so it has to be the pressed button itself and
  // not the bar or the screen.
  EXPECT_EQ(opened[0].second, task);
  const MailCreateTaskSeed &seed = opened[0].first;
  // The default length of 30 minutes reaches the seed as 30 * 60 = 1800 seconds between start and
  // end.
  EXPECT_EQ(seed.start.secsTo(seed.end), 30 * 60);
  // m1 is the opened mail, yet the task links to m0: the link follows the order of the thread and
  // not the anchor.
  EXPECT_EQ(seed.linkedMail.messageId, QStringLiteral("m0")) << "the thread's first mail";
  EXPECT_EQ(seed.linkedMail.hostMail, me);
  EXPECT_EQ(seed.linkedMail.encrypted, true);
}

TEST_F(MailDetailScreenTest, AMailsBodyIsMadeOnceAndMovedBetweenItsCards) {
  thread = {mail("m0", {"INBOX"}), mail("m1", {"INBOX"})};
  auto screen = open(thread, QStringLiteral("m1"));
  // Bodies are made when a card unfolds: m1 is open and m0 is folded, so there is one body and not
  // two.
  ASSERT_EQ(bodiesMade, 1);
  QWidget *opened = screen->findChild<QWidget *>(QStringLiteral("body:m1"));
  ASSERT_TRUE(opened);
  // Unfolding, folding and unfolding m0, and a changed thread, reuse the bodies.
  for (bool expanded : {true, false, true}) {
    // The first unfolding makes the body of m0, which brings the count to 2. Folding must keep it,
    // so that the second unfolding finds it again.
    screen->setExpanded(QStringLiteral("m0"), expanded);
    runFor(20);
  }
  screen->refresh();
  runFor(20);
  EXPECT_EQ(bodiesMade, 2);
  // Comparing the pointer and not only the count shows that the widget itself survived, so
  // whatever state the body holds is kept.
  EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("body:m1")), opened);
  ASSERT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:m0")));
  // isVisibleTo() asks whether the body would show if the screen did, which proves it sits in the
  // unfolded card and was not left hidden after a move.
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("body:m0"))->isVisibleTo(screen.get()));
  // A mail whose HTML changed gets a new body; a new width builds them all anew.
  thread = {mail("m0", {"INBOX"}), mail("m1", {"INBOX"}, QStringLiteral("<p>Edited</p>"))};
  screen->refresh();
  // Only m1 has other HTML, so one body is added: 2 + 1 = 3.
  EXPECT_EQ(bodiesMade, 3);
  screen->resize(500, 800);
  runFor(20);
  // A body is built for the width it is shown in, so going from 600 to 500 replaces those of both
  // unfolded mails: 3 + 2 = 5.
  EXPECT_EQ(bodiesMade, 5);
}

// leading and trailing list the expected button keys from left to right; their order is compared
// as well as their presence. removed only matters where canRemove is true.
struct LinkedBarCase {
  const char *name;
  TabType tab;
  bool canRemove;
  bool removed;
  std::vector<const char *> leading;
  std::vector<const char *> trailing;
};

// Needs no screen: mailLinkedBar() works out the entries of the bar from its arguments, and these
// cases check that list directly.
class LinkedBars : public testing::TestWithParam<LinkedBarCase> {};

TEST_P(LinkedBars, ALinkedViewGetsTheShortBar) {
  const LinkedBarCase &c = GetParam();
  LinkedMailEntity linked;
  linked.type = MailEntityType::microsoft;
  linked.hostMail = QStringLiteral("sam@zarizo.example");
  const MailLinkedBar bar = mailLinkedBar(linked, c.tab, c.canRemove, c.removed);
  // The header names the account the mail is in, beside its provider's logo.
  EXPECT_EQ(bar.trailing.back().text, QStringLiteral("sam@zarizo.example")) << c.name;
  EXPECT_EQ(bar.trailing.back().logo, QStringLiteral("assets/logos/logo_outlook.png")) << c.name;
  // Turns the entries into std::string keys so that a mismatch is printed readably and the vectors
  // can be compared whole.
  const auto keys = [](const std::vector<MailThreadBarEntry> &entries) {
    std::vector<std::string> out;
    for (const MailThreadBarEntry &e : entries)
      out.push_back(e.key.toStdString());
    return out;
  };
  EXPECT_EQ(keys(bar.leading), std::vector<std::string>(c.leading.begin(), c.leading.end())) << c.name;
  EXPECT_EQ(keys(bar.trailing), std::vector<std::string>(c.trailing.begin(), c.trailing.end())) << c.name;
  EXPECT_EQ(bar.trailing.back().tooltip, QStringLiteral("Open in Outlook"));
  // The remove button comes first in the trailing group only when removing is offered; otherwise
  // the first entry is the one for the mail tab, which has another icon.
  if (c.canRemove) {
    EXPECT_EQ(bar.trailing.front().icon, c.removed ? 59500 : 59594) << c.name;
  }
}

// The first two cases differ only in removed, which shows in the key: the suffix _false becomes
// _true. Task offers no removing, so its trailing group shrinks from three entries to two, and
// CommandBar drops the leading marker too.
INSTANTIATE_TEST_SUITE_P(
    Views, LinkedBars,
    testing::Values(LinkedBarCase{"Inbox",
                                  TabType::inbox,
                                  true,
                                  false,
                                  {"mail_detail_screen_linked_mail"},
                                  {"mail_detail_screen_remove_from_inbox_false",
                                   "mail_detail_screen_open_in_mail_tab", "mail_detail_screen_open_in_web"}},
                    LinkedBarCase{"InboxRemoved",
                                  TabType::inbox,
                                  true,
                                  true,
                                  {"mail_detail_screen_linked_mail"},
                                  {"mail_detail_screen_remove_from_inbox_true",
                                   "mail_detail_screen_open_in_mail_tab", "mail_detail_screen_open_in_web"}},
                    LinkedBarCase{"Task",
                                  TabType::task,
                                  false,
                                  false,
                                  {"mail_detail_screen_linked_mail"},
                                  {"mail_detail_screen_open_in_mail_tab", "mail_detail_screen_open_in_web"}},
                    LinkedBarCase{"CommandBar",
                                  TabType::global,
                                  false,
                                  false,
                                  {},
                                  {"mail_detail_screen_open_in_mail_tab", "mail_detail_screen_open_in_web"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MailDetailScreenTest, TheLinkedBarOpensTheMailTabTheWebMailAndRemovesFromTheInbox) {
  MailDetailScreen::Inputs inputs;
  inputs.tabType = TabType::inbox;
  inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"})};
  inputs.anchorMailId = QStringLiteral("m0");
  LinkedMailEntity linked;
  linked.messageId = QStringLiteral("m0");
  linked.threadId = QStringLiteral("t1");
  linked.link = QStringLiteral("https://mail.google.com/mail/u/me@example.com/#all/t1");
  linked.hostMail = QStringLiteral("me@example.com");
  // A linked mail in the inputs makes this a linked view with the short bar, which is why the task
  // button of the thread bar must be missing further down.
  inputs.linkedMail = linked;
  int removed = 0, closed = 0;
  inputs.onRemoveFromInbox = [&] { ++removed; };
  inputs.onClose = [&] { ++closed; };
  MailDetailScreen::Services services;
  services.makeBody = [](const MailEntity &, QWidget *parent) { return new QWidget(parent); };
  QStringList opened;
  services.openExternal = [&](const QString &url) { opened << url; };
  MailDetailScreen view(inputs, services);
  view.resize(600, 800);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.bar()->findChild<ZarizoButton *>(QStringLiteral("mail_detail_screen_task")))
      << "no thread bar in a linked view";
  // Looks the button up at each click, since the bar may have rebuilt its buttons after the last
  // one. The assertion leaves only this lambda: a missing button fails the test, but the steps
  // after the call still run.
  auto click = [&](const char *key) {
    auto *b = view.bar()->findChild<ZarizoButton *>(QString::fromLatin1(key));
    ASSERT_TRUE(b) << key;
    QTest::mouseClick(b->surface(), Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  click("mail_detail_screen_remove_from_inbox_false");
  EXPECT_EQ(removed, 1);
  {
    auto *web = view.bar()->findChild<ZarizoButton *>(QStringLiteral("mail_detail_screen_open_in_web"));
    ASSERT_TRUE(web);
    // All label texts in the button are gathered, so an extra one such as the provider's name
    // would fail the comparison. The logo has to come from the separate logo widget.
    QStringList shown;
    for (QLabel *l : web->findChildren<QLabel *>())
      shown << l->text();
    EXPECT_EQ(shown, QStringList{QStringLiteral("me@example.com")}) << "the account, not only its provider";
    EXPECT_TRUE(web->findChild<BrandLogoView *>());
  }
  click("mail_detail_screen_open_in_web");
  EXPECT_EQ(opened, QStringList{*linked.link});
  click("mail_detail_screen_open_in_mail_tab");
  // Counted only after all three clicks, so it also shows that removing the item and opening the
  // web mail leave the view open.
  EXPECT_EQ(closed, 1);
  ASSERT_TRUE(pendingNotificationPayload().value());
  // The mail is handed to the mail tab as if its notification had been tapped: type, mailId and
  // threadId in a payload that waits until the tab picks it up.
  EXPECT_EQ(*pendingNotificationPayload().value(),
            (NotificationPayload{{QStringLiteral("type"), QStringLiteral("gmail")},
                                 {QStringLiteral("mailId"), QStringLiteral("m0")},
                                 {QStringLiteral("threadId"), QStringLiteral("t1")}}));
  // The pending payload is shared by the process; left in place, a view opened by a later test
  // could act on it.
  pendingNotificationPayload().setValue(std::nullopt);
}

// The keys the remove button names remove the item from the focused view,
// and "Open in mail tab" takes the user to the mail tab with the mail
// pending there, from the home tab's inbox as from the inbox tab.
TEST_F(MailDetailScreenTest, ALinkedViewsKeysRemoveTheItemAndItsMailTabButtonGoesThere) {
  // The key presses below are sent to a widget and not to a button, so the registry has to be
  // installed before they can reach the shortcut.
  KeyRegistry::instance().install();
  const struct {
    const char *name;
    TabType tab;
    Qt::Key key;
  } cases[] = {
      {"home, Ctrl+Backspace", TabType::home, Qt::Key_Backspace},
      {"inbox, Ctrl+Delete", TabType::inbox, Qt::Key_Delete},
  };
  // The tab is process-wide and each pass changes it, so the value from before is kept and
  // restored after the loop.
  const TabType before = tabNotifier().value();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The application's tab and the view's own tab are set to the same value, as they would be
    // when the view is opened from that tab.
    tabNotifier().setValue(c.tab);
    MailDetailScreen::Inputs inputs;
    inputs.tabType = c.tab;
    inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"})};
    inputs.anchorMailId = QStringLiteral("m0");
    LinkedMailEntity linked;
    linked.type = MailEntityType::microsoft;
    linked.messageId = QStringLiteral("m0");
    linked.threadId = QStringLiteral("t1");
    linked.hostMail = QStringLiteral("me@example.com");
    inputs.linkedMail = linked;
    int removed = 0, closed = 0;
    inputs.onRemoveFromInbox = [&] { ++removed; };
    inputs.onClose = [&] { ++closed; };
    MailDetailScreen::Services services;
    services.makeBody = [](const MailEntity &, QWidget *parent) { return new QWidget(parent); };
    MailDetailScreen view(inputs, services);
    view.resize(600, 800);
    view.show();
    view.activateWindow();
    // Keys go to the active window's focus widget, and a window manager may activate a window
    // late, so the test waits before it asks for the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QCoreApplication::processEvents();
    // The focus may rest on a child of the view; the view itself is the fallback when no widget
    // reports it.
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : &view;
    QTest::keyClick(focused, c.key, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // Exactly one call: a key handled by both the registry and the focused widget would count
    // twice.
    EXPECT_EQ(removed, 1);

    auto *toTab =
        view.bar()->findChild<ZarizoButton *>(QStringLiteral("mail_detail_screen_open_in_mail_tab"));
    ASSERT_TRUE(toTab);
    QTest::mouseClick(toTab->surface(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);
    // The pass began on the home or inbox tab, so finding the mail tab here means that the click
    // switched it.
    EXPECT_EQ(tabNotifier().value(), TabType::mail);
    ASSERT_TRUE(pendingNotificationPayload().value());
    EXPECT_EQ(tabForNotificationPayload(pendingNotificationPayload().value()), std::optional(TabType::mail))
        << "an Outlook mail is the mail tab's too";
    // Cleared in each pass, so the second one cannot succeed on the payload left by the first.
    pendingNotificationPayload().setValue(std::nullopt);
  }
  tabNotifier().setValue(before);
}

TEST_F(MailDetailScreenTest, ALinkedViewWaitsEmptyUntilItsThreadIsSelected) {
  MailDetailScreen::Inputs inputs;
  inputs.tabType = TabType::inbox;
  inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"})};
  inputs.anchorMailId = QStringLiteral("m0");
  LinkedMailEntity linked;
  linked.messageId = QStringLiteral("m0");
  linked.threadId = QStringLiteral("t1");
  inputs.linkedMail = linked;
  MailDetailScreen::Services services;
  services.makeBody = [](const MailEntity &, QWidget *parent) { return new QWidget(parent); };
  services.selectedThreadId = [this] { return selectedThread; };
  // The linked mail belongs to t1 while another thread is selected, so the view must not show a
  // card or its bar, although it was given the mail in its inputs.
  selectedThread = QStringLiteral("t-other");
  MailDetailScreen view(inputs, services);
  view.resize(600, 800);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:m0")));
  // isVisible() is also false for a child of a hidden window, so the view has to be shown first
  // for this to mean that the bar itself is hidden.
  EXPECT_FALSE(view.bar()->isVisible());
  selectedThread = QStringLiteral("t1");
  // The view does not follow the selection by itself in this setup: selectedThread is a plain
  // member, and refresh() makes the view ask the service again.
  view.refresh();
  EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:m0")));
  EXPECT_TRUE(view.bar()->isVisible());
}

// A duration of nullopt stands for a user without a set length, for whom the expected end is one
// hour after the start.
struct SeedCase {
  const char *name;
  QTime now;
  std::optional<int> duration;
  QTime start;
  QTime end;
};

class CreateTaskSeeds : public testing::TestWithParam<SeedCase> {};

TEST_P(CreateTaskSeeds, StartAtTheNextQuarterHourForTheDefaultLength) {
  const SeedCase &c = GetParam();
  // A fixed date and time keep the result independent of the clock of the machine.
  const QDateTime now(QDate(2026, 3, 2), c.now);
  const MailThreadShown shown =
      MailThreadShown::of(QList<MailEntity>{mail("m0", {"INBOX"})}, QStringLiteral("m0"));
  const std::optional<MailCreateTaskSeed> seed =
      MailCreateTaskSeed::of(shown, QStringLiteral("Plan"), now, c.duration);
  ASSERT_TRUE(seed);
  EXPECT_EQ(seed->start, QDateTime(QDate(2026, 3, 2), c.start)) << c.name;
  EXPECT_EQ(seed->end, QDateTime(QDate(2026, 3, 2), c.end)) << c.name;
  EXPECT_EQ(seed->title, QStringLiteral("Plan"));
  // The description comes from the first mail of the thread, as the linked mail does, while the
  // title is the one passed in.
  EXPECT_EQ(seed->description, shown.shown().first().snippet());
}

// The start lies strictly after now: 10:14 goes to 10:15, but 10:15 itself goes on to 10:30. The
// last case crosses the hour, 10:59 to 11:00, and adds the user's 45 minutes to end at 11:45; the
// others add 60.
INSTANTIATE_TEST_SUITE_P(
    Times, CreateTaskSeeds,
    testing::Values(SeedCase{"OnTheHour", QTime(10, 0), std::nullopt, QTime(10, 15), QTime(11, 15)},
                    SeedCase{"JustBeforeAQuarter", QTime(10, 14), std::nullopt, QTime(10, 15), QTime(11, 15)},
                    SeedCase{"OnAQuarter", QTime(10, 15), std::nullopt, QTime(10, 30), QTime(11, 30)},
                    SeedCase{"UserLength", QTime(10, 59), 45, QTime(11, 0), QTime(11, 45)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScreenServices, CreateTaskOpensTheTaskPopupUnderTheButton) {
  // servicesOf() works through shared mail services that other tests replace, so this starts by
  // resetting them.
  resetMailActionServices();
  QWidget window;
  window.resize(400, 300);
  // The anchor is a child of the window, and the popup opens inside that window, which is why the
  // form can be found among the window's children.
  auto *anchor = new QWidget(&window);
  anchor->setGeometry(10, 10, 24, 24);
  window.show();
  const MailThreadShown shown =
      MailThreadShown::of(QList<MailEntity>{mail("m0", {"INBOX"})}, QStringLiteral("m0"));
  const std::optional<MailCreateTaskSeed> seed =
      MailCreateTaskSeed::of(shown, QStringLiteral("Plan"), QDateTime::currentDateTime(), std::nullopt);
  ASSERT_TRUE(seed);
  MailDetailScreen::servicesOf(TabType::mail).createTask(*seed, anchor);
  QCoreApplication::processEvents();
  auto *form = window.findChild<InboxSimpleTaskCreateWidget *>();
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isEvent());
  EXPECT_EQ(form->savedStartDate(), seed->start);
  OverlayRoute *route = OverlayRoute::of(form);
  ASSERT_TRUE(route);
  route->dismiss();
  // dismiss() may leave widgets waiting for deletion. Sending the DeferredDelete events deletes
  // them now, while the window on the stack still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CreateTaskSeed, NoneForAThreadWithoutMails) {
  // There is no first mail to link to, so the result is an empty optional and not a seed with
  // blank fields; callers have to test it before use.
  EXPECT_FALSE(MailCreateTaskSeed::of(MailThreadShown::of(QList<MailEntity>{}, QStringLiteral("m0")),
                                      QString(), QDateTime::currentDateTime(), std::nullopt));
}

struct PayloadCase {
  const char *name;
  NotificationPayload payload;
  const char *selected; // the thread the tab's controller has selected
  bool follows;         // the notified mail opens and the view scrolls to it
  // Whether the view takes the payload away. In these cases that happens just where it follows the
  // mail; otherwise the payload stays for whoever it is meant for.
  bool cleared;
};

class NotificationPayloads : public MailDetailScreenTest, public testing::WithParamInterface<PayloadCase> {};

TEST_P(NotificationPayloads, TheViewFollowsOnlyItsOwnMailNotifications) {
  const PayloadCase &c = GetParam();
  // Thirty cards are more than 800 pixels can hold, so there is something to scroll, and m25 lies
  // well below the opened m0.
  for (int i = 0; i < 30; ++i)
    thread << mail(QStringLiteral("m%1").arg(i), {"INBOX"});
  selectedThread = QString::fromLatin1(c.selected);
  // Set before the view opens, so that the view finds the notification already waiting, as after a
  // tap that started the navigation.
  pendingNotificationPayload().setValue(c.payload);
  auto screen = open(thread, QStringLiteral("m0"));
  const QString notified = c.payload.value(QStringLiteral("mailId"));
  // Cases that do not follow pass at once, because there is nothing to wait for; the pause after
  // it gives an unwanted unfolding time to appear.
  ASSERT_TRUE(waitUntil([&] { return !c.follows || screen->isExpanded(notified); }, 2000)) << c.name;
  runFor(50);
  // m0 is the opened mail and therefore unfolded in any case, so for the case FirstMail an
  // unfolded card does not mean that the notification was followed.
  EXPECT_EQ(screen->isExpanded(notified), c.follows || notified == QLatin1String("m0")) << c.name;
  EXPECT_EQ(!pendingNotificationPayload().value().has_value(), c.cleared) << c.name;
  if (c.follows) {
    EXPECT_EQ(screen->scroll()->verticalScrollBar()->value(), 0) << c.name << ": not before the delay";
    // The limit is the scroll delay plus two seconds of slack; the wait ends as soon as the bar
    // has moved.
    EXPECT_TRUE(waitUntil([&] { return screen->scroll()->verticalScrollBar()->value() > 0; },
                          MailDetailScreen::notificationScrollDelayMs + 2000))
        << c.name;
    // The card above the notified mail's is centred.
    QWidget *above = screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_collapsed:m24"));
    ASSERT_TRUE(above);
    // The wait above ends at the first movement, so the scrolling gets time to finish before its
    // position is measured.
    runFor(200);
    // The card's centre is mapped into the viewport, so the scroll offset is already included. In
    // a viewport 700 high, for example, it should lie within 2 pixels of 350.
    const int centre = above->mapTo(screen->scroll()->viewport(), above->rect().center()).y();
    EXPECT_NEAR(centre, screen->scroll()->viewport()->height() / 2, 2) << c.name;
  }
  pendingNotificationPayload().setValue(std::nullopt);
}

// The smallest payload that names a Gmail mail. Cases for other kinds start from it and add or
// replace an entry.
NotificationPayload gmailPayload(const char *mailId, const char *threadId) {
  return {{QStringLiteral("type"), QStringLiteral("gmail")},
          {QStringLiteral("mailId"), QString::fromLatin1(mailId)},
          {QStringLiteral("threadId"), QString::fromLatin1(threadId)}};
}

// Four of the five own-thread conditions are broken one at a time: the mail is the first one,
// another thread t9 is selected, the payload is meant for the home tab, or it is of the type
// outlook. Only the first case, with none of these, is followed and cleared.
INSTANTIATE_TEST_SUITE_P(
    Payloads, NotificationPayloads,
    testing::Values(PayloadCase{"OwnMail", gmailPayload("m25", "t1"), "t1", true, true},
                    // The first mail of the thread opens but the view stays put, and the payload with it.
                    PayloadCase{"FirstMail", gmailPayload("m0", "t1"), "t1", false, false},
                    PayloadCase{"AnotherThreadSelected", gmailPayload("m25", "t1"), "t9", false, false},
                    PayloadCase{"ForTheHomeTab",
                                [] {
                                  // The lambda is called on the spot because a changed copy of the
                                  // payload is needed in the middle of an initializer.
                                  NotificationPayload p = gmailPayload("m25", "t1");
                                  p.insert(QStringLiteral("isHome"), QStringLiteral("true"));
                                  return p;
                                }(),
                                "t1", false, false},
                    PayloadCase{"AnOutlookMail",
                                [] {
                                  NotificationPayload p = gmailPayload("m25", "t1");
                                  // insert() replaces the value of a key that is already there, so
                                  // the type changes from gmail to outlook and the ids stay.
                                  p.insert(QStringLiteral("type"), QStringLiteral("outlook"));
                                  return p;
                                }(),
                                "t1", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScreenServices, WithoutTheTabsThreadFetchesNothingAndFailuresToastAsErrors) {
  resetMailActionServices();
  QStringList toasts;
  bool asError = false;
  // The callback refers to locals of this test, so the services have to be reset before it ends;
  // the call at the bottom does that.
  mailActionServices().showToast = [&](const QString &message, const QString &, std::function<void()>,
                                       bool error) {
    toasts << message;
    asError = error;
  };
  // A null controller stands for a tab that has no thread list yet.
  mailActionServices().thread = [](TabType) -> MailThreadListController * { return nullptr; };
  MailDetailScreen::Services services = MailDetailScreen::servicesOf(TabType::mail);
  EXPECT_TRUE(services.thread().isEmpty());
  bool answered = false;
  services.fetch({QStringLiteral("a1")}, mail("m0", {"INBOX"}),
                 [&](QMap<QString, std::optional<QByteArray>> got) {
                   answered = true;
                   // The callback still has to run, with an empty map. If it did not, a download
                   // waiting for its answer would stay busy.
                   EXPECT_TRUE(got.isEmpty());
                 });
  EXPECT_TRUE(answered);
  services.fail(QStringLiteral("Failed"));
  EXPECT_EQ(toasts, QStringList{"Failed"});
  EXPECT_TRUE(asError);
  resetMailActionServices();
}

// Keeps the host address for each opened mail, so the list shows both how often a switch was
// counted and for which account.
struct OpenedMails : ContextSwitchRecorder {
  void onOpenMail(const QString &hostEmail) override { opened << hostEmail; }
  QStringList opened;
};

TEST_F(MailDetailScreenTest, AViewCountsItsOpenedMailOnceAsAContextSwitch) {
  OpenedMails recorder;
  // The recorder is installed by pointer and lives on the stack, so it is taken out with nullptr
  // at the end, before it goes out of scope.
  ContextSwitchRecorder::install(&recorder);
  const MailEntity opened = mail("m1", {"INBOX", "UNREAD"});
  // The opened mail is missing at first: nothing counts until it arrives.
  auto screen = open({mail("m0", {"INBOX"})}, QStringLiteral("m1"));
  // Asking directly must not count either as long as the opened mail m1 is missing from the
  // thread.
  screen->readOnFirst();
  EXPECT_TRUE(recorder.opened.isEmpty());
  thread = {mail("m0", {"INBOX"}), opened};
  screen->refresh();
  // Refreshing and reading again after the mail has arrived gives several chances to count it; the
  // list must still hold one entry.
  screen->readOnFirst();
  screen->refresh();
  EXPECT_EQ(recorder.opened, QStringList{opened.hostEmail()});
  // A new view of the same thread is a new switch.
  auto again = open(thread, QStringLiteral("m1"));
  again->readOnFirst();
  EXPECT_EQ(recorder.opened.size(), 2);
  ContextSwitchRecorder::install(nullptr);
}

} // namespace mail_detail_screen_test
} // namespace zarizo::test

namespace zarizo::test {
namespace mail_actions_menu_test {

using mail_detail_screen_test::mail;

// Opens the menu with this object name and returns its visible list, or null if the menu is
// missing or does not open. The search runs over all widgets of the application because the popup
// need not be a child of root. It takes the first visible list, so an earlier menu has to be
// closed by then.
SelectionWidget *openMenu(QWidget *root, const QString &name) {
  auto *menu = root->findChild<PopupMenu *>(name);
  if (!menu || !menu->showPopup())
    return nullptr;
  QCoreApplication::processEvents();
  for (QWidget *w : QApplication::allWidgets())
    if (auto *list = qobject_cast<SelectionWidget *>(w); list && list->isVisible())
      return list;
  return nullptr;
}

// Rows count from zero. The events run afterwards so that the choice has taken effect when this
// returns.
void choose(SelectionWidget *list, std::size_t row) {
  QTest::mouseClick(list->rowButtons().at(row)->surface(), Qt::LeftButton);
  QCoreApplication::processEvents();
}

TEST(MailActionsMenus, ACardsMenuRepliesOrForwardsAndTheLinkedThreadsMenuToggles) {
  MailDetailScreen::Inputs inputs;
  inputs.tabType = TabType::inbox;
  // Two To recipients and no Cc: the reply row has Reply All, the menu not.
  inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"}, "<p>x</p>", "me@example.com, Bo <bo@x.org>")};
  inputs.anchorMailId = QStringLiteral("m0");
  LinkedMailEntity linked;
  linked.messageId = QStringLiteral("m0");
  linked.threadId = QStringLiteral("t1");
  inputs.linkedMail = linked;
  MailDetailScreen::Services services;
  services.makeBody = [](const MailEntity &, QWidget *parent) { return new QWidget(parent); };
  std::vector<MailSendPopupType> composed;
  services.compose = [&](MailSendPopupType kind, const MailEntity &) { composed.push_back(kind); };
  std::vector<MailThreadCommand> commands;
  services.run = [&](MailThreadCommand c) { commands.push_back(c); };
  MailDetailScreen view(inputs, services);
  view.resize(600, 800);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("mail_detail_screen_Reply All")));

  SelectionWidget *card = openMenu(&view, QStringLiteral("mail_detail_screen_mail_actions:m0"));
  ASSERT_TRUE(card);
  // Even with two recipients the menu has two rows, Reply at 0 and Forward at 1, so row 1 below
  // has to compose a forward.
  ASSERT_EQ(card->rowButtons().size(), 2u) << "Reply and Forward only";
  choose(card, 1);
  EXPECT_EQ(composed, std::vector<MailSendPopupType>{MailSendPopupType::forward});

  // Opening the view may have reported a read already; clearing leaves only what the thread menu
  // causes.
  commands.clear();
  SelectionWidget *thread = openMenu(&view, QStringLiteral("mail_detail_screen_thread_actions"));
  ASSERT_TRUE(thread);
  // The menu has one row for each entry of the shared list, so a new action type appears here
  // without a change to the test, but one placed before Archive would shift the row chosen next.
  ASSERT_EQ(thread->rowButtons().size(), allMailActionPopupTypes.size());
  choose(thread, 2); // Archive
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().op, MailThreadCommand::Op::archive);
}

TEST(CreateTaskTutorial, ShowsOnceUnderTheButtonHalfASecondInUnlessSeenOrWithoutTheButton) {
  // shown is the number of times the tip is expected, so 1 also rules out that it appears twice.
  struct Case {
    const char *name;
    bool done;
    bool linked;
    int shown;
  };
  const Case cases[] = {
      {"not seen yet", false, false, 1}, {"seen", true, false, 0}, {"a linked view", false, true, 0}};
  for (const Case &c : cases) {
    MailDetailScreen::Inputs inputs;
    inputs.tabType = c.linked ? TabType::inbox : TabType::mail;
    inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"})};
    inputs.anchorMailId = QStringLiteral("m0");
    if (c.linked) {
      LinkedMailEntity linked;
      linked.messageId = QStringLiteral("m0");
      linked.threadId = QStringLiteral("t1");
      inputs.linkedMail = linked;
    }
    MailDetailScreen::Services services;
    services.makeBody = [](const MailEntity &, QWidget *parent) { return new QWidget(parent); };
    services.createTaskTutorialDone = [&] { return c.done; };
    QStringList anchors;
    services.showCreateTaskTutorial = [&](QWidget *anchor) { anchors << anchor->objectName(); };
    MailDetailScreen view(inputs, services);
    view.resize(600, 800);
    view.show();
    // The two waits lie on either side of the half second: 300 ms is before it, and 300 + 400 =
    // 700 ms is after it. A much different delay in the screen would need other waits here.
    QTest::qWait(300);
    EXPECT_TRUE(anchors.isEmpty()) << c.name << ": not before half a second";
    QTest::qWait(400);
    EXPECT_EQ(anchors.size(), c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(anchors.first(), QStringLiteral("mail_detail_screen_task")) << c.name;
    }
  }
}

// The tip lies over the thread, whose page has the card's own colour in the
// light theme: the card must stand out from it, and its words from the card,
// in both themes.
TEST(CreateTaskTutorial, TheTipStandsOutFromTheThreadAndItsWordsReadInBothThemes) {
  ThemeContext::install();
  // The distance between two colours is the largest difference on one channel: white against (231,
  // 250, 255) differs by 24, 5 and 0, so the result is 24.
  const auto channelGap = [](const QColor &a, const QColor &b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
  };
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    ThemeContext::setPlatformBrightnessOverride(brightness);
    const char *theme = brightness == Brightness::light ? "light" : "dark";
    MailDetailScreen::Inputs inputs;
    inputs.tabType = TabType::mail;
    inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"})};
    inputs.anchorMailId = QStringLiteral("m0");
    MailDetailScreen::Services services;
    services.makeBody = [](const MailEntity &, QWidget *parent) {
      return new QLabel(QStringLiteral("Priya, here are my notes from the design review."), parent);
    };
    services.createTaskTutorialDone = [] { return false; };
    // The rest is faked, but the tip is the real one, since its drawing is what is measured.
    services.showCreateTaskTutorial = MailDetailScreen::servicesOf(TabType::mail).showCreateTaskTutorial;
    // The view is a child of this window so that the tip, which lies over the view, is caught in
    // the same picture.
    QWidget window;
    window.setAutoFillBackground(true);
    auto *view = new MailDetailScreen(inputs, services, &window);
    window.resize(700, 500);
    view->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FeatureTutorialWidget *card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          card = window.findChild<FeatureTutorialWidget *>();
          auto *menu = card ? qobject_cast<ContextMenu *>(OverlayRoute::of(card)) : nullptr;
          // The tip fades in. Before it is fully opaque its colours are mixed with the page, which
          // would make the comparisons depend on the moment of the picture.
          return menu && menu->opacity() >= 1;
        },
        3000))
        << theme;
    // Widget coordinates are used directly as pixel positions in this picture, which holds at a
    // device pixel ratio of 1.
    const QImage shot = window.grab().toImage();
    // Read inside the loop, because the background follows the brightness set for this pass.
    const QColor page = ThemeContext::background();
    const QRect box(card->mapTo(&window, QPoint()), card->size());
    // Along the card's left and bottom edges, on either side of them: a rim,
    // a frame or a shadow that the page behind it has not.
    int edge = 0;
    // Steps from 3 pixels outside the card to 1 inside: left() + d moves rightwards into it and
    // bottom() - d moves upwards into it. The strongest difference found on either edge counts, so
    // a thin line is enough.
    for (int d = -3; d <= 1; ++d) {
      edge = std::max(edge, channelGap(shot.pixelColor(box.left() + d, box.center().y()), page));
      edge = std::max(edge, channelGap(shot.pixelColor(box.center().x(), box.bottom() - d), page));
    }
    EXPECT_GE(edge, 24) << theme << ": the card melts into the thread behind it";
    QLabel *title = nullptr;
    // The title is found by its text, since the card holds several labels and only this one's
    // words are measured.
    for (QLabel *label : card->findChildren<QLabel *>())
      if (label->text() == FeatureTutorialTypeX::getTitle(FeatureTutorialType::createTaskFromMail))
        title = label;
    ASSERT_NE(title, nullptr);
    const QRect words(title->mapTo(&window, QPoint()), title->size());
    // The card's own colour is taken 4 pixels in from its left edge, level with the title, so that
    // the words are compared with the surface they stand on.
    const QColor surface = shot.pixelColor(box.left() + 4, words.center().y());
    int ink = 0;
    // Letters cover only part of the label and their edges are smoothed, so the pixel farthest
    // from the surface colour represents the text.
    for (int x = words.left(); x <= words.right(); ++x)
      for (int y = words.top(); y <= words.bottom(); ++y)
        ink = std::max(ink, channelGap(shot.pixelColor(x, y), surface));
    EXPECT_GE(ink, 128) << theme << ": the title does not read on its card";
    // The tip is closed through the overlay layer while the window still exists, before the next
    // theme opens its own.
    OverlayLayer::of(&window)->maybePop();
    QCoreApplication::processEvents();
  }
  // Without this the last brightness, dark, would stay in force for the tests that follow.
  ThemeContext::setPlatformBrightnessOverride(std::nullopt);
}

TEST(MailUsageEvents, TheMailTabAndLinkedViewsNameTheirEvents) {
  // With no provider the name starts with mail_; with one it starts with inbox_ and the provider's
  // display name, so microsoft becomes Outlook and google becomes Gmail. linkedMailEventName() is
  // given its ending with the underscore included.
  EXPECT_EQ(mailSendEventName(MailSendPopupType::reply, std::nullopt), QStringLiteral("mail_reply"));
  EXPECT_EQ(mailSendEventName(MailSendPopupType::replyAll, std::nullopt), QStringLiteral("mail_reply_all"));
  EXPECT_EQ(mailSendEventName(MailSendPopupType::forward, MailEntityType::microsoft),
            QStringLiteral("inbox_Outlook_forward"));
  EXPECT_EQ(mailSendEventName(MailSendPopupType::replyAll, MailEntityType::google),
            QStringLiteral("inbox_Gmail_reply_all"));
  EXPECT_EQ(linkedMailEventName(MailEntityType::google, QStringLiteral("_go_tab")),
            QStringLiteral("inbox_Gmail_go_tab"));
}

} // namespace mail_actions_menu_test
} // namespace zarizo::test

namespace zarizo::test {
namespace mail_detail_screen_test {

// A mail's files show as chips that stand out from the view, wrap from the
// left, and carry their download mark.
TEST_F(MailDetailScreenTest, AttachmentChipsStandOutWrapAndShowTheirDownloadMark) {
  const MailEntity m =
      mail("m0", {"INBOX"}, "<p>x</p>", me, {},
           {{"a.txt", "a1", ""}, {"b.txt", "a2", ""}, {"c.txt", "a3", ""}, {"d.txt", "a4", ""}});
  auto screen = open({m}, QStringLiteral("m0"));
  QList<MailAttachmentWidget *> chips = screen->findChildren<MailAttachmentWidget *>();
  ASSERT_EQ(chips.size(), 4);
  QWidget *section = screen->findChild<QWidget *>(QStringLiteral("mail_detail_screen_attachments"));
  ASSERT_NE(section, nullptr);
  QList<QRect> boxes;
  // The chips are measured within the section, so that the margins do not depend on where the
  // section lies in the view.
  for (MailAttachmentWidget *chip : chips)
    boxes << QRect(chip->mapTo(section, QPoint()), chip->size());
  // findChildren() gives no promise about positions, so the boxes are put in reading order, by row
  // and then from the left.
  std::sort(boxes.begin(), boxes.end(), [](const QRect &a, const QRect &b) {
    return std::pair(a.top(), a.left()) < std::pair(b.top(), b.left());
  });
  // Four chips of 180 do not fit in 600: a second row starts under the first chip.
  EXPECT_EQ(boxes[0].left(), 16);
  EXPECT_EQ(boxes[1].left(), 16 + 180 + 12);
  EXPECT_EQ(boxes.back().left(), 16);
  // QRect::bottom() is the last row inside the box, one less than top plus height, so 1 is added
  // before the gap of 12. In the first row three chips end at 16 + 3 * 180 + 2 * 12 = 580, while a
  // fourth would need 772.
  EXPECT_EQ(boxes.back().top(), boxes[0].bottom() + 1 + 12);
  for (const QRect &box : boxes)
    EXPECT_LE(box.right(), section->width() - 16);

  const QImage picture = chips[0]->grab().toImage();
  // The box, left of the name, in a colour the view behind it does not have.
  EXPECT_EQ(picture.pixelColor(8, 19), ThemeContext::outline());
  EXPECT_NE(ThemeContext::outline(), ThemeContext::background());
  // The download button's mark: pixels other than the box's in the button.
  int marked = 0;
  // Scans a square of 26 by 26 pixels, x from 148 to 173 and y from 6 to 31, at the right end of
  // the chip. Each pixel that differs from the box's colour adds one.
  for (int x = 180 - 6 - 26; x < 180 - 6; ++x)
    for (int y = 6; y < 32; ++y)
      marked += picture.pixelColor(x, y) != ThemeContext::outline();
  EXPECT_GT(marked, 10) << "the download button shows no mark";
}

// The marker of a linked view names what it marks; the inbox button's words
// follow its glyph, also after it was pressed.
TEST_F(MailDetailScreenTest, TheLinkedBarsButtonsSayWhatTheirGlyphsShow) {
  MailDetailScreen::Inputs inputs;
  inputs.tabType = TabType::inbox;
  inputs.mails = QList<MailEntity>{mail("m0", {"INBOX"})};
  inputs.anchorMailId = QStringLiteral("m0");
  LinkedMailEntity linked;
  linked.messageId = QStringLiteral("m0");
  linked.threadId = QStringLiteral("t1");
  inputs.linkedMail = linked;
  inputs.removedFromInbox = true; // opened from the inbox's Deleted view
  int moved = 0;
  inputs.onRemoveFromInbox = [&] { ++moved; };
  MailDetailScreen::Services services;
  services.makeBody = [](const MailEntity &, QWidget *parent) { return new QWidget(parent); };
  MailDetailScreen view(inputs, services);
  view.resize(600, 800);
  view.show();
  QCoreApplication::processEvents();
  // A missing button gives a text of its own, so a failure tells it apart from a button that has
  // no tooltip, which gives an empty string.
  const auto tooltipOf = [&](const char *key) -> QString {
    auto *b = view.bar()->findChild<ZarizoButton *>(QString::fromLatin1(key));
    return b && b->options() ? b->options()->message.value_or(QString()) : QStringLiteral("<no button>");
  };
  EXPECT_EQ(tooltipOf("mail_detail_screen_linked_mail"), QStringLiteral("Linked mail"));
  EXPECT_EQ(tooltipOf("mail_detail_screen_remove_from_inbox_true"), QStringLiteral("Move back to inbox"));
  // The steps form a round trip: the key shown after the first press is the one pressed in the
  // second, which leads back to the state the view opened in.
  const struct {
    const char *press;
    const char *shown;
    const char *tooltip;
  } steps[] = {{"mail_detail_screen_remove_from_inbox_true", "mail_detail_screen_remove_from_inbox_false",
                "Remove from inbox"},
               {"mail_detail_screen_remove_from_inbox_false", "mail_detail_screen_remove_from_inbox_true",
                "Move back to inbox"}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.press);
    auto *b = view.bar()->findChild<ZarizoButton *>(QString::fromLatin1(step.press));
    ASSERT_TRUE(b);
    QTest::mouseClick(b->surface(), Qt::LeftButton);
    // The button under the new key may appear only after some events, so the check repeats until
    // it is there. The pointer from before the press is not used again.
    QTRY_VERIFY(view.bar()->findChild<ZarizoButton *>(QString::fromLatin1(step.shown)));
    EXPECT_EQ(tooltipOf(step.shown), QString::fromLatin1(step.tooltip));
  }
  // The same callback runs in both directions, for removing and for moving back, so two presses
  // give two calls.
  EXPECT_EQ(moved, 2);
}

// A mail the user sends into the open thread shows as sent, expanded; the
// mails that were there keep their state, and so do sent ones from before.
TEST_F(MailDetailScreenTest, AMailSentIntoTheOpenThreadOpensExpanded) {
  const auto dated = [](const char *id, const QStringList &labels, qint64 seconds) {
    Json json = FakeMailProviders::gmailMessage(QString::fromLatin1(id), QStringLiteral("t1"), labels,
                                                QStringLiteral("Notes"), seconds);
    // The first header is overwritten with the user's own address, so the mail comes from the
    // user, as one with the label SENT would.
    json["payload"]["headers"][0]["value"] = me.toStdString();
    MailEntityFields fields;
    fields.gmailMessage = GmailMessage::fromJson(JsonView(json));
    fields.hostEmail = me;
    return MailEntity(fields);
  };
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // A sent mail from a day earlier, 86400 seconds, is there when the view opens. It has to stay
  // folded, which shows that the label SENT alone does not unfold a mail.
  const MailEntity older = dated("m-sent-before", {"SENT"}, now - 86400);
  thread = {older, mail("m0", {"INBOX"})};
  auto screen = open(thread, QStringLiteral("m0"));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_collapsed:m-sent-before")));
  // Dated a minute ahead, so it is later than the moment the view was opened however long the test
  // has taken.
  thread << dated("m-reply", {"SENT"}, now + 60);
  screen->refresh();
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:m-reply")));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("body:m-reply")));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_collapsed:m-sent-before")));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:m0")));
}

// In a narrow pane the sender gives way: the date stays whole and inside.
TEST_F(MailDetailScreenTest, TheDateOfAnExpandedCardIsNotCutInANarrowPane) {
  auto screen = open({mail("m0", {"INBOX"}), mail("m1", {"INBOX"})}, QStringLiteral("m1"));
  screen->setExpanded(QStringLiteral("m0"), true);
  // The same screen is resized from 600 to 380, so the cards have to give way after they were
  // first laid out, and not only when they are built narrow.
  for (const int width : {600, 380}) {
    SCOPED_TRACE(width);
    screen->resize(width, 800);
    QCoreApplication::processEvents();
    for (const char *id : {"m0", "m1"}) {
      auto *date = screen->findChild<QLabel *>(QStringLiteral("mail_details_screen_date:") + id);
      ASSERT_TRUE(date) << id;
      const QRect inScreen(date->mapTo(screen.get(), QPoint(0, 0)), date->size());
      EXPECT_LE(inScreen.right(), screen->width()) << id;
      // A label narrower than the advance of its text would cut it, so the width is compared with
      // what the font needs for the whole date.
      EXPECT_GE(date->width(), date->fontMetrics().horizontalAdvance(date->text())) << id;
    }
  }
}

// A folded card reads a mail's text with one space between words, where the
// record keeps two for every blank run.
TEST(CollapsedCards, ShowOneSpaceBetweenWords) {
  // Between them the cases have line breaks between blocks, runs of blanks, a tab, a br element
  // and a blank at the end; each becomes one space or, at the end, nothing. The last body holds
  // only a blank, so the text falls back to the snippet of the fake message.
  const struct {
    const char *html;
    const char *shown;
  } cases[] = {
      {"<p>Hello</p>\n\n<p>big   world</p> ", "Hello big world"},
      {"<div>one\ttwo<br>three</div>", "one two three"},
      // No text: the account's own preview.
      {"<p> </p>", "Hello"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.html);
    const MailEntity m = mail("m0", {"INBOX"}, QString::fromUtf8(c.html));
    EXPECT_EQ(MailDetailScreen::collapsedSnippet(m), QString::fromUtf8(c.shown));
  }
}

// The lowest row of an image holding a pixel clearly darker than its corner.
int lowestInk(const QImage &image) {
  // The top left pixel stands for the background, so it must be free of text. Ink has to be more
  // than 60 grey levels darker: on white, 255, only values below 195 count, which leaves out faint
  // smoothing.
  const int paper = qGray(image.pixel(0, 0));
  // Scanning from the bottom means that the first match is the lowest one. The caller gets -1 when
  // nothing is dark enough.
  for (int y = image.height() - 1; y >= 0; --y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < paper - 60)
        return y;
  return -1;
}

// How far a line of `text` reaches below where a line of "xz" (letters that
// stand on the baseline) ends, drawn with room to spare.
int reachBelowFlatLetters(const QFont &font, const QString &text) {
  // Both lines are drawn on the same baseline at y = 100, so the difference of their lowest rows
  // is the depth of the descenders alone. If the flat line ended at row 99 and the other at 104,
  // the result would be 5.
  const auto lowest = [&](const QString &line) {
    QImage image(600, 200, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled first; the white also serves as the
    // background that lowestInk() compares with.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(10, 100), line);
    p.end();
    return lowestInk(image);
  };
  return lowest(text) - lowest(QStringLiteral("xz xz"));
}

// A folded mail shows two whole lines of its text at every text size: the
// second line keeps its descenders, and a line with taller characters from
// another font (Thai marks, Myanmar stacks) neither pushes the other out of
// the card nor is cut.
TEST_F(MailDetailScreenTest, AFoldedMailShowsBothLinesOfItsTextWhole) {
  const auto words = [](const QString &word, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
      out << word;
    return out.join(u' ');
  };
  // Eighty words are far more than two lines at this width, so the second line is full. These
  // letters have no descenders, which makes this card the measure for the others.
  const QString flat = words(QStringLiteral("xzz"), 80);
  const QString deep = words(QStringLiteral("gyp"), 80);
  // The Myanmar and Thai characters come first, so the taller line is the first one and the plain
  // line below it is the one at risk of being pushed out.
  const QString tall = QStringLiteral("\u1019\u1004\u103A\u1039\u1002\u101C\u102C\u1015\u102B "
                                      "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 ") +
                       flat;
  // The fourth mail is the opened one, which leaves the three under test folded.
  auto screen = open({mail("flat", {"INBOX"}, QStringLiteral("<p>") + flat + QStringLiteral("</p>")),
                      mail("deep", {"INBOX"}, QStringLiteral("<p>") + deep + QStringLiteral("</p>")),
                      mail("tall", {"INBOX"}, QStringLiteral("<p>") + tall + QStringLiteral("</p>")),
                      mail("open", {"INBOX"})},
                     QStringLiteral("open"));
  // Sizes where the metrics' rounded line spacing is a pixel short of a
  // laid-out line of this machine's font.
  for (const double points : {10.5, 13.0}) {
    SCOPED_TRACE(points);
    QFont font = screen->font();
    font.setPointSizeF(points);
    // The font is set on the screen and reaches the cards from their parent, so the one screen can
    // be measured at both sizes.
    screen->setFont(font);
    QMap<QString, QImage> shown;
    // The pictures of the second pass replace those of the first, so the measurements use the
    // cards after any change of height has been applied.
    for (int pass = 0; pass < 2; ++pass) { // a card drawn once may grow to its text
      for (const QString &id : {QStringLiteral("flat"), QStringLiteral("deep"), QStringLiteral("tall")}) {
        auto *card = screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_collapsed:") + id);
        ASSERT_NE(card, nullptr) << id.toStdString();
        shown[id] = card->grab().toImage();
      }
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    }
    // The lowest ink of the flat card is the baseline of its second line, so adding the depth of
    // the descenders gives the row that the deep card must reach.
    const int flatBottom = lowestInk(shown["flat"]);
    ASSERT_GT(flatBottom, 0);
    // The descenders of the second line, to their ends.
    EXPECT_GE(lowestInk(shown["deep"]) - flatBottom, reachBelowFlatLetters(font, QStringLiteral("gyp gyp")));
    // The line under the taller one is drawn whole, as far above the card's
    // end as in a card of the main font alone.
    EXPECT_GT(shown["tall"].height(), shown["flat"].height());
    // The space left under the last line must be the same in both cards, to within a pixel. Had
    // the taller card not grown enough, its second line would lie closer to the end or be cut
    // there.
    EXPECT_NEAR(shown["tall"].height() - lowestInk(shown["tall"]), shown["flat"].height() - flatBottom, 1);
  }
}

} // namespace mail_detail_screen_test
} // namespace zarizo::test
