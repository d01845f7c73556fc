/*
 * Collects the pieces of a Slack web sign-in from separate events and reports one outcome through
 * a callback. Boot data supplies the ids and the token, cookies count only after onAddress has
 * seen the redirect page, and both paths call tryDone, so either may complete the set. Success,
 * timeout and closing all go through end, where finished_ lets just the first one report.
 */
#include "features/preference/api/slack_web_sign_in_state.h"

#include "platform/json/json.h"

#include <QPointer>

namespace zarizo {

SlackWebSignInState::SlackWebSignInState(QString slackHost, Finish finish, QObject *parent)
    : QObject(parent), slackHost_(slackHost), redirectMarker_(slackHost + QStringLiteral("/ssb/redirect")),
      finish_(std::move(finish)) {}

bool SlackWebSignInState::isSlackPage(const QUrl &address) const {
  // port(443) returns 443 when the address names no port, so an explicit 443 passes and 8443 does
  // not.
  return address.isValid() && address.scheme() == QLatin1String("https") && address.userInfo().isEmpty() &&
         address.port(443) == 443 && address.host().compare(slackHost_, Qt::CaseInsensitive) == 0;
}

void SlackWebSignInState::onAddress(const QUrl &address) {
  // The redirect page itself, not any address that merely quotes it.
  if (finished_ || !isSlackPage(address) || !address.path().startsWith(QLatin1String("/ssb/redirect")))
    return;
  redirectUrl_ = address;
  // Every sighting starts its own timer; the first that finds the sign-in
  // unfinished decides.
  QPointer<SlackWebSignInState> self(this);
  Clock::instance().startTimer(fallbackMs, this, [self] {
    if (self)
      self->onTimePassed();
  });
}

bool SlackWebSignInState::allowNavigation(const QUrl &address) {
  return address.scheme().compare(QLatin1String("slack"), Qt::CaseInsensitive) != 0;
}

void SlackWebSignInState::onBootData(const QUrl &page, const QString &text) {
  if (finished_ || !isSlackPage(page))
    return;
  const std::optional<Json> data = json::tryParse(text.toUtf8());
  if (!data || !data->is_object())
    return;
  // Values add up over calls: an absent key keeps what an earlier page gave, and a format error
  // part-way keeps the fields already read.
  try {
    if (auto v = json::optString(*data, "team_id"))
      teamId_ = v;
    if (auto v = json::optString(*data, "user_id"))
      userId_ = v;
    if (auto v = json::optString(*data, "api_token"))
      apiToken_ = v;
  } catch (const JsonFormatError &) {
    return;
  }
  tryDone();
}

void SlackWebSignInState::onCookies(const QList<QNetworkCookie> &cookies) {
  if (finished_ || !redirectUrl_)
    return;
  // The list is taken whole, but only if it holds a "d" cookie; otherwise cookies_ stays as it was
  // and a later call can still fill it.
  for (const QNetworkCookie &cookie : cookies)
    if (cookie.name() == "d") {
      cookies_ = cookies;
      break;
    }
  tryDone();
}

void SlackWebSignInState::onClosed() {
  end({});
}

void SlackWebSignInState::onTimePassed() {
  SlackWebSignIn::Outcome outcome;
  outcome.fallback = true;
  end(outcome);
}

void SlackWebSignInState::tryDone() {
  if (finished_ || !teamId_ || !userId_ || !apiToken_ || !cookies_)
    return;
  SlackWebSignIn::Outcome outcome;
  outcome.session = SlackWebSession{*teamId_, *userId_, *apiToken_, *cookies_};
  end(outcome);
}

void SlackWebSignInState::end(SlackWebSignIn::Outcome outcome) {
  if (finished_)
    return;
  // Set before the callback runs, so an event that the callback triggers, such as closing the
  // window, cannot report a second outcome.
  finished_ = true;
  if (finish_)
    finish_(std::move(outcome));
}

} // namespace zarizo

#include "moc_slack_web_sign_in_state.cpp"
