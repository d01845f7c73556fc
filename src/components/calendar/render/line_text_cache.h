#pragma once

#include <QFont>
#include <QHashFunctions>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace zarizo {

// Fonts by a number, for the keys of text caches (a font's own key is slow
// to make); QFont's equality holds every property that shapes or measures
// a text. Past 64 fonts the numbering starts over, and numberOf says so:
// what a cache keeps under the old numbers is to be dropped.
class FontNumbers {
public:
  int numberOf(const QFont &font, bool &restarted);
  void clear() { fonts_.clear(); }

private:
  std::vector<QFont> fonts_;
};

// One line of text at the left of a box, centred on its height, drawn
// exactly as QPainter::drawText(box, Qt::AlignLeft | Qt::AlignVCenter |
// Qt::TextSingleLine, text) draws it, but laid out once per text and font
// and kept for the whole run (UI thread only): a page's tiles draw the
// same titles and times on every view switch and cache redraw. The box
// only places the line (a single line never wraps), so neither its size
// nor the painter's scale is part of the key. Right-to-left painters (their
// left alignment turns to the right) and
// underlined, overlined or struck-out fonts take drawText itself; the
// store starts over when it grows large.
class LineTextCache {
public:
  static LineTextCache &instance();

  void draw(QPainter &painter, const QRectF &box, const QString &text);

  int size() const { return static_cast<int>(lines_.size()); }
  void clear() {
    lines_.clear();
    fonts_.clear();
  }

private:
  // A font by its number among those seen (a font's key is slow to make);
  // the text with its font, direction and resolution.
  struct Key {
    int font = 0;
    int direction = 0;
    int dpi = 0;
    QString text;
    bool operator==(const Key &o) const {
      return font == o.font && direction == o.direction && dpi == o.dpi && text == o.text;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const { return qHashMulti(0, k.font, k.direction, k.dpi, k.text); }
  };

  struct Line {
    Line(const QString &text, const QFont &font) : layout(text, font) {}
    QTextLayout layout;
    double width = 0;
    double height = 0;
  };
  std::unordered_map<Key, std::unique_ptr<Line>, KeyHash> lines_;
  FontNumbers fonts_;
};

} // namespace zarizo
