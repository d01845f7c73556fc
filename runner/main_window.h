#pragma once

#include <QWidget>
#include <Qt>

class QAbstractButton;
class QIcon;

namespace zarizo {

// The application's icon in every size drawn for the icon theme; the
// window manager shows it for the window (_NET_WM_ICON).
QIcon applicationIcon();

// Gives every window of the application, the main window included, the
// icon. Reading eight images and handing them to the window manager costs
// more than a tenth of the start, and the first frame shows none of it:
// the host calls this after that frame.
void giveWindowsTheApplicationIcon();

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

  // The window edges a point of the window (in its own coordinates) lies
  // on, for a resize with the mouse; none inside, or while maximised.
  Qt::Edges resizeEdgesAt(QPointF point) const;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Tab goes round the controls in the order the window shows them.
  bool focusNextPrevChild(bool next) override;

private:
  // The desktop draws no frame around a frameless window: its edges and
  // corners resize it through the window manager, under the matching cursor.
  void showResizeCursor(Qt::Edges edges);

  QList<QAbstractButton *> buttons_;
  double stripHeight_ = -1;
  bool resizeCursorShown_ = false;
};

} // namespace zarizo
