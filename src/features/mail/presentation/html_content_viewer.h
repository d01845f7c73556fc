#pragma once

#include "features/mail/presentation/html_viewport_sync.h"

namespace zarizo {

// One part of a mail body (the new text or the quoted part) in its own page.
// The part passes the sanitizer before its page is built: the page gets
// formatting markup only, whatever the mail brought.
class HtmlContentViewer : public QWidget {
  Q_OBJECT
public:
  struct Inputs {
    QString content;
    bool dark = false;
    // Loaded and measured, but taking no room.
    bool collapsed = false;
    double width = 1;
    std::function<void()> onTap;
    QScrollArea *outerScroll = nullptr;
    double viewportHeight = 1;
    TabType tab = TabType::mail;
    // An instance made ahead to take over instead of starting a new one,
    // and where it goes back when this viewer goes.
    std::function<HtmlViewportSync *()> takeViewport;
    std::function<void(HtmlViewportSync *)> giveBackViewport;
  };

  explicit HtmlContentViewer(Inputs inputs, QWidget *parent = nullptr,
                             HtmlViewportSync::Launcher launcher = {});
  ~HtmlContentViewer() override;

  // The page for one part: sanitized, then built for the width and theme.
  static QString buildPage(const QString &content, bool dark, double width, int textSizePx);

  void setCollapsed(bool collapsed);
  void setRemoteImagesAllowed(bool allowed) { sync_->setRemoteImagesAllowed(allowed); }
  HtmlViewportSync *viewportSync() const { return sync_; }
  QSize sizeHint() const override;

private:
  void follow();

  Inputs inputs_;
  HtmlViewportSync *sync_;
};

} // namespace zarizo
