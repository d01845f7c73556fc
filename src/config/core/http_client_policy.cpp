#include "config/core/http_client_policy.h"

#include <QNetworkAccessManager>

namespace zarizo {

namespace {
bool g_installed = false;
}

void HttpClientPolicy::install() {
  g_installed = true;
}
bool HttpClientPolicy::isInstalled() {
  return g_installed;
}

QNetworkAccessManager *HttpClientPolicy::create(QObject *parent) {
  auto *manager = new QNetworkAccessManager(parent);
  // Qt follows redirects only within the same security level; keep that.
  manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  return manager;
}

} // namespace zarizo
