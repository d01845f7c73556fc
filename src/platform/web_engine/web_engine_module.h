#pragma once

#include "platform/web/web_view.h"

#include <QObject>

namespace zarizo {

class WebEngineModule : public QObject, public WebViewFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID ZarizoWebViewFactory_iid)
  Q_INTERFACES(zarizo::WebViewFactory)
public:
  WebEngineModule();
  WebView *createWebView(const WebViewOptions &options, QWidget *parent) override;
  ContentView *createContentView(const ContentViewOptions &options, QWidget *parent) override;
  PageView *createPageView(const PageViewOptions &options, QWidget *parent) override;
};

} // namespace zarizo
