#pragma once

#include "shell/settings/settings_widgets.h"

#include <QUrl>
#include <QWidget>

namespace zarizo {

class WebView;

// One web page as tall as its content, so the page around it scrolls as a
// whole and the view never scrolls by itself. Only the page's own https
// address loads; links elsewhere stay where they are.
class UrlViewer : public QWidget {
  Q_OBJECT
public:
  UrlViewer(QUrl address, int width, QWidget *parent = nullptr);
  ~UrlViewer() override;

  void setAddress(const QUrl &address);
  bool isLoading() const { return loading_; }
  int contentHeight() const { return height_; }
  // Takes a measured body height (the page's scrollHeight): the view grows
  // to it plus 30 and never shrinks.
  void applyMeasuredHeight(double height);

private:
  void measure(bool final);
  QUrl address_;
  int width_;
  int height_ = 0;
  bool loading_ = true;
  WebView *view_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The legal pages of the product's website, as settings pages.
class LegalPageScreen : public SettingsPage {
  Q_OBJECT
public:
  LegalPageScreen(const QString &title, const QString &path, SettingsPageContext context,
                  QWidget *parent = nullptr);
};

} // namespace zarizo
