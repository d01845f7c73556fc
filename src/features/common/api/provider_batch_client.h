#pragma once

#include "features/common/api/credentialed_http.h"
#include "features/common/api/google_batch_codec.h"
#include "features/common/api/graph_batch_codec.h"
#include "features/common/api/provider_endpoints.h"

#include <QCoro/QCoroTask>

#include <vector>

class QNetworkAccessManager;

namespace zarizo {

// Sends Google multipart batches ("gmail/v1", "calendar/v3") and Graph JSON
// batches with an account's access token.
class ProviderBatchClient {
public:
  ProviderBatchClient(QNetworkAccessManager *network, ProviderEndpoints endpoints,
                      CredentialHosts googleHosts, CredentialHosts microsoftHosts)
      : google_(network, std::move(googleHosts)), microsoft_(network, std::move(microsoftHosts)),
        endpoints_(std::move(endpoints)) {}

  // Pause after every Google batch, so consecutive batches stay under the
  // per-user rate.
  static constexpr int googlePauseMs = 100;

  // Groups of 100, one after the other. One part per request in request
  // order; a group that could not be sent or read gives a Failure for each
  // of its requests instead of silently missing parts.
  QCoro::Task<std::vector<GoogleBatchPart>> googleBatch(QString apiPath, std::vector<BatchRequest> requests,
                                                        QString accessToken) const;

  // Groups of 20, one after the other, answers matched by id in request
  // order. The first group that cannot be sent or read fails the call.
  QCoro::Task<Result<std::vector<GraphBatchAnswer>>> graphBatch(std::vector<GraphBatchRequest> requests,
                                                                QString accessToken) const;

private:
  QCoro::Task<std::vector<GoogleBatchPart>> sendGoogleGroup(QString apiPath, std::vector<BatchRequest> group,
                                                            QString accessToken, bool mayRenew = true) const;
  CredentialedHttp google_;
  CredentialedHttp microsoft_;
  ProviderEndpoints endpoints_;
};

} // namespace zarizo
