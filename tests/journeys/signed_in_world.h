#pragma once

// A person's signed-in sessions against the whole world on this machine: the
// hosted backend, Google, Microsoft and Slack as zarizo-local-world plays
// them, seeded with one user's accounts. The window is driven only by keys
// and clicks; what the world received is read back from the world itself.
#include "journey_world.h"

#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "config/database/local_db.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_screen.h"
#include "features/task/infrastructure/db_task_datasource.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "platform/backend/keyring_session_storage.h"
#include "platform/crypto/salted_aes.h"
#include "platform/host/app_paths.h"
#include "platform/keyring/keyring.h"
#include "support/browser_stand_in.h"
#include "support/local_world/local_world.h"

#include "features/auth/presentation/auth_browser_sign_in.h"
#include "features/common/api/system_browser_sign_in.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScrollArea>

namespace zarizo::test {

// What the desktop does with the app's callback address: a provider's goes
// to the sign-in that waits for it; the app's own sign-in address goes to the
// sign-in screens, as the app's callback channel hands it on, and nobody need
// wait for it.
inline bool handOverCallback(const QUrl &url) {
  if (SystemBrowserSignIn::deliverCallback(url))
    return true;
  AuthCallbackHub::instance().deliver(url);
  return isLoginCallbackUrl(url);
}

class SignedInJourney : public JourneyWorld {
protected:
  void beforeWindow() override {
    LocalWorldOptions options;
    options.seed = 7;
    options.mailThreads = 40;
    options.events = 30;
    options.channels = 4;
    options.messagesPerChannel = 20;
    options.tasks = 10;
    // Around the day the window's clock shows.
    options.now = Clock::instance().now();
    // The titles are sealed with the key this process opens them with.
    options.encryptionKey = QStringLiteral("test-passphrase");
    world_ = std::make_unique<LocalWorld>(options);

    // The deployment names the world's addresses, as zarizo-local-world
    // writes them beside the shipped configuration.
    const QString configPath = AssetBundle::instance().root() + QStringLiteral("/config/config.json");
    QFile in(configPath);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const Json shipped = json::parse(in.readAll());
    in.close();
    QFile out(configPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Json deployment = world_->deploymentConfig(shipped);
    deployment["encryptAESKey"] = "test-passphrase";
    out.write(QByteArray::fromStdString(deployment.dump(2)));
    out.close();
    AssetBundle::instance().clearCache();

    // The application's own backend client, as every new container makes
    // it: the deployment's addresses, the session kept in the app's keyring
    // (where the next container's client finds it again).
    BackendClient::disposeInstance();
    drainEvents();
    // A sign-out empties the app's own database, the one its screens fill.
    authRepositoryServices().localDb = []() -> LocalDb & { return appLocalDb(); };
    // Each journey is a machine of its own: nothing an earlier journey's
    // user left in the process's local database (connected accounts,
    // cached lists) is there.
    awaitTask(appLocalDb().clear());
    // No session of an earlier journey's world is left in the app's keyring.
    KeyringSessionStorage keyring(appKeyring());
    for (const QString &key : {BackendClient::defaultStorageKey(world_->backend().url()),
                               BackendClient::debugStorageKey(world_->backend().url())})
      awaitTask(keyring.removeItem(key));
    startBackendClient();
  }
  void startBackendClient() {
    ProviderContainer starting;
    starting.read(supabaseProvider);
    // The start reads the kept session and nothing more: it never waits on
    // a service, however long that takes to answer.
    const bool ready = waitFor([] { return BackendClient::instance()->auth().isInitialized(); }, 10000);
    starting.dispose();
    ASSERT_TRUE(ready) << "the start waits on the network";
  }
  // The user quits with the window's own key (Ctrl+W), and the program
  // starts again on the same machine: the same local database and keyring,
  // nothing else of the last run kept. `beforeStart` runs between the two
  // (the world set up for the new start).
  void quitAndStartAgain(const std::function<void()> &beforeStart = {}) {
    key(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !window_->isVisible(); })) << describe();
    // As the application's window does as it closes: the cache writes
    // still batched are written.
    ASSERT_TRUE(flushCacheBeforeExit());
    closeWindow();
    BackendClient::disposeInstance();
    drainEvents();
    auth_testing::resetAuthRepositoryState();
    authStateListenable().setValue(false);
    if (beforeStart)
      beforeStart();
    if (HasFatalFailure())
      return;
    startBackendClient();
    if (HasFatalFailure())
      return;
    openWindow();
    if (HasFatalFailure())
      return;
    // Signed in, the window moves onto the signed-in container; the kept
    // session is read at once, so the move may come before the window has
    // shown.
    ASSERT_TRUE(
        waitFor([&] { return authStateListenable().value() && container_ != openedOn_.lock(); }, 10000))
        << describe();
    // The splash gives way to the main screen.
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("tab_home")) != nullptr; }, 10000)) << describe();
  }
  void TearDown() override {
    JourneyWorld::TearDown();
    world_.reset();
  }

  // The seeded tasks' titles, as the user wrote them.
  QStringList seededTaskTitles() const {
    QStringList titles;
    for (const BackendJson &row : world_->backend().rows(QStringLiteral("tasks")))
      titles << Utils::decryptSaltedAes(QString::fromStdString(row.value("title", std::string())),
                                        QStringLiteral("test-passphrase"));
    return titles;
  }
  QStringList sampleTitles() const {
    QStringList titles;
    for (const Json &row : sampleTaskRows())
      titles << QString::fromStdString(row.value("title", std::string()));
    return titles;
  }
  std::size_t taskReads() const {
    std::size_t n = 0;
    for (const FakeRequest &r : world_->backend().requests())
      n += r.method == "GET" && r.path == QStringLiteral("/rest/v1/tasks");
    return n;
  }
  // What the home calendar draws on its page (the onboarding cards and the
  // account's tasks).
  QStringList homeCalendarSubjects() const {
    QStringList subjects;
    auto *home = window_->findChild<TaskCalendarScreen *>();
    TimedItemLayer *layer = home ? home->calendar().pager().page(0)->itemLayer() : nullptr;
    if (!layer || !layer->layout())
      return subjects;
    for (const ItemPlacement *v : layer->layout()->views())
      if (!v->reusable && v->appointment)
        subjects << v->appointment->subject;
    return subjects;
  }
  // This machine's first start for the account greets it; "Get started".
  void passWelcome() {
    ASSERT_TRUE(waitFor([&] { return byText(QStringLiteral("Get started")) != nullptr; }, 10000))
        << describe();
    click(byText(QStringLiteral("Get started")));
    ASSERT_TRUE(waitFor([&] { return byText(QStringLiteral("Get started")) == nullptr; })) << describe();
    screenshot(QStringLiteral("signed-in-welcomed"));
  }
  // What a tab shows of the account, each entry as often as it is listed.
  QStringList readTab(TabType tab) const {
    QStringList out;
    switch (tab) {
    case TabType::home:
      for (TaskCalendarScreen *screen : shown<TaskCalendarScreen>())
        out << subjectsOn(screen->calendar());
      break;
    case TabType::task: {
      const QStringList tasks = seededTaskTitles();
      for (QWidget *w : shown<QWidget>([&](QWidget *w) { return tasks.contains(shownText(w)); }))
        out << shownText(w);
      break;
    }
    case TabType::mail:
      for (MailListScreen *list : shown<MailListScreen>())
        for (const MailEntity &m : list->rows())
          out << m.id().value_or(QString());
      break;
    case TabType::messages:
      for (MessageScreen *screen : shown<MessageScreen>()) {
        for (const MessageChannelEntity &c : screen->lists().channels)
          out << QStringLiteral("channel ") + c.id();
        for (const MessageChannelEntity &c : screen->lists().dms)
          out << QStringLiteral("dm ") + c.id();
      }
      for (MessageListScreen *conversation : shown<MessageListScreen>())
        for (const MessageListRow &row : conversation->rows())
          if (row.kind == MessageListRowKind::message)
            out << QStringLiteral("message ") + row.id;
      break;
    case TabType::calendar:
      for (CalendarScreen *screen : shown<CalendarScreen>())
        out << subjectsOn(screen->calendar());
      break;
    default:
      break;
    }
    out.sort();
    return out;
  }
  // The timed and all-day items the calendar's shown page holds.
  static QStringList subjectsOn(ZarizoCalendar &calendar) {
    QStringList out;
    CalendarPage *page = calendar.pager().page(0);
    for (const auto *views : {&page->itemLayout().views(), &page->allDayLayout().views()})
      for (const ItemPlacement *v : *views)
        if (!v->reusable && v->appointment)
          out << v->appointment->subject;
    return out;
  }
  // Rows of the app's own local database, by table.
  std::map<QString, qint64> appRowCounts() { return localRowCounts(appLocalDb()); }
  // Every secret the app's keyring holds, by file, as the files under its
  // data folder hold them (no keyring service runs under the journeys).
  static std::map<QString, QByteArray> keyringFiles() {
    std::map<QString, QByteArray> files;
    const QString folder = Keyring::fallbackFolderIn(AppPaths::applicationSupport());
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly))
        files[QDir(folder).relativeFilePath(file.fileName())] = file.readAll();
    }
    return files;
  }
  bool showsAnyOf(const QStringList &texts) const {
    for (const QString &t : texts)
      if (showsTextContaining(t))
        return true;
    return false;
  }

  // The sign-in screen's e-mail form, from the side bar's entry.
  void openEmailForm() {
    QWidget *entry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (entry = byName(QStringLiteral("signInEntry"))) != nullptr; }))
        << describe();
    click(entry);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("login_email")) != nullptr; })) << describe();
    click(byName(QStringLiteral("login_email")));
    ASSERT_TRUE(waitFor([&] { return byName<QLineEdit>(QStringLiteral("email")) != nullptr; })) << describe();
  }
  // One field of the form, clicked and typed into as a person types.
  void typeInto(const QString &field, const QString &text) {
    QLineEdit *edit = byName<QLineEdit>(field);
    ASSERT_NE(edit, nullptr) << field.toStdString() << describe();
    click(edit);
    type(text);
    EXPECT_EQ(edit->text(), text) << field.toStdString();
  }
  // The sign-in screen, the e-mail form, the account's address and password
  // (the world's user unless given) typed, and the button.
  void signInWithEmail(const QString &address = QString::fromLatin1(LocalWorld::userEmail),
                       const QString &secret = QString::fromLatin1(LocalWorld::userPassword)) {
    openEmailForm();
    if (HasFatalFailure())
      return;
    typeInto(QStringLiteral("email"), address);
    typeInto(QStringLiteral("password"), secret);
    click(byName(QStringLiteral("emailColoredButton")));
    ASSERT_TRUE(waitFor([&] { return authStateListenable().value(); }, 20000)) << describe();
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("authScreen")) == nullptr; }, 10000))
        << describe();
  }
  // Settings, General, the account's "Sign out" below the page's fold, and
  // the signed-out shell with its sign-in entry.
  void signOutFromSettings() {
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general")) != nullptr; })) << describe();
    click(byName(QStringLiteral("general")));
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general_sign_out")) != nullptr; })) << describe();
    // Scrolled to, as a person scrolls.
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
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("signInEntry")) != nullptr; }, 10000))
        << describe();
    // The keyring keeps neither the session nor a sign-in's PKCE verifier.
    const QString sessionKey = QString::fromLatin1(
        QUrl::toPercentEncoding(BackendClient::defaultStorageKey(world_->backend().url())));
    for (const auto &[name, secret] : keyringFiles())
      EXPECT_FALSE(name.contains(sessionKey)) << name.toStdString();
  }

  // Signed in by e-mail and past the welcome screen.
  void signInAndWelcome() {
    signInWithEmail();
    if (HasFatalFailure())
      return;
    passWelcome();
  }

  // Signed in, welcomed, and on the Task tab with its list shown.
  void signInAndOpenTasks() {
    signInAndWelcome();
    if (HasFatalFailure())
      return;
    openTab(TabType::task);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; })) << describe();
  }

  // Signed in by e-mail, welcomed, and the given accounts connected through
  // the browser on the Integrations page; the settings window closed again.
  void signInAndConnect(const QStringList &buttons) {
    signInAndWelcome();
    if (HasFatalFailure())
      return;
    BrowserStandIn browser(&handOverCallback);
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("integration")) != nullptr; })) << describe();
    click(byName(QStringLiteral("integration")));
    for (const QString &button : buttons) {
      SCOPED_TRACE(button.toStdString());
      connectAccount(browser, button);
      if (HasFatalFailure())
        return;
    }
    screenshot(QStringLiteral("signed-in-integrations"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("integration")) == nullptr; })) << describe();
  }

  // The Integrations page's Connect button of one provider (the page is
  // open): the stand-in follows the world's sign-in page back to the app,
  // the app spends the code at the provider's token endpoint and the page
  // lists the new account.
  void connectAccount(BrowserStandIn &browser, const QString &button) {
    ASSERT_TRUE(waitFor([&] { return byName(button) != nullptr; })) << describe();
    const qsizetype before = browser.handedOver.size();
    const qsizetype openedBefore = browser.opened.size();
    const qsizetype accountsBefore = shown<QWidget>([](QWidget *w) {
                                       return w->objectName() == QStringLiteral("integrationAccount");
                                     }).size();
    click(byName(button));
    // Before a first connection a card explains the permission screen (the
    // home inbox's own card has a button of the same name: not that one).
    const auto permissionCard = [&]() -> QWidget * {
      for (QWidget *b : shown<QWidget>([](QWidget *w) { return w->objectName() == "tutorialButton"; })) {
        bool inInbox = false;
        for (QWidget *at = b; at; at = at->parentWidget())
          inInbox = inInbox || at->objectName() == QStringLiteral("InboxListArea");
        if (!inInbox)
          return b;
      }
      return nullptr;
    };
    if (waitFor([&] { return permissionCard() != nullptr || browser.opened.size() > openedBefore; }, 10000) &&
        permissionCard())
      click(permissionCard());
    ASSERT_TRUE(
        waitFor([&] { return browser.handedOver.size() > before || !browser.errors.isEmpty(); }, 20000))
        << describe();
    ASSERT_TRUE(browser.errors.isEmpty()) << browser.errors.join(u'\n').toStdString();
    // The code was spent at the provider's token endpoint (Slack's by the
    // backend's function its redirect lands on).
    const bool google = button.contains(QStringLiteral("gmail")) || button.contains(QStringLiteral("google"));
    const bool slack = button == QStringLiteral("connect_slack");
    const QString tokenPath = slack    ? QStringLiteral("/functions/v1/slack_auth")
                              : google ? QStringLiteral("/token")
                                       : QStringLiteral("/common/oauth2/v2.0/token");
    FakeHttpServer &provider = slack    ? world_->backend().server()
                               : google ? world_->google()
                                        : world_->microsoft();
    EXPECT_TRUE(waitFor([&] { return !provider.requestsTo(tokenPath).empty(); }, 20000));
    // The page lists the connected account under its provider.
    EXPECT_TRUE(waitFor(
        [&] {
          // A workspace is listed by its name and the user's e-mail.
          if (slack)
            return showsTextContaining(QStringLiteral("(") + QString::fromLatin1(LocalWorld::userEmail));
          return shown<QWidget>([](QWidget *w) {
                   return w->objectName() == QStringLiteral("integrationAccount");
                 }).size() > accountsBefore;
        },
        20000))
        << describe();
    screenshot(QStringLiteral("signed-in-connect-") + button);
  }

  std::unique_ptr<LocalWorld> world_;
};

} // namespace zarizo::test
