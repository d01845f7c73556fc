#pragma once

// Fake Google Calendar v3 and Microsoft Graph calendar endpoints on one
// 127.0.0.1 server, answering in the services' documented shapes:
// multipart/mixed batch answers matched by Content-ID, Graph JSON batches
// with "@odata.nextLink" paging, calendar lists, calendar views, series
// masters with their exception occurrences, and single writes.

#include "platform/json/json.h"
#include "support/fake_http_server.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <vector>

namespace zarizo::test {

class FakeCalendarProviders {
public:
  explicit FakeCalendarProviders(FakeHttpServer &server);

  // Google: events by calendar id, paged by maxResults.
  QMap<QString, QList<Json>> googleEvents;
  QList<Json> googleCalendarList;
  int googleCalendarPageSize = 2;
  // Calendar ids whose batch part answers 403.
  QSet<QString> googleFailingCalendars;
  // How Google names the next page of calendar lists and event lists:
  // as it should, always a new one (never ending), or always the same one.
  enum class Paging { normal, endless, repeating };
  Paging googlePaging = Paging::normal;
  // Calendar ids of each batch request's parts, in order.
  std::vector<QStringList> googleBatches;

  // Graph: events by calendar id (the event-list pass), occurrences by
  // calendar id (the calendar view), series masters by id.
  QMap<QString, QList<Json>> graphEvents;
  QMap<QString, QList<Json>> graphOccurrences;
  QMap<QString, Json> graphMasters;
  QList<Json> graphCalendars;
  int graphPageSize = 2;
  // Batch request ids that answer 500.
  QSet<QString> graphFailingRequests;
  // When set, next links point at this host instead of the fake itself.
  QString graphForeignLinkHost;
  // Request count of each $batch call.
  std::vector<int> graphBatchSizes;
  // Every inner Graph request url (batched or not), in order.
  QStringList graphUrls;

  // Single writes: the answer for the next write of each provider.
  int writeStatus = 200;
  Json writeAnswer = Json::object();

private:
  FakeResponse answer(const FakeRequest &request);
  FakeResponse googleBatch(const FakeRequest &request);
  Json googleEventPage(const QString &calendarId, const QUrlQuery &query) const;
  FakeResponse graphBatch(const FakeRequest &request);
  // One Graph GET below /v1.0 (path with query): status and body.
  std::pair<int, Json> graphGet(const QString &target) const;
  Json page(const QList<Json> &items, const QString &pathWithoutQuery, const QUrlQuery &query) const;

  FakeHttpServer &server_;
};

} // namespace zarizo::test
