#pragma once

#include "components/controls/control_icon/control_icon.h"

#include <QFont>

namespace zarizo {

// The repeat mark of an occurrence of a series, and the mark of an occurrence
// changed on its own (a repeat arrow struck through).
ControlIcon repeatMarkIcon(bool regularOccurrence);

// The font of the span arrows ("»", "«"): a Debian font in place of Roboto.
inline constexpr const char *kSpanArrowFontFamily = "DejaVu Sans";
QFont spanArrowFont(double pixelSize);

} // namespace zarizo
