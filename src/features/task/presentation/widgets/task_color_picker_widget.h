#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace zarizo {

class ZarizoButton;

// The twelve task colours; the current one ringed. A choice is reported and
// closes the popup the picker sits in. The keys choose too: the arrows move
// through the grid from the current colour, Return or Space picks.
class TaskColorPickerWidget : public QWidget {
  Q_OBJECT
public:
  TaskColorPickerWidget(QColor selectedColor, std::function<void(const QColor &)> onColorSelected,
                        QWidget *parent = nullptr);

  const std::vector<ZarizoButton *> &swatches() const { return swatches_; }
  // The swatch ringed, by palette index; -1 when none is.
  int markedIndex() const { return marked_; }
  void choose(int index);
  QSize sizeHint() const override;
  // The arrows move the keyboard through the grid, Return, Enter or Space
  // picks the colour it is on (the current one before any arrow); the
  // popup the picker sits in asks here first. False for other keys.
  Q_INVOKABLE bool handleMenuKey(int key);

protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  std::function<void(const QColor &)> onColorSelected_;
  std::vector<ZarizoButton *> swatches_;
  int marked_ = -1;
};

} // namespace zarizo
