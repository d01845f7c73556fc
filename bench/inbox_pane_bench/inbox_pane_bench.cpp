// The inbox pane scrolled through a long day: 5,000 rows of three mail
// accounts and two chat workspaces under 20 page separators, one in five
// with a triage (so the AI section holds several hundred copies), drawn
// offscreen one step of the wheel at a time from the top to the bottom.
// One iteration is one pass; the figure is the median frame: the scroll
// step and the painting of what the viewport then shows.

#include "config/theme/theme_context.h"
#include "features/inbox/presentation/inbox_list_model.h"
#include "features/inbox/presentation/inbox_list_screen.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace zarizo {
namespace {

const QDate kDay(2026, 12, 15);

// Unlike rows made only for grouping, these carry sender names, channel names, a long title and a
// description, as that text has to be laid out and painted in the frames being timed.
InboxFetchListEntity longDay() {
  InboxFetchListEntity day;
  const QDateTime start(kDay, QTime(0, 0), Qt::LocalTime);
  const QString accounts[] = {QStringLiteral("ada@example.com"), QStringLiteral("ada@work.example"),
                              QStringLiteral("ada@club.example")};
  for (int i = 0; i < 5000; ++i) {
    // The newest row is at 23:59:59 and each next one 17 seconds earlier, which puts the last at
    // 00:23:36 of the same local day.
    const QDateTime at = start.addSecs(86399 - i * 17).toUTC();
    InboxEntity item;
    if (i % 3 != 2) {
      LinkedMailEntity mail;
      mail.hostMail = accounts[i % 3];
      mail.fromName = QStringLiteral("Sender %1").arg(i % 40);
      mail.messageId = QStringLiteral("m%1").arg(i);
      mail.threadId = QStringLiteral("t%1").arg(i / 4);
      mail.date = at;
      mail.labelIds = QStringList{QStringLiteral("INBOX")};
      item.id = inbox_ids::mailRowId(MailEntityType::google, mail.hostMail, mail.messageId);
      item.linkedMail = std::move(mail);
    } else {
      LinkedMessageEntity m;
      m.teamId = i % 2 ? QStringLiteral("T1") : QStringLiteral("T2");
      m.channelId = QStringLiteral("C%1").arg(i % 12);
      m.channelName = QStringLiteral("channel-%1").arg(i % 12);
      m.userName = QStringLiteral("Member %1").arg(i % 30);
      m.messageId = QStringLiteral("%1.000100").arg(1765000000 + i);
      m.date = at;
      m.isDm = i % 4 == 0;
      m.isUserTagged = true;
      item.id = inbox_ids::messageRowId(m.teamId, m.channelId, m.messageId);
      item.linkedMessage = std::move(m);
    }
    item.title = QStringLiteral("Row %1: could you look at the figures before the review on Friday?").arg(i);
    item.description = QStringLiteral("The travel line is over budget again; the numbers are in the sheet.");
    InboxConfigEntity c;
    c.id = QStringLiteral("u_%1").arg(i);
    c.userId = QStringLiteral("u");
    c.dateTime = at;
    item.config = c;
    day.inboxes.push_back(std::move(item));
  }
  // Separators step back by 4,320 seconds, a twentieth of a day: 22:48 first, midnight last.
  for (int s = 0; s < 20; ++s)
    day.separator.push_back(start.addSecs(86400 - (s + 1) * 4320));
  return day;
}

// Sets up the theme, the controller and the screen once, then times each scroll step by hand. The
// time the library reports is that of a whole pass; the cost of a single frame is in the counters.
void BM_ScrollALongDayFrameByFrame(benchmark::State &state) {
  ThemeContext::install();
  InboxListController::Services services;
  services.isSignedIn = [] { return false; };
  // The same user id as the one stored in each row's config.
  services.userId = [] { return QStringLiteral("u"); };
  InboxListController controller(std::move(services));
  controller.setCurrent(kDay, std::nullopt);
  InboxFetchListEntity day = longDay();
  std::vector<InboxSuggestionEntity> triage;
  const InboxSuggestionReason reasons[] = {InboxSuggestionReason::urgent, InboxSuggestionReason::important,
                                           InboxSuggestionReason::action_required,
                                           InboxSuggestionReason::need_review, InboxSuggestionReason::none};
  // 1,000 rows are given a suggestion, 200 for each reason. As one of the reasons is none, 800
  // carry a reason other than that.
  for (size_t i = 0; i < day.inboxes.size(); i += 5) {
    InboxSuggestionEntity s;
    s.id = day.inboxes[i].id;
    s.reason = reasons[(i / 5) % 5];
    s.summary = QStringLiteral("Review the figures");
    s.target_date = day.inboxes[i].inboxDatetime().addSecs(3600);
    triage.push_back(std::move(s));
  }
  controller.mergeSuggestions(triage);
  controller.updateState(day, std::nullopt, kDay, true, true);

  InboxListScreen::Inputs in;
  in.controller = [&controller] { return &controller; };
  // No detail view is made, so the figures cover the list alone.
  in.services.makeDetail = [](const InboxListModel::DetailArgs &) { return nullptr; };
  InboxListScreen screen(std::move(in));
  screen.resize(380, 860);
  screen.show();
  // Lets the work queued by show() run before the scroll bar and viewport are read, since the
  // range of the bar depends on the height of the laid-out list.
  QApplication::processEvents();
  // Found by object name, so the name here must stay the same as the one the screen gives its
  // scroll area; findChild() returns null when none matches.
  auto *scroll = screen.findChild<QScrollArea *>(QStringLiteral("InboxListScroll"));
  QScrollBar *bar = scroll->verticalScrollBar();
  QWidget *viewport = scroll->viewport();
  // Sized in device pixels and then told the ratio, so the painter still works in the viewport's
  // own coordinates. At a ratio of 2 the image has twice the width and height, and painting costs
  // what it would on such a display.
  QImage frame(viewport->size() * viewport->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(viewport->devicePixelRatioF());
  const int step = 120; // one wheel notch
  std::vector<double> frameMs;
  for (auto _ : state) {
    // One pass from the top to the bottom, a frame per notch.
    bar->setValue(0);
    // There is no condition here because the bottom position has to be painted before the loop
    // ends. With a maximum of 1,000 the positions are 0, 120 and so on to 960, then 1,000: ten
    // frames. A list that fits the viewport gives one.
    for (int y = 0;; y += step) {
      // Started before the bar moves, so whatever the screen does in response to the scroll is
      // part of the frame.
      const auto begin = std::chrono::steady_clock::now();
      bar->setValue(std::min(y, bar->maximum()));
      QPainter painter(&frame);
      // Draws the viewport and its children straight into the image, without waiting for a paint
      // event.
      viewport->render(&painter);
      // Ended before the clock is read, so the painting is complete, and before the next step
      // opens a new painter on the same image.
      painter.end();
      benchmark::DoNotOptimize(frame.constBits());
      frameMs.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
      if (y >= bar->maximum())
        break;
    }
  }
  // Sorted once the loop is over, so it costs no frame anything. The percentile is then a plain
  // index: of 1,000 frames the median is entry 500 and the 95th percentile entry 950.
  std::sort(frameMs.begin(), frameMs.end());
  state.counters["frame_median_ms"] = frameMs.empty() ? 0 : frameMs[frameMs.size() / 2];
  state.counters["frame_p95_ms"] = frameMs.empty() ? 0 : frameMs[frameMs.size() * 95 / 100];
  state.counters["frames"] = double(frameMs.size());
  // The bar's maximum is the list's height less one viewport, so adding the viewport back gives
  // the full height.
  state.counters["list_px"] = double(bar->maximum() + viewport->height());
  state.counters["rows"] = double(screen.model().navigationInboxes().size());
}

// A single iteration already yields one sample for each step, so the count is fixed at one; each
// of the three repetitions builds its own controller and screen.
BENCHMARK(BM_ScrollALongDayFrameByFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  // QApplication picks its platform when it is constructed, so the default has to be set before
  // that. A value already in the environment is kept, which allows a run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
