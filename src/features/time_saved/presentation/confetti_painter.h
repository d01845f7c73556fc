#pragma once

#include <QColor>
#include <QPointF>
#include <QRandomGenerator>
#include <QWidget>

#include <vector>

namespace zarizo {

// One burst of paper confetti over its parent, drawn by ourselves: pieces
// leave the origin in a spread of directions, slow down, fall and fade out
// over a fixed number of ticks. The overlay takes no pointer input.
struct ConfettiOptions {
  int particleCount = 300;
  double angle = 90;   // degrees, 90 = up
  double spread = 360; // degrees
  double startVelocity = 30;
  double decay = 0.9;
  double gravity = 0.8;
  double drift = 0;
  int ticks = 300;
  QPointF origin{0.85, 0.3}; // share of the width and height
  double scalar = 1;
};

class ConfettiPainter {
public:
  struct Piece {
    QPointF at;
    double angle = 0;
    double velocity = 0;
    double wobble = 0;
    double tilt = 0;
    QColor color;
    int tick = 0;
  };
  // Seeded, so a test or a screenshot draws the same burst.
  void fire(const ConfettiOptions &options, const QSizeF &area, quint32 seed = 1);
  // One step; false once every piece has faded.
  bool step();
  void paint(QPainter &p) const;
  const std::vector<Piece> &pieces() const { return pieces_; }

private:
  ConfettiOptions options_;
  std::vector<Piece> pieces_;
};

class ConfettiOverlay : public QWidget {
public:
  explicit ConfettiOverlay(QWidget *parent);
  void fire(const ConfettiOptions &options = {});
  const ConfettiPainter &painter() const { return painter_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void tick();
  ConfettiPainter painter_;
  bool running_ = false;
};

} // namespace zarizo
