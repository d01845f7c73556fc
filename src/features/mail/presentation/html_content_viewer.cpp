/*
 * Sanitizes one part of a mail, builds a page from it and shows it in a viewport, either taken
 * ready-made through the inputs or newly created. The viewport's measured signal leads back to
 * follow, which fixes this widget to the new height, or to none while collapsed.
 */
#include "features/mail/presentation/html_content_viewer.h"

#include "platform/web/html_sanitizer.h"
#include "platform/web/mail_page.h"

#include <QFontInfo>

namespace zarizo {

HtmlContentViewer::HtmlContentViewer(Inputs inputs, QWidget *parent, HtmlViewportSync::Launcher launcher)
    : QWidget(parent), inputs_(std::move(inputs)) {
  HtmlViewportSync::Inputs s;
  s.document = buildPage(inputs_.content, inputs_.dark, inputs_.width, QFontInfo(font()).pixelSize());
  s.outerScroll = inputs_.outerScroll;
  s.viewportHeight = inputs_.viewportHeight;
  s.width = inputs_.width;
  s.tab = inputs_.tab;
  s.onTap = inputs_.onTap;
  sync_ = inputs_.takeViewport ? inputs_.takeViewport() : nullptr;
  if (sync_) {
    sync_->setParent(this);
    sync_->retarget(std::move(s));
    // Changing the parent hides a widget in Qt, so a viewport taken over has to be shown again.
    sync_->show();
  } else {
    sync_ = new HtmlViewportSync(std::move(s), this, std::move(launcher));
  }
  connect(sync_, &HtmlViewportSync::measured, this, &HtmlContentViewer::follow);
  follow();
}

HtmlContentViewer::~HtmlContentViewer() {
  if (!inputs_.giveBackViewport || !sync_)
    return;
  // The viewport is still a child here, so it is deleted with this widget unless the receiver
  // gives it another parent during the call.
  disconnect(sync_, nullptr, this, nullptr);
  HtmlViewportSync *sync = sync_;
  sync_ = nullptr;
  inputs_.giveBackViewport(sync);
}

QString HtmlContentViewer::buildPage(const QString &content, bool dark, double width, int textSizePx) {
  return HtmlUtils::generateHtmlDocument(HtmlSanitizer::sanitize(content), dark, width, textSizePx);
}

void HtmlContentViewer::setCollapsed(bool collapsed) {
  inputs_.collapsed = collapsed;
  follow();
}

QSize HtmlContentViewer::sizeHint() const {
  return {int(inputs_.width), inputs_.collapsed ? 0 : sync_->sizeHint().height()};
}

void HtmlContentViewer::follow() {
  // The page stays a child at full size: clipped away, it keeps loading
  // and measuring while collapsed.
  sync_->move(0, 0);
  setFixedSize(sizeHint());
}

} // namespace zarizo

#include "moc_html_content_viewer.cpp"
