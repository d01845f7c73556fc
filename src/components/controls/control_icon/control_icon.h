#pragma once

#include "config/theme/theme_context.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>
#include <typeinfo>

class QPainter;

namespace zarizo {

// An icon of the kit: a glyph of the application's icon font by code point,
// or a painter for the few icons the kit draws itself. With both, the glyph
// shows when the icon font is installed and the painter stands in for it
// otherwise.
struct ControlIcon {
  using Painter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

  ControlIcon() = default;
  ControlIcon(std::optional<char32_t> codePoint, Painter paint)
      : codePoint(codePoint), paint(std::move(paint)) {}
  // A painter that captures nothing draws from its arguments alone (it sets
  // the pen it draws with): its type says what it draws, and its drawing at
  // one size and colour is made once and copied wherever it shows again.
  template <class Stateless, std::enable_if_t<std::is_empty_v<Stateless>, int> = 0>
  ControlIcon(std::optional<char32_t> codePoint, Stateless painter)
      : codePoint(codePoint), paint(painter), stateless_(&typeid(Stateless)) {}

  std::optional<char32_t> codePoint;
  Painter paint;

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

  // The type of the painter while it is the stateless one it was made
  // with (a painter given later is its own), else null.
  const std::type_info *statelessPainter() const {
    return stateless_ && paint && paint.target_type() == *stateless_ ? stateless_ : nullptr;
  }

private:
  const std::type_info *stateless_ = nullptr;
};

// Where a copy of a drawing, made once, can stand in for drawing rect in
// place: the painter maps rect evenly onto whole device pixels, at full
// opacity and over what is there. The copy's size in device pixels and the
// device's ratio and the device pixel it starts at; none where the drawing
// must be done in place.
struct KeptCopyPlace {
  QPoint at;
  QSize size;
  qreal ratio = 1;
};
std::optional<KeptCopyPlace> keptCopyPlace(const QPainter &painter, const QRectF &rect);

// Paints one icon at a logical size (zoomed) in one colour; a colour given
// as a role of the theme follows a change of theme.
class IconView : public QWidget {
  Q_OBJECT
public:
  IconView(ControlIcon icon, double logicalSize, ThemedColor color, QWidget *parent = nullptr);
  void setColor(ThemedColor color);
  QColor color() const { return color_.color(); }
  void setIcon(ControlIcon icon);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  ControlIcon icon_;
  double size_;
  ThemedColor color_;
  // The icon as last drawn, and the size, density and colour it was drawn
  // at.
  QImage drawn_;
  QColor drawnColor_;
  QSize drawnSize_;
  qreal drawnRatio_ = 0;
};

} // namespace zarizo
