// A 2,000-message conversation page published through the message list
// controller (the mentioned ids collected, sorted newest first, the cache
// write queued), and 1,000 reaction events applied to it as another tab's
// changes arrive.
#include "features/message/application/message_list_controller.h"
#include "features/message/infrastructure/db_message_datasource.h"

#include "config/database/local_db.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zarizo;

namespace {

constexpr int kMessages = 2000;
constexpr int kReactions = 1000;

MessageChannelEntity conversation() {
  SlackMessageChannelEntity c;
  c.id = QStringLiteral("C1");
  c.name = QStringLiteral("general");
  c.isChannel = true;
  return MessageChannelEntity(c, QStringLiteral("T1"), QStringLiteral("U0ME"), c.name);
}

MessageFetchResultEntity bigPage() {
  MessageFetchResultEntity page;
  for (int i = 0; i < kMessages; ++i) {
    SlackMessageEntity m;
    m.type = QStringLiteral("message");
    // Out of order on purpose: the publication sorts.
    const int n = (i * 7919) % kMessages;
    m.ts = QStringLiteral("%1.000100").arg(1'765'000'000 + n);
    m.user = QStringLiteral("U%1").arg(n % 40);
    m.text = QStringLiteral("message %1 with <@U%2> and :tada:").arg(n).arg(n % 40);
    page.messages.append(MessageEntity(m));
  }
  page.hasMore = true;
  page.nextCursor = QStringLiteral("next");
  return page;
}

struct World {
  QTemporaryDir dir;
  std::shared_ptr<Keyring> keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-bench"), dir.path(), Keyring::Backend::FileOnly);
  LocalDb db{dir.path() + QStringLiteral("/zarizo.sqlite"), keyring};
  std::shared_ptr<MessageListController> list;
  LocalPrefEntity pref;

  World() {
    MessageRepository::Sources sources;
    sources[DatasourceType::localStore] =
        std::make_shared<DbMessageDatasource>([this]() -> LocalDb & { return db; });
    auto repository = std::make_shared<MessageRepository>(std::move(sources));
    MessageListEnv env;
    env.user = [] {
      UserEntity u;
      u.id = QStringLiteral("user-1");
      return u;
    };
    env.preferences = [this] { return std::optional<LocalPrefEntity>(pref); };
    list = std::make_shared<MessageListController>(TabType::messages, repository, env);
    list->show(conversation());
  }
};

void BM_PublishALargePage(benchmark::State &state) {
  World world;
  const MessageFetchResultEntity page = bigPage();
  for (auto _ : state) {
    world.list->publishFetched(page);
    benchmark::DoNotOptimize(world.list->page());
    QCoreApplication::processEvents(); // the queued cache write
  }
  awaitTask(world.db.flushCache());
}

void BM_ApplyReactionEvents(benchmark::State &state) {
  World world;
  world.list->updateState(bigPage());
  const QList<MessageEntity> messages = world.list->page()->messages;
  for (auto _ : state) {
    for (int i = 0; i < kReactions; ++i) {
      const MessageEntity &m = messages[(i * 37) % kMessages];
      // Another tab acted: local only, as the realtime and cross-tab paths do.
      auto applying =
          world.list->addReaction(QStringLiteral("tada"), m, TabType::inbox, QStringLiteral("U%1").arg(i));
      if (!applying.isReady())
        state.SkipWithError("a local reaction change waited");
    }
    QCoreApplication::processEvents(); // the queued cache write
  }
  awaitTask(world.db.flushCache());
}

} // namespace

BENCHMARK(BM_PublishALargePage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplyReactionEvents)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
