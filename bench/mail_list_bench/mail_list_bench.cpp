// The mail tab's list with 10,000 mails of two accounts: scrolling the real
// rows top to bottom one frame at a time offscreen, and recomputing the
// display list and the rows after one mail changed.
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "growth_sizes.h"
#include "platform/json/json_view.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace zarizo;

namespace {

constexpr int kMails = 10000;
const QString kGmail = QStringLiteral("bench@gmail.example");
const QString kOther = QStringLiteral("bench@work.example");

MailEntity mail(int i, const QString &host, bool changed = false) {
  const qint64 seconds = 1760000000 - qint64(i) * 600;
  Json headers = Json::array();
  const auto header = [&headers](const char *name, const QString &value) {
    headers.push_back(Json{{"name", name}, {"value", value.toStdString()}});
  };
  header("From", QStringLiteral("Sender %1 <sender%1@example.org>").arg(i % 300));
  header("To", host);
  header("Subject",
         (changed ? QStringLiteral("Changed subject %1") : QStringLiteral("Subject line of mail %1")).arg(i));
  header("Date", QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::RFC2822Date));
  Json labels = Json::array({"INBOX"});
  if (i % 3 == 0)
    labels.push_back("UNREAD");
  if (i % 17 == 0)
    labels.push_back("STARRED");
  Json message{{"id", QStringLiteral("m%1").arg(i).toStdString()},
               {"threadId", QStringLiteral("t%1").arg(i).toStdString()},
               {"labelIds", labels},
               {"snippet", "A preview of the mail that runs long enough to need two lines in the list pane."},
               {"historyId", "1"},
               {"internalDate", QString::number(seconds * 1000).toStdString()},
               {"payload", Json{{"partId", ""},
                                {"mimeType", "text/plain"},
                                {"filename", ""},
                                {"headers", headers},
                                {"body", Json{{"size", 5}, {"data", "SGVsbG8"}}}}}};
  const GmailMessage gmail = GmailMessage::fromJson(JsonView(message));
  MailEntityFields fields;
  fields.gmailMessage = gmail;
  fields.gmailThreads = QList<GmailMessage>{gmail};
  fields.hostEmail = host;
  return MailEntity(fields);
}

MailPageMap pages(int count = kMails) {
  MailPageMap map;
  MailFetchResultEntity a, b;
  for (int i = 0; i < count; ++i)
    (i % 2 ? b : a).messages << mail(i, i % 2 ? kOther : kGmail);
  map.insert(kGmail, a);
  map.insert(kOther, b);
  return map;
}

double median(std::vector<double> &v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(benchmark::State &state, std::vector<double> &ms) {
  state.counters["median_ms"] = median(ms);
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
}

struct World {
  explicit World(int mails = kMails) : container(std::make_shared<ProviderContainer>()) {
    setCurrentContainer(container.get());
    screen = std::make_unique<MailListScreen>(QStringLiteral("INBOX"), std::nullopt);
    controller = container->read(mailListControllerProvider);
    controller->setState(MailListState::data(pages(mails)));
    screen->resize(1000, 720);
    screen->show();
    QCoreApplication::processEvents();
  }
  ~World() {
    screen.reset();
    controller.reset();
    setCurrentContainer(nullptr);
  }
  std::shared_ptr<ProviderContainer> container;
  std::shared_ptr<MailListController> controller;
  std::unique_ptr<MailListScreen> screen;
};

void frame(VirtualListView *list, int offset) {
  list->setScrollOffset(offset);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(list->window(), QEvent::UpdateRequest);
}

void BM_ScrollTenThousandMails(benchmark::State &state) {
  World world;
  VirtualListView *list = world.screen->layout()->list();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    list->setScrollOffset(0);
    for (int offset = 0; offset <= list->maxScrollOffset(); offset += 72) {
      const auto start = std::chrono::steady_clock::now();
      frame(list, offset);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  state.counters["rows"] = double(world.screen->rows().size());
  state.counters["frames"] = double(ms.size());
  report(state, ms);
}
BENCHMARK(BM_ScrollTenThousandMails)->Iterations(1)->Unit(benchmark::kMillisecond);

// One mail of the first account changes; the list republishes and the screen
// computes getMails and its row entries again.
void BM_RecomputeAfterOneChange(benchmark::State &state) {
  World world;
  MailPageMap lists = world.controller->lists();
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const int index = (i++ * 37) % (kMails / 2);
    lists[kGmail].messages[index] = mail(index * 2, kGmail, i % 2);
    const auto start = std::chrono::steady_clock::now();
    world.controller->setState(MailListState::data(lists));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    QCoreApplication::sendPostedEvents();
  }
  state.counters["rows"] = double(world.screen->rows().size());
  report(state, ms);
}
BENCHMARK(BM_RecomputeAfterOneChange)->Iterations(100)->Unit(benchmark::kMillisecond);

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The timed work of one change, apart so that an instruction count can be
// taken of it alone.
[[gnu::noinline]] void recomputeOnce(World &world, const MailPageMap &lists) {
  world.controller->setState(MailListState::data(lists));
  QCoreApplication::sendPostedEvents();
}

// The same change over 5,000 to 160,000 mails, timed in CPU time of the UI
// thread so that a busy machine does not bend the table: the cost of one
// change should grow no faster than the list.
void BM_RecomputeAfterOneChangeScaling(benchmark::State &state) {
  const int mails = int(state.range(0));
  World world(mails);
  MailPageMap lists = world.controller->lists();
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const int index = (i++ * 37) % (mails / 2);
    lists[kGmail].messages[index] = mail(index * 2, kGmail, i % 2);
    const double start = threadCpuMs();
    recomputeOnce(world, lists);
    ms.push_back(threadCpuMs() - start);
  }
  state.counters["mails"] = double(mails);
  state.counters["cpu_median_ms"] = median(ms);
}
BENCHMARK(BM_RecomputeAfterOneChangeScaling)
    ->Apply(zarizo::growthSizes)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// The display list built from scratch, as getMails builds it and as the
// screen's kept list does when a change is too large to patch.
void BM_GetMailsAlone(benchmark::State &state) {
  World world;
  const MailPageMap lists = world.controller->lists();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(MailListController::getMails(lists).size());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, ms);
}
BENCHMARK(BM_GetMailsAlone)->Iterations(50)->Unit(benchmark::kMillisecond);

// Reading the dates the display list sorts by, as it reads them: each
// mail's thread date as an instant under the one shift of the update.
void BM_DatesAlone(benchmark::State &state) {
  World world;
  const MailPageMap lists = world.controller->lists();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const MailDateShift shift = MailDateShift::current();
    qint64 sum = 0;
    for (const MailFetchResultEntity &page : lists)
      for (const MailEntity &m : page.messages)
        sum += m.threadLastMSecs(shift).value_or(0);
    benchmark::DoNotOptimize(sum);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, ms);
}
BENCHMARK(BM_DatesAlone)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // As the app's runner does: without TZ, glibc re-reads the zone file on
  // every local-time conversion.
  if (qEnvironmentVariableIsEmpty("TZ"))
    qputenv("TZ", ":/etc/localtime");
  QApplication app(argc, argv);
  ThemeContext::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
