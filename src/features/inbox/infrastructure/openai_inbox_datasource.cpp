/*
 * Sends inbox items to a backend function in chunks and turns the model's answers into
 * suggestions. fetchInboxSuggestions cuts up the items and starts a few worker coroutines; each
 * takes the next chunk and calls fetchChunk, which retries temporary errors and passes the answer
 * to readAnswer for checking. A failed chunk does not stop the others: it is counted, and what did
 * arrive travels inside the exception thrown at the end.
 */
#include "features/inbox/infrastructure/openai_inbox_datasource.h"

#include "features/inbox/infrastructure/inbox_triage_request.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"

#include <QLoggingCategory>

#include <set>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcTriage, "zarizo.inbox.triage")

class TriageChunkError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Tells whether the suggested date lies before the item arrived. Date-only targets are compared by
// day: for an item of 15 March 14:00, the target 15 March stays, although its midnight is earlier
// than 14:00.
bool beforeItem(const InboxSuggestionEntity &s, const InboxEntity &item) {
  // The ASAP day lies in the year 1000 and would otherwise count as too early and be cleared.
  if (!s.target_date || *s.target_date == inboxAsapDate())
    return false;
  const QDateTime itemDate = item.inboxDatetime().toLocalTime();
  if (s.is_date_only.value_or(false))
    return s.target_date->toLocalTime().date() < itemDate.date();
  return *s.target_date < itemDate;
}
} // namespace

// Brings along the suggestions of the chunks that succeeded, so a caller that wants them must take
// them from kept. what() gives the first error only.
InboxTriagePartialFailure::InboxTriagePartialFailure(std::vector<InboxSuggestionEntity> k, int failed,
                                                     const std::string &first)
    : std::runtime_error(first), kept(std::move(k)), failedChunks(failed) {}

OpenAiInboxDatasource::OpenAiInboxDatasource(std::function<BackendClient *()> client, Pacing pacing)
    : client_(std::move(client)), pacing_(pacing) {}

OpenAiInboxDatasource::~OpenAiInboxDatasource() = default;

// fetchChunk calls this for each attempt, so no client pointer is held across a retry delay.
BackendClient &OpenAiInboxDatasource::client() const {
  BackendClient *c = client_ ? client_() : BackendClient::instance();
  if (!c)
    throw std::runtime_error("the backend client is not started");
  return *c;
}

QCoro::Task<InboxFetchListEntity> OpenAiInboxDatasource::fetchInbox(QDate) {
  co_return InboxFetchListEntity{};
}

QCoro::Task<void> OpenAiInboxDatasource::cacheInboxLists(InboxFetchListEntity, QDate) {
  throw InboxDatasourceUnimplemented();
  co_return;
}

QCoro::Task<std::vector<InboxConfigEntity>>
OpenAiInboxDatasource::fetchInboxConfig(std::optional<QStringList>, std::optional<QDate>, QString) {
  co_return std::vector<InboxConfigEntity>{};
}

// Finishes without saving and without an error, unlike the two cache methods here, which throw.
QCoro::Task<void> OpenAiInboxDatasource::saveInboxConfig(std::vector<InboxConfigEntity>) {
  co_return;
}

QCoro::Task<void> OpenAiInboxDatasource::cacheInboxSuggestions(std::vector<InboxSuggestionEntity>) {
  throw InboxDatasourceUnimplemented();
  co_return;
}

// Unpacks two layers of JSON: the service's envelope, then the output text inside it, which is a
// JSON document of its own. A wrong shape throws and costs the whole chunk, while a suggestion
// with a foreign or repeated id is merely skipped.
std::vector<InboxSuggestionEntity> OpenAiInboxDatasource::readAnswer(const OrderedJson &answer,
                                                                     const std::vector<InboxEntity> &chunk) {
  if (!answer.is_object())
    throw TriageChunkError("the triage answer is not an object");
  const auto status = answer.find("status");
  // A missing status is let through. One such as "incomplete" stops here, before text that was cut
  // short is parsed.
  if (status != answer.end() && status->is_string() && status->get<std::string>() != "completed")
    throw TriageChunkError("the triage answer is " + status->get<std::string>());
  const auto output = answer.find("output");
  if (output == answer.end() || !output->is_array())
    throw TriageChunkError("the triage answer has no output");
  std::optional<std::string> text;
  for (const OrderedJson &entry : *output) {
    if (!entry.is_object() || entry.value("type", std::string()) != "message")
      continue;
    const auto content = entry.find("content");
    if (content == entry.end() || !content->is_array())
      continue;
    for (const OrderedJson &part : *content) {
      if (!part.is_object())
        continue;
      const std::string type = part.value("type", std::string());
      if (type == "refusal")
        throw TriageChunkError("the triage was refused");
      if (type == "output_text" && part.contains("text") && part["text"].is_string()) {
        text = part["text"].get<std::string>();
        // Leaves only the inner loop; the check behind it ends the outer one, so the first output
        // text found is used.
        break;
      }
    }
    if (text)
      break;
  }
  if (!text)
    throw TriageChunkError("the triage answer has no output text");
  // Text that does not parse turns into JSON null, so broken JSON and a wrong top level are both
  // caught by the next check.
  const OrderedJson parsed = backend_json::parse(QByteArray::fromStdString(*text)).value_or(OrderedJson());
  if (!parsed.is_object())
    throw TriageChunkError("the triage output is not a JSON object");
  const auto list = parsed.find("suggestions");
  if (list == parsed.end() || !list->is_array())
    throw TriageChunkError("the triage output has no suggestions");

  // The pointers lead into chunk, which has to outlive this map. If two items share an id, emplace
  // keeps the first.
  std::map<QString, const InboxEntity *> sent;
  for (const InboxEntity &item : chunk)
    sent.emplace(item.id, &item);
  // Ids already accepted; of two suggestions for one item the first wins.
  std::set<QString> seen;
  std::vector<InboxSuggestionEntity> out;
  for (const OrderedJson &element : *list) {
    InboxSuggestionEntity s;
    try {
      s = InboxSuggestionEntity::fromJson(element);
    } catch (const RecordFormatError &e) {
      throw TriageChunkError(std::string("a suggestion does not read: ") + e.what());
    }
    const auto it = sent.find(s.id);
    // Only the items of this chunk, once each: an id the model made up (or
    // one of another item) must never overwrite a stored triage.
    if (it == sent.end() || !seen.insert(s.id).second)
      continue;
    // Only the date is dropped; the summary, reason and other fields are kept.
    if (beforeItem(s, *it->second))
      s.target_date.reset();
    out.push_back(std::move(s));
  }
  return out;
}

// Both parameters are taken by value so that they live in the coroutine across its waits.
QCoro::Task<std::vector<InboxSuggestionEntity>>
OpenAiInboxDatasource::fetchChunk(std::vector<InboxEntity> chunk, QString zone) {
  const OrderedJson body = inboxTriageBody(chunk, zone);
  for (int attempt = 0;; ++attempt) {
    auto pending = client().invokeFunction(QString::fromLatin1(functionName), body);
    BackendResult<FunctionResponse> answer = co_await std::move(pending);
    if (answer) {
      const std::optional<BackendJson> json = answer->json();
      // An answer that arrived is final: if it cannot be read, the chunk fails without another
      // attempt.
      if (!json)
        throw TriageChunkError("the triage answer is not JSON");
      co_return readAnswer(*json, chunk);
    }
    const BackendError &error = answer.error();
    // attempt starts at 0, so at most retries + 1 calls are made.
    if (!error.isRetryable() || attempt >= retries)
      throw TriageChunkError(error.toString().toStdString());
    // A wait given by the server takes precedence. Otherwise the delay doubles: a retryDelayMs of
    // 1000 would give 1000, 2000 and then 4000.
    const int waitMs = error.retryAfterSeconds ? *error.retryAfterSeconds * pacing_.retryAfterUnitMs
                                               : pacing_.retryDelayMs << attempt;
    qCInfo(lcTriage) << "triage chunk retried after" << waitMs << "ms:" << error.toString();
    co_await delay(waitMs, &context_);
  }
}

QCoro::Task<std::vector<InboxSuggestionEntity>>
OpenAiInboxDatasource::fetchInboxSuggestions(std::vector<InboxEntity> items) {
  std::vector<InboxSuggestionEntity> result;
  if (items.empty())
    co_return result;
  const QString zone = localZoneName();
  std::vector<std::vector<InboxEntity>> chunks;
  // The last chunk may be shorter: with a chunkSize of 10, 23 items would give 10, 10 and 3. The
  // min keeps the end iterator inside items.
  for (size_t i = 0; i < items.size(); i += chunkSize)
    chunks.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i),
                        items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), i + chunkSize)));

  // A few workers take the chunks in order; chunk k starts no earlier than
  // k seconds after the call, and never more than maxInFlight at once.
  const qint64 startMs = Clock::instance().nowMs();
  size_t next = 0;
  int failed = 0;
  std::string firstError;
  // Works on this function's locals by reference, so the lambda and those locals must outlive the
  // workers, which the awaits below ensure. The counters have no lock, so workers must be resumed
  // on one thread.
  auto worker = [&]() -> QCoro::Task<void> {
    while (next < chunks.size()) {
      // Taken and advanced with no wait in between, so two workers never get the same chunk.
      const size_t k = next++;
      // Counted from the common start: with a spacing of 1000 ms chunk 3 is due at 3000 ms, and a
      // worker that gets to it later starts it at once.
      const qint64 due = startMs + static_cast<qint64>(k) * pacing_.chunkSpacingMs;
      const qint64 wait = due - Clock::instance().nowMs();
      if (wait > 0)
        co_await delay(static_cast<int>(wait), &context_);
      try {
        auto fetching = fetchChunk(chunks[k], zone);
        std::vector<InboxSuggestionEntity> part = co_await std::move(fetching);
        // Suggestions are added in the order the chunks finish, so the result has to be matched to
        // items by id, not by position.
        result.insert(result.end(), std::make_move_iterator(part.begin()),
                      std::make_move_iterator(part.end()));
      } catch (const std::exception &e) {
        // Caught inside the loop, so this worker goes on to the next chunk. firstError belongs to
        // the failure that happened first, not to the lowest chunk number.
        qCWarning(lcTriage) << "triage chunk" << k << "failed:" << e.what();
        if (failed++ == 0)
          firstError = e.what();
      }
    }
  };
  std::vector<QCoro::Task<void>> workers;
  // No more workers than chunks are started. A QCoro task runs at once up to its first wait, so
  // the chunks are already under way when this loop ends.
  for (int w = 0; w < maxInFlight && static_cast<size_t>(w) < chunks.size(); ++w)
    workers.push_back(worker());
  // Awaiting them in turn does not serialize the work; it only holds this function back until the
  // last worker is done.
  for (auto &w : workers)
    co_await std::move(w);
  if (failed > 0)
    throw InboxTriagePartialFailure(std::move(result), failed, firstError);
  co_return result;
}

} // namespace zarizo
