// Renders 10,000 chat messages to the message view's HTML: half of them
// Slack markup text, half rich-text blocks with lists, mentions and emoji.
// Target: a median under 50 ms for the whole batch.
#include "features/message/domain/entities/message_entity.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

using namespace zarizo;

namespace {

constexpr int kMessages = 10000;

std::vector<MessageEntity> messages() {
  std::vector<MessageEntity> out;
  out.reserve(kMessages);
  for (int i = 0; i < kMessages; ++i) {
    const std::string n = std::to_string(i);
    Json json;
    if (i % 2 == 0) {
      json = {{"type", "message"},
              {"ts", "1757159820." + n},
              {"text", "Hi <@U" + std::to_string(i % 50) + "> *please* review <https://example.com/pr/" + n +
                           "|PR_" + n + "> :white_check_mark: _soon_ &amp; `code_" + n +
                           "`\n&gt; quoted line with ~old~ text"}};
    } else {
      json = Json::parse(R"({"type":"message","blocks":[{"type":"rich_text","elements":[
        {"type":"rich_text_section","elements":[{"type":"text","text":"Status "},{"type":"user","user_id":"U7"},
          {"type":"text","text":" done","style":{"bold":true}},{"type":"emoji","name":"tada","unicode":"1f389"},
          {"type":"link","url":"https://example.com/a_b","text":"the_doc"}]},
        {"type":"rich_text_list","style":"bullet","indent":0,"elements":[
          {"type":"rich_text_section","elements":[{"type":"text","text":"first"}]},
          {"type":"rich_text_section","elements":[{"type":"text","text":"second"}]}]},
        {"type":"rich_text_list","style":"ordered","indent":1,"elements":[
          {"type":"rich_text_section","elements":[{"type":"text","text":"nested"}]}]},
        {"type":"rich_text_quote","elements":[{"type":"text","text":"quote"}]}]}]})");
      json["ts"] = "1757159821." + n;
    }
    out.emplace_back(SlackMessageEntity::fromJson(json));
  }
  return out;
}

SlackMarkupContext context() {
  SlackMarkupContext ctx;
  for (int i = 0; i < 50; ++i)
    ctx.members.push_back(MessageMemberEntity::fromJson(
        Json{{"_slackMember",
              {{"id", "U" + std::to_string(i)},
               {"profile", {{"display_name", "Member " + std::to_string(i)}}}}}}));
  ctx.standardEmoji = [](const QString &name) -> std::optional<StandardEmoji> {
    if (name == QLatin1String("white_check_mark"))
      return StandardEmoji{QStringLiteral("\u2705"), QStringLiteral("2705"),
                           QStringLiteral("check mark button")};
    return std::nullopt;
  };
  return ctx;
}

void BM_MessagesToHtml(benchmark::State &state) {
  const auto list = messages();
  const auto ctx = context();
  const MessageChannelEntity channel(
      SlackMessageChannelEntity::fromJson(Json{{"id", "C1"}, {"name", "general"}}), QStringLiteral("T1"),
      QStringLiteral("U1"));
  for (auto _ : state) {
    qsizetype total = 0;
    for (const auto &m : list)
      total += m.toHtml(channel, ctx).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MessagesToHtml)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
