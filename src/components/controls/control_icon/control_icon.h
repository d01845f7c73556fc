#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zarizo {

// An icon of the kit: a glyph of the application's icon font by code point,
// or a painter for the few icons the kit draws itself. With both, the glyph
// shows when the icon font is installed and the painter stands in for it
// otherwise.
struct ControlIcon {
  std::optional<char32_t> codePoint;
  std::function<void(QPainter &, const QRectF &, const QColor &)> paint;

  bool isNull() const { return !codePoint && !paint; }
  void draw(QPainter &painter, const QRectF &rect, const QColor &color) const;

  static ControlIcon glyph(char32_t codePoint) { return {codePoint, {}}; }
  // A glyph that the painter draws on a machine without the icon font.
  static ControlIcon glyphOr(char32_t codePoint,
                             std::function<void(QPainter &, const QRectF &, const QColor &)> fallback) {
    return {codePoint, std::move(fallback)};
  }
  static ControlIcon search();
  static ControlIcon close();
  static ControlIcon plus();
  static ControlIcon more();
};

// Paints one icon at a logical size (zoomed) in one colour.
class IconView : public QWidget {
  Q_OBJECT
public:
  IconView(ControlIcon icon, double logicalSize, QColor color, QWidget *parent = nullptr);
  void setColor(const QColor &color);
  QColor color() const { return color_; }
  void setIcon(ControlIcon icon);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  ControlIcon icon_;
  double size_;
  QColor color_;
  // The icon as last drawn, and the size and density it was drawn at.
  QImage drawn_;
  QSize drawnSize_;
  qreal drawnRatio_ = 0;
};

} // namespace zarizo
