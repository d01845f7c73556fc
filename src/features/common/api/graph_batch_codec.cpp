#include "features/common/api/graph_batch_codec.h"

#include "features/common/api/batch_failure.h"

#include <QHash>
#include <QSet>

namespace zarizo {

namespace {

bool graphUrlUsable(const QString &url) {
  if (!url.startsWith(u'/'))
    return false;
  for (QChar c : url)
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
      return false;
  return true;
}

} // namespace

std::vector<std::vector<GraphBatchRequest>>
GraphBatchCodec::groups(const std::vector<GraphBatchRequest> &requests) {
  std::vector<std::vector<GraphBatchRequest>> out;
  for (std::size_t i = 0; i < requests.size(); i += maxRequestsPerBatch) {
    const std::size_t end = std::min(requests.size(), i + maxRequestsPerBatch);
    out.emplace_back(requests.begin() + static_cast<std::ptrdiff_t>(i),
                     requests.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

Result<QByteArray> GraphBatchCodec::encode(const std::vector<GraphBatchRequest> &group) {
  if (group.size() > static_cast<std::size_t>(maxRequestsPerBatch))
    return Failure::badRequest(StackTrace::current(),
                               QStringLiteral("A Graph batch holds at most 20 requests"));
  Json requests = Json::array();
  QSet<QString> ids;
  for (const GraphBatchRequest &request : group) {
    if (request.id.isEmpty() || ids.contains(request.id))
      return Failure::badRequest(StackTrace::current(),
                                 QStringLiteral("Batch request ids must be unique and set"));
    ids.insert(request.id);
    if (!graphUrlUsable(request.url))
      return Failure::badRequest(StackTrace::current(),
                                 QStringLiteral("Batch request %1 has an unusable address").arg(request.id));
    Json item = Json::object();
    item["id"] = request.id;
    item["method"] = request.method;
    item["url"] = request.url;
    if (request.headers)
      item["headers"] = *request.headers;
    if (request.body)
      item["body"] = *request.body;
    requests.push_back(std::move(item));
  }
  Json root = Json::object();
  root["requests"] = std::move(requests);
  return json::dump(root);
}

Result<std::vector<GraphBatchAnswer>> GraphBatchCodec::decode(const QByteArray &body,
                                                              const std::vector<GraphBatchRequest> &group) {
  const std::optional<Json> root = json::tryParse(body);
  if (!root || !root->is_object())
    return Failure::badRequest(StackTrace::current(), QStringLiteral("The Graph batch answer is not JSON"));
  QHash<QString, Json> byId;
  if (root->contains("responses") && (*root)["responses"].is_array()) {
    for (const Json &response : (*root)["responses"]) {
      if (!response.is_object() || !response.contains("id"))
        continue;
      const Json &id = response["id"];
      const QString key =
          id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump());
      if (!byId.contains(key))
        byId.insert(key, response);
    }
  }
  std::vector<GraphBatchAnswer> out;
  out.reserve(group.size());
  for (const GraphBatchRequest &request : group) {
    GraphBatchAnswer answer;
    answer.id = request.id;
    auto found = byId.constFind(request.id);
    if (found == byId.constEnd()) {
      answer.body = Failure::badRequest(
          StackTrace::current(),
          QStringLiteral("The batch answer has no response for request %1").arg(request.id));
      out.push_back(std::move(answer));
      continue;
    }
    const Json &response = *found;
    answer.status = response.contains("status") && response["status"].is_number_integer()
                        ? response["status"].get<int>()
                        : 0;
    if (response.contains("headers") && response["headers"].is_object())
      answer.headers = response["headers"];
    const Json partBody = response.contains("body") ? response["body"] : Json::object();
    if (answer.status < 200 || answer.status >= 300)
      answer.body = batchPartFailure(answer.status, partBody);
    else
      answer.body = partBody;
    out.push_back(std::move(answer));
  }
  return out;
}

std::optional<QString> GraphBatchCodec::nextLink(const Json &page) {
  if (page.is_object() && page.contains("@odata.nextLink") && page["@odata.nextLink"].is_string())
    return QString::fromStdString(page["@odata.nextLink"].get<std::string>());
  return std::nullopt;
}

} // namespace zarizo
