#include "features/common/api/gmail_history.h"

#include "features/common/api/page_walk.h"
#include "features/common/api/provider_endpoints.h"
#include "platform/result/stack_trace.h"

#include <QNetworkRequest>

namespace zarizo {

namespace {

QUrl historyUrl(const QUrl &googleApi, const QString &startHistoryId,
                const std::optional<QString> &pageToken) {
  QByteArray encoded =
      ProviderEndpoints::joined(googleApi, QStringLiteral("/gmail/v1/users/me/history")).toEncoded();
  encoded += "?maxResults=1000&startHistoryId=" + QUrl::toPercentEncoding(startHistoryId);
  if (pageToken)
    encoded += "&pageToken=" + QUrl::toPercentEncoding(*pageToken);
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

Failure historyFailure(const QString &message) {
  return Failure::badRequest(StackTrace::current(), message);
}

} // namespace

QCoro::Task<Result<std::vector<Json>>> fetchHistories(CredentialedHttp http, QUrl googleApi,
                                                      QString accessToken, QString startHistoryId,
                                                      std::optional<QString> nextPageToken) {
  std::vector<Json> records;
  PageWalk walk;
  if (nextPageToken)
    walk.next(*nextPageToken);
  for (;;) {
    QNetworkRequest request(historyUrl(googleApi, startHistoryId, nextPageToken));
    auto sending = http.send("GET", request, QByteArray(), Credentials::bearer(accessToken));
    Result<HttpAnswer> answer = co_await std::move(sending);
    if (!answer)
      co_return Result<std::vector<Json>>(answer.failure());
    if (answer.value().status < 200 || answer.value().status >= 300)
      co_return Result<std::vector<Json>>(
          historyFailure(QStringLiteral("Gmail history answered %1: %2")
                             .arg(answer.value().status)
                             .arg(QString::fromUtf8(answer.value().body.left(500)))));
    const std::optional<Json> body = json::tryParse(answer.value().body);
    if (!body || !body->is_object())
      co_return Result<std::vector<Json>>(
          historyFailure(QStringLiteral("Gmail history is not a JSON object")));
    auto history = body->find("history");
    if (history != body->end() && history->is_array())
      for (const Json &record : *history)
        records.push_back(record);
    auto token = body->find("nextPageToken");
    if (token == body->end() || !token->is_string())
      break;
    const QString next = QString::fromStdString(token->get<std::string>());
    if (next.isEmpty())
      break;
    // A history cut short would pass for a whole one and its changes would
    // never be read again.
    if (!walk.next(next))
      co_return Result<std::vector<Json>>(historyFailure(QStringLiteral("Gmail history does not end")));
    nextPageToken = next;
  }
  co_return Result<std::vector<Json>>(std::move(records));
}

} // namespace zarizo
