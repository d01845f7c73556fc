/*
 * Checks that a step handed to afterFirstPaint waits for the widget's first frame, runs once
 * behind the timers that frame queued, and is dropped when the widget is deleted before painting.
 * PaintedWidget appends to a log owned by the test, so the order of its entries shows the order of
 * execution.
 */
#include "components/controls/first_paint/first_paint.h"

#include <QApplication>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Counts its paints; each paint also queues a normal step, as anything
// else drawn in the same frame may (the start-up measurement's end does).
class PaintedWidget : public QWidget {
public:
  explicit PaintedWidget(QStringList &log, QWidget *parent = nullptr) : QWidget(parent), log_(log) {}
  int paints = 0;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(rect(), Qt::white);
    // Only the first paint queues an entry, so the exact log comparison holds however many frames
    // are drawn.
    if (paints++ == 0)
      QTimer::singleShot(0, this, [this] { log_ << QStringLiteral("queued by the frame"); });
  }

private:
  QStringList &log_;
};

TEST(FirstPaint, TheStepRunsOnceAfterTheFirstFrameAndBehindWhatThatFrameQueued) {
  QStringList log;
  QWidget window;
  window.resize(400, 300);
  auto *widget = new PaintedWidget(log, &window);
  widget->setGeometry(20, 20, 200, 100);
  // Stays -1 if the step never runs, which 0 paints would not tell apart.
  int paintsWhenRun = -1;
  afterFirstPaint(widget, [&] {
    log << QStringLiteral("step");
    paintsWhenRun = widget->paints;
  });
  // Nothing is painted before the window shows: the step waits.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(log.isEmpty());

  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("step")); }, 10000));
  EXPECT_GE(paintsWhenRun, 1) << "the step ran before the widget was painted";
  EXPECT_EQ(log, (QStringList{QStringLiteral("queued by the frame"), QStringLiteral("step")}));

  // Later frames run it no more.
  widget->repaint();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(log.count(QStringLiteral("step")), 1);
}

TEST(FirstPaint, AWidgetGoneBeforeItsFirstFrameRunsNothing) {
  QStringList log;
  QWidget window;
  window.resize(400, 300);
  auto *gone = new QWidget(&window);
  bool ran = false;
  afterFirstPaint(gone, [&] { ran = true; });
  delete gone;
  auto *painted = new PaintedWidget(log, &window);
  painted->resize(100, 100);
  window.show();
  // The sibling's log entry proves that the window really drew a frame, so ran staying false
  // cannot come from a window that never painted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 10000)) << "the window never painted";
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

} // namespace
