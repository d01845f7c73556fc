#pragma once

#include <QWidget>

class QAbstractButton;

namespace zarizo {

// The frameless main window. It stays hidden until App shows it; App paints
// all of it, its title strip included, and the window buttons (close,
// minimise, zoom) appear only once App says where its title strip is.
class MainWindow : public QWidget {
  Q_OBJECT
public:
  explicit MainWindow(QWidget *parent = nullptr);

  // Centres the three buttons heightFromTop / 2 below the top and shows them.
  void placeWindowButtons(double titleStripHeight);
  QList<QAbstractButton *> windowButtons() const { return buttons_; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  QList<QAbstractButton *> buttons_;
  double stripHeight_ = -1;
};

} // namespace zarizo
