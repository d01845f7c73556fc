// A person's signed-in sessions against the whole world on this machine: the
// hosted backend, Google, Microsoft and Slack as zarizo-local-world plays
// them, seeded with one user's accounts. The window is driven only by keys
// and clicks; what the world received is read back from the world itself.
#include "journey_world.h"

#include "app/bootstrap.h"
#include "app/container_switcher.h"
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "features/task/infrastructure/db_task_datasource.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "platform/backend/keyring_session_storage.h"
#include "platform/crypto/salted_aes.h"
#include "support/local_world/local_world.h"

#include "features/common/api/system_browser_sign_in.h"

#include <QDesktopServices>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScrollArea>

namespace zarizo::test {

// The system browser as a person uses it: the app opens the provider's
// sign-in page, the person presses "Allow", the browser follows the
// redirects and, at the app's own callback address, hands it to the app as
// the desktop's URL-scheme handler would.
class BrowserStandIn : public QObject {
  Q_OBJECT
public:
  BrowserStandIn() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
  }
  ~BrowserStandIn() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  QList<QUrl> opened;
  QList<QUrl> handedOver;
  QStringList errors;

public Q_SLOTS:
  void openUrl(const QUrl &url) {
    opened << url;
    get(url, [this, url](QNetworkReply *page) {
      static const QRegularExpression approve(QStringLiteral("id=\"approve\"[^>]*href=\"([^\"]+)\"|"
                                                             "href=\"([^\"]+)\"[^>]*id=\"approve\""));
      const QRegularExpressionMatch m = approve.match(QString::fromUtf8(page->readAll()));
      if (!m.hasMatch()) {
        errors << QStringLiteral("no Allow link on ") + url.toString();
        return;
      }
      QString href = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
      href.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      follow(url.resolved(QUrl(href)), 0);
    });
  }

private:
  void get(const QUrl &url, std::function<void(QNetworkReply *)> then) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, then] {
      reply->deleteLater();
      then(reply);
    });
  }
  // Follows the web's redirects; the first address that is not the web's
  // is the app's callback.
  void follow(const QUrl &url, int hops) {
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
      handedOver << url;
      if (!SystemBrowserSignIn::deliverCallback(url))
        errors << QStringLiteral("no sign-in waited for ") + url.toString();
      return;
    }
    if (hops > 5) {
      errors << QStringLiteral("too many redirects at ") + url.toString();
      return;
    }
    get(url, [this, url, hops](QNetworkReply *reply) {
      const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
      if (next.isEmpty()) {
        errors << QStringLiteral("%1 answered %2 without a redirect")
                      .arg(url.toString())
                      .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        return;
      }
      follow(url.resolved(next), hops + 1);
    });
  }
  QNetworkAccessManager network_;
};

namespace {

// A signed-in window arms the application's periodic update check; the
// reactions holding it live until the process ends. The system clock (and
// its timers) must be made before them so that it is still there when they
// stop the check at exit, after the journeys' virtual clocks are gone.
const bool systemClockOutlivesTheReactions = [] {
  Clock::instance().cancelTimer(0);
  return true;
}();

QCoro::Task<std::shared_ptr<ProviderContainer>> theSignedOutContainer(std::shared_ptr<ProviderContainer> c) {
  co_return c;
}

class SignedInJourney : public JourneyWorld {
protected:
  void SetUp() override {
    JourneyWorld::SetUp();
    if (HasFatalFailure())
      return;
    // As the application does: every change of the signed-in flag builds a
    // new container, and the window moves onto it once it is ready.
    std::shared_ptr<ProviderContainer> first = container_;
    switcher_ = std::make_unique<ContainerSwitcher>(
        false, [first] { return theSignedOutContainer(first); }, &createProviderContainer);
    QObject::connect(switcher_.get(), &ContainerSwitcher::currentChanged, [this] { adoptContainer(); });
    switcher_->start();
    signedInSub_ =
        authStateListenable().listen([this](bool, bool signedIn) { switcher_->onSignedInChanged(signedIn); });
  }
  void adoptContainer() {
    std::shared_ptr<ProviderContainer> next = switcher_->current();
    if (!next || next == container_)
      return;
    keepAuth_.cancel();
    container_ = next;
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    app_->setContainer(container_);
    // The replaced container goes once the window has drawn the new one.
    QTimer::singleShot(50, switcher_.get(), [s = switcher_.get()] { s->retireReplaced(); });
  }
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
    // No session of an earlier journey's world is left in the app's keyring.
    KeyringSessionStorage keyring(appKeyring());
    for (const QString &key : {BackendClient::defaultStorageKey(world_->backend().url()),
                               BackendClient::debugStorageKey(world_->backend().url())})
      awaitTask(keyring.removeItem(key));
    ProviderContainer starting;
    starting.read(supabaseProvider);
    awaitTask(BackendClient::instance()->waitUntilReady());
    starting.dispose();
  }
  void TearDown() override {
    signedInSub_.cancel();
    JourneyWorld::TearDown();
    switcher_.reset();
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

  std::unique_ptr<LocalWorld> world_;
  std::unique_ptr<ContainerSwitcher> switcher_;
  Subscription signedInSub_;
};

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
  BrowserStandIn browser;
  key(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("integration")) != nullptr; })) << describe();
  click(byName(QStringLiteral("integration")));

  struct Case {
    QString button, address;
  };
  for (const Case &c :
       {Case{QStringLiteral("connect_gmail"), QString::fromLatin1(LocalWorld::gmailAddress)},
        Case{QStringLiteral("connect_outlook_mail"), QString::fromLatin1(LocalWorld::outlookAddress)}}) {
    SCOPED_TRACE(c.button.toStdString());
    ASSERT_TRUE(waitFor([&] { return byName(c.button) != nullptr; })) << describe();
    const qsizetype before = browser.handedOver.size();
    const qsizetype openedBefore = browser.opened.size();
    const qsizetype accountsBefore = shown<QWidget>([](QWidget *w) {
                                       return w->objectName() == QStringLiteral("integrationAccount");
                                     }).size();
    click(byName(c.button));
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
    // The app spent the code at the provider's token endpoint.
    const QString tokenPath = c.button == QStringLiteral("connect_gmail")
                                  ? QStringLiteral("/token")
                                  : QStringLiteral("/common/oauth2/v2.0/token");
    FakeHttpServer &provider =
        c.button == QStringLiteral("connect_gmail") ? world_->google() : world_->microsoft();
    EXPECT_TRUE(waitFor([&] { return !provider.requestsTo(tokenPath).empty(); }, 20000));
    // The page lists the connected account under its provider.
    EXPECT_TRUE(waitFor(
        [&] {
          return shown<QWidget>([](QWidget *w) {
                   return w->objectName() == QStringLiteral("integrationAccount");
                 }).size() > accountsBefore;
        },
        20000))
        << describe();
    screenshot(QStringLiteral("signed-in-connect-") + c.button);
  }
  screenshot(QStringLiteral("signed-in-integrations"));
}

} // namespace
} // namespace zarizo::test

#include "signed_in_journey_test.moc"
