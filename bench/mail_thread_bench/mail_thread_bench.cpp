// Opening a 50-mail thread until the opened mail's body is measured and
// shown in its web view. The engine's own start is paid once before the
// timed runs, as the main screen starts it offstage at launch.
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "support/event_wait.h"
#include "support/fake_providers/fake_mailboxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

using namespace zarizo;

namespace {

MailEntity sampleMail(int n) {
  const QString id = QStringLiteral("m%1").arg(n);
  Json json = test::FakeMailProviders::gmailMessage(id, QStringLiteral("t1"), {QStringLiteral("INBOX")},
                                                    QStringLiteral("Quarterly plan"), 1765000000 + n * 600);
  QString html = QStringLiteral("<div><p>Message %1 of the thread.</p>").arg(n);
  for (int p = 0; p < 12; ++p)
    html +=
        QStringLiteral("<p>Paragraph %1 with <b>some</b> <a href=\"https://example.org/%1\">links</a> and "
                       "text enough to wrap across the pane at its usual width.</p>")
            .arg(p);
  html +=
      QStringLiteral("</div><div class=\"gmail_quote\"><blockquote><p>Earlier text.</p></blockquote></div>");
  json["payload"]["body"]["data"] =
      html.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
  MailEntityFields fields;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(json));
  fields.gmailThreads = QList<GmailMessage>{*fields.gmailMessage};
  fields.hostEmail = QStringLiteral("me@example.com");
  return MailEntity(fields);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Opens the thread and waits for the opened mail's body; answers the time
// taken in ms, or a negative value when it never showed.
double openOnce(const QList<MailEntity> &mails, QWidget &window) {
  QElapsedTimer clock;
  clock.start();
  MailDetailScreen::Inputs inputs;
  inputs.mails = mails;
  inputs.anchorMailId = QStringLiteral("m49");
  auto *screen = new MailDetailScreen(inputs, {}, &window);
  window.layout()->addWidget(screen);
  screen->show();
  const bool shown = test::waitUntil(
      [&] {
        auto *body = screen->findChild<MailContentWidget *>();
        return body && body->mainViewer()->viewportSync()->shown();
      },
      30000);
  const double ms = clock.nsecsElapsed() / 1e6;
  if (std::getenv("BENCH_TRACE"))
    qInfo("bodies made %d", int(screen->findChildren<MailContentWidget *>().size()));
  delete screen;
  QCoreApplication::processEvents();
  return shown ? ms : -1;
}

void BM_Open50MailThreadUntilBodyShown(benchmark::State &state) {
  QList<MailEntity> mails;
  for (int n = 0; n < 50; ++n)
    mails << sampleMail(n);
  QWidget window;
  window.resize(680, 900);
  new QVBoxLayout(&window);
  // The main screen keeps the tab's viewport ready offstage; every view
  // takes it over and gives it back when it closes.
  auto *offstage = new QWidget(&window);
  offstage->hide();
  MailViewportSlots::prepare(TabType::mail, offstage);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  if (openOnce(mails, window) < 0) {
    state.SkipWithError("the web engine did not show the body");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const double ms = openOnce(mails, window);
    if (ms < 0) {
      state.SkipWithError("the body never showed");
      return;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["median_ms_to_body_shown"] = median(times);
}
BENCHMARK(BM_Open50MailThreadUntilBodyShown)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ZARIZO_MODULE_DIR", ZARIZO_BUILD_MODULE_DIR, 0);
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
