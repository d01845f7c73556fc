#pragma once

#include <QString>

#include <optional>
#include <span>

namespace zarizo {

// One glyph of the application's icon font: its code point, what it shows,
// and the Material Icons code point that draws it on this platform.
struct IconGlyph {
  char32_t codePoint;
  const char *meaning;
  char32_t material;
};

// Every glyph the controls and the shell name, in one table.
std::span<const IconGlyph> iconGlyphs();
// The Material Icons code point for an icon-font code point; none for a code
// point the table does not know.
std::optional<char32_t> materialGlyphOf(char32_t codePoint);

// Where Debian's fonts-material-design-icons-iconfont installs the font.
inline constexpr const char *kMaterialIconsPath =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The family of the icon font, loaded from its installed file on first use;
// none when the file is missing or unreadable. Only on the UI thread.
std::optional<QString> iconFontFamily();

} // namespace zarizo
