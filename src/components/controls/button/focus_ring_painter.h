#pragma once

#include "components/controls/button/box_decoration.h"

#include <QColor>

class QPainter;
class QWidget;

namespace zarizo {

namespace FocusRing {
// The keyboard's ring on control while it shows one (shownOn): a line width
// wide along the inside of box, its outer edge rounded by radii, in colour
// (the theme's primary when none is given). The painter is left as it was.
// Whether the ring was drawn.
bool paint(QPainter &painter, const QWidget *control, const QRectF &box, const CornerRadii &radii,
           double width = 2, const QColor &colour = QColor());
} // namespace FocusRing

} // namespace zarizo
