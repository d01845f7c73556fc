#pragma once

#include "platform/json/json.h"
#include "platform/result/result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

// One request of a Microsoft Graph JSON batch.
struct GraphBatchRequest {
  QString id;
  QString method = QStringLiteral("GET");
  // Relative to the Graph version root ("/me/messages/<id>").
  QString url;
  std::optional<Json> headers; // object of text values
  std::optional<Json> body;
};

// One answer matched to its request by id (Graph answers in any order).
struct GraphBatchAnswer {
  QString id;
  int status = 0;
  Json headers = Json::object();
  // The answer's body on a 2xx status; a Failure for an error status or a
  // request the answer left out.
  Result<Json> body = Failure::empty(StackTrace::current(), QString());
};

namespace GraphBatchCodec {
inline constexpr int maxRequestsPerBatch = 20;

// Consecutive groups of at most 20, in order.
std::vector<std::vector<GraphBatchRequest>> groups(const std::vector<GraphBatchRequest> &requests);

// {"requests": [...]} for one group. Fails on more than 20 requests, an empty
// or repeated id, or an address that is not a path.
Result<QByteArray> encode(const std::vector<GraphBatchRequest> &group);

// Matches the "responses" of one group's answer to its requests, in request
// order. A body that is not a batch answer fails as a whole.
Result<std::vector<GraphBatchAnswer>> decode(const QByteArray &body,
                                             const std::vector<GraphBatchRequest> &group);

// "@odata.nextLink" of a collection answer, when there is one.
std::optional<QString> nextLink(const Json &page);
} // namespace GraphBatchCodec

} // namespace zarizo
