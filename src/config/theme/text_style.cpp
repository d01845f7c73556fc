#include "config/theme/text_style.h"

#include "config/theme/theme_context.h"

#include <QFont>

namespace zarizo {

TextStyle TextStyle::appFont() const {
  TextStyle copy = *this;
  copy.fontFamily = QString::fromLatin1(kAppFontFamily);
  copy.letterSpacing = 0;
  if (copy.fontWeight == 500)
    copy.fontWeight = 600;
  return copy;
}

TextStyle TextStyle::textBold() const {
  TextStyle copy = *this;
  copy.fontWeight = fontFamily == QLatin1String(kAppFontFamily) ? 900 : 700;
  return copy;
}

TextStyle TextStyle::textColor(const QColor &value) const {
  TextStyle copy = *this;
  copy.color = value;
  return copy;
}

TextStyle TextStyle::textUnderline() const {
  TextStyle copy = *this;
  copy.underline = true;
  return copy;
}

QFont TextStyle::toFont(const QFont &base) const {
  QFont font = base;
  if (!fontFamily.isEmpty())
    font.setFamilies({fontFamily});
  // The user's text size and the window zoom apply to every style.
  font.setPixelSize(std::max(1, qRound(fontSize * ThemeContext::fontScale())));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(fontWeight, 100, 900)));
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStrikeOut(lineThrough);
  return font;
}

QFont TextStyle::toFont() const {
  return toFont(QFont());
}

QString TextStyle::toCss() const {
  // Rich text reads a pixel size only as a whole number and drops any other;
  // round as toFont() does so both agree at every text size.
  QString css = QStringLiteral("font-size:%1px;font-weight:%2;")
                    .arg(std::max(1, qRound(fontSize * ThemeContext::fontScale())))
                    .arg(fontWeight);
  if (!fontFamily.isEmpty())
    css += QStringLiteral("font-family:'%1';").arg(fontFamily);
  if (letterSpacing != 0)
    css += QStringLiteral("letter-spacing:%1px;").arg(letterSpacing);
  if (color)
    css += QStringLiteral("color:%1;")
               .arg(color->name(color->alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
  if (italic)
    css += QStringLiteral("font-style:italic;");
  if (underline || lineThrough) {
    QString lines;
    if (underline)
      lines += QStringLiteral(" underline");
    if (lineThrough)
      lines += QStringLiteral(" line-through");
    css += QStringLiteral("text-decoration:%1;").arg(lines.trimmed());
  }
  return css;
}

} // namespace zarizo
