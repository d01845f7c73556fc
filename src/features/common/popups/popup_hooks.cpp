/*
 * Fills in the hooks that the control kit and the overlays leave open. A button asks the presenter
 * to show or hide its tooltip; the presenter keeps no list of its own but finds the tooltip as a
 * named child of the button, builds it when it isn't there and drives it through its controller.
 * Route closings are passed on to the key scopes, and zoom changes to the overlays.
 */
#include "features/common/popups/popup_hooks.h"

#include "components/controls/anchored_tooltip/anchored_tooltip.h"
#include "components/controls/button/button_tooltip.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"

#include <QEvent>
#include <QLabel>

namespace zarizo {
namespace {

const char *const kAttachmentName = "zarizoButtonTooltip";

// A tooltip laid exactly over a button's box without wrapping it: it takes
// no pointer and follows the box's size.
class TooltipAttachment : public AnchoredTooltip {
public:
  TooltipAttachment(QWidget *anchor, QWidget *message, const Options &options, const QString &text)
      : AnchoredTooltip(message, nullptr, options, nullptr, anchor), text_(text) {
    setObjectName(QString::fromLatin1(kAttachmentName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(anchor->rect());
    anchor->installEventFilter(this);
    show();
  }
  const QString &text() const { return text_; }

protected:
  // The filter only watches the button for size changes: returning false lets the button handle
  // its own events as usual.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == parentWidget()) {
      if (event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
      return false;
    }
    return AnchoredTooltip::eventFilter(watched, event);
  }

private:
  QString text_;
};

AnchoredTooltip::Options optionsFor(const ButtonTooltipRequest &request) {
  AnchoredTooltip::Options options;
  options.bubbleColor = request.background;
  switch (request.location) {
  case ZarizoButtonTooltipLocation::top:
    options.direction = AnchoredTooltipDirection::top;
    break;
  case ZarizoButtonTooltipLocation::left:
    options.direction = AnchoredTooltipDirection::left;
    break;
  case ZarizoButtonTooltipLocation::right:
    options.direction = AnchoredTooltipDirection::right;
    break;
  case ZarizoButtonTooltipLocation::pointer:
    options.direction = AnchoredTooltipDirection::pointer;
    break;
  case ZarizoButtonTooltipLocation::belowPointer:
    options.direction = AnchoredTooltipDirection::belowPointer;
    break;
  // Any location without a case of its own puts the bubble below the button.
  default:
    options.direction = AnchoredTooltipDirection::bottom;
    break;
  }
  const bool horizontal = options.direction == AnchoredTooltipDirection::left ||
                          options.direction == AnchoredTooltipDirection::right;
  options.axis = horizontal ? Qt::Horizontal : Qt::Vertical;
  options.screenMargin = horizontal ? QMarginsF(16, 0, 16, 0) : QMarginsF(6, 16, 6, 16);
  return options;
}

QWidget *messageFor(const ButtonTooltipRequest &request) {
  auto *label = new QLabel;
  label->setTextFormat(Qt::RichText);
  label->setText(request.richText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, request.textColor);
  label->setPalette(pal);
  // Room for two lines plus 2 pixels: with a line spacing of 16 that is 34. Longer text wraps but
  // gets no more height.
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
  return label;
}

// TooltipAttachment has no Q_OBJECT, so findChild matches it by its base class's meta-object and
// would take other AnchoredTooltip children too; the name tells them apart.
TooltipAttachment *attachmentOf(QWidget *anchor) {
  return anchor ? anchor->findChild<TooltipAttachment *>(QString::fromLatin1(kAttachmentName),
                                                         Qt::FindDirectChildrenOnly)
                : nullptr;
}

} // namespace

namespace Popups {
void install() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  ButtonTooltipPresenter presenter;
  presenter.show = [](const ButtonTooltipRequest &request) {
    QWidget *anchor = request.anchor;
    if (!anchor)
      return;
    TooltipAttachment *tooltip = attachmentOf(anchor);
    // Deleted at once rather than later: attachmentOf() looks up by name, and a leftover would be
    // found beside the new one.
    if (tooltip && tooltip->text() != request.richText && !tooltip->isFading()) {
      delete tooltip;
      tooltip = nullptr;
    }
    if (!tooltip)
      tooltip = new TooltipAttachment(anchor, messageFor(request), optionsFor(request), request.richText);
    tooltip->setPointerGlobal(request.pointerGlobal);
    tooltip->controller()->show();
  };
  presenter.hide = [](QWidget *anchor) {
    if (TooltipAttachment *tooltip = attachmentOf(anchor))
      tooltip->controller()->dismiss();
  };
  setButtonTooltipPresenter(std::move(presenter));
  OverlayRoute::setOnRoutePopped([](QWidget *route) { KeyboardShortcut::notifyRoutePopped(route); });
  // The listener hears only of later changes, so the factor in force now is set by hand first. The
  // subscription is static to stay alive after install() returns.
  OverlayZoom::setFactor(appZoomFactor());
  static Subscription zoomSubscription =
      appZoomNotifier().listen([](const double &, const double &next) { OverlayZoom::setFactor(next); });
}
} // namespace Popups

} // namespace zarizo
