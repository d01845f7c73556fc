#pragma once

namespace zarizo {

namespace Popups {
// Connects the control kit to the overlay components once at start: button
// tooltips are drawn by AnchoredTooltip, key scopes hear of every popup that
// closes, and the overlays follow the application's zoom factor.
void install();
} // namespace Popups

} // namespace zarizo
