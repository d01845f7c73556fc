#include "support/browser_stand_in.h"

#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace zarizo::test {

BrowserStandIn::BrowserStandIn(std::function<bool(const QUrl &)> deliver) : deliver_(std::move(deliver)) {
  QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

BrowserStandIn::~BrowserStandIn() {
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void BrowserStandIn::openUrl(const QUrl &url) {
  opened << url;
  get(url, [this, url](QNetworkReply *page) {
    static const QRegularExpression approve(QStringLiteral("id=\"approve\"[^>]*href=\"([^\"]+)\"|"
                                                           "href=\"([^\"]+)\"[^>]*id=\"approve\""));
    const QRegularExpressionMatch m = approve.match(QString::fromUtf8(page->readAll()));
    if (!m.hasMatch()) {
      errors << QStringLiteral("no Allow link on ") + url.toString();
      return;
    }
    QString href = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    href.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    follow(url.resolved(QUrl(href)), 0);
  });
}

void BrowserStandIn::visit(const QUrl &url) {
  opened << url;
  follow(url, 0);
}

void BrowserStandIn::get(const QUrl &url, std::function<void(QNetworkReply *)> then) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply *reply = network_.get(request);
  connect(reply, &QNetworkReply::finished, this, [reply, then] {
    reply->deleteLater();
    then(reply);
  });
}

void BrowserStandIn::follow(const QUrl &url, int hops) {
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
    handedOver << url;
    if (!deliver_ || !deliver_(url))
      errors << QStringLiteral("no sign-in waited for ") + url.toString();
    return;
  }
  if (hops > 5) {
    errors << QStringLiteral("too many redirects at ") + url.toString();
    return;
  }
  get(url, [this, url, hops](QNetworkReply *reply) {
    const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (next.isEmpty()) {
      // One arg() for both: the address's own "%2F" is no place holder.
      errors << QStringLiteral("%1 answered %2 without a redirect")
                    .arg(url.toString(),
                         QString::number(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
      return;
    }
    follow(url.resolved(next), hops + 1);
  });
}

} // namespace zarizo::test

#include "moc_browser_stand_in.cpp"
