#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace zarizo {

class ZarizoButton;

// The twelve task colours; the current one ringed. A choice is reported and
// closes the popup the picker sits in.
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

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::function<void(const QColor &)> onColorSelected_;
  std::vector<ZarizoButton *> swatches_;
  int marked_ = -1;
};

} // namespace zarizo
