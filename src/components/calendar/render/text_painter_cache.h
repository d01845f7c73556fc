#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>

#include <unordered_map>

class QPainter;

namespace zarizo {

// Laid-out texts of the calendar's painters, kept for the whole run (UI
// thread only): a title is laid out once per text, font and box size, and
// every repaint after that only draws glyph runs. The box size is part of
// the key, so a resized or zoomed appointment gets new line breaks.
class TextPainterCache {
public:
  struct Layout {
    QList<QGlyphRun> runs;
    QSizeF size;
  };

  static TextPainterCache &instance();

  // The text broken into at most maxLines lines of at most maxWidth. The
  // reference stays valid for the cache's life, so a painter may hold two
  // layouts at once (the ruler's label pair) while the cache grows.
  const Layout &layout(const QString &text, const QFont &font, double maxWidth, int maxLines);
  void draw(QPainter &painter, const Layout &layout, QPointF topLeft) const;

  int size() const { return static_cast<int>(entries_.size()); }
  void clear() { entries_.clear(); }

private:
  // Node-based: growing never moves a stored layout.
  std::unordered_map<QString, Layout> entries_;
};

} // namespace zarizo
