#pragma once

#include "components/controls/control_icon/control_icon.h"
#include "config/core/tab_type.h"

namespace zarizo {

// The shell's icons, drawn with strokes so the window reads without the icon
// font.
namespace ShellIcons {
ControlIcon tab(TabType tab);
ControlIcon signIn();
ControlIcon tour();
ControlIcon tourList();
ControlIcon refresh();
} // namespace ShellIcons

} // namespace zarizo
