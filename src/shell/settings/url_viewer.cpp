#include "shell/settings/url_viewer.h"

#include "config/theme/theme_context.h"
#include "features/common/utils/external_launch.h"
#include "platform/async/clock.h"
#include "platform/web/web_engine.h"
#include "shell/settings/settings_services.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

UrlViewer::UrlViewer(QUrl address, int width, QWidget *parent)
    : QWidget(parent), address_(std::move(address)), width_(width + 16) {
  setObjectName(QStringLiteral("UrlViewer"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  std::weak_ptr<int> alive = alive_;
  WebViewOptions o;
  o.hideScrollBars = true;
  o.readOnlyPage = true;
  // The website's own pages only; a link elsewhere opens in the browser.
  o.allowNavigation = [this, alive](const QUrl &url) {
    return !alive.expired() && isWebsiteAddress(url) && url.scheme() == address_.scheme() &&
           url.host() == address_.host() && url.port() == address_.port();
  };
  o.openElsewhere = [](const QUrl &url) { Utils::launchUrlExternal(url.toString()); };
  o.onLoadProgress = [this, alive](int) {
    if (!alive.expired())
      measure(false);
  };
  o.onLoadFinished = [this, alive](bool) {
    if (alive.expired())
      return;
    measure(false);
    loading_ = false;
    Clock::instance().startTimer(500, this, [this, alive] {
      if (!alive.expired())
        measure(true);
    });
  };
  view_ = WebEngine::createView(o, this);
  if (view_) {
    layout->addWidget(view_->widget());
    setAddress(address_);
  } else {
    // The address comes from outside: shown as it is, never as markup.
    auto *address = new QLabel(address_.toString(), this);
    address->setTextFormat(Qt::PlainText);
    layout->addWidget(address);
  }
}

UrlViewer::~UrlViewer() {
  alive_.reset();
}

void UrlViewer::setAddress(const QUrl &address) {
  address_ = address;
  height_ = 0;
  loading_ = true;
  setFixedHeight(0);
  if (view_ && isWebsiteAddress(address_))
    view_->load(address_);
}

void UrlViewer::applyMeasuredHeight(double height) {
  if (!std::isfinite(height) || height <= 0)
    return;
  const int next = int(std::ceil(height)) + 30;
  if (next <= height_)
    return;
  height_ = next;
  setFixedHeight(height_);
}

void UrlViewer::measure(bool) {
  if (!view_)
    return;
  std::weak_ptr<int> alive = alive_;
  view_->runJavaScript(QStringLiteral("document.body ? document.body.scrollHeight : null"),
                       [this, alive](const QVariant &value) {
                         bool ok = false;
                         const double h = value.toDouble(&ok);
                         if (!alive.expired() && ok)
                           applyMeasuredHeight(h);
                       });
}

LegalPageScreen::LegalPageScreen(const QString &title, const QString &path, SettingsPageContext context,
                                 QWidget *parent)
    : SettingsPage(title, std::move(context), parent) {
  setObjectName(QStringLiteral("LegalPageScreen"));
  auto *line = new QWidget(this);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, ThemeContext::scrim());
  line->setPalette(pal);
  column()->addWidget(line);
  if (const std::optional<QUrl> url = websitePage(path))
    column()->addWidget(new UrlViewer(*url, 400, this));
  finishColumn();
}

} // namespace zarizo

#include "moc_url_viewer.cpp"
