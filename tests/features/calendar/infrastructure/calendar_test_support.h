/*
 * Provides the shared fixture for calendar source tests. It points both providers' endpoints at
 * one local fake server, supplies predictable tokens, and records grant reports in the order they
 * arrive. The global sign-in state is switched on for the test and restored afterwards.
 */
#pragma once

#include "../domain/calendar_samples.h"
#include "config/core/global_notifiers.h"
#include "fake_calendar_servers.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/infrastructure/calendar_api_access.h"
#include "features/preference/domain/local_pref_entity.h"

#include "support/await_task.h"
#include <QTimeZone>

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo::test {

// Takes the account by value because a coroutine copies its parameters into its frame, whereas a
// reference could outlive the caller's object.
inline QCoro::Task<Result<QString>> fakeAccessToken(OAuthEntity account) {
  co_return Result<QString>(QStringLiteral("token-") + account.email);
}

// A fixture with the fake providers, two connected calendar accounts (one
// Google, one Microsoft, both me@example.com) and the grant reports.
class CalendarSourceTest : public ::testing::Test {
protected:
  // The old sign-in state is saved before the body overwrites it. Members are built in declaration
  // order, so server_ must stay declared before providers_, which registers itself there.
  CalendarSourceTest() : providers_(server_), wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
    access_.network = &network_;
    access_.endpoints.googleApi = server_.url();
    access_.endpoints.microsoftGraph = server_.url();
    access_.googleHosts = CredentialHosts({server_.url()});
    access_.microsoftHosts = CredentialHosts({server_.url()});
    access_.accessToken = &fakeAccessToken;
    access_.grantChecked = [this](const OAuthEntity &account, bool broken) {
      grantReports_.push_back({account.email, broken});
    };
    OAuthEntity google;
    google.email = QStringLiteral("me@example.com");
    google.type = OAuthType::google;
    // Same address on purpose: the type alone tells the accounts apart, and their tokens are
    // equal.
    OAuthEntity microsoft = google;
    microsoft.type = OAuthType::microsoft;
    pref_.calendarOAuths = QList<OAuthEntity>{google, microsoft};
  }
  ~CalendarSourceTest() override { authStateListenable().setValue(wasSignedIn_); }

  static CalendarEntity calendar(const QString &id, CalendarEntityType type) {
    Json json = type == CalendarEntityType::google ? googleCalendarJson() : graphCalendarJson();
    json["id"] = id.toStdString();
    return CalendarEntity::fromJson(json);
  }

  QNetworkAccessManager network_;
  FakeHttpServer server_;
  FakeCalendarProviders providers_;
  CalendarApiAccess access_;
  LocalPrefEntity pref_;
  std::vector<std::pair<QString, bool>> grantReports_;
  bool wasSignedIn_;
};

} // namespace zarizo::test
