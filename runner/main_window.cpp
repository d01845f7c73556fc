#include "main_window.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace zarizo {

namespace {

// A round window button, drawn as the desktop's traffic-light buttons are.
class WindowButton : public QAbstractButton {
public:
  WindowButton(QColor colour, QString glyph, QWidget *parent)
      : QAbstractButton(parent), colour_(colour), glyph_(std::move(glyph)) {
    setFixedSize(14, 14);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    if (isDown())
      fill = fill.darker(130);
    p.setPen(QPen(fill.darker(115), 0.8));
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (underMouse()) {
      p.setPen(QPen(QColor(0, 0, 0, 150), 1.3));
      const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
      if (glyph_ == QLatin1String("close")) {
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
      } else if (glyph_ == QLatin1String("min")) {
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
      } else {
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
      }
    }
  }
  void enterEvent(QEnterEvent *) override { update(); }
  void leaveEvent(QEvent *) override { update(); }

private:
  QColor colour_;
  QString glyph_;
};

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Zarizo"));
  setObjectName(QStringLiteral("MainWindow"));
  auto *close = new WindowButton(QColor(0xFF, 0x5F, 0x57), QStringLiteral("close"), this);
  auto *minimise = new WindowButton(QColor(0xFE, 0xBC, 0x2E), QStringLiteral("min"), this);
  auto *zoom = new WindowButton(QColor(0x28, 0xC8, 0x40), QStringLiteral("zoom"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  minimise->setObjectName(QStringLiteral("minimiseButton"));
  zoom->setObjectName(QStringLiteral("zoomButton"));
  // Drawn without words: a screen reader reads these.
  close->setAccessibleName(QStringLiteral("Close"));
  minimise->setAccessibleName(QStringLiteral("Minimise"));
  zoom->setAccessibleName(QStringLiteral("Zoom"));
  connect(close, &QAbstractButton::clicked, this, &QWidget::close);
  connect(minimise, &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(zoom, &QAbstractButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
  buttons_ = {close, minimise, zoom};
  for (auto *b : buttons_)
    b->hide();
}

void MainWindow::placeWindowButtons(double titleStripHeight) {
  stripHeight_ = titleStripHeight;
  int x = 14;
  for (QAbstractButton *button : buttons_) {
    const double centre = titleStripHeight / 2.0;
    // Halves round away from zero, as the desktop's own layout does.
    const int y = int(std::round(centre - button->height() / 2.0));
    button->move(x, y);
    button->show();
    button->raise();
    x += button->width() + 8;
  }
}

void MainWindow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  for (auto *b : buttons_)
    b->raise();
}

bool MainWindow::event(QEvent *event) {
  // Children added by App must not cover the buttons.
  if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest)
    for (auto *b : buttons_)
      b->raise();
  return QWidget::event(event);
}

} // namespace zarizo

#include "moc_main_window.cpp"
