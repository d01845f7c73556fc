#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

namespace zarizo::test {

// Where the pixels of two drawings of the same size differ.
inline QRect differingPixels(const QImage &a, const QImage &b) {
  QRect out;
  for (int y = 0; y < a.height() && y < b.height(); ++y)
    for (int x = 0; x < a.width() && x < b.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        out |= QRect(x, y, 1, 1);
  return out;
}

// The rows the ink of a text in a font takes when nothing cuts it off.
inline int uncutInkHeight(const QFont &font, const QString &text) {
  const QFontMetrics m(font);
  QImage image(m.horizontalAdvance(text) + 20, m.height() * 3, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QImage empty = image;
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(10, m.height() + m.ascent()), text);
  }
  return differingPixels(image, empty).height();
}

// The ink of a line field's hint as the field draws it, in the field's
// coordinates: the field drawn with its hint and without it, compared.
inline QRect hintInk(QLineEdit *field) {
  const QImage with = field->grab().toImage();
  const QString hint = field->placeholderText();
  field->setPlaceholderText(QString());
  const QImage without = field->grab().toImage();
  field->setPlaceholderText(hint);
  const qreal ratio = with.devicePixelRatio();
  const QRect ink = differingPixels(with, without);
  return QRect(QPoint(int(ink.left() / ratio), int(ink.top() / ratio)), ink.size() / ratio);
}

} // namespace zarizo::test
