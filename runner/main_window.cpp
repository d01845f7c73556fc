#include "main_window.h"

#include "components/controls/keyboard/shown_tab_order.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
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

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1x%1/apps/zarizo.png").arg(size), QSize(size, size));
  return icon;
}

void giveWindowsTheApplicationIcon() {
  QApplication::setWindowIcon(applicationIcon());
}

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
  // The platform window sees the pointer before any child does.
  if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
    if (QWindow *handle = windowHandle()) {
      handle->removeEventFilter(this);
      handle->installEventFilter(this);
    }
  return QWidget::event(event);
}

namespace {
// How far in from the window's edge a press resizes it, and how far along
// an edge from a corner it takes both edges of that corner.
constexpr qreal kResizeBorder = 6;
constexpr qreal kResizeCorner = 16;

Qt::CursorShape cursorFor(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical)
    return edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)
               ? Qt::SizeFDiagCursor
               : Qt::SizeBDiagCursor;
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}
} // namespace

Qt::Edges MainWindow::resizeEdgesAt(QPointF point) const {
  if (isMaximized() || isFullScreen() || minimumSize() == maximumSize())
    return {};
  const qreal w = width();
  const qreal h = height();
  if (point.x() < 0 || point.y() < 0 || point.x() >= w || point.y() >= h)
    return {};
  Qt::Edges edges;
  const bool nearLeft = point.x() < kResizeCorner;
  const bool nearRight = point.x() >= w - kResizeCorner;
  const bool nearTop = point.y() < kResizeCorner;
  const bool nearBottom = point.y() >= h - kResizeCorner;
  if (point.x() < kResizeBorder ||
      (nearLeft && (point.y() < kResizeBorder || point.y() >= h - kResizeBorder)))
    edges |= Qt::LeftEdge;
  if (point.x() >= w - kResizeBorder ||
      (nearRight && (point.y() < kResizeBorder || point.y() >= h - kResizeBorder)))
    edges |= Qt::RightEdge;
  if (point.y() < kResizeBorder || (nearTop && (point.x() < kResizeBorder || point.x() >= w - kResizeBorder)))
    edges |= Qt::TopEdge;
  if (point.y() >= h - kResizeBorder ||
      (nearBottom && (point.x() < kResizeBorder || point.x() >= w - kResizeBorder)))
    edges |= Qt::BottomEdge;
  return edges;
}

void MainWindow::showResizeCursor(Qt::Edges edges) {
  if (!edges) {
    if (resizeCursorShown_)
      QGuiApplication::restoreOverrideCursor();
    resizeCursorShown_ = false;
    return;
  }
  const QCursor cursor(cursorFor(edges));
  if (resizeCursorShown_)
    QGuiApplication::changeOverrideCursor(cursor);
  else
    QGuiApplication::setOverrideCursor(cursor);
  resizeCursorShown_ = true;
}

bool MainWindow::focusNextPrevChild(bool next) {
  if (QWidget *to = nextInShownOrder(this, QApplication::focusWidget(), next)) {
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched != windowHandle())
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::Enter:
    showResizeCursor(resizeEdgesAt(static_cast<QEnterEvent *>(event)->position()));
    break;
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // A drag that began inside (a selection, a moved event) keeps its cursor.
    if (mouse->buttons() == Qt::NoButton)
      showResizeCursor(resizeEdgesAt(mouse->position()));
    break;
  }
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    const Qt::Edges edges = resizeEdgesAt(mouse->position());
    if (mouse->button() == Qt::LeftButton && edges && windowHandle()->startSystemResize(edges)) {
      showResizeCursor({});
      return true;
    }
    break;
  }
  case QEvent::Leave:
  case QEvent::Hide:
    showResizeCursor({});
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_main_window.cpp"
