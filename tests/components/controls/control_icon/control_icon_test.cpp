#include "components/controls/control_icon/control_icon.h"
#include "components/controls/control_icon/icon_font.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(IconGlyphs, TableIsSortedUniqueAndDescribed) {
  const auto glyphs = iconGlyphs();
  ASSERT_FALSE(glyphs.empty());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_TRUE(glyphs[i].meaning && *glyphs[i].meaning) << uint32_t(glyphs[i].codePoint);
    EXPECT_EQ(materialGlyphOf(glyphs[i].codePoint), glyphs[i].material);
    if (i > 0)
      EXPECT_LT(glyphs[i - 1].codePoint, glyphs[i].codePoint);
  }
  for (char32_t unknown : {char32_t(0), char32_t(59394), char32_t(59396), char32_t(70000)})
    EXPECT_FALSE(materialGlyphOf(unknown)) << uint32_t(unknown);
}

// The glyphs the shell and the controls name; each must draw on this platform.
TEST(IconGlyphs, EveryNamedGlyphIsMapped) {
  for (char32_t cp : {59395, 59406, 59413, 59414, 59416, 59419, 59423, 59431, 59440, 59448,
                      59462, 59475, 59481, 59494, 59498, 59500, 59514, 59522, 59537, 59539,
                      59552, 59553, 59565, 59584, 59585, 59586, 59590, 59594, 59682})
    EXPECT_TRUE(materialGlyphOf(cp)) << uint32_t(cp);
}

TEST(IconGlyphs, EveryMappedGlyphIsInTheInstalledFont) {
  const std::optional<QString> family = iconFontFamily();
  if (!family)
    GTEST_SKIP() << "icon font not installed";
  QFont font(*family);
  font.setPixelSize(24);
  const QFontMetrics metrics(font);
  for (const IconGlyph &g : iconGlyphs())
    EXPECT_TRUE(metrics.inFontUcs4(g.material)) << uint32_t(g.codePoint) << " " << g.meaning;
}

int fallbackCalls(const ControlIcon &icon) {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  int calls = 0;
  ControlIcon counted = icon;
  if (icon.paint)
    counted.paint = [&calls, inner = icon.paint](QPainter &p, const QRectF &r, const QColor &c) {
      ++calls;
      inner(p, r, c);
    };
  counted.draw(painter, QRectF(0, 0, 24, 24), Qt::black);
  return calls;
}

TEST(ControlIcon, FallbackDrawsOnlyWithoutAGlyphToShow) {
  const auto noop = [](QPainter &, const QRectF &, const QColor &) {};
  const bool font = iconFontFamily().has_value();
  const struct {
    ControlIcon icon;
    int expected;
  } cases[] = {
      {ControlIcon::glyphOr(59553, noop), font ? 0 : 1}, // mapped: the font wins
      {ControlIcon::glyphOr(12345, noop), 1},            // unmapped: always drawn
      {ControlIcon{std::nullopt, noop}, 1},              // painter only
  };
  for (const auto &c : cases)
    EXPECT_EQ(fallbackCalls(c.icon), c.expected) << uint32_t(c.icon.codePoint.value_or(0));
}

} // namespace
