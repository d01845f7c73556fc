/*
 * Puts two panes into one ResizablePair, redoes its divider when the theme changes and passes its
 * resized signal on to the owner.
 */
#include "components/controls/side_pane/side_pane_scaffold.h"

#include "components/controls/master_detail/resizable_pair.h"
#include "components/controls/side_pane/side_pane.h"
#include "config/theme/theme_context.h"

namespace zarizo {

SidePaneScaffold::SidePaneScaffold(SidePaneScaffoldOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), pair_(new ResizablePair(this)) {
  QWidget *body = options_.body ? options_.body : new QWidget;
  options_.body = body;
  QWidget *side = options_.sideBar ? static_cast<QWidget *>(options_.sideBar) : new QWidget;
  pair_->setPanes(side, body);
  pair_->setFixedPane(ResizablePair::Fixed::first, options_.sidebarWidth, options_.minWidth,
                      options_.maxWidth);
  pair_->setDivider(2, ThemeContext::outline(), true);
  ThemeContext::onChanged(this, [this] { pair_->setDivider(2, ThemeContext::outline(), true); });
  connect(pair_, &ResizablePair::resized, this, [this](double width) {
    if (options_.onResize)
      options_.onResize(width);
  });
}

void SidePaneScaffold::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // No layout holds the pair, so it has to be given the widget's full area by hand.
  pair_->setGeometry(rect());
}

} // namespace zarizo
