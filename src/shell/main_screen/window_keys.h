#pragma once

#include "components/controls/keyboard/logical_keyboard_key.h"

#include <optional>

namespace zarizo {

// What a window-wide key does.
enum class WindowKeyAction { none, zoomIn, zoomOut, zoomReset, closeWindow, popRoute };

struct WindowKeyDecision {
  WindowKeyAction action = WindowKeyAction::none;
  // No other handler sees the key. A zoom key of a visitor is handled
  // without acting.
  bool handled = false;
  bool operator==(const WindowKeyDecision &) const = default;
};

// The rule of the window keys: Command with exactly one other key (minus,
// equal, 0, W), or Escape as the one key held. held is the set of keys
// down, the event's own key included.
WindowKeyDecision decideWindowKey(const LogicalKeyList &held, const LogicalKeyboardKey &eventKey,
                                  bool signedIn, bool canPop);

// The zoom is the stored ratio over the window's own; it stays within these
// bounds so the interface can neither vanish nor outgrow the window.
inline constexpr double kMinZoomFactor = 0.5;
inline constexpr double kMaxZoomFactor = 2.0;
inline constexpr double kZoomStep = 0.1;

// The ratio to store after one zoom step (+1 in, -1 out) from the current
// ratio, or none when the step would leave the bounds (nothing is stored).
std::optional<double> steppedZoomRatio(double currentRatio, double windowRatio, int direction);

} // namespace zarizo
