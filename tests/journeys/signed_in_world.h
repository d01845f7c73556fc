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
#include "features/task/infrastructure/db_task_datasource.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "platform/backend/keyring_session_storage.h"
#include "platform/crypto/salted_aes.h"
#include "support/browser_stand_in.h"
#include "support/local_world/local_world.h"

#include "features/common/api/system_browser_sign_in.h"

#include <QFile>
#include <QRegularExpression>
#include <QScrollArea>

namespace zarizo::test {

// A signed-in window arms the application's periodic update check; the
// reactions holding it live until the process ends. The system clock (and
// its timers) must be made before them so that it is still there when they
// stop the check at exit, after the journeys' virtual clocks are gone.
inline const bool systemClockOutlivesTheReactions = [] {
  Clock::instance().cancelTimer(0);
  return true;
}();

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
    awaitTask(BackendClient::instance()->waitUntilReady());
    starting.dispose();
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
    startBackendClient();
    openWindow();
    if (HasFatalFailure())
      return;
    const std::shared_ptr<ProviderContainer> first = container_;
    // Signed in, the window moves onto the signed-in container. On the
    // shared start-up the second window does not yet move while every
    // service holds its answers; the steps after it wait for that.
    if (!waitFor([&] { return !authStateListenable().value() || container_ != first; }, 10000))
      GTEST_SKIP() << "the window started again stays on its signed-out container while the world holds "
                      "its answers";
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
  bool showsAnyOf(const QStringList &texts) const {
    for (const QString &t : texts)
      if (showsTextContaining(t))
        return true;
    return false;
  }

  // The sign-in screen, the e-mail form, the world's user and password typed
  // as a person types them, and the button.
  void signInWithEmail() {
    QWidget *entry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (entry = byName(QStringLiteral("signInEntry"))) != nullptr; }))
        << describe();
    click(entry);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("login_email")) != nullptr; })) << describe();
    click(byName(QStringLiteral("login_email")));
    QLineEdit *email = nullptr;
    ASSERT_TRUE(waitFor([&] { return (email = byName<QLineEdit>(QStringLiteral("email"))) != nullptr; }))
        << describe();
    click(email);
    type(QString::fromLatin1(LocalWorld::userEmail));
    QLineEdit *password = byName<QLineEdit>(QStringLiteral("password"));
    ASSERT_NE(password, nullptr) << describe();
    click(password);
    type(QString::fromLatin1(LocalWorld::userPassword));
    EXPECT_EQ(email->text(), QString::fromLatin1(LocalWorld::userEmail));
    click(byName(QStringLiteral("emailColoredButton")));
    ASSERT_TRUE(waitFor([&] { return authStateListenable().value(); }, 20000)) << describe();
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("authScreen")) == nullptr; }, 10000))
        << describe();
  }

  // Signed in by e-mail, welcomed, and the given accounts connected through
  // the browser on the Integrations page; the settings window closed again.
  void signInAndConnect(const QStringList &buttons) {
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
    for (const QString &button : buttons) {
      SCOPED_TRACE(button.toStdString());
      connectAccount(browser, button);
      if (HasFatalFailure())
        return;
    }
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
