#include "app/title_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace zarizo {

TitleStrip::TitleStrip(const QString &title, QWidget *parent) : QWidget(parent), title_(title) {
  setFixedHeight(40);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TitleStrip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QPalette pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Window));
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(rect().bottomLeft(), rect().bottomRight());
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(pal.color(QPalette::WindowText));
  p.drawText(rect(), Qt::AlignCenter, title_);
}

void TitleStrip::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    if (QWindow *handle = window()->windowHandle())
      handle->startSystemMove();
  }
  QWidget::mousePressEvent(event);
}

void TitleStrip::mouseDoubleClickEvent(QMouseEvent *event) {
  QWidget *w = window();
  if (w->isMaximized())
    w->showNormal();
  else
    w->showMaximized();
  QWidget::mouseDoubleClickEvent(event);
}

} // namespace zarizo

#include "moc_title_strip.cpp"
