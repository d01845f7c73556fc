#pragma once

#include <stdexcept>

namespace zarizo {

class WindowFrameError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The window's frame as the host reports it over "window_info".
struct WindowFrame {
  double x = 0;
  double yTopLeft = 0;
  double yTopLeftWorking = 0;
  double menuBarHeight = 0;
  double width = 0;
  double height = 0;
  double scale = 1;
  double contentWidth = 0;
  double contentHeight = 0;
  bool operator==(const WindowFrame &) const = default;
};

// Calls "getFrame"; throws WindowFrameError on an error answer or when any of
// the nine keys is missing or not a number.
WindowFrame getMacWindowFrame();

} // namespace zarizo
