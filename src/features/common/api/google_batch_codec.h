#pragma once

#include "platform/json/json.h"
#include "platform/result/result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

// One inner request of a Google multipart batch.
struct BatchRequest {
  QString method = QStringLiteral("GET");
  // Path and query as they would follow the API host ("/gmail/v1/users/me/...").
  QString url;
  QString contentType = QStringLiteral("application/http");
  // The caller's identifier; it comes back in the answer part's Content-ID.
  QString id;
  std::optional<QString> contentTransferEncoding;
};

// One inner answer, matched to its request. A part the service failed (or
// left out) carries a Failure, so a caller never mistakes it for "no data".
struct GoogleBatchPart {
  QString requestId;
  // What the service put in the Content-ID header ("response-request-<id>"),
  // "unknown" when the answer had no part for the request.
  QString contentId;
  int status = 0;
  Result<Json> body = Failure::empty(StackTrace::current(), QString());
};

namespace GoogleBatchCodec {
inline constexpr const char *boundary = "batch_boundary";
inline constexpr int maxRequestsPerBatch = 100;

QByteArray contentType(); // "multipart/mixed; boundary=batch_boundary"

// The multipart body. Fails when an inner method or address could break out
// of its request line (control characters, spaces) or the address is not a
// path, and when an id is empty or repeated.
Result<QByteArray> encode(const std::vector<BatchRequest> &requests);

// Splits a batch answer (its Content-Type header and body) into one part per
// request, in request order. Unknown parts are ignored; every request without
// a readable successful part gets a Failure.
std::vector<GoogleBatchPart> decode(const QByteArray &contentTypeHeader, const QByteArray &body,
                                    const std::vector<BatchRequest> &requests);
} // namespace GoogleBatchCodec

} // namespace zarizo
