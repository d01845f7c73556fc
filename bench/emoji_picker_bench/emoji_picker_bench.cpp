// Opening the reaction picker over the whole catalogue, and filtering it per
// keystroke. Targets: opening under 80 ms median, a keystroke under 5 ms.
#include "config/theme/theme_context.h"
#include "features/message/presentation/message_add_emoji_widget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace zarizo;

namespace {

MessageChannelEntity channel() {
  return MessageChannelEntity::fromJson(
      Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})"));
}

QList<MessageEmojiEntity> workspaceEmojis() {
  QList<MessageEmojiEntity> out;
  for (int i = 0; i < 200; ++i)
    out << MessageEmojiEntity::fromJson(Json::parse(R"({"_slackEmoji":{"name":"custom_)" + std::to_string(i) +
                                                    R"(","url":"http://127.0.0.1:1/x.png"}})"));
  return out;
}

// Build, lay out and paint the first frame, as a user opening it sees it.
void BM_OpenPicker(benchmark::State &state) {
  const auto custom = workspaceEmojis();
  const auto message = MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0"})")));
  const QStringList used = {"tada", "+1", "eyes", "rocket", "heart"};
  QImage frame(358, 420, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    MessageAddEmojiWidget picker(channel(), message, custom, used);
    picker.render(&frame);
    benchmark::DoNotOptimize(frame.bits());
  }
}
BENCHMARK(BM_OpenPicker)
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State &state) {
  const auto custom = workspaceEmojis();
  const auto message = MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0"})")));
  MessageAddEmojiWidget picker(channel(), message, custom, {});
  const QStringList typed = {"h", "he", "hea", "hear", "heart", "hear", "hea", "he", "h", "s", "sm", "smi"};
  int i = 0;
  for (auto _ : state) {
    picker.setSearchText(typed[i++ % typed.size()]);
    benchmark::DoNotOptimize(picker.list()->categories().size());
  }
}
BENCHMARK(BM_FilterKeystroke)
    ->Iterations(240)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The same keystrokes with the frame the user then sees: the result list
// built and painted.
void BM_FilterKeystrokePainted(benchmark::State &state) {
  const auto custom = workspaceEmojis();
  const auto message = MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0"})")));
  MessageAddEmojiWidget picker(channel(), message, custom, {});
  QImage frame(358, 420, QImage::Format_ARGB32_Premultiplied);
  picker.render(&frame);
  const QStringList typed = {"h", "he", "hea", "hear", "heart", "hear", "hea", "he", "h", "s", "sm", "smi"};
  int i = 0;
  for (auto _ : state) {
    picker.setSearchText(typed[i++ % typed.size()]);
    picker.render(&frame);
    benchmark::DoNotOptimize(frame.bits());
    // What the event loop does between keystrokes: the replaced rows go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_FilterKeystrokePainted)
    ->Iterations(240)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
