#include "components/calendar/render/line_text_cache.h"

#include <QPaintDevice>
#include <QPainter>

namespace zarizo {

namespace {

// A week of tiles shows a few thousand lines at most.
constexpr std::size_t kLimit = 5000;
constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

// What drawText does to a single line before laying it out: breaks and
// tabs become spaces. Texts it would treat otherwise (length variants,
// Unicode line and paragraph separators) are left to it.
bool singleLineText(const QString &text, QString &out) {
  out = text;
  bool plain = true;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x9c || u == 0x2028 || u == 0x2029)
      return false;
    plain = plain && u != u'\r' && u != u'\n' && u != u'\t';
  }
  if (!plain)
    for (QChar &c : out)
      if (c == u'\r' || c == u'\n' || c == u'\t')
        c = QLatin1Char(' ');
  return true;
}

} // namespace

int FontNumbers::numberOf(const QFont &font, bool &restarted) {
  restarted = false;
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == font)
      return static_cast<int>(i);
  if (fonts_.size() >= 64) {
    fonts_.clear();
    restarted = true;
  }
  fonts_.push_back(font);
  return static_cast<int>(fonts_.size() - 1);
}

LineTextCache &LineTextCache::instance() {
  static LineTextCache cache;
  return cache;
}

void LineTextCache::draw(QPainter &painter, const QRectF &box, const QString &text) {
  if (text.isEmpty() || painter.pen().style() == Qt::NoPen)
    return;
  // The painter's font, as drawText reads it: bound to the device.
  const QFont &font = painter.font();
  QString shown;
  const Qt::LayoutDirection direction = painter.layoutDirection();
  if (direction == Qt::RightToLeft || font.underline() || font.overline() || font.strikeOut() ||
      !singleLineText(text, shown)) {
    painter.drawText(box, kFlags, text);
    return;
  }
  const QPaintDevice *device = painter.device();
  bool restarted = false;
  const int number = fonts_.numberOf(font, restarted);
  // The lines kept name fonts by the old numbers.
  if (restarted)
    lines_.clear();
  Key key{number, static_cast<int>(direction), device ? device->logicalDpiY() : 0, shown};
  auto it = lines_.find(key);
  if (it == lines_.end()) {
    if (lines_.size() >= kLimit)
      lines_.clear();
    auto line = std::make_unique<Line>(shown, font);
    QTextOption option;
    // The painter's direction (by default found from the text itself).
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    line->layout.setTextOption(option);
    line->layout.setCacheEnabled(true);
    line->layout.beginLayout();
    QTextLine first = line->layout.createLine();
    if (first.isValid()) {
      // As wide as drawText makes an unwrapped line, at the top.
      first.setLineWidth(0x01000000);
      first.setPosition(QPointF(0, 0));
      line->height = first.ascent() + first.descent();
      line->width = first.naturalTextWidth();
    }
    line->layout.endLayout();
    it = lines_.emplace(std::move(key), std::move(line)).first;
  }
  const Line &line = *it->second;
  if (line.layout.lineCount() == 0)
    return;
  const double top = box.y() + (box.height() - line.height) / 2;
  const bool clip = !box.contains(QRectF(box.x(), top, line.width, line.height));
  if (clip) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
  }
  line.layout.lineAt(0).draw(&painter, QPointF(box.x(), top));
  if (clip)
    painter.restore();
}

} // namespace zarizo
