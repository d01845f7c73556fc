#include "components/chart/side_label_view.h"

#include "components/chart/chart_utils.h"
#include "config/theme/theme_context.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zarizo {

TextStyle chartDefaultTextStyle() {
  return ThemeContext::bodyMedium().textColor(ThemeContext::onSurface());
}

QFont chartTextFont(const TextStyle &style, double textScale) {
  QFont font = style.toFont();
  font.setPixelSize(std::max(1, int(std::lround(style.fontSize * textScale))));
  return font;
}

TextStyle SideLabelView::effectiveStyle() const {
  TextStyle s = style.value_or(chartDefaultTextStyle());
  if (!s.color)
    s.color = ThemeContext::onSurface();
  return s;
}

namespace {
bool isHorizontal(PlotSide side) {
  return side == PlotSide::top || side == PlotSide::bottom;
}
} // namespace

double SideLabelView::mainExtent(double textScale) const {
  const QFontMetricsF fm(chartTextFont(effectiveStyle(), textScale));
  // Along a bottom or top strip the text's width counts; along a side strip
  // its height, and the margin toward the plot when it lies that way.
  if (isHorizontal(meta.axisSide))
    return fm.horizontalAdvance(text);
  return fm.height();
}

QRectF SideLabelView::textRect(const QRectF &box, double textScale) const {
  const QFontMetricsF fm(chartTextFont(effectiveStyle(), textScale));
  const QSizeF size(fm.horizontalAdvance(text), fm.height());
  QRectF r(QPointF(), size);
  switch (meta.axisSide) {
  case PlotSide::left: // centre right, right margin
    r.moveTopLeft({box.right() - space - size.width(), box.center().y() - size.height() / 2});
    break;
  case PlotSide::right: // centre left, left margin
    r.moveTopLeft({box.left() + space, box.center().y() - size.height() / 2});
    break;
  case PlotSide::top: // bottom centre, bottom margin
    r.moveTopLeft({box.center().x() - size.width() / 2, box.bottom() - space - size.height()});
    break;
  case PlotSide::bottom: // top centre, top margin
    r.moveTopLeft({box.center().x() - size.width() / 2, box.top() + space});
    break;
  }
  return r;
}

void SideLabelView::paint(QPainter &painter, const QRectF &box, double textScale) const {
  if (text.isEmpty())
    return;
  const TextStyle s = effectiveStyle();
  painter.setFont(chartTextFont(s, textScale));
  painter.setPen(*s.color);
  const QRectF r = textRect(box, textScale);
  // Titles may overhang their slot; the box only places them.
  painter.drawText(r, Qt::AlignCenter | Qt::TextDontClip, text);
}

SideLabelView defaultGetTitle(double value, const LabelMeta &meta) {
  SideLabelView view;
  view.meta = meta;
  view.space = 8;
  view.text = meta.formattedValue;
  return view;
}

} // namespace zarizo
