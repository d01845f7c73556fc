#include "shell/main_screen/window_keys.h"

#include <cmath>

namespace zarizo {

WindowKeyDecision decideWindowKey(const LogicalKeyList &held, const LogicalKeyboardKey &eventKey,
                                  bool signedIn, bool canPop) {
  LogicalKeyList withoutEscape;
  for (const auto &key : held)
    if (key != LogicalKeyboardKey::escape())
      withoutEscape.append(key);

  if (withoutEscape.size() == 2) {
    const auto command =
        std::find_if(withoutEscape.begin(), withoutEscape.end(), LogicalKeyboardKeyX::isMeta);
    if (command != withoutEscape.end()) {
      const LogicalKeyboardKey other = withoutEscape[command == withoutEscape.begin() ? 1 : 0];
      const auto zoom = [signedIn](WindowKeyAction action) {
        return WindowKeyDecision{signedIn ? action : WindowKeyAction::none, true};
      };
      if (other == LogicalKeyboardKey::character(QLatin1Char('-')))
        return zoom(WindowKeyAction::zoomOut);
      if (other == LogicalKeyboardKey::character(QLatin1Char('=')))
        return zoom(WindowKeyAction::zoomIn);
      if (other == LogicalKeyboardKey::character(QLatin1Char('0')))
        return zoom(WindowKeyAction::zoomReset);
      if (other == LogicalKeyboardKey::character(QLatin1Char('w')))
        return {WindowKeyAction::closeWindow, true};
    }
  }
  if (held.size() == 1 && eventKey == LogicalKeyboardKey::escape()) {
    if (canPop)
      return {WindowKeyAction::popRoute, true};
    return {};
  }
  return {};
}

std::optional<double> steppedZoomRatio(double currentRatio, double windowRatio, int direction) {
  if (!(windowRatio > 0))
    windowRatio = 1;
  // Rounded to the step so repeated steps do not drift away from the
  // bounds by float error.
  const double next = std::round((currentRatio + direction * kZoomStep) * 1000.0) / 1000.0;
  const double factor = next / windowRatio;
  constexpr double slack = 1e-9;
  if (factor < kMinZoomFactor - slack || factor > kMaxZoomFactor + slack)
    return std::nullopt;
  return next;
}

} // namespace zarizo
