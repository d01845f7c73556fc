#include "features/common/api/provider_batch_client.h"

#include "features/common/api/batch_failure.h"
#include "platform/async/clock.h"

#include <QNetworkRequest>

#include <algorithm>

namespace zarizo {

namespace {

std::vector<GoogleBatchPart> failedGroup(const std::vector<BatchRequest> &group, const Failure &failure) {
  std::vector<GoogleBatchPart> out;
  for (const BatchRequest &request : group) {
    GoogleBatchPart part;
    part.requestId = request.id;
    part.contentId = QStringLiteral("unknown");
    part.body = failure;
    out.push_back(std::move(part));
  }
  return out;
}

bool apiPathUsable(const QString &apiPath) {
  static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789/");
  if (apiPath.isEmpty() || apiPath.startsWith(u'/') || apiPath.contains(QStringLiteral("..")))
    return false;
  for (QChar c : apiPath)
    if (!allowed.contains(c))
      return false;
  return true;
}

} // namespace

QCoro::Task<std::vector<GoogleBatchPart>>
ProviderBatchClient::sendGoogleGroup(QString apiPath, std::vector<BatchRequest> group, QString accessToken,
                                     bool mayRenew) const {
  if (!apiPathUsable(apiPath))
    co_return failedGroup(
        group, Failure::badRequest(StackTrace::current(), QStringLiteral("Unknown batch API path")));
  const Result<QByteArray> body = GoogleBatchCodec::encode(group);
  if (!body)
    co_return failedGroup(group, body.failure());
  QNetworkRequest request(endpoints_.googleBatch(apiPath));
  request.setHeader(QNetworkRequest::ContentTypeHeader, GoogleBatchCodec::contentType());
  auto sending =
      google_.send(QByteArrayLiteral("POST"), request, body.value(), Credentials::bearer(accessToken));
  Result<HttpAnswer> answer = co_await sending;
  if (!answer)
    co_return failedGroup(group, answer.failure());
  const HttpAnswer &reply = answer.value();
  if (reply.status < 200 || reply.status >= 300)
    co_return failedGroup(group, batchPartFailure(reply.status, json::tryParse(reply.body).value_or(Json())));
  std::vector<GoogleBatchPart> parts =
      GoogleBatchCodec::decode(reply.header("Content-Type"), reply.body, group);
  // The batch went through but its parts were refused with the token (the
  // outer request's own 401 is renewed by the sender).
  const bool refused =
      std::any_of(parts.begin(), parts.end(), [](const GoogleBatchPart &part) { return part.status == 401; });
  if (!refused || !mayRenew || !BearerRenewals::instance().knows(accessToken))
    co_return parts;
  auto renewing = BearerRenewals::instance().renew(accessToken);
  const std::optional<QString> renewed = co_await std::move(renewing);
  if (!renewed || *renewed == accessToken)
    co_return parts;
  auto repeating = sendGoogleGroup(apiPath, std::move(group), *renewed, false);
  co_return co_await std::move(repeating);
}

QCoro::Task<std::vector<GoogleBatchPart>> ProviderBatchClient::googleBatch(QString apiPath,
                                                                           std::vector<BatchRequest> requests,
                                                                           QString accessToken) const {
  std::vector<GoogleBatchPart> out;
  out.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); i += GoogleBatchCodec::maxRequestsPerBatch) {
    const std::size_t end = std::min(requests.size(), i + GoogleBatchCodec::maxRequestsPerBatch);
    std::vector<BatchRequest> group(requests.begin() + static_cast<std::ptrdiff_t>(i),
                                    requests.begin() + static_cast<std::ptrdiff_t>(end));
    auto sending = sendGoogleGroup(apiPath, std::move(group), accessToken);
    std::vector<GoogleBatchPart> parts = co_await sending;
    for (GoogleBatchPart &part : parts)
      out.push_back(std::move(part));
    auto pause = delay(googlePauseMs);
    co_await pause;
  }
  co_return out;
}

QCoro::Task<Result<std::vector<GraphBatchAnswer>>>
ProviderBatchClient::graphBatch(std::vector<GraphBatchRequest> requests, QString accessToken) const {
  std::vector<GraphBatchAnswer> out;
  out.reserve(requests.size());
  for (const std::vector<GraphBatchRequest> &group : GraphBatchCodec::groups(requests)) {
    const Result<QByteArray> body = GraphBatchCodec::encode(group);
    if (!body) {
      Failure failure = body.failure();
      co_return failure;
    }
    QNetworkRequest request(endpoints_.graphBatch());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    auto sending =
        microsoft_.send(QByteArrayLiteral("POST"), request, body.value(), Credentials::bearer(accessToken));
    Result<HttpAnswer> answer = co_await sending;
    if (!answer) {
      Failure failure = answer.failure();
      co_return failure;
    }
    if (answer.value().status < 200 || answer.value().status >= 300) {
      Failure failure =
          batchPartFailure(answer.value().status, json::tryParse(answer.value().body).value_or(Json()));
      co_return failure;
    }
    Result<std::vector<GraphBatchAnswer>> answers = GraphBatchCodec::decode(answer.value().body, group);
    if (!answers) {
      Failure failure = answers.failure();
      co_return failure;
    }
    for (GraphBatchAnswer &item : answers.value())
      out.push_back(std::move(item));
  }
  co_return out;
}

} // namespace zarizo
