#pragma once

#include "components/controls/button/zarizo_button.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace zarizo {

// What a button asks of the tooltip layer when the pointer enters it.
struct ButtonTooltipRequest {
  QPointer<QWidget> anchor; // the button's own box
  ZarizoButtonTooltipLocation location = ZarizoButtonTooltipLocation::bottom;
  QPointF pointerGlobal; // for the pointer location
  QString richText;      // at most two lines, centred
  QString plainText;
  QColor background; // inverse-primary in dark mode, scrim in light
  QColor textColor;  // outline-variant
};

// The tooltip layer. The anchored tooltip component installs its own; until
// then a plain bubble in the main context's overlay is used.
struct ButtonTooltipPresenter {
  std::function<void(const ButtonTooltipRequest &)> show;
  std::function<void(QWidget *anchor)> hide;
};
void setButtonTooltipPresenter(ButtonTooltipPresenter presenter);
const ButtonTooltipPresenter &buttonTooltipPresenter();

namespace ButtonTooltip {
// The tooltip message of a button's options (rich text), or empty when the
// rules give no tooltip for them.
QString richText(const ZarizoButtonOptions &options);
QString plainText(const ZarizoButtonOptions &options);
// The colour of key caps in tooltips and menus: inverse-surface in dark
// mode, surface-tint in light mode.
QColor keyCapColor();
// The fallback bubble now on screen (tests), or null.
QWidget *currentFallbackBubble();
} // namespace ButtonTooltip

} // namespace zarizo
