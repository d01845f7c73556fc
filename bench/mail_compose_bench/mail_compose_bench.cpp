// Opening the compose window, made ahead of time with its editor page
// loaded, on a reply that quotes 200 KB of HTML, until the editor reports
// the height of the new content.
#include "features/common/utils/mail_compose.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

using namespace zarizo;

namespace {

MailComposeSource quotedMail() {
  MailComposeSource mail;
  mail.hostEmail = QStringLiteral("me@example.com");
  mail.from = MailComposeUser{QStringLiteral("bob@example.com"), QStringLiteral("Bob")};
  mail.to = {MailComposeUser{QStringLiteral("me@example.com"), QStringLiteral("Me")}};
  mail.subject = QStringLiteral("Quarterly plan");
  mail.date = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  mail.messageId = QStringLiteral("m1");
  QString html;
  for (int p = 0; html.size() < 200 * 1024; ++p)
    html +=
        QStringLiteral("<p>Paragraph %1 with <b>some</b> <a href=\"https://example.org/%1\">links</a> and "
                       "text enough to wrap across the pane at its usual width.</p>")
            .arg(p);
  mail.html = html;
  return mail;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double openOnce(MailEditScreen *screen, const MailEditValues &values) {
  bool reported = false;
  auto connection = QObject::connect(screen->editor(), &RichMailEditor::heightChanged, [&](double height) {
    if (height > 1000)
      reported = true;
  });
  QElapsedTimer clock;
  clock.start();
  Utils::showMailEditScreen(values);
  const bool done = test::waitUntil([&] { return reported; }, 30000);
  const double ms = clock.nsecsElapsed() / 1e6;
  QObject::disconnect(connection);
  screen->close(true);
  QCoreApplication::processEvents();
  return done ? ms : -1;
}

void BM_OpenComposeOn200KbReplyUntilHeightReported(benchmark::State &state) {
  QWidget window;
  window.resize(1200, 900);
  MailInputDraftScreen *corner = MailInputDraftScreen::install(&window);
  corner->prepare();
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  MailEditScreen *screen = corner->editScreen();
  if (!test::waitUntil([&] { return screen->editor()->isStarted(); }, 30000)) {
    state.SkipWithError("the editor page never started");
    return;
  }
  const MailEditValues values = Utils::replyMailValues(quotedMail(), {QStringLiteral("me@example.com"), {}});
  if (openOnce(screen, values) < 0) {
    state.SkipWithError("the editor never reported the height");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const double ms = openOnce(screen, values);
    if (ms < 0) {
      state.SkipWithError("the editor never reported the height");
      return;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["median_ms_to_height"] = median(times);
  // One slow opening hides in the median.
  state.counters["max_ms_to_height"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
  MailInputDraftScreen::uninstall();
}
BENCHMARK(BM_OpenComposeOn200KbReplyUntilHeightReported)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ZARIZO_MODULE_DIR", ZARIZO_BUILD_MODULE_DIR, 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
