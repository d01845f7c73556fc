#pragma once

class QWidget;

namespace zarizo {

// Where the keyboard is shows as a ring, as on a desktop: on the control
// that holds the keyboard focus while the keyboard is in use (a key pressed
// since the last click or touch, or the focus moved by Tab), never on the
// control a click put it on.
namespace FocusRing {
// Starts following the application's input (done by the first call of
// either function; later calls do nothing).
void install();
// Whether widget holds the keyboard focus and shows it.
bool shownOn(const QWidget *widget);
} // namespace FocusRing

} // namespace zarizo
