#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QFont;

namespace zarizo {

// The family of the display and headline styles; it resolves to the
// installed substitute (see ThemeContext::install).
inline constexpr const char *kAppFontFamily = "Suit";

// One text style of the type scale. Sizes are pixels; height is the line
// height as a factor of the size (0 leaves the font's own). An empty family
// means the platform's default font.
struct TextStyle {
  double fontSize = 14;
  int fontWeight = 400; // 100 .. 900
  double height = 0;
  QString fontFamily{};
  double letterSpacing = 0;
  std::optional<QColor> color{};
  bool italic = false;
  bool underline = false;
  bool lineThrough = false;

  bool operator==(const TextStyle &) const = default;

  // The application font: family "Suit", no extra spacing; w500 becomes w600.
  TextStyle appFont() const;
  // Heaviest weight for "Suit" (w900), else w700.
  TextStyle textBold() const;
  TextStyle textColor(const QColor &color) const;
  TextStyle textUnderline() const;

  // A font for painting or for a widget, starting from base (family and
  // hinting of base are kept when this style names no family).
  QFont toFont(const QFont &base) const;
  QFont toFont() const;
  // Inline CSS for Qt rich text ("font-size:12px;font-weight:400;...").
  QString toCss() const;
  // Line height in pixels (size when no height factor is set).
  double lineHeightPx() const { return height > 0 ? fontSize * height : fontSize; }
};

} // namespace zarizo
