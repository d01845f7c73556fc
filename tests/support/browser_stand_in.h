#pragma once

// The system browser as a person uses it against the world on this machine:
// the app opens a provider's sign-in page, the person presses "Allow", the
// browser follows the redirects and, at the app's own callback address,
// hands it to the app as the desktop's URL-scheme handler would.
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkReply;

namespace zarizo::test {

class BrowserStandIn : public QObject {
  Q_OBJECT
public:
  // deliver: what the desktop does with the app's callback address (the
  // app's own hand-over); false when nothing in the app waited for it.
  explicit BrowserStandIn(std::function<bool(const QUrl &)> deliver);
  ~BrowserStandIn() override;

  QList<QUrl> opened;
  QList<QUrl> handedOver;
  QStringList errors;

  // A link in a mail, clicked: no page to press anything on, only the web's
  // redirects to follow.
  void visit(const QUrl &url);

public Q_SLOTS:
  void openUrl(const QUrl &url);

private:
  void get(const QUrl &url, std::function<void(QNetworkReply *)> then);
  // Follows the web's redirects; the first address that is not the web's
  // is the app's callback.
  void follow(const QUrl &url, int hops);

  std::function<bool(const QUrl &)> deliver_;
  QNetworkAccessManager network_;
};

} // namespace zarizo::test
