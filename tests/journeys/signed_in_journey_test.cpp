// A person's signed-in sessions against the whole world on this machine.
#include "signed_in_world.h"

#include "features/inbox/presentation/inbox_list_screen.h"

#include <QUrlQuery>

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

// The home inbox's strip opens with the same gap before its "Sort & Filter"
// button whether the pane was made for the signed-out samples or for the
// account that signs in: the strip is wider than the pane, yet starts unscrolled.
TEST_F(SignedInJourney, TheHomeInboxStripStartsAtItsGapSignedOutAndSignedIn) {
  const auto gapOfSortButton = [&]() -> std::optional<int> {
    for (InboxListScreen *pane : shown<InboxListScreen>())
      for (QWidget *b : pane->findChildren<QWidget *>(QStringLiteral("InboxSortFilterMenu")))
        if (seen(b))
          return b->mapTo(pane, QPoint(0, 0)).x();
    return std::nullopt;
  };
  ASSERT_TRUE(waitFor([&] { return gapOfSortButton().has_value(); })) << describe();
  settle(500);
  EXPECT_EQ(gapOfSortButton(), 16) << "signed out";
  screenshot(QStringLiteral("home-strip-signed-out"));
  signInAndWelcome();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(waitFor([&] { return gapOfSortButton().has_value(); }, 20000)) << describe();
  settle(1000);
  EXPECT_EQ(gapOfSortButton(), 16) << "signed in";
  screenshot(QStringLiteral("home-strip-signed-in"));
}

TEST_F(SignedInJourney, EverySignedInTabShowsTheAccountsDataAndSignOutLeavesNothing) {
  signInAndConnect({QStringLiteral("connect_gmail"), QStringLiteral("connect_google_calendar"),
                    QStringLiteral("connect_slack")});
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

  // Every other tab shows what the account holds in the world; an open
  // conversation's messages too.
  for (TabType tab : {TabType::task, TabType::mail, TabType::messages, TabType::calendar}) {
    SCOPED_TRACE(TabTypeX::name(tab).toStdString());
    openTab(tab);
    ASSERT_TRUE(waitFor([&] { return !readTab(tab).isEmpty(); }, 30000)) << describe();
    if (tab == TabType::messages) {
      QString channel;
      for (const QString &entry : readTab(tab))
        if (channel.isEmpty() && entry.startsWith(QStringLiteral("channel ")))
          channel = entry.mid(8);
      click(byName(channel));
      EXPECT_TRUE(
          waitFor([&] { return readTab(tab).join(u' ').contains(QStringLiteral("message ")); }, 20000))
          << describe();
    }
    screenshot(QStringLiteral("signed-in-") + TabTypeX::name(tab));
  }

  // Signed in, the account's lists are cached and its session kept here.
  const std::optional<AuthSession> session = BackendClient::instance()->auth().currentSession();
  ASSERT_TRUE(session.has_value());
  qint64 cachedRows = 0;
  for (const auto &[table, rows] : appRowCounts())
    cachedRows += rows;
  EXPECT_GT(cachedRows, 0);
  const auto holdsTheSession = [&] {
    for (const auto &[name, secret] : keyringFiles())
      if (secret.contains(session->refreshToken.toUtf8()))
        return true;
    return false;
  };
  EXPECT_TRUE(holdsTheSession());

  signOutFromSettings();
  if (HasFatalFailure())
    return;
  EXPECT_FALSE(showsAnyOf(tasks)) << describe();
  EXPECT_FALSE(showsTextContaining(QString::fromLatin1(LocalWorld::userEmail))) << describe();
  // Nothing of the user is left on the machine: no row in any table of the
  // local database, and no session, token or name of theirs in the keyring.
  settle(3000);
  for (const auto &[table, rows] : appRowCounts())
    EXPECT_EQ(rows, 0) << table.toStdString();
  const QList<QByteArray> theirs{session->refreshToken.toUtf8(), session->accessToken.toUtf8(),
                                 world_->userId().toUtf8(), QByteArray(LocalWorld::userEmail)};
  for (const auto &[name, secret] : keyringFiles())
    for (const QByteArray &mark : theirs)
      EXPECT_FALSE(secret.contains(mark)) << name.toStdString();
  // Nor a file of theirs in the cache folder (their mails' and chats' pictures).
  QStringList cached;
  for (QDirIterator it(AppPaths::cache(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
       it.hasNext();)
    cached << it.next();
  EXPECT_EQ(cached, QStringList());
  // The signed-out sample tasks never reached the account.
  for (const QString &title : seededTaskTitles())
    EXPECT_FALSE(sampleTitles().contains(title)) << title.toStdString();
}

// A new person signs up on the sign-up form; the world's confirmation mail
// holds the auth service's link, opened as the person's browser opens it: the
// service confirms the address and sends the browser on to the app's
// sign-in address, and the waiting screen signs in. Signed out, the same
// address and password sign in again, to the same account.
TEST_F(SignedInJourney, SignsUpConfirmsThroughTheMailsLinkThenSignsOutAndInAgain) {
  const QString address = QStringLiteral("new.person@zarizo.test");
  const QString secret = QStringLiteral("a-new-password-7");
  openEmailForm();
  if (HasFatalFailure())
    return;
  click(byName(QStringLiteral("signup")));
  ASSERT_TRUE(waitFor([&] { return byName<QLineEdit>(QStringLiteral("username")) != nullptr; }))
      << describe();
  typeInto(QStringLiteral("email"), address);
  typeInto(QStringLiteral("password"), secret);
  typeInto(QStringLiteral("username"), QStringLiteral("Nova"));
  click(byName(QStringLiteral("emailColoredButton")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("emailConfirmScreen")) != nullptr; }, 20000))
      << describe();
  screenshot(QStringLiteral("signed-up-waiting"));
  const std::optional<FakeAuthUser> account = world_->backend().userByEmail(address);
  ASSERT_TRUE(account.has_value());
  EXPECT_FALSE(account->confirmed);
  EXPECT_EQ(account->userMetadata.value("username", std::string()), "Nova");
  EXPECT_FALSE(authStateListenable().value());

  QUrl link;
  for (const FakeMail &mail : world_->backend().mails())
    if (mail.kind == QLatin1String("signup") && mail.email == address)
      link = mail.link;
  ASSERT_EQ(link.path(), QStringLiteral("/auth/v1/verify")) << link.toString().toStdString();
  BrowserStandIn browser(&handOverCallback);
  browser.visit(link);
  ASSERT_TRUE(waitFor([&] { return !browser.handedOver.isEmpty() || !browser.errors.isEmpty(); }, 20000));
  ASSERT_TRUE(browser.errors.isEmpty()) << browser.errors.join(u'\n').toStdString();
  EXPECT_TRUE(isLoginCallbackUrl(browser.handedOver.front()))
      << browser.handedOver.front().toString().toStdString();
  EXPECT_TRUE(QUrlQuery(browser.handedOver.front()).hasQueryItem(QStringLiteral("code")));
  ASSERT_TRUE(waitFor([&] { return authStateListenable().value(); }, 20000)) << describe();
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("authScreen")) == nullptr; }, 10000)) << describe();
  EXPECT_TRUE(world_->backend().userByEmail(address)->confirmed);
  const QString userId = account->id;
  EXPECT_EQ(container_->read(authControllerProvider)->state().id, userId);
  passWelcome();
  if (HasFatalFailure())
    return;

  signOutFromSettings();
  if (HasFatalFailure())
    return;
  EXPECT_FALSE(showsTextContaining(address)) << describe();
  signInWithEmail(address, secret);
  if (HasFatalFailure())
    return;
  EXPECT_EQ(container_->read(authControllerProvider)->state().id, userId);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("signInEntry")) == nullptr; })) << describe();
  // The welcome was this account's, once: its row says so on the second sign-in.
  EXPECT_TRUE(waitFor(
      [&] { return container_->read(authControllerProvider)->state().desktopAppOpened == true; }, 10000));
  settle(500);
  EXPECT_EQ(byText(QStringLiteral("Get started")), nullptr) << describe();
  screenshot(QStringLiteral("signed-in-again"));
}

// ---- changes both ways, and a failed save --------------------------------

// A task added by keyboard reaches the account in the world; one added while
// the backend fails is taken back, nothing of it left; a change made on
// another device shows without a restart.
TEST_F(SignedInJourney, ATaskReachesTheWorldAFailedOneIsTakenBackAndAChangeElsewhereShows) {
  signInAndOpenTasks();
  if (HasFatalFailure())
    return;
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
  signInAndOpenTasks();
  if (HasFatalFailure())
    return;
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

// A task ticked done on the task tab and a task given a daily repeat in the
// add row reach the world as rows that say so: the done one changes its
// status alone, the new one carries the rule as RRULE text.
TEST_F(SignedInJourney, ATickedTaskAndARepeatingTaskMadeInTheAddRowAreTheWorldsRows) {
  signInAndOpenTasks();
  if (HasFatalFailure())
    return;
  // A column's text, empty where it holds null.
  const auto textOf = [](const BackendJson &row, const char *column) {
    const auto it = row.find(column);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  const auto rowTitled = [&](const QString &title) -> std::optional<BackendJson> {
    for (const BackendJson &row : world_->backend().rows(QStringLiteral("tasks")))
      if (Utils::decryptSaltedAes(QString::fromStdString(row.value("title", std::string())),
                                  QStringLiteral("test-passphrase")) == title)
        return std::optional<BackendJson>(row);
    return std::nullopt;
  };
  // Ctrl+N, the title typed in the add row once it holds the keys.
  const auto openAddRow = [&](const QString &title) {
    key(Qt::Key_N, Qt::ControlModifier);
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = byName(QStringLiteral("TaskListAddTaskWidget"))) != nullptr; }))
        << describe();
    if (!waitFor(
            [&] { return QApplication::focusWidget() && row->isAncestorOf(QApplication::focusWidget()); },
            2000))
      click(row->findChild<QWidget *>(QStringLiteral("title")));
    type(title);
  };

  // Ticked: made first, then its box on the list clicked.
  const QString errand = QStringLiteral("Post the parcel");
  openAddRow(errand);
  if (HasFatalFailure())
    return;
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return rowTitled(errand).has_value(); }, 20000)) << describe();
  if (byName(QStringLiteral("TaskListAddTaskWidget")))
    key(Qt::Key_Escape);
  const BackendJson open = *rowTitled(errand);
  ASSERT_EQ(textOf(open, "status").toStdString(), "none");
  const QString id = textOf(open, "id");
  const auto box = [&]() -> QWidget * {
    for (QWidget *w : shown<QWidget>([&](QWidget *w) {
           return w->objectName().startsWith(QStringLiteral("task_list_element_widget.checkbox_button.") +
                                             id);
         }))
      return w;
    return nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return box() != nullptr; }, 10000)) << describe();
  click(box());
  EXPECT_TRUE(waitFor([&] { return textOf(*rowTitled(errand), "status") == QStringLiteral("done"); }, 20000))
      << rowTitled(errand)->dump();
  const BackendJson done = *rowTitled(errand);
  for (const char *kept : {"start_at", "end_at", "is_all_day", "rrule", "recurring_task_id", "owner_id"})
    EXPECT_EQ(done.value(kept, BackendJson()), open.value(kept, BackendJson())) << kept;
  EXPECT_GE(QDateTime::fromString(textOf(done, "updated_at"), Qt::ISODate),
            QDateTime::fromString(textOf(open, "updated_at"), Qt::ISODate));
  screenshot(QStringLiteral("signed-in-task-ticked"));

  // Repeating: the add row's repeat menu, "Daily", then Enter.
  const QString daily = QStringLiteral("Water the ferns");
  openAddRow(daily);
  if (HasFatalFailure())
    return;
  QWidget *row = byName(QStringLiteral("TaskListAddTaskWidget"));
  ASSERT_NE(row, nullptr) << describe();
  const auto repeat = [&]() -> QWidget * {
    QWidget *r = byName(QStringLiteral("TaskListAddTaskWidget"));
    QWidget *b = r ? r->findChild<QWidget *>(QStringLiteral("repeat")) : nullptr;
    return seen(b) ? b : nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return repeat() != nullptr; })) << "the add row offers no repeat" << describe();
  click(repeat());
  QWidget *choice = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      for (QWidget *w : top->findChildren<QWidget *>())
        if (w->isVisible() && !w->visibleRegion().isEmpty() &&
            (shownText(w) == QStringLiteral("Daily") || shownText(w) == QStringLiteral("Every day")))
          choice = w;
    return choice != nullptr;
  })) << describe();
  click(choice);
  ASSERT_TRUE(waitFor([&] {
    return repeat() != nullptr && byName(QStringLiteral("removeRepeat")) != nullptr;
  })) << describe();
  click(byName(QStringLiteral("TaskListAddTaskWidget"))->findChild<QWidget *>(QStringLiteral("title")));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return rowTitled(daily).has_value(); }, 20000)) << describe();
  const BackendJson repeating = *rowTitled(daily);
  EXPECT_EQ(textOf(repeating, "rrule"), QStringLiteral("RRULE:FREQ=DAILY")) << repeating.dump();
  EXPECT_EQ(textOf(repeating, "status"), QStringLiteral("none")) << repeating.dump();
  EXPECT_TRUE(repeating.value("recurring_task_id", BackendJson()).is_null()) << repeating.dump();
  EXPECT_FALSE(repeating.value("start_at", BackendJson()).is_null()) << repeating.dump();
  screenshot(QStringLiteral("signed-in-task-repeating"));
  if (byName(QStringLiteral("TaskListAddTaskWidget")))
    key(Qt::Key_Escape);

  // Its second day ticked on the list: that day is stored done on its own,
  // the series leaves it out and names it, and repeats on as before.
  const auto boxesOf = [&](const QString &title) {
    QList<QWidget *> boxes;
    for (QWidget *w : shown<QWidget>([](QWidget *w) {
           return w->objectName().startsWith(QStringLiteral("task_list_element_widget.checkbox_button."));
         }))
      for (QWidget *at = w->parentWidget(); at; at = at->parentWidget())
        if (at->inherits("zarizo::TaskListElementWidget")) {
          if (QWidget *t = at->findChild<QWidget *>(QStringLiteral("title")); t && shownText(t) == title)
            boxes << w;
          break;
        }
    std::sort(boxes.begin(), boxes.end(),
              [&](QWidget *a, QWidget *b) { return centreOf(a).y() < centreOf(b).y(); });
    return boxes;
  };
  ASSERT_TRUE(waitFor([&] { return boxesOf(daily).size() >= 2; }, 10000)) << describe();
  const QString seriesId = textOf(repeating, "id");
  const QDateTime seriesStart = QDateTime::fromString(textOf(repeating, "start_at"), Qt::ISODate);
  click(boxesOf(daily)[1]);
  const auto detached = [&]() -> std::optional<BackendJson> {
    for (const BackendJson &r : world_->backend().rows(QStringLiteral("tasks")))
      if (textOf(r, "recurring_task_id") == seriesId)
        return std::optional<BackendJson>(r);
    return std::nullopt;
  };
  ASSERT_TRUE(waitFor([&] { return detached().has_value(); }, 20000)) << describe();
  const BackendJson day = *detached();
  EXPECT_EQ(textOf(day, "status"), QStringLiteral("done")) << day.dump();
  EXPECT_TRUE(day.value("rrule", BackendJson()).is_null()) << day.dump();
  EXPECT_EQ(QDateTime::fromString(textOf(day, "start_at"), Qt::ISODate), seriesStart.addDays(1))
      << day.dump();
  EXPECT_TRUE(waitFor(
      [&] {
        const BackendJson series = *rowTitled(daily);
        const BackendJson edited = series.value("edited_recurrence_task_ids", BackendJson::array());
        const BackendJson excluded = series.value("excluded_recurrence_date", BackendJson::array());
        return edited.size() == 1 && edited[0] == day.value("id", BackendJson()) && excluded.size() == 1 &&
               QDateTime::fromString(QString::fromStdString(excluded[0].get<std::string>()), Qt::ISODate) ==
                   seriesStart.addDays(1);
      },
      20000))
      << rowTitled(daily)->dump();
  EXPECT_EQ(textOf(*rowTitled(daily), "rrule"), QStringLiteral("RRULE:FREQ=DAILY"));
  EXPECT_EQ(textOf(*rowTitled(daily), "status"), QStringLiteral("none"));
  screenshot(QStringLiteral("signed-in-task-day-ticked"));
}

// ---- connecting accounts through the browser ------------------------------

TEST_F(SignedInJourney, ConnectsGmailAndOutlookThroughTheBrowserStandIn) {
  signInAndConnect({QStringLiteral("connect_gmail"), QStringLiteral("connect_outlook_mail")});
}

} // namespace
} // namespace zarizo::test
