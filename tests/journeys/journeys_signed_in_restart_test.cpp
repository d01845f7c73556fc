// A signed-in user quits and starts the app again the next morning, when
// the kept access tokens have run out: every tab draws the account's data
// from the local cache before any service has answered (the session's
// refresh among them), and settles on the same data once they do.
#include "signed_in_world.h"

#include "features/inbox/presentation/inbox_list_screen.h"

#include <algorithm>

namespace zarizo::test {
namespace {

class RestartJourney : public SignedInJourney {
protected:
  static QStringList repeated(const QStringList &sorted) {
    QStringList twice;
    for (qsizetype i = 1; i < sorted.size(); ++i)
      if (sorted[i] == sorted[i - 1])
        twice << sorted[i];
    return twice;
  }
  // The kept session as the next morning finds it: its access token ran out
  // in the night (the refresh token still works).
  void ageKeptSession() {
    KeyringSessionStorage keyring(appKeyring());
    const QString key = BackendClient::defaultStorageKey(world_->backend().url());
    const std::optional<QString> kept = awaitTask(keyring.getItem(key));
    ASSERT_TRUE(kept) << "no session kept";
    auto session = backend_json::parse(kept->toUtf8());
    ASSERT_TRUE(session && session->is_object());
    (*session)["expires_at"] = Clock::instance().nowMs() / 1000 - 8 * 3600;
    ASSERT_TRUE(awaitTask(keyring.setItem(key, QString::fromUtf8(backend_json::dump(*session)))));
  }
  int sessionRefreshes() const {
    int n = 0;
    for (const auto &r : world_->backend().requestsTo(QStringLiteral("/auth/v1/token")))
      n += r.query.queryItemValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token");
    return n;
  }
};

constexpr TabType kAccountTabs[] = {TabType::home, TabType::task, TabType::mail, TabType::messages,
                                    TabType::calendar};

TEST_F(RestartJourney, AfterAQuitEveryTabDrawsTheCacheBeforeTheWorldAnswersAndSettlesOnTheSameData) {
  // An event of each provider's calendar that a guest changes after the restart.
  const QDate today = Clock::instance().now().date();
  const struct {
    WorldService provider;
    QString title;
    QString id;
  } guestEvents[] = {
      {WorldService::google, QStringLiteral("Planning with the Google guests"),
       world_->addEvent(WorldService::google, QStringLiteral("Planning with the Google guests"),
                        QDateTime(today, QTime(10, 0)), 60)},
      {WorldService::microsoft, QStringLiteral("Planning with the Outlook guests"),
       world_->addEvent(WorldService::microsoft, QStringLiteral("Planning with the Outlook guests"),
                        QDateTime(today, QTime(15, 0)), 60)},
  };
  signInAndConnect({QStringLiteral("connect_gmail"), QStringLiteral("connect_outlook_mail"),
                    QStringLiteral("connect_google_calendar"), QStringLiteral("connect_outlook_calendar"),
                    QStringLiteral("connect_slack")});
  if (HasFatalFailure())
    return;

  // Every tab shows the account's data from the world.
  std::map<TabType, QStringList> before;
  QString channel; // the conversation opened
  for (TabType tab : kAccountTabs) {
    SCOPED_TRACE(TabTypeX::name(tab).toStdString());
    openTab(tab);
    ASSERT_TRUE(waitFor([&] { return !readTab(tab).isEmpty(); }, 30000)) << describe();
    // Read once the tab stopped changing: every page has arrived.
    QStringList last;
    waitFor(
        [&] {
          const QStringList now = readTab(tab);
          return std::exchange(last, now) == now;
        },
        5000);
    if (tab == TabType::messages) {
      // A conversation open, so that its messages are cached too.
      for (const QString &entry : readTab(tab))
        if (channel.isEmpty() && entry.startsWith(QStringLiteral("channel ")))
          channel = entry.mid(8);
      click(byName(channel));
      ASSERT_TRUE(
          waitFor([&] { return readTab(tab).join(u' ').contains(QStringLiteral("message ")); }, 20000))
          << describe();
    }
    before[tab] = readTab(tab);
    // Ids are listed once (a repeating task or event shows on each of its days).
    if (tab == TabType::mail || tab == TabType::messages) {
      EXPECT_EQ(repeated(before[tab]), QStringList()) << "listed twice";
    }
    screenshot(QStringLiteral("restart-before-") + TabTypeX::name(tab));
  }

  // Quit, and start again the next morning while no service answers. The
  // tokens that last an hour have run out, here and at the services (a
  // Slack token does not expire).
  std::size_t answered = 0;
  std::size_t asked = 0;
  std::size_t googleBefore = 0;
  int refreshesBefore = 0;
  // What the home page's first frame holds: the cached inbox rows and
  // events are on it, not a frame or two later.
  std::optional<QStringList> firstHomeEvents;
  std::size_t firstInboxRows = 0;
  atFirstFrame_ = [&] {
    firstHomeEvents = readTab(TabType::home);
    if (auto *inbox = window_->findChild<InboxListScreen *>())
      firstInboxRows = inbox->model().navigationInboxes().size();
    if (const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR"); !dir.isEmpty())
      window_->grab().save(dir + QStringLiteral("/journey-restart-first-frame.png"));
  };
  quitAndStartAgain([&] {
    ageKeptSession();
    for (WorldService s : {WorldService::backend, WorldService::google, WorldService::microsoft})
      world_->expireTokens(s);
    refreshesBefore = sessionRefreshes();
    WorldFault hold;
    hold.hold = true;
    for (WorldService s :
         {WorldService::backend, WorldService::google, WorldService::microsoft, WorldService::slack})
      world_->setFault(s, hold);
    answered = world_->answersWritten();
    googleBefore = world_->google().requests().size();
    asked = world_->backend().requests().size() + world_->google().requests().size() +
            world_->microsoft().requests().size() + world_->slack().server().requests().size();
  });
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(waitFor(
      [&] { return authStateListenable().value() && byName(QStringLiteral("authScreen")) == nullptr; },
      10000))
      << describe();

  ASSERT_TRUE(waitFor([&] { return firstHomeEvents.has_value(); })) << "no first frame";
  EXPECT_FALSE(firstHomeEvents->isEmpty()) << "the home calendar's first frame is empty";
  EXPECT_GT(firstInboxRows, 0u) << "the home inbox's first frame is empty";
  for (const QString &entry : *firstHomeEvents)
    EXPECT_TRUE(before[TabType::home].contains(entry)) << entry.toStdString();

  // The first frame of each tab holds what the cache kept, all of it from
  // the last run and none of it answered by the world yet.
  for (TabType tab : kAccountTabs) {
    SCOPED_TRACE(TabTypeX::name(tab).toStdString());
    openTab(tab);
    if (tab == TabType::messages) {
      click(byName(channel));
      // The cached page and its authors are read from the disk.
      waitFor([&] { return readTab(tab).join(u' ').contains(QStringLiteral("message ")); }, 10000);
    }
    const QStringList cached = readTab(tab);
    EXPECT_FALSE(cached.isEmpty()) << describe();
    if (tab == TabType::messages) {
      EXPECT_TRUE(cached.join(u' ').contains(QStringLiteral("message ")))
          << "the open conversation's messages";
    }
    if (tab == TabType::mail || tab == TabType::messages) {
      EXPECT_EQ(repeated(cached), QStringList()) << "listed twice";
    }
    for (const QString &entry : cached)
      EXPECT_TRUE(before[tab].contains(entry)) << entry.toStdString();
    EXPECT_EQ(world_->answersWritten(), answered);
    screenshot(QStringLiteral("restart-cached-") + TabTypeX::name(tab));
  }
  // The app did ask: the cache, not a quiet app, drew the tabs.
  const std::size_t askedNow = world_->backend().requests().size() + world_->google().requests().size() +
                               world_->microsoft().requests().size() +
                               world_->slack().server().requests().size();
  EXPECT_GT(askedNow, asked);
  EXPECT_EQ(world_->answersWritten(), answered);
  // The session's refresh is under way, once, behind the painted tabs.
  EXPECT_EQ(sessionRefreshes(), refreshesBefore + 1);
  EXPECT_TRUE(authStateListenable().value());

  // The world answers; every tab settles on what it showed before the quit.
  const std::size_t googleAsked = world_->google().requests().size();
  world_->clearFaults();
  for (TabType tab : kAccountTabs) {
    SCOPED_TRACE(TabTypeX::name(tab).toStdString());
    openTab(tab);
    EXPECT_TRUE(waitFor([&] { return readTab(tab) == before[tab]; }, 30000))
        << readTab(tab).join(u'|').toStdString() << "\nbefore: " << before[tab].join(u'|').toStdString()
        << "\nasked of Google since the start (" << googleAsked - googleBefore << " while held): " << [&] {
             QStringList paths;
             for (std::size_t i = googleBefore; i < world_->google().requests().size(); ++i)
               paths << world_->google().requests()[i].path;
             return paths.join(u' ').toStdString();
           }();
    screenshot(QStringLiteral("restart-settled-") + TabTypeX::name(tab));
  }
  EXPECT_GT(world_->answersWritten(), answered);
  // Every call of the start waited on that one refresh.
  EXPECT_EQ(sessionRefreshes(), refreshesBefore + 1);
  EXPECT_TRUE(authStateListenable().value());

  // A guest's change is told through the channels the last run opened or
  // this one renewed, and shows.
  openTab(TabType::calendar);
  for (const auto &event : guestEvents) {
    SCOPED_TRACE(event.title.toStdString());
    const QString renamed = event.title + QStringLiteral(" (moved after the restart)");
    if (event.provider == WorldService::google)
      ASSERT_TRUE(world_->guestRenamesGoogleEvent(event.id, renamed));
    else
      ASSERT_TRUE(world_->guestRenamesOutlookEvent(event.id, renamed));
    EXPECT_TRUE(waitFor([&] { return readTab(TabType::calendar).contains(renamed); }, 20000))
        << readTab(TabType::calendar).join(u'|').toStdString();
  }
}

} // namespace
} // namespace zarizo::test
