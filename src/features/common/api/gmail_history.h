#pragma once

#include "features/common/api/credentialed_http.h"
#include "platform/json/json.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace zarizo {

// One account's Gmail change history from a history id on: every page of
// "gmail/v1/users/me/history" (1000 records a page), joined in page order.
// googleApi is the Google API origin; the access token goes only to the
// hosts the client allows. A failed page (transport or an error status)
// fails the whole call, and so does a walk that does not end (a next-page
// token seen before, or more than PageWalk::maxPages pages): a server that
// always names a next page must not keep us reading forever.
QCoro::Task<Result<std::vector<Json>>> fetchHistories(CredentialedHttp http, QUrl googleApi,
                                                      QString accessToken, QString startHistoryId,
                                                      std::optional<QString> nextPageToken = std::nullopt);

} // namespace zarizo
