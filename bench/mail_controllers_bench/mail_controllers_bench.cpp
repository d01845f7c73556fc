// The mail list's two hot paths: a page of 500 mails from each of two
// accounts applied as the new state and cut into the display list, and one
// label edit carried into 20 cached lists of 100 mails each.
#include "config/core/global_notifiers.h"
#include "features/mail/application/mail_list_controller.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace zarizo;

namespace {

// Builds synthetic Gmail messages in memory and times the mail list controller on them. mailOf
// makes one mail and pageOf strings them into a page, which the benchmarks either hand straight to
// the controller or store in a MemorySource as cached lists. Rig joins a controller to that
// source, so both the remote and the local side of the repository answer from the same object.
// Each benchmark prepares its mails before its loop, which leaves the JSON building and parsing
// out of the measured time.
MailEntity mailOf(const QString &account, int i, const QStringList &labels) {
  // The account's first letter keeps ids apart between the two accounts: mail 7 is a7 for ann and
  // b7 for bob, with threads ta7 and tb7.
  const QString id = account.left(1) + QString::number(i);
  Json headers = Json::array();
  headers.push_back({{"name", "From"}, {"value", "Ann <ann@example.org>"}});
  headers.push_back({{"name", "Subject"}, {"value", "Report " + std::to_string(i)}});
  // A higher index means an older mail, in steps of ten minutes: mail 3 is dated 1800 seconds
  // before mail 0.
  headers.push_back({{"name", "Date"},
                     {"value", QDateTime::fromSecsSinceEpoch(1700000000 - i * 600, Qt::UTC)
                                   .toString(Qt::RFC2822Date)
                                   .toStdString()}});
  Json labelList = Json::array();
  for (const QString &l : labels)
    labelList.push_back(l.toStdString());
  const Json message = {{"id", id.toStdString()},
                        {"threadId", ("t" + id).toStdString()},
                        {"labelIds", labelList},
                        {"snippet", "The quarterly numbers are in."},
                        {"payload", {{"mimeType", "text/html"}, {"headers", headers}}}};
  MailEntityFields fields;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(message));
  // The thread holds just the mail itself.
  fields.gmailThreads = QList<GmailMessage>{*fields.gmailMessage};
  fields.hostEmail = account;
  return MailEntity(std::move(fields));
}

const QString ann = QStringLiteral("ann@gmail.com");
const QString bob = QStringLiteral("bob@gmail.com");

// Covers the indexes from up to from + count - 1, so pageOf(ann, 99, 1) gives a1 to a99 and leaves
// a0 free for the caller to add.
MailFetchResultEntity pageOf(const QString &account, int count, int from = 0) {
  MailFetchResultEntity page;
  for (int i = from; i < from + count; ++i)
    page.messages << mailOf(account, i, {"INBOX"});
  page.hasMore = true;
  page.nextPageToken = QStringLiteral("next");
  return page;
}

// Answers at once from memory: the cost measured is the controller's.
class MemorySource : public MailDatasource {
public:
  QMap<QString, MailPageMap> cachedLists;
  // Counts calls to either cache method. The lists passed in are dropped, so cachedLists stays as
  // the benchmark filled it and each edit starts from the same unedited lists.
  int writes = 0;
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery) override { co_return MailPageMap(); }
  // Ignores the requested keys and hands out a copy of the whole map, so changes to the result do
  // not reach cachedLists.
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList) override {
    co_return QMap<QString, MailPageMap>(cachedLists);
  }
  QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap>) override {
    ++writes;
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString>, QString, MailPageMap) override {
    ++writes;
    co_return Unit{};
  }
};

struct Rig {
  std::shared_ptr<MemorySource> source = std::make_shared<MemorySource>();
  std::shared_ptr<MailSelectedNotifier> selection = std::make_shared<MailSelectedNotifier>(MailSelectedMap{});
  std::unique_ptr<MailListController> list;
  Rig() {
    // Signed in before the controller is built. The value is global and outlives this Rig.
    authStateListenable().setValue(true);
    auto repository = std::make_shared<MailRepository>(
        MailRepository::Sources{{DatasourceType::google, source}, {DatasourceType::localStore, source}});
    MailListEnv env;
    env.preferences = [] { return LocalPrefEntity(); };
    env.user = [] {
      UserEntity user;
      user.id = QStringLiteral("user-1");
      return user;
    };
    // An outbox with nothing stored, whose writes go nowhere; neither coroutine suspends.
    env.outbox = std::make_shared<MailOutbox>(
        OutboxStore{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                    [](QString) -> QCoro::Task<void> { co_return; }});
    list = std::make_unique<MailListController>(repository, selection, env);
  }
};

void BM_UpdateStateAndGetMails(benchmark::State &state) {
  Rig rig;
  MailPageMap pages;
  pages.insert(ann, pageOf(ann, 500));
  pages.insert(bob, pageOf(bob, 500));
  const QDateTime start = QDateTime::currentDateTime();
  for (auto _ : state) {
    // The same pages and start time go in on each pass, 1,000 mails in all.
    rig.list->updateState(pages, QStringLiteral("INBOX"), std::nullopt, start);
    const QList<MailEntity> shown = MailListController::getMails(rig.list->lists());
    if (shown.isEmpty())
      state.SkipWithError("nothing shown");
    benchmark::DoNotOptimize(shown);
  }
}

void BM_LabelEditAcross20CachedLists(benchmark::State &state) {
  Rig rig;
  const MailEntity edited = mailOf(ann, 0, {"INBOX"});
  for (int l = 0; l < 20; ++l) {
    MailPageMap lists;
    MailFetchResultEntity page = pageOf(ann, 99, 1);
    // The edited mail a0 goes in front of a1 to a99, which makes 100 mails. All 20 lists hold the
    // same ids, so one edit concerns 20 copies of a0.
    page.messages.prepend(edited);
    lists.insert(ann, page);
    rig.source->cachedLists.insert(QStringLiteral("INBOX_") + QString::number(l), lists);
  }
  MailPageMap shown;
  shown.insert(ann, rig.source->cachedLists.first().value(ann));
  // The controller must already show a list containing the edited mail, here the contents of
  // INBOX_0.
  rig.list->updateState(shown, QStringLiteral("INBOX"), std::nullopt, QDateTime::currentDateTime(), true);
  for (auto _ : state) {
    const int before = rig.source->writes;
    // Every source answers at once, so the edit has finished when this returns.
    auto editing = rig.list->addLabelLocalThenCacheAll({QStringLiteral("STARRED")},
                                                       LocalUpdateType::updateLabel, {edited});
    // Guards the measurement: an edit that returned without reaching the cache would otherwise
    // pass for a very fast one.
    if (rig.source->writes == before)
      state.SkipWithError("the cached lists were not written");
    benchmark::DoNotOptimize(editing);
  }
}

} // namespace

// Each repetition calls the function again and so builds a new Rig; only the statistics over the
// nine are reported.
BENCHMARK(BM_UpdateStateAndGetMails)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LabelEditAcross20CachedLists)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
  // No widget is created here, so the core application is enough and no display platform is
  // needed.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
