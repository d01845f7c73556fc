#pragma once

#include <QWidget>

namespace zarizo {

// The app's own title strip at the top of the frameless window: drag it to
// move the window, double-click it to maximise or restore. The host draws
// the window buttons at its left end.
class TitleStrip : public QWidget {
  Q_OBJECT
public:
  explicit TitleStrip(const QString &title, QWidget *parent = nullptr);

  static int height(double zoom) { return qRound(40 * zoom); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  QString title_;
};

} // namespace zarizo
