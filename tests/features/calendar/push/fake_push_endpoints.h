#pragma once

// Google's events.watch and channels.stop, and Graph's subscriptions
// collection, as routes on a fake server: channels and subscriptions are
// kept as the services would keep them, and every call is logged in order.

#include "platform/json/json.h"
#include "support/fake_http_server.h"

#include <QStringList>

#include <vector>

namespace zarizo::test {

class FakePushEndpoints {
public:
  explicit FakePushEndpoints(FakeHttpServer &server);

  // Makes events.watch answer for a Google calendar.
  void watchable(const QString &calendarId);
  // A subscription Graph already holds (made elsewhere, or by an earlier run).
  void seedSubscription(const QString &id, const QString &resource, const std::optional<Json> &queryOptions,
                        const QString &clientState);

  // "POST watch <calendar>", "POST stop <channel id>", "GET subscriptions" (then "GET subscriptions <skip>"
  // per page), "POST subscriptions", "PATCH <id>", "DELETE <id>".
  QStringList calls;
  std::vector<Json> watchBodies;
  std::vector<Json> stopBodies;
  std::vector<Json> subscriptionBodies; // POST bodies
  std::vector<Json> renewalBodies;      // PATCH bodies
  // Channel ids Google holds open (made and not stopped).
  QStringList openChannels;
  QList<Json> subscriptions;
  // Graph's listing in pages of this many (0: one page), linked by
  // "@odata.nextLink"; a non-empty override is every page's next link.
  qsizetype pageSize = 0;
  QString nextLinkOverride;
  int stopStatus = 204;
  int watchStatus = 200;

private:
  void subscriptionRoutes(const QString &id);
  FakeHttpServer &server_;
  int resources_ = 0;
  int subscriptionIds_ = 0;
};

} // namespace zarizo::test
