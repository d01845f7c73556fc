#include "platform/fonts/font_fallback.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

QFont plainFont(int pixelSize, QFont::Weight weight) {
  QFont font;
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QImage drawn(const QFont &font, const QString &text) {
  const QFontMetricsF metrics(font);
  QImage image(int(metrics.horizontalAdvance(text)) + 8, int(metrics.height()) + 4, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QPointF(2, 2 + metrics.ascent()), text);
  p.end();
  return image;
}

struct TextCase {
  const char *text;
  int pixelSize;
  QFont::Weight weight;
};

// Emoji alone, emoji beside symbols the system draws from other faces, the
// text presentation selector, joined sequences and accents, in the sizes
// and weights of the text styles; one after the other, so that a font made
// for one text is in the caches when the next is set.
const TextCase kTexts[] = {
    {"\U0001F319 Midnight", 13, QFont::Bold},
    {"\u2728 Dawn", 13, QFont::Bold},
    {"\u26A1\uFE0E AI Suggestions", 13, QFont::Bold},
    {"\u2600 a sun in text, \u2709 a letter", 13, QFont::Bold},
    {"1. Start the Tour \U0001F680", 12, QFont::Normal},
    {"Caf\u00E9 \u2713 done \u2605 \u2192 next", 12, QFont::Normal},
    {"e\u0301 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \u00A9 \u2122", 11,
     QFont::Normal},
    {"\U0001F680 again, now bold", 12, QFont::Bold},
    {"\U0001F319 Midnight", 20, QFont::Normal},
};

} // namespace

TEST(FontFallback, DrawsTheSamePixelsAsThePlainFont) {
  for (const TextCase &c : kTexts) {
    const QString text = QString::fromUtf8(c.text);
    const QFont font = plainFont(c.pixelSize, c.weight);
    const QFont resolved = FontFallback::forText(font, text);
    SCOPED_TRACE(text.toStdString() + " in " + resolved.families().join(QLatin1Char(',')).toStdString());
    const QImage withResolved = drawn(resolved, text);
    const QImage withPlain = drawn(font, text);
    EXPECT_EQ(QFontMetricsF(resolved).horizontalAdvance(text), QFontMetricsF(font).horizontalAdvance(text));
    EXPECT_TRUE(withResolved == withPlain);
  }
}

TEST(FontFallback, NamesTheEmojiFaceAheadOfTheList) {
  if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")))
    GTEST_SKIP() << "no emoji face installed";
  const QFont resolved =
      FontFallback::forText(plainFont(13, QFont::Normal), QStringLiteral("\U0001F305 Sunrise"));
  EXPECT_TRUE(resolved.families().contains(QStringLiteral("Noto Color Emoji")))
      << resolved.families().join(',').toStdString();
}

TEST(FontFallback, KeepsTheFontWhereTheListIsNotTheUprightLatinOne) {
  QFont italic = plainFont(12, QFont::Normal);
  italic.setItalic(true);
  QFont twoFamilies = plainFont(12, QFont::Normal);
  twoFamilies.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
  QFont monospace = plainFont(12, QFont::Normal);
  monospace.setStyleHint(QFont::Monospace);
  const struct {
    const char *name;
    QFont font;
    const char *text;
  } cases[] = {
      {"plain Latin text", plainFont(12, QFont::Normal), "Nothing to look up"},
      {"italic", italic, "\U0001F680 launch"},
      {"several families", twoFamilies, "\U0001F680 launch"},
      {"a style hint", monospace, "\U0001F680 launch"},
      {"another script", plainFont(12, QFont::Normal), "\u05E9\u05DC\u05D5\u05DD \U0001F680"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FontFallback::forText(c.font, QString::fromUtf8(c.text)), c.font);
  }
}

namespace {
// Whether some pixel is coloured: black text on white stays grey (the
// emoji arrow is a grey-blue, the cup brown and white).
bool hasColour(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 24)
        return true;
    }
  return false;
}
} // namespace

// A character written with the emoji variation selector is an emoji: it
// draws from the colour emoji face, also where a text face that comes first
// in the system's list has the character (the toolkit here ignores the
// selector). The onboarding tasks and the inbox's day parts write them so.
TEST(FontFallback, EmojiPresentationSequencesDrawInColour) {
  if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")))
    GTEST_SKIP() << "no emoji face installed";
  const TextCase cases[] = {
      {"4. Open Quick View \U0001F441\uFE0F", 12, QFont::Normal},
      {"3. Create a Task from the Inbox \u2709\uFE0F\u27A1\uFE0F\u2705", 12, QFont::Normal},
      {"2. Explore the Tabs \U0001F5C2\uFE0F", 12, QFont::Normal},
      {"\u2600\uFE0F Morning", 13, QFont::Bold},
      {"\u2615\uFE0F Afternoon", 13, QFont::Bold},
      {"\u2709\uFE0F", 20, QFont::Normal},
      {"\u27A1\uFE0F", 20, QFont::Normal},
      {"\u2600\uFE0F", 20, QFont::Normal},
  };
  for (const TextCase &c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QFont resolved = FontFallback::forText(plainFont(c.pixelSize, c.weight), text);
    SCOPED_TRACE(text.toStdString() + " in " + resolved.families().join(QLatin1Char(',')).toStdString());
    EXPECT_TRUE(hasColour(drawn(resolved, text)));
    // Each emoji alone in the same font, as the line would draw it.
    for (qsizetype i = 0, length = 1; i + 1 < text.size(); i += length) {
      length = text[i].isHighSurrogate() ? 2 : 1;
      if (i + length < text.size() && text[i + length] == QChar(0xFE0F)) {
        const QString emoji = text.mid(i, length + 1);
        SCOPED_TRACE(emoji.toStdString());
        EXPECT_TRUE(hasColour(drawn(resolved, emoji)));
      }
    }
  }
}
