// 100,000 chat rows, the members and conversations of ten workspaces,
// written through the local chat store and read back one workspace at a
// time, as the chat lists and the mention search read them.
// The chat records first: their hashing must see Qt's qHash overloads
// before the database rows declare their own.
#include "features/message/infrastructure/db_message_datasource.h"

#include "config/database/local_db.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zarizo;

namespace {

constexpr int kWorkspaces = 10;
constexpr int kPerKind = 5000; // conversations and members of each workspace

QString teamOf(int w) {
  return QStringLiteral("T%1").arg(w, 4, 10, QLatin1Char('0'));
}

struct Lists {
  ByTeam<MessageChannelEntity> channels;
  ByTeam<MessageMemberEntity> members;
  QMap<QString, MessageTeamEntity> teams;
};

const Lists &lists() {
  static const Lists built = [] {
    Lists l;
    for (int w = 0; w < kWorkspaces; ++w) {
      const QString team = teamOf(w);
      MessageTeamEntity t;
      t.slackTeam = Json{{"id", team.toStdString()}, {"name", "Workspace"}, {"domain", "workspace"}};
      l.teams.insert(team, t);
      QList<MessageChannelEntity> channels;
      QList<MessageMemberEntity> members;
      for (int i = 0; i < kPerKind; ++i) {
        SlackMessageChannelEntity c;
        c.id = QStringLiteral("C%1%2").arg(w).arg(i, 6, 10, QLatin1Char('0'));
        c.name = QStringLiteral("project-room-%1").arg(i);
        c.isChannel = true;
        c.isMember = true;
        c.lastRead = QStringLiteral("1765.000001");
        c.unreadCount = 0;
        channels.append(MessageChannelEntity(c, team, QStringLiteral("U0ME"), c.name));
        SlackMessageMemberEntity m;
        m.id = QStringLiteral("U%1%2").arg(w).arg(i, 6, 10, QLatin1Char('0'));
        m.name = QStringLiteral("person.%1").arg(i);
        SlackMessageMemberProfileEntity p;
        p.displayName = QStringLiteral("Person Number %1").arg(i);
        p.realName = QStringLiteral("Person Number %1 Lastname").arg(i);
        p.email = QStringLiteral("person%1@example.com").arg(i);
        m.profile = p;
        m.tz = QStringLiteral("Europe/Berlin");
        members.append(MessageMemberEntity(m));
      }
      l.channels.insert(team, channels);
      l.members.insert(team, members);
    }
    return l;
  }();
  return built;
}

// A fresh database file, opened and created before the clock starts.
struct World {
  QTemporaryDir dir;
  std::shared_ptr<Keyring> keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-bench"), dir.path(), Keyring::Backend::FileOnly);
  LocalDb db{dir.path() + QStringLiteral("/zarizo.sqlite"), keyring};
  DbMessageDatasource store{[this]() -> LocalDb & { return db; }};

  World() { awaitTask(db.getKeysStartingWith(QStringLiteral("warm-up"))); }
};

void BM_ChatRowsWrittenAndReadByWorkspace(benchmark::State &state) {
  const Lists &l = lists();
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    DbMessageDatasource &store = world->store;
    state.ResumeTiming();

    awaitTask(store.cacheChannels(l.channels, std::nullopt, std::nullopt, l.members, l.teams));
    const MessageChannelFetchMap stored =
        awaitTask(store.fetchChannels(LocalPrefEntity(), QString(), std::nullopt));
    int rows = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
      rows += int(it.value().channels.size());
    for (int w = 0; w < kWorkspaces; ++w)
      rows += int(awaitTask(store.searchMembers(QString(), teamOf(w))).size());
    if (rows != 2 * kWorkspaces * kPerKind)
      state.SkipWithError("not every row came back");
    // Closing the file (its last checkpoint) and removing the folder are
    // not part of the upsert and the reads.
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kWorkspaces * kPerKind);
}

} // namespace

BENCHMARK(BM_ChatRowsWrittenAndReadByWorkspace)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
