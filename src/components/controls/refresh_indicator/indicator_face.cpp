/*
 * Shows a look either as a painted glyph or as a child spinner. show() stores the look and swaps
 * the spinner if needed, placeSpinner() centres it again on each resize, and paintEvent() draws
 * only when no spinner is wanted.
 */
#include "components/controls/refresh_indicator/indicator_face.h"

#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "components/controls/refresh_indicator/glyph_icon.h"
#include "components/controls/zoom/zoom_factor.h"

#include <QPainter>

namespace zarizo {

IndicatorFace::IndicatorFace(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IndicatorFace::show(const RefreshIndicatorLook &look) {
  // Compares with the previous look, so it must run before look_ is replaced. An unchanged spinner
  // is kept rather than rebuilt.
  const bool sameSpinner =
      spinner_ && look.spinner && look_.spinner && look.size == look_.size && look.color == look_.color;
  look_ = look;
  if (!sameSpinner) {
    delete spinner_;
    spinner_ = nullptr;
    if (look.spinner) {
      spinner_ = new CustomCircularLoadingIndicator(look.size, look.color, this);
      // A child added to an already visible parent stays hidden until it is shown.
      spinner_->show();
    }
  }
  placeSpinner();
  update();
}

void IndicatorFace::placeSpinner() {
  if (!spinner_)
    return;
  const QSize s = spinner_->sizeHint();
  spinner_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void IndicatorFace::resizeEvent(QResizeEvent *) {
  placeSpinner();
}

void IndicatorFace::paintEvent(QPaintEvent *) {
  if (look_.spinner || !look_.glyph)
    return;
  QPainter p(this);
  const double s = zoomed(look_.size);
  const QRectF box(QRectF(rect()).center() - QPointF(s / 2, s / 2), QSizeF(s, s));
  glyphIcon(*look_.glyph).draw(p, box, look_.color);
}

} // namespace zarizo
