// The time-saved page for "this month" (31 buckets over 40 pairs of
// contexts) opened until painted offscreen, and the share card captured as
// a 1200-pixel PNG. Both report medians.
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/domain/user_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "features/time_saved/application/time_saved_controllers.h"
#include "features/time_saved/presentation/time_saved_screen.h"
#include "features/time_saved/presentation/your_saving_widget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace zarizo;

namespace {

struct World {
  World() {
    ThemeContext::install();
    timeSavedServices().user = [](ProviderContainer *) -> std::optional<UserEntity> {
      UserEntity u;
      u.id = QString::fromLatin1(UserEntity::fakeUserId);
      return u;
    };
    timeSavedServices().prefs = [this](ProviderContainer *) -> const LocalPrefEntity * { return &prefs; };
    setCurrentContainer(&container);
    timeSavedViewTypeNotifier().setValue(TimeSavedViewType::thisMonth);
    subs.push_back(container.listen(timeSavedListControllerProvider(TimeSavedViewType::thisMonth),
                                    [](const auto &, const auto &) {}));
    subs.push_back(container.listen(userActionSwitchListControllerProvider(TimeSavedViewType::thisMonth),
                                    [](const auto &, const auto &) {}));
    // 40 pairs over eight contexts, spread over 31 daily buckets.
    std::vector<UserActionEntity> contexts;
    for (int i = 0; i < 8; ++i) {
      UserActionEntity a;
      a.type = i % 2 ? UserActionType::mail : UserActionType::message;
      a.oAuthType = i % 2 ? OAuthType::google : OAuthType::slack;
      a.identifier = QStringLiteral("account-%1").arg(i);
      contexts.push_back(a);
    }
    std::vector<UserActionSwitchCountEntity> pairs;
    for (int i = 0; i < 8 && pairs.size() < 40; ++i)
      for (int j = 0; j < 8 && pairs.size() < 40; ++j)
        if (i != j)
          pairs.push_back({3 + i + j, contexts[std::size_t(i)], contexts[std::size_t(j)], 120.0 * (i + 1)});
    TimeSavedBuckets buckets;
    const QDate first = QDate::currentDate().addDays(-30);
    for (int d = 0; d < 31; ++d)
      buckets.push_back({first.addDays(d).startOfDay(),
                         std::vector<UserActionSwitchCountEntity>(pairs.begin() + (d % 20),
                                                                  pairs.begin() + (d % 20) + 20)});
    container.read(timeSavedListControllerProvider(TimeSavedViewType::thisMonth))->setState(buckets);
    container.read(userActionSwitchListControllerProvider(TimeSavedViewType::thisMonth))->setState(pairs);
  }
  ~World() {
    subs.clear();
    setCurrentContainer(nullptr);
    timeSavedServices() = {};
  }
  LocalPrefEntity prefs;
  ProviderContainer container;
  std::vector<Subscription> subs;
};

void report(benchmark::State &state, std::vector<double> &ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
}

void BM_OpenThisMonthPageUntilPainted(benchmark::State &state) {
  World world;
  QImage image(568, 1080, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TimeSavedScreen page;
    page.resize(568, 1080);
    page.ensurePolished();
    page.render(&image);
    benchmark::DoNotOptimize(image.constBits());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, ms);
}
BENCHMARK(BM_OpenThisMonthPageUntilPainted)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_CaptureCardAsPng(benchmark::State &state) {
  World world;
  QWidget holder;
  auto *card = new YourSavingWidget(false, &holder);
  holder.resize(536, 640);
  card->resize(536, 640);
  holder.show();
  QCoreApplication::processEvents();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto png = card->captureImage(card->card()->width());
    benchmark::DoNotOptimize(png);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, ms);
}
BENCHMARK(BM_CaptureCardAsPng)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
