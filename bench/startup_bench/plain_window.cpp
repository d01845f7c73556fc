// The yardstick of the start-up benchmark: a Qt Widgets window of the app's
// default size that paints one colour and does nothing else. Given --text it
// also draws one line of text, the least any window with words on it pays
// (the font database and one font). With ZARIZO_EXIT_AFTER_FIRST_FRAME set
// it ends after its first frame, as the app does.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {
class PlainWindow : public QWidget {
public:
  explicit PlainWindow(bool withText) : withText_(withText) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf5, 0xf5, 0xf7));
    if (withText_)
      painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Good morning"));
    if (!painted_ && qEnvironmentVariableIsSet("ZARIZO_EXIT_AFTER_FIRST_FRAME"))
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    painted_ = true;
  }

private:
  const bool withText_;
  bool painted_ = false;
};
} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  PlainWindow window(QCoreApplication::arguments().contains(QStringLiteral("--text")));
  window.resize(1280, 720);
  window.show();
  return QApplication::exec();
}
