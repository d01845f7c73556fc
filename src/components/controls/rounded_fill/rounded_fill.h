#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace zarizo {

// A widget filled with one colour in a rounded rectangle: a calendar's
// swatch, a menu's panel. It is painted rather than styled, so that no style
// sheet of its own styles it, and restyles it, apart from the app's.
class RoundedFill : public QWidget {
public:
  // `radius` is asked at every paint, so that one that follows the app's
  // zoom follows its changes too.
  RoundedFill(QColor color, std::function<qreal()> radius, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor color_;
  std::function<qreal()> radius_;
};

} // namespace zarizo
