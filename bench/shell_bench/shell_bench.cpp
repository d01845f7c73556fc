// The shell's two costs a user feels: switching between two tabs whose pages
// are already built, up to the painted frame, and the signed-out main screen
// with twenty quick links up to its first painted frame. Offscreen; each
// reports its median.
#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/desktop_sidebar.h"
#include "shell/main_screen/main_screen.h"
#include "shell/main_screen/quick_link_widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QNetworkAccessManager>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace zarizo;

namespace {

// A page with the weight of a list screen: a grid of text rows.
QWidget *page(const QString &name, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *grid = new QGridLayout(w);
  for (int row = 0; row < 30; ++row)
    for (int col = 0; col < 3; ++col)
      grid->addWidget(new QLabel(QStringLiteral("%1 row %2, column %3").arg(name).arg(row).arg(col), w), row,
                      col);
  return w;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What one turn of the event loop does before the frame shows: posted
// layout and polish events, then the paint into the offscreen store.
void paintFrame(QWidget *window) {
  QCoreApplication::sendPostedEvents();
  window->repaint();
}

void BM_SwitchBetweenTwoBuiltTabs(benchmark::State &state) {
  authStateListenable().setValue(false);
  TabScreens::registerScreen(TabType::home,
                             [](QWidget *parent) { return page(QStringLiteral("home"), parent); });
  TabScreens::registerScreen(TabType::mail,
                             [](QWidget *parent) { return page(QStringLiteral("mail"), parent); });
  QWidget window;
  window.resize(1280, 720);
  auto *screen = new MainScreen(&window);
  screen->setGeometry(window.rect());
  window.show();
  tabNotifier().setValue(TabType::mail);
  tabNotifier().setValue(TabType::home);
  paintFrame(&window);
  std::vector<double> frames;
  bool mail = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tabNotifier().setValue(mail ? TabType::mail : TabType::home);
    paintFrame(&window);
    frames.push_back(msSince(start));
    if (screen->scaffold()->shownTab() != (mail ? TabType::mail : TabType::home) ||
        !screen->scaffold()->pageOf(TabType::mail)) {
      state.SkipWithError("the page did not change");
      break;
    }
    mail = !mail;
  }
  state.counters["median_ms"] = median(frames);
  delete screen;
  tabNotifier().setValue(TabType::home);
  TabScreens::unregisterScreen(TabType::home);
  TabScreens::unregisterScreen(TabType::mail);
}
BENCHMARK(BM_SwitchBetweenTwoBuiltTabs)->Iterations(400)->Unit(benchmark::kMillisecond);

void BM_SignedOutMainScreenWithTwentyQuickLinksToFirstFrame(benchmark::State &state) {
  authStateListenable().setValue(false);
  QList<QuickLink> links;
  for (int i = 0; i < 20; ++i)
    links.append({{QStringLiteral("title"), QStringLiteral("Site %1").arg(i)},
                  {QStringLiteral("link"), QStringLiteral("https://site%1.example/").arg(i)},
                  {QStringLiteral("favicon"), std::nullopt}});
  QuickLinkStore store;
  store.read = [links] { return links; };
  store.write = [](QList<QuickLink>) {};
  QNetworkAccessManager network;
  QWidget window;
  window.resize(1280, 720);
  window.show();
  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto *screen = new MainScreen(&window);
    screen->scaffold()->sidebar()->setQuickLinks(new QuickLinkList(store, &network));
    screen->setGeometry(window.rect());
    screen->show();
    paintFrame(&window);
    frames.push_back(msSince(start));
    state.PauseTiming();
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["median_ms"] = median(frames);
}
BENCHMARK(BM_SignedOutMainScreenWithTwentyQuickLinksToFirstFrame)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  KeyRegistry::instance().install();
  // The usage events the shell logs go nowhere: a closed local port.
  Analytics::setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:9/")));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
