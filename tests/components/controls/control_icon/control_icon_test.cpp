#include "components/controls/control_icon/control_icon.h"
#include "components/controls/control_icon/icon_font.h"

#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace zarizo;

namespace {

TEST(IconGlyphs, TableIsSortedUniqueAndDescribed) {
  const auto glyphs = iconGlyphs();
  ASSERT_FALSE(glyphs.empty());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_TRUE(glyphs[i].meaning && *glyphs[i].meaning) << uint32_t(glyphs[i].codePoint);
    EXPECT_EQ(materialGlyphOf(glyphs[i].codePoint), glyphs[i].material);
    if (i > 0) {
      EXPECT_LT(glyphs[i - 1].codePoint, glyphs[i].codePoint);
    }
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

// Cancelling an edit and closing are offered with one code point; drawn as
// an exclamation mark, the button read as an error, not as a way out.
TEST(IconGlyphs, TheCancelAndCloseGlyphsDrawACross) {
  constexpr char32_t crosses[] = {0xe5cd /* close */, 0xe5c9 /* cancel */, 0xe888 /* highlight_off */};
  for (char32_t cp : {59416, 59420, 59423}) {
    const auto material = materialGlyphOf(cp);
    ASSERT_TRUE(material) << uint32_t(cp);
    EXPECT_NE(std::find(std::begin(crosses), std::end(crosses), *material), std::end(crosses))
        << uint32_t(cp);
  }
}

// A code point the table lacks paints nothing: every one the sources draw
// (the icon font's code points written out, and any passed to a glyph
// straight) is in the table.
TEST(IconGlyphs, EveryCodePointTheSourcesDrawIsInTheTable) {
  static const QRegularExpression decimal(QStringLiteral("\\b(59[3-9]\\d\\d)\\b"));
  static const QRegularExpression passed(
      QStringLiteral("\\bglyph(?:Or)?\\(\\s*(?:char32_t\\()?\\s*(0x[0-9A-Fa-f]+|\\d+)"));
  QStringList missing;
  int files = 0;
  QDirIterator it(zarizo::test::sourcePath(QStringLiteral("src")),
                  {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    ++files;
    const QString text = QString::fromUtf8(file.readAll());
    const auto check = [&](const QString &literal) {
      bool ok = false;
      const uint cp = literal.toUInt(&ok, 0);
      if (ok && cp >= 59392 && cp < 59904 && !materialGlyphOf(char32_t(cp)))
        missing << QStringLiteral("%1 in %2").arg(literal, file.fileName().section(QLatin1Char('/'), -3));
    };
    for (auto m = decimal.globalMatch(text); m.hasNext();)
      check(m.next().captured(1));
    for (auto m = passed.globalMatch(text); m.hasNext();)
      check(m.next().captured(1));
  }
  EXPECT_GT(files, 100);
  missing.removeDuplicates();
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral("\n")).toStdString();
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

// A glyph drawn again (from the copy kept of its first drawing) gives the
// pixels drawing it in place gives, over what is there: at whole and at
// half pixels, two densities, sizes and colours, the same glyph twice.
// A brush on the painter keeps it from the copy.
TEST(ControlIcon, AGlyphDrawnAgainGivesThePixelsOfDrawingItInPlace) {
  if (!iconFontFamily())
    GTEST_SKIP() << "no icon font";
  const struct {
    char32_t glyph;
    QRectF rect;
    qreal ratio;
    QColor color;
  } cases[] = {
      {59682, QRectF(3, 4, 16, 16), 1, QColor(20, 40, 200)},
      {59682, QRectF(3, 4, 16, 16), 1, QColor(20, 40, 200)},
      {59682, QRectF(10, 2, 12, 12), 2, QColor(200, 0, 0, 180)},
      {59563, QRectF(0, 0, 20, 20), 1, QColor(Qt::black)},
      {59563, QRectF(5.5, 1, 16, 16), 1, QColor(Qt::black)},
      {59613, QRectF(2, 2, 12, 12), 1.5, QColor(Qt::white)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << uint32_t(c.glyph) << " at " << c.rect.x() << "," << c.rect.y() << " x"
                                    << c.ratio);
    const ControlIcon icon = ControlIcon::glyph(c.glyph);
    const auto drawn = [&](std::optional<bool> inPlace) {
      QImage image(QSize(32, 32) * c.ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(c.ratio);
      image.fill(QColor(120, 200, 120));
      QPainter p(&image);
      if (inPlace && *inPlace)
        p.setBrush(Qt::SolidPattern);
      if (inPlace)
        icon.draw(p, c.rect, c.color);
      return image;
    };
    const QImage inPlace = drawn(true);
    EXPECT_EQ(drawn(false), inPlace);
    EXPECT_EQ(drawn(false), inPlace) << "drawn again";
    EXPECT_NE(inPlace, drawn(std::nullopt)) << "nothing drawn";
  }
}

} // namespace
