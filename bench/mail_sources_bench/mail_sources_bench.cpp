// One Gmail list page: 100 threads of 3 messages each come back as one
// multipart batch answer of about 2 MB, which is split into its parts,
// matched to the requests and read into MailEntity values.
#include "features/common/api/google_batch_codec.h"
#include "features/mail/infrastructure/google_mail_datasource.h"

#include <benchmark/benchmark.h>

using namespace zarizo;

namespace {

// A synthetic answer is built once and kept, then two benchmarks read it. The first runs the full
// path, from GoogleBatchCodec::decode with the content type, body and requests to
// GoogleMailDatasource::threadPage with the decoded parts; the second stops after decode. The gap
// between their times is therefore roughly the cost of turning decoded parts into mails. Requests
// and answer parts are written in the same loop, so their ids agree.
constexpr int kThreads = 100;
constexpr int kMessages = 3;

// Builds one message in the shape of Gmail's full format: a multipart/alternative payload that
// carries the headers, with a plain text part and an HTML part below it. The text part is simply
// the first third of the HTML, so tags appear in it too.
Json message(const QString &id, const QString &threadId, const QByteArray &html) {
  Json headers = Json::array();
  for (const auto &[name, value] : std::vector<std::pair<const char *, const char *>>{
           {"From", "Ann Example <ann@example.org>"},
           {"To", "me@example.com"},
           {"Subject", "Quarterly planning and the notes from Tuesday"},
           {"Date", "Tue, 14 May 2024 10:00:00 +0200"},
           {"Received", "from mx.example.org by mx.google.com; Tue, 14 May 2024 08:00:01 -0700 (PDT)"}}) {
    Json header = Json::object();
    header["name"] = name;
    header["value"] = value;
    headers.push_back(header);
  }
  const auto part = [&](const char *partId, const char *type, const QByteArray &content) {
    Json body = Json::object();
    body["size"] = content.size();
    // Gmail sends body data in the URL-safe Base64 alphabet, while size is the length before
    // encoding.
    body["data"] = content.toBase64(QByteArray::Base64UrlEncoding).toStdString();
    Json p = Json::object();
    p["partId"] = partId;
    p["mimeType"] = type;
    p["filename"] = "";
    p["headers"] = Json::array();
    p["body"] = body;
    return p;
  };
  Json payload = Json::object();
  payload["partId"] = "";
  payload["mimeType"] = "multipart/alternative";
  payload["filename"] = "";
  payload["headers"] = headers;
  // The container has no content of its own; the text sits in its parts.
  payload["body"] = Json::parse(R"({"size": 0})");
  payload["parts"] =
      Json::array({part("0", "text/plain", html.left(html.size() / 3)), part("1", "text/html", html)});
  Json m = Json::object();
  m["id"] = id.toStdString();
  m["threadId"] = threadId.toStdString();
  m["labelIds"] = Json::parse(R"(["INBOX", "UNREAD", "CATEGORY_PERSONAL"])");
  m["snippet"] = "Quarterly planning and the notes from Tuesday &amp; more";
  m["historyId"] = "123456";
  m["internalDate"] = "1715673600000";
  m["payload"] = payload;
  m["sizeEstimate"] = html.size();
  return m;
}

// The three arguments decode needs. The boundary named in contentType must equal the delimiter
// written into body, or the answer cannot be split.
struct Page {
  std::vector<BatchRequest> requests;
  QByteArray contentType = "multipart/mixed; boundary=batch_answer";
  QByteArray body;
};

const Page &page() {
  static const Page built = [] {
    Page p;
    QByteArray html = "<div style=\"font-family:Arial\">";
    while (html.size() < 3300)
      html += "<p>Line of the planning notes with <b>bold</b> words and a <a "
              "href=\"https://example.org\">link</a>.</p>";
    html += "</div>";
    for (int t = 0; t < kThreads; ++t) {
      const QString threadId = QStringLiteral("thread%1").arg(t);
      BatchRequest request;
      request.url = QStringLiteral("/gmail/v1/users/me/threads/") + threadId + QStringLiteral("?format=full");
      // The same id returns in the part's Content-ID after "response-request-", which ties an
      // answer to its request.
      request.id = threadId;
      p.requests.push_back(request);
      Json thread = Json::object();
      thread["id"] = threadId.toStdString();
      thread["historyId"] = "123456";
      Json messages = Json::array();
      for (int m = 0; m < kMessages; ++m)
        messages.push_back(message(threadId + QStringLiteral("-%1").arg(m), threadId, html));
      thread["messages"] = messages;
      // Every part wraps a whole HTTP response: the part's own headers, a blank line, the status
      // line and response headers, another blank line, then the JSON.
      p.body += "--batch_answer\r\nContent-Type: application/http\r\nContent-ID: <response-request-" +
                threadId.toUtf8() +
                ">\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                QByteArray::fromStdString(thread.dump()) + "\r\n";
    }
    p.body += "--batch_answer--\r\n";
    return p;
  }();
  return built;
}

void BM_GmailPageIntoMails(benchmark::State &state) {
  const Page &p = page();
  state.counters["answer_bytes"] = double(p.body.size());
  for (auto _ : state) {
    const std::vector<GoogleBatchPart> parts = GoogleBatchCodec::decode(p.contentType, p.body, p.requests);
    const MailFetchResultEntity result = GoogleMailDatasource::threadPage(
        parts, {QStringLiteral("INBOX")}, QStringLiteral("me@example.com"), QStringLiteral("next"));
    // Counts threads, not messages: 100 entries are expected although the answer holds 300
    // messages.
    if (result.messages.size() != kThreads)
      state.SkipWithError("the page lost threads");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_GmailPageIntoMails)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The split of the answer and the JSON parse alone, for comparison.
void BM_GmailBatchAnswerSplit(benchmark::State &state) {
  const Page &p = page();
  for (auto _ : state)
    benchmark::DoNotOptimize(GoogleBatchCodec::decode(p.contentType, p.body, p.requests));
}
BENCHMARK(BM_GmailBatchAnswerSplit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
