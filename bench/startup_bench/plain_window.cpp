// The yardstick of the start-up benchmark: a Qt Widgets window of the app's
// default size that paints one colour and does nothing else. With
// ZARIZO_EXIT_AFTER_FIRST_FRAME set it ends after its first frame, as the
// app does.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {
class PlainWindow : public QWidget {
protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(rect(), QColor(0xf5, 0xf5, 0xf7));
    if (!painted_ && qEnvironmentVariableIsSet("ZARIZO_EXIT_AFTER_FIRST_FRAME"))
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    painted_ = true;
  }

private:
  bool painted_ = false;
};
} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  PlainWindow window;
  window.resize(1280, 720);
  window.show();
  return QApplication::exec();
}
