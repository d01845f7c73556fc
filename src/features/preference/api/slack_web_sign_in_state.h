#pragma once

#include "features/preference/api/account_connector.h"
#include "platform/async/clock.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zarizo {

// What the Slack web sign-in window has learnt so far, and when it is done.
// The window feeds it page addresses, the page's "boot_data" text and the
// cookies of the redirect page; the first of success, fallback (the redirect
// page was seen but the data stayed incomplete for 5 s) and close ends it,
// and later events change nothing.
class SlackWebSignInState : public QObject {
  Q_OBJECT
public:
  static constexpr int fallbackMs = 5000;
  static constexpr int pollMs = 100;

  using Finish = std::function<void(SlackWebSignIn::Outcome)>;
  // slackHost: Slack's web host ("app.slack.com"); its "/ssb/redirect" page
  // follows a completed sign-in.
  SlackWebSignInState(QString slackHost, Finish finish, QObject *parent = nullptr);

  bool finished() const { return finished_; }
  QString redirectMarker() const { return redirectMarker_; }
  const std::optional<QUrl> &redirectUrl() const { return redirectUrl_; }

  // A page started loading, a navigation is about to start, or a load failed.
  void onAddress(const QUrl &address);
  // Navigations to the Slack desktop application ("slack:") are cancelled.
  static bool allowNavigation(const QUrl &address);
  // The text of JSON.stringify(boot_data), when the page has it. Only a
  // page of Slack's web host itself counts: any other page the window was
  // led to could set a boot_data of its choosing.
  void onBootData(const QUrl &page, const QString &text);
  // Whether an address is a page of Slack's web host (https, that exact host).
  bool isSlackPage(const QUrl &address) const;
  // The cookies the store holds for the redirect page.
  void onCookies(const QList<QNetworkCookie> &cookies);
  void onClosed();

private:
  void onTimePassed();
  void tryDone();
  void end(SlackWebSignIn::Outcome outcome);

  QString slackHost_;
  QString redirectMarker_;
  Finish finish_;
  bool finished_ = false;
  std::optional<QUrl> redirectUrl_;
  std::optional<QList<QNetworkCookie>> cookies_;
  std::optional<QString> teamId_;
  std::optional<QString> userId_;
  std::optional<QString> apiToken_;
};

} // namespace zarizo
