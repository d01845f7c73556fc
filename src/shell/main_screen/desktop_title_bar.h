#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace zarizo {

class PopupMenu;
class ShellMenuBar;
class ZarizoButton;

// The 40-high strip across the top of the frameless window: its free part
// moves the window when dragged and maximises or restores it on a double
// click. Signed out it carries the tour buttons, signed in the refresh
// button; the time-saved button goes at its end when one is given.
class DesktopTitleBar : public QWidget {
  Q_OBJECT
public:
  explicit DesktopTitleBar(bool signedIn, QWidget *parent = nullptr);

  static constexpr int kHeight = 40;
  // Room the host keeps at the left end for the window buttons.
  static constexpr int kWindowButtonsWidth = 80;

  // Starts the guided tour from its first step on the home tab.
  static void startTour();
  // Maximises the window, or restores it when it is maximised.
  void toggleMaximizeStatus();

  ZarizoButton *tourButton() const { return tourButton_; }
  ZarizoButton *tourListButton() const { return tourListButton_; }
  PopupMenu *tourListMenu() const { return tourListMenu_; }
  QWidget *refreshButton() const { return refreshButton_; }
  ShellMenuBar *menuBar() const { return menuBar_; }
  // The slot of the time-saved button; the bar takes ownership, null empties it.
  void setTimeSavedButton(QWidget *button);
  QWidget *timeSavedButton() const { return timeSaved_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  QWidget *buildTutorialButtons();
  QHBoxLayout *row_;
  ZarizoButton *tourButton_ = nullptr;
  ZarizoButton *tourListButton_ = nullptr;
  PopupMenu *tourListMenu_ = nullptr;
  QWidget *refreshButton_ = nullptr;
  ShellMenuBar *menuBar_;
  QPointer<QWidget> timeSaved_;
};

} // namespace zarizo
