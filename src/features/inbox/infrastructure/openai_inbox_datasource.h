#pragma once

#include "features/inbox/domain/inbox_datasource.h"

#include <QObject>

#include <functional>

namespace zarizo {

class BackendClient;

struct OpenAiTriagePacing {
  int chunkSpacingMs = 1000;
  // Before a retry the answer gave no Retry-After for; doubled each time.
  int retryDelayMs = 2000;
  // One second of Retry-After (tests shorten it).
  int retryAfterUnitMs = 1000;
};

// Some chunks of a triage failed; the suggestions of the others are kept.
class InboxTriagePartialFailure : public std::runtime_error {
public:
  InboxTriagePartialFailure(std::vector<InboxSuggestionEntity> kept, int failedChunks,
                            const std::string &first);
  std::vector<InboxSuggestionEntity> kept;
  int failedChunks = 0;
};

// AI triage of inbox items. Requests go to our backend's server function
// "inbox_suggestions" with the user's session; the function adds the
// deployment's key and relays the body to the Responses API, so no key ever
// ships with the application and only signed-in users spend it.
class OpenAiInboxDatasource final : public InboxDatasource {
public:
  static constexpr const char *functionName = "inbox_suggestions";
  static constexpr int chunkSize = 10;
  static constexpr int maxInFlight = 3;
  static constexpr int retries = 2;

  using Pacing = OpenAiTriagePacing;

  explicit OpenAiInboxDatasource(std::function<BackendClient *()> client = {}, Pacing pacing = {});
  ~OpenAiInboxDatasource() override;

  QCoro::Task<InboxFetchListEntity> fetchInbox(QDate day) override;
  QCoro::Task<void> cacheInboxLists(InboxFetchListEntity list, QDate day) override;
  QCoro::Task<std::vector<InboxConfigEntity>>
  fetchInboxConfig(std::optional<QStringList> configIds, std::optional<QDate> day, QString userId) override;
  QCoro::Task<void> saveInboxConfig(std::vector<InboxConfigEntity> configs) override;
  // Chunks of ten, started a second apart, at most three in flight. Throws
  // InboxTriagePartialFailure when a chunk fails (the others are kept).
  QCoro::Task<std::vector<InboxSuggestionEntity>>
  fetchInboxSuggestions(std::vector<InboxEntity> items) override;
  QCoro::Task<void> cacheInboxSuggestions(std::vector<InboxSuggestionEntity> suggestions) override;

  // Reads one Responses answer for the chunk it was asked about: the
  // "message" item's "output_text"; a refusal or an incomplete answer throws.
  // Suggestions for ids not in the chunk are dropped, and so is a target
  // date that does not read or lies before its item's own date.
  static std::vector<InboxSuggestionEntity> readAnswer(const OrderedJson &answer,
                                                       const std::vector<InboxEntity> &chunk);

private:
  BackendClient &client() const;
  QCoro::Task<std::vector<InboxSuggestionEntity>> fetchChunk(std::vector<InboxEntity> chunk, QString zone);

  std::function<BackendClient *()> client_;
  Pacing pacing_;
  QObject context_;
};

} // namespace zarizo
