// A person's signed-in sessions against the whole world on this machine.
#include "signed_in_world.h"

namespace zarizo::test {
namespace {

TEST_F(SignedInJourney, EmailSignInThroughTheSignInScreenReachesTheSignedInShell) {
  signInWithEmail();
  if (HasFatalFailure())
    return;
  // The password grant reached the world once; the side bar now holds the
  // account's button in place of "Sign In".
  std::size_t grants = 0;
  for (const FakeRequest &r : world_->backend().requests())
    if (r.path == QStringLiteral("/auth/v1/token"))
      ++grants;
  EXPECT_EQ(grants, 1u);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("signInEntry")) == nullptr; })) << describe();
  screenshot(QStringLiteral("signed-in-home"));
}

TEST_F(SignedInJourney, EverySignedInTabShowsTheAccountsDataAndSignOutLeavesNothing) {
  signInWithEmail();
  if (HasFatalFailure())
    return;
  const QStringList tasks = seededTaskTitles();
  ASSERT_FALSE(tasks.isEmpty());
  // The home calendar holds the account's tasks, read from the world, and
  // none of the signed-out samples.
  EXPECT_TRUE(waitFor([&] { return taskReads() > 0; }, 20000));
  ASSERT_TRUE(waitFor([&] { return window_->findChild<TaskCalendarScreen *>() != nullptr; })) << describe();
  settle(500);
  for (const QString &subject : homeCalendarSubjects())
    EXPECT_FALSE(sampleTitles().contains(subject)) << subject.toStdString();

  passWelcome();
  if (HasFatalFailure())
    return;
  openTab(TabType::task);
  EXPECT_TRUE(waitFor([&] { return showsAnyOf(tasks); }, 20000))
      << tasks.join(u'|').toStdString() << describe();
  screenshot(QStringLiteral("signed-in-task"));

  key(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general")) != nullptr; })) << describe();
  click(byName(QStringLiteral("general")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general_sign_out")) != nullptr; })) << describe();
  // The account's buttons lie below the page's fold: scrolled to, as a person scrolls.
  QWidget *signOut = byName(QStringLiteral("general_sign_out"));
  for (QWidget *at = signOut; at; at = at->parentWidget())
    if (auto *area = qobject_cast<QScrollArea *>(at)) {
      area->ensureWidgetVisible(signOut);
      break;
    }
  settle(200);
  screenshot(QStringLiteral("signed-in-general"));
  click(byName(QStringLiteral("general_sign_out")));
  ASSERT_TRUE(waitFor([&] { return !authStateListenable().value(); }, 20000)) << describe();
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("signInEntry")) != nullptr; }, 10000)) << describe();
  EXPECT_FALSE(showsAnyOf(tasks)) << describe();
  EXPECT_FALSE(showsTextContaining(QString::fromLatin1(LocalWorld::userEmail))) << describe();
  EXPECT_EQ(localRowCount(), 0);
  // The signed-out sample tasks never reached the account.
  for (const QString &title : seededTaskTitles())
    EXPECT_FALSE(sampleTitles().contains(title)) << title.toStdString();
}

// ---- changes both ways, and a failed save --------------------------------

// A task added by keyboard reaches the account in the world; one added while
// the backend fails is taken back, nothing of it left; a change made on
// another device shows without a restart.
TEST_F(SignedInJourney, ATaskReachesTheWorldAFailedOneIsTakenBackAndAChangeElsewhereShows) {
  signInWithEmail();
  if (HasFatalFailure())
    return;
  passWelcome();
  if (HasFatalFailure())
    return;
  openTab(TabType::task);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; })) << describe();
  const auto addTask = [&](const QString &title) {
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) != nullptr; }))
        << describe();
    type(title);
    key(Qt::Key_Return);
  };
  const auto rowTitled = [&](const QString &title) -> std::optional<BackendJson> {
    for (const BackendJson &row : world_->backend().rows(QStringLiteral("tasks")))
      if (Utils::decryptSaltedAes(QString::fromStdString(row.value("title", std::string())),
                                  QStringLiteral("test-passphrase")) == title)
        return std::optional<BackendJson>(row);
    return std::nullopt;
  };

  const QString title = QStringLiteral("Buy oat milk");
  addTask(title);
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(waitFor([&] { return rowTitled(title).has_value(); }, 20000)) << describe();
  EXPECT_EQ(QString::fromStdString(rowTitled(title)->value("owner_id", std::string())), world_->userId());
  if (byName(QStringLiteral("TaskListAddTaskWidget")))
    key(Qt::Key_Escape);

  // The backend answers 500 to everything: the new task shows, then goes
  // with a message, and the world holds nothing of it.
  WorldFault failing;
  failing.status = 500;
  world_->setFault(WorldService::backend, failing);
  const QString doomed = QStringLiteral("Doomed errand");
  addTask(doomed);
  if (HasFatalFailure())
    return;
  EXPECT_TRUE(waitFor([&] { return showsTextContaining(QStringLiteral("could not be saved")); }, 20000))
      << describe();
  EXPECT_TRUE(waitFor([&] { return !showsTextContaining(doomed); }, 20000)) << describe();
  screenshot(QStringLiteral("signed-in-task-failed"));
  world_->clearFaults();
  if (byName(QStringLiteral("TaskListAddTaskWidget")))
    key(Qt::Key_Escape);
  EXPECT_FALSE(rowTitled(doomed).has_value());
  EXPECT_TRUE(showsText(title)) << describe();

  // Another device renames the task: the row change reaches the list.
  const BackendJson before = *rowTitled(title);
  BackendJson after = before;
  const QString renamed = QStringLiteral("Buy oat milk and bread");
  after["title"] = Utils::encryptSaltedAes(renamed, QStringLiteral("test-passphrase")).toStdString();
  ASSERT_TRUE(world_->backend().updateRowAsService(QStringLiteral("tasks"), after));
  world_->backend().publishChange(QStringLiteral("tasks"), FakeRealtime::Change::update, before, after);
  EXPECT_TRUE(waitFor([&] { return showsText(renamed); }, 20000)) << describe();
  screenshot(QStringLiteral("signed-in-task-renamed-elsewhere"));
}

// Faults a save gets through: an expired session is refreshed once and the
// save goes on; a 429 with Retry-After is waited out and the save arrives.
TEST_F(SignedInJourney, ASaveOutlastsAnExpiredSessionAndARateLimit) {
  signInWithEmail();
  if (HasFatalFailure())
    return;
  passWelcome();
  if (HasFatalFailure())
    return;
  openTab(TabType::task);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; })) << describe();
  const auto refreshes = [&] {
    std::size_t n = 0;
    for (const FakeRequest &r : world_->backend().requests())
      n += r.path == QStringLiteral("/auth/v1/token") &&
           r.query.queryItemValue(QStringLiteral("grant_type")) == QStringLiteral("refresh_token");
    return n;
  };
  const auto hasRow = [&](const QString &title) {
    for (const QString &t : seededTaskTitles())
      if (t == title)
        return true;
    return false;
  };
  struct Case {
    const char *title;
    std::function<void()> fault;
    std::size_t refreshesAfter;
  } cases[] = {
      {"After the session expired", [&] { world_->expireTokens(WorldService::backend); }, 1},
      {"After a rate limit",
       [&] {
         WorldFault limited;
         limited.status = 429;
         limited.retryAfterSeconds = 1;
         limited.remaining = 1;
         world_->setFault(WorldService::backend, limited);
       },
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    // Escape from the previous case's add row may leave the tab.
    if (tabNotifier().value() != TabType::task)
      openTab(TabType::task);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; })) << describe();
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) != nullptr; }))
        << describe();
    // Typed before the add row holds the focus, the letters would reach the
    // window's one-key shortcuts instead: a row left open by the previous
    // case keeps the focus elsewhere, so its title field is clicked.
    QWidget *row = byName(QStringLiteral("TaskListAddTaskWidget"));
    const auto focusedInRow = [&] {
      QWidget *focus = QApplication::focusWidget();
      return focus && row->isAncestorOf(focus);
    };
    if (!waitFor(focusedInRow, 2000)) {
      QWidget *title = row->findChild<QWidget *>(QStringLiteral("title"));
      ASSERT_NE(title, nullptr) << describe();
      click(title);
    }
    ASSERT_TRUE(waitFor(focusedInRow)) << describe();
    type(QString::fromLatin1(c.title));
    c.fault();
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return hasRow(QString::fromLatin1(c.title)); }, 30000)) << describe();
    EXPECT_EQ(refreshes(), c.refreshesAfter);
    EXPECT_TRUE(showsText(QString::fromLatin1(c.title))) << describe();
    EXPECT_FALSE(showsTextContaining(QStringLiteral("could not be saved"))) << describe();
    if (byName(QStringLiteral("TaskListAddTaskWidget")))
      key(Qt::Key_Escape);
  }
  world_->clearFaults();
}

// ---- connecting accounts through the browser ------------------------------

TEST_F(SignedInJourney, ConnectsGmailAndOutlookThroughTheBrowserStandIn) {
  signInWithEmail();
  if (HasFatalFailure())
    return;
  passWelcome();
  if (HasFatalFailure())
    return;
  BrowserStandIn browser(&SystemBrowserSignIn::deliverCallback);
  key(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("integration")) != nullptr; })) << describe();
  click(byName(QStringLiteral("integration")));

  for (const QString &button : {QStringLiteral("connect_gmail"), QStringLiteral("connect_outlook_mail")}) {
    SCOPED_TRACE(button.toStdString());
    connectAccount(browser, button);
    if (HasFatalFailure())
      return;
  }
  screenshot(QStringLiteral("signed-in-integrations"));
}

} // namespace
} // namespace zarizo::test
