#include "features/inbox/infrastructure/inbox_triage_request.h"
#include "features/inbox/infrastructure/openai_inbox_datasource.h"
#include "features/inbox/repository/inbox_repository.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zarizo {
namespace {

using test::FakeBackend;
using test::FakeCall;
using test::FakeResponse;

// What the stand-in Responses API does with one request.
enum class Reply { ok, unknownId, badDates, refusal, incomplete, error500, busy429, refused400, slow };

const QDateTime kItemDate(QDate(2026, 12, 15), QTime(9, 0), Qt::LocalTime);

InboxEntity mailItem(int n) {
  LinkedMailEntity mail;
  mail.title = QStringLiteral("Subject %1").arg(n);
  mail.hostMail = QStringLiteral("ada@example.com");
  mail.fromName = QStringLiteral("Bob");
  mail.messageId = QStringLiteral("m%1").arg(n);
  mail.threadId = mail.messageId;
  mail.date = kItemDate;
  InboxEntity item;
  item.id = inbox_ids::mailRowId(MailEntityType::google, mail.hostMail, mail.messageId);
  item.title = mail.title;
  item.description = QStringLiteral("snippet %1").arg(n);
  item.linkedMail = mail;
  return item;
}

std::vector<InboxEntity> mailItems(int count) {
  std::vector<InboxEntity> out;
  for (int i = 0; i < count; ++i)
    out.push_back(mailItem(i));
  return out;
}

// The documented checks of a strict structured-output request: every
// object closed and every property required.
bool strictSchemaOk(const BackendJson &format) {
  if (format.value("type", "") != "json_schema" || format.value("name", "") != "inbox_suggestion" ||
      !format.value("strict", false))
    return false;
  std::function<bool(const BackendJson &)> closed = [&](const BackendJson &schema) -> bool {
    if (schema.value("type", BackendJson()) == "object") {
      if (schema.value("additionalProperties", true) != false)
        return false;
      const BackendJson &props = schema.at("properties");
      std::set<std::string> required;
      for (const auto &r : schema.at("required"))
        required.insert(r.get<std::string>());
      for (const auto &[key, sub] : props.items())
        if (!required.count(key) || !closed(sub))
          return false;
      return required.size() == props.size();
    }
    if (schema.contains("items"))
      return closed(schema.at("items"));
    return true;
  };
  return closed(format.at("schema"));
}

BackendJson responsesAnswer(const BackendJson &suggestions, const char *status = "completed",
                            const char *partType = "output_text") {
  BackendJson part = {{"type", partType}};
  if (std::string(partType) == "refusal")
    part["refusal"] = "I can't help with that.";
  else
    part["text"] = BackendJson{{"suggestions", suggestions}}.dump();
  return {{"id", "resp_1"},
          {"object", "response"},
          {"status", status},
          {"output",
           BackendJson::array({{{"type", "reasoning"}, {"id", "rs_1"}, {"summary", BackendJson::array()}},
                               {{"type", "message"},
                                {"id", "msg_1"},
                                {"role", "assistant"},
                                {"status", "completed"},
                                {"content", BackendJson::array({part})}}})}};
}

class TriageTest : public ::testing::Test {
protected:
  void SetUp() override {
    BackendOptions options;
    options.url = fake_.url();
    options.anonKey = fake_.anonKey();
    options.requestTimeoutMs = 400;
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    fake_.createUser(QStringLiteral("ada@example.com"), QStringLiteral("Corr3ct-Horse-Battery"));
    auto session = awaitTask(client.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                              QStringLiteral("Corr3ct-Horse-Battery")));
    ASSERT_TRUE(session.ok());
    // The server function: only signed-in callers, then the body relayed
    // as it came to the Responses API (here the scripted stand-in).
    fake_.onFunction(QString::fromLatin1(OpenAiInboxDatasource::functionName), [this](const FakeCall &call) {
      if (!call.userId)
        return FakeResponse::json(R"({"message":"sign in first"})", 401);
      calls_.push_back({call.body, Clock::instance().nowMs()});
      const Reply reply = calls_.size() <= script_.size() ? script_[calls_.size() - 1] : Reply::ok;
      return respond(call.body, reply);
    });
  }
  void TearDown() override { BackendClient::disposeInstance(); }

  FakeResponse respond(const BackendJson &body, Reply reply) {
    if (body.value("model", "") != "gpt-4.1-mini" || body.value("store", true) != false ||
        !strictSchemaOk(body.at("text").at("format")))
      return FakeResponse::json(R"({"error":{"message":"bad schema"}})", 400);
    const std::string content = body.at("input").at(0).at("content").get<std::string>();
    const std::string instruction = inboxTriageInstruction().toStdString();
    if (content.rfind(instruction, 0) != 0 || content.back() != '\n')
      return FakeResponse::json(R"({"error":{"message":"bad input"}})", 400);
    const BackendJson items = BackendJson::parse(content.substr(instruction.size()));
    BackendJson suggestions = BackendJson::array();
    for (const BackendJson &item : items)
      suggestions.push_back({{"id", item.at("id")},
                             {"summary", "Reply"},
                             {"reason", "action_required"},
                             {"reasoned_body", nullptr},
                             {"date_type", "task"},
                             {"target_date", "2026-12-16T10:00:00+00:00"},
                             {"duration", nullptr},
                             {"is_asap", false},
                             {"is_date_only", false}});
    switch (reply) {
    case Reply::ok:
      break;
    case Reply::unknownId: {
      BackendJson extra = suggestions.at(0);
      extra["id"] = "mail_google_eve@example.com_x";
      suggestions.push_back(extra);
      break;
    }
    case Reply::badDates:
      suggestions.at(0)["target_date"] = "next tuesday";
      suggestions.at(1)["target_date"] = "2026-12-01";
      suggestions.at(1)["is_date_only"] = true;
      break;
    case Reply::refusal:
      return FakeResponse::json(
          QByteArray::fromStdString(responsesAnswer(suggestions, "completed", "refusal").dump()));
    case Reply::incomplete:
      return FakeResponse::json(QByteArray::fromStdString(responsesAnswer(suggestions, "incomplete").dump()));
    case Reply::error500:
      return FakeResponse::json(R"({"message":"upstream failed"})", 500);
    case Reply::busy429: {
      FakeResponse r = FakeResponse::json(R"({"message":"rate limited"})", 429);
      r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
      return r;
    }
    case Reply::refused400:
      return FakeResponse::json(R"({"message":"bad request"})", 400);
    case Reply::slow: {
      FakeResponse r = FakeResponse::json(QByteArray::fromStdString(responsesAnswer(suggestions).dump()));
      r.delayMs = 1500;
      return r;
    }
    }
    return FakeResponse::json(QByteArray::fromStdString(responsesAnswer(suggestions).dump()));
  }

  struct Call {
    BackendJson body;
    qint64 atMs;
  };
  FakeBackend fake_;
  std::vector<Reply> script_;
  std::vector<Call> calls_;
};

struct TriageCase {
  const char *name;
  int items;
  std::vector<Reply> script;
  int expectedCalls;
  int expectedSuggestions;
  bool expectFailure;
};

class TriageCases : public TriageTest, public ::testing::WithParamInterface<TriageCase> {};

TEST_P(TriageCases, ChunksRetriesAndAnswerChecks) {
  const TriageCase &c = GetParam();
  script_ = c.script;
  OpenAiInboxDatasource::Pacing pacing;
  pacing.chunkSpacingMs = 200;
  pacing.retryDelayMs = 50;
  pacing.retryAfterUnitMs = 300;
  InboxRepository repo({{DatasourceType::openai, std::make_shared<OpenAiInboxDatasource>(nullptr, pacing)}});
  Result<InboxSuggestionFetch> result = awaitTask(repo.fetchInboxSuggestions(mailItems(c.items)));
  ASSERT_TRUE(result.isRight());
  EXPECT_EQ(static_cast<int>(calls_.size()), c.expectedCalls);
  EXPECT_EQ(static_cast<int>(result.value().suggestions.size()), c.expectedSuggestions);
  EXPECT_EQ(result.value().partialFailure.has_value(), c.expectFailure);
}

INSTANTIATE_TEST_SUITE_P(
    Triage, TriageCases,
    ::testing::Values(TriageCase{"ten_items_one_request", 10, {}, 1, 10, false},
                      TriageCase{"eleven_items_two_requests", 11, {}, 2, 11, false},
                      TriageCase{"refusal_fails_its_chunk", 10, {Reply::refusal}, 1, 0, true},
                      TriageCase{"incomplete_fails_its_chunk", 10, {Reply::incomplete}, 1, 0, true},
                      TriageCase{"unknown_id_dropped", 3, {Reply::unknownId}, 1, 3, false},
                      TriageCase{"server_error_then_success", 3, {Reply::error500}, 2, 3, false},
                      TriageCase{"three_server_errors_give_up",
                                 3,
                                 {Reply::error500, Reply::error500, Reply::error500},
                                 3,
                                 0,
                                 true},
                      TriageCase{"rate_limit_then_success", 3, {Reply::busy429}, 2, 3, false},
                      TriageCase{"refused_request_not_retried", 3, {Reply::refused400}, 1, 0, true},
                      TriageCase{"failed_chunk_keeps_the_other", 12, {Reply::refused400}, 2, 2, true},
                      TriageCase{
                          "timeouts_fail_the_chunk", 2, {Reply::slow, Reply::slow, Reply::slow}, 3, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TriageTest, SecondChunkStartsAfterTheSpacingWithTheRemainder) {
  OpenAiInboxDatasource::Pacing pacing;
  pacing.chunkSpacingMs = 300;
  OpenAiInboxDatasource source(nullptr, pacing);
  awaitTask(source.fetchInboxSuggestions(mailItems(11)));
  ASSERT_EQ(calls_.size(), 2u);
  const auto itemsOf = [](const BackendJson &body) {
    const std::string content = body.at("input").at(0).at("content").get<std::string>();
    return BackendJson::parse(content.substr(inboxTriageInstruction().toStdString().size()));
  };
  EXPECT_EQ(itemsOf(calls_[0].body).size(), 10u);
  EXPECT_EQ(itemsOf(calls_[1].body).size(), 1u);
  // The spacing runs from the first chunk's start; the fake stamps arrivals,
  // and the first request may arrive a little after it started.
  EXPECT_GE(calls_[1].atMs - calls_[0].atMs, 250);
}

TEST_F(TriageTest, RetryWaitsForRetryAfter) {
  script_ = {Reply::busy429};
  OpenAiInboxDatasource::Pacing pacing;
  pacing.retryAfterUnitMs = 300;
  OpenAiInboxDatasource source(nullptr, pacing);
  awaitTask(source.fetchInboxSuggestions(mailItems(1)));
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_GE(calls_[1].atMs - calls_[0].atMs, 300);
}

TEST_F(TriageTest, UnreadableOrEarlyDatesAreDroppedButTheSuggestionKept) {
  script_ = {Reply::badDates};
  OpenAiInboxDatasource source(nullptr);
  std::vector<InboxSuggestionEntity> got = awaitTask(source.fetchInboxSuggestions(mailItems(3)));
  ASSERT_EQ(got.size(), 3u);
  std::map<QString, InboxSuggestionEntity> byId;
  for (const auto &s : got)
    byId.emplace(s.id, s);
  EXPECT_FALSE(byId.at(mailItem(0).id).target_date.has_value());
  EXPECT_FALSE(byId.at(mailItem(1).id).target_date.has_value());
  ASSERT_TRUE(byId.at(mailItem(2).id).target_date.has_value());
  EXPECT_EQ(byId.at(mailItem(2).id).target_date->toUTC(),
            QDateTime(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc()));
}

// The model's output text is read as JSON of its own, with the same depth
// limit as every other text from outside.
TEST(TriageAnswer, AnOutputTextNestedTooDeepFailsTheChunk) {
  const std::string deep = std::string(json::maxDepth + 1, '[') + std::string(json::maxDepth + 1, ']');
  BackendJson answer = responsesAnswer(BackendJson::array());
  answer["output"][1]["content"][0]["text"] = R"({"suggestions":[],"extra":)" + deep + "}";
  EXPECT_THROW(OpenAiInboxDatasource::readAnswer(answer, mailItems(1)), std::runtime_error);
  answer["output"][1]["content"][0]["text"] = R"({"suggestions":[],"extra":[]})";
  EXPECT_TRUE(OpenAiInboxDatasource::readAnswer(answer, mailItems(1)).empty());
}

TEST_F(TriageTest, EmptyListSendsNothing) {
  OpenAiInboxDatasource source(nullptr);
  EXPECT_TRUE(awaitTask(source.fetchInboxSuggestions({})).empty());
  EXPECT_TRUE(calls_.empty());
}

TEST(TriageRequest, ItemsCarryTheirZoneAndSnippet) {
  InboxEntity mail = mailItem(1);
  mail.linkedMail->timezone = QStringLiteral("+09:00");
  InboxEntity chat;
  chat.id = inbox_ids::messageRowId(QStringLiteral("T1"), QStringLiteral("C1"), QStringLiteral("1.2"));
  chat.title = QStringLiteral("hello");
  LinkedMessageEntity message;
  message.teamId = QStringLiteral("T1");
  message.channelId = QStringLiteral("C1");
  message.messageId = QStringLiteral("1.2");
  message.date = kItemDate;
  chat.linkedMessage = message;
  const BackendJson m = inboxTriageItem(mail, QStringLiteral("Europe/Berlin"));
  const BackendJson c = inboxTriageItem(chat, QStringLiteral("Europe/Berlin"));
  EXPECT_EQ(m.at("timezone"), "+09:00");
  EXPECT_EQ(m.at("datetime"), "2026-12-15T09:00:00.000");
  EXPECT_EQ(c.at("timezone"), "Europe/Berlin");
  EXPECT_EQ(c.at("snippet"), "null");
  std::vector<std::string> keys;
  for (const auto &[k, v] : m.items())
    keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "datetime", "timezone", "snippet", "title"}));
}

TEST(TriageRequest, InstructionShape) {
  const QString text = inboxTriageInstruction();
  EXPECT_EQ(text.count(QLatin1Char('\n')), 71);
  EXPECT_TRUE(text.endsWith(QStringLiteral("Items:\n\n")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("You are an expert productivity assistant")));
  EXPECT_TRUE(text.contains(QStringLiteral("\t\u2022\turgent\u2003\u2003: must be read")));
}

} // namespace
} // namespace zarizo
