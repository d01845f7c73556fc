/*
 * Breaks texts into lines once and hands back the stored glyph runs and size on later requests
 * with the same key. Entries stay until clear is called, which also ends the life of the
 * references handed out.
 */
#include "components/calendar/render/text_painter_cache.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zarizo {

TextPainterCache &TextPainterCache::instance() {
  static TextPainterCache cache;
  return cache;
}

const TextPainterCache::Layout &TextPainterCache::layout(const QString &text, const QFont &font,
                                                         double maxWidth, int maxLines) {
  // Widths are compared to two decimals, so 100.001 and 100.004 share an entry. The text comes
  // last, so a separator inside it cannot be mistaken for a field boundary.
  const QString key = font.key() + QLatin1Char('\x1f') + QString::number(maxWidth, 'f', 2) +
                      QLatin1Char('\x1f') + QString::number(maxLines) + QLatin1Char('\x1f') + text;
  const auto it = entries_.find(key);
  if (it != entries_.end())
    return it->second;
  Layout out;
  QTextLayout textLayout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  textLayout.setTextOption(option);
  textLayout.beginLayout();
  double y = 0;
  double widest = 0;
  // At least one line is tried even for maxLines of 0. Text beyond the last line is dropped
  // without an ellipsis.
  for (int i = 0; i < std::max(maxLines, 1); ++i) {
    QTextLine line = textLayout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(std::max(maxWidth, 0.0));
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  textLayout.endLayout();
  out.runs = textLayout.glyphRuns();
  out.size = QSizeF(widest, y);
  return entries_.emplace(key, std::move(out)).first->second;
}

void TextPainterCache::draw(QPainter &painter, const Layout &layout, QPointF topLeft) const {
  for (const QGlyphRun &run : layout.runs)
    painter.drawGlyphRun(topLeft, run);
}

} // namespace zarizo
