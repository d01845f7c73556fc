// A conversation of 2,000 messages (plain lines, code, quotes, lists,
// mentions, reactions and file cards) in the reversed message list,
// scrolled from its oldest message to its newest one frame at a time
// offscreen.
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/theme/theme_context.h"
#include "features/message/presentation/message_list_row_widgets.h"
#include "features/message/presentation/message_widget.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace zarizo;

namespace {

constexpr int kMessages = 2000;

MessageChannelEntity channel() {
  SlackMessageChannelEntity c;
  c.id = QStringLiteral("C1");
  c.name = QStringLiteral("general");
  c.isChannel = true;
  return MessageChannelEntity(c, QStringLiteral("T1"), QStringLiteral("U0"), QStringLiteral("general"));
}

QList<MessageMemberEntity> members() {
  QList<MessageMemberEntity> out;
  for (int i = 0; i < 8; ++i) {
    SlackMessageMemberEntity m;
    m.id = QStringLiteral("U%1").arg(i);
    m.name = QStringLiteral("member%1").arg(i);
    out.append(MessageMemberEntity(m));
  }
  return out;
}

// Newest first, as the list holds them.
QList<MessageEntity> messages() {
  static const char *bodies[] = {
      "Morning all, the new build is on the shared drive.",
      "Here is the query:\n```SELECT id, name FROM users WHERE active = 1 ORDER BY name;```",
      "> Can we move the standup?\nYes, to 10:30 <@U1>",
      "Steps:\n• open the *settings*\n• pick _Integrations_\n• connect `Slack`",
      "Thanks <@U2>, trying it now :tada: :rocket:",
      "A longer message that wraps over a few lines in the list so that the rows have different heights "
      "and the measuring of rows has real work to do when they come into view for the first time.",
  };
  QList<MessageEntity> out;
  const qint64 start = 1757401200;
  for (int i = kMessages - 1; i >= 0; --i) {
    SlackMessageEntity m;
    m.ts = QStringLiteral("%1.%2").arg(start + i * 97).arg(i, 6, 10, QLatin1Char('0'));
    m.user = QStringLiteral("U%1").arg(i % 8);
    m.text = QString::fromUtf8(bodies[i % 6]);
    if (i % 4 == 0)
      m.reactions = QList<SlackMessageReactionEntity>{{QStringLiteral("tada"), 2, QStringList{"U1", "U2"}},
                                                      {QStringLiteral("eyes"), 1, QStringList{"U3"}}};
    if (i % 7 == 0) {
      SlackMessageFileEntity f;
      f.id = QStringLiteral("F%1").arg(i);
      f.name = QStringLiteral("report-%1.pdf").arg(i);
      f.filetype = QStringLiteral("pdf");
      f.mimetype = QStringLiteral("application/pdf");
      f.size = 120000 + i;
      m.files = QList<SlackMessageFileEntity>{f};
    }
    out.append(MessageEntity(m));
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Not inlined, so that an instruction count can be taken of the frames
// alone (valgrind --toggle-collect).
[[gnu::noinline]] void frame(VirtualListView *list, int offset) {
  list->setScrollOffset(offset);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(list->window(), QEvent::UpdateRequest);
}

void BM_ScrollConversation(benchmark::State &state) {
  const QList<MessageEntity> all = messages();
  const MessageChannelEntity ch = channel();
  SlackMarkupContext ctx;
  ctx.members = members();
  VirtualListView list;
  list.setReverse(true);
  list.setEstimatedRowHeight(64);
  list.setRowFactory([&](int i) -> QWidget * {
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (i % 50 == 49)
      column->addWidget(new MessageDividerRow(QStringLiteral("Tue, Mar 10"), false));
    auto *row = new MessageWidget();
    MessageRowData data;
    data.message = all[i];
    if (i + 1 < all.size())
      data.previousMessage = all[i + 1];
    data.channel = ch;
    data.context = ctx;
    row->setData(std::move(data));
    column->addWidget(row);
    return box;
  });
  list.setRowCount(int(all.size()));
  list.resize(900, 720);
  list.show();
  QCoreApplication::processEvents();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    // From the oldest end (the top of the reversed list) down to the newest.
    for (int offset = list.maxScrollOffset(); offset >= 0; offset -= 64) {
      const auto begin = std::chrono::steady_clock::now();
      frame(&list, offset);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
      // Rows measured on the way change the content's height.
      offset = std::min(offset, list.maxScrollOffset());
    }
  }
  state.counters["frames"] = double(ms.size());
  state.counters["median_ms"] = median(ms);
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[ms.size() * 95 / 100];
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["built_rows"] = list.builtRowCount();
}
BENCHMARK(BM_ScrollConversation)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
