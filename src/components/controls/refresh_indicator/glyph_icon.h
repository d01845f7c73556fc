#pragma once

#include "components/controls/control_icon/control_icon.h"

namespace zarizo {

// Code points of the application's icon font that the pickers and the
// refresh indicators show.
namespace ZazevaviGlyph {
inline constexpr char32_t pullDown = 59584;
inline constexpr char32_t releaseToRefresh = 59553;
inline constexpr char32_t releaseToLoad = 59514;
inline constexpr char32_t done = 59414;
inline constexpr char32_t failed = 59416;
inline constexpr char32_t chevronLeft = 59585;
inline constexpr char32_t chevronRight = 59586;
inline constexpr char32_t chevronDown = 59682;
} // namespace ZazevaviGlyph

// An icon of the icon font by code point. While the font is not installed
// (a build without the asset) the known glyphs are drawn as simple strokes
// of the same meaning, so that controls never show an empty box.
ControlIcon glyphIcon(char32_t codePoint);
bool iconFontInstalled();

} // namespace zarizo
