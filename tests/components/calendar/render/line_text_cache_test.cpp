// Single lines drawn from kept layouts, read back against QPainter's own
// drawText of the same line.
#include "components/calendar/render/line_text_cache.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

QFont font(int pixels, QFont::Weight weight = QFont::Normal, bool strike = false) {
  QFont f;
  f.setPixelSize(pixels);
  f.setWeight(weight);
  f.setStrikeOut(strike);
  return f;
}

// Both ways of drawing into an image of their own, under the same painter
// state; the kept way twice, so a kept layout is drawn at least once.
void expectSameAsDrawText(const QString &text, const QFont &f, const QRectF &box, double scale,
                          Qt::LayoutDirection direction, const char *label) {
  const auto draw = [&](bool kept) {
    QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(direction);
    p.scale(scale, scale);
    p.setFont(f);
    p.setPen(QColor(20, 30, 200, 200));
    if (kept)
      LineTextCache::instance().draw(p, box, text);
    else
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return image;
  };
  const QImage expected = draw(false);
  EXPECT_EQ(draw(true), expected) << label;
  EXPECT_EQ(draw(true), expected) << label << " (kept)";
}

TEST(LineTextCacheTest, DrawsWhatDrawTextDraws) {
  struct Case {
    const char *label;
    QString text;
    QFont font;
    QRectF box;
    double scale;
    Qt::LayoutDirection direction;
  } cases[] = {
      {"plain", QStringLiteral("Weekly planning"), font(12), QRectF(4, 10, 200, 20), 1,
       Qt::LayoutDirectionAuto},
      {"the same text, another font", QStringLiteral("Weekly planning"), font(15, QFont::DemiBold),
       QRectF(4, 10, 200, 20), 1, Qt::LayoutDirectionAuto},
      {"clipped by a narrow, low box", QStringLiteral("Weekly planning"), font(15),
       QRectF(4.5, 10.25, 37.5, 9), 1, Qt::LayoutDirectionAuto},
      {"a trailing space", QStringLiteral("Review \u00b7 9 AM "), font(12), QRectF(4, 10, 80, 16), 1,
       Qt::LayoutDirectionAuto},
      {"breaks and tabs", QStringLiteral("one\ttwo\nthree\r"), font(12), QRectF(0, 0, 240, 30), 1,
       Qt::LayoutDirectionAuto},
      {"right-to-left text", QStringLiteral("\u05e9\u05dc\u05d5\u05dd 12"), font(13), QRectF(10, 5, 150, 20),
       1, Qt::LayoutDirectionAuto},
      {"a left-to-right painter", QStringLiteral("\u05e9\u05dc\u05d5\u05dd 12"), font(13),
       QRectF(10, 5, 150, 20), 1, Qt::LeftToRight},
      {"zoomed", QStringLiteral("Standup"), font(12), QRectF(3, 4, 60, 16), 1.25, Qt::LayoutDirectionAuto},
      {"struck out", QStringLiteral("Declined"), font(12, QFont::Normal, true), QRectF(3, 4, 90, 16), 1,
       Qt::LayoutDirectionAuto},
      {"a right-to-left painter", QStringLiteral("Standup"), font(12), QRectF(3, 4, 90, 16), 1,
       Qt::RightToLeft},
      {"a line separator", QStringLiteral("one\u2028two"), font(12), QRectF(3, 4, 90, 40), 1,
       Qt::LayoutDirectionAuto},
  };
  for (const Case &c : cases)
    expectSameAsDrawText(c.text, c.font, c.box, c.scale, c.direction, c.label);
}

TEST(LineTextCacheTest, NothingIsDrawnForAnEmptyTextOrWithoutAPen) {
  QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QImage blank = image;
  QPainter p(&image);
  p.setFont(font(12));
  LineTextCache::instance().draw(p, QRectF(0, 0, 100, 30), QString());
  p.setPen(Qt::NoPen);
  LineTextCache::instance().draw(p, QRectF(0, 0, 100, 30), QStringLiteral("Hidden"));
  p.end();
  EXPECT_EQ(image, blank);
}

} // namespace
} // namespace zarizo
