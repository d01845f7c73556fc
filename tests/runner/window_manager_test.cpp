// The main window under a real window manager (openbox) on the X display,
// driven with real pointer input (xdotool): its edges and corners resize it
// under the matching cursors, and the window manager is given its icon.
#include "main_window.h"
#include "support/test_env.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

bool onX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString run(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(20000))
    return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

void pointerTo(QPoint global) {
  run(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// openbox for the whole suite, on the display the tests were given.
class WindowManagerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!onX11() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
      return;
    manager_ = new QProcess;
    manager_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    manager_->waitForStarted(10000);
    // Running once it names itself on the root window.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
          return run(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
              .contains(QStringLiteral("window id"));
        },
        20000));
    // The first window mapped while openbox is still settling in is never
    // told it is exposed; a throwaway one takes that first map.
    QWidget first;
    first.setGeometry(0, 0, 100, 100);
    first.show();
    // Its exposure may never come: the wait only lets that first map pass.
    (void)QTest::qWaitForWindowExposed(&first, 10000);
    first.close();
  }
  static void TearDownTestSuite() {
    if (!manager_)
      return;
    manager_->terminate();
    if (!manager_->waitForFinished(10000))
      manager_->kill();
    manager_->waitForFinished(5000);
    delete manager_;
    manager_ = nullptr;
  }
  void SetUp() override {
    if (!manager_ || manager_->state() != QProcess::Running)
      GTEST_SKIP() << "needs an X display, openbox and xdotool (scripts/install-deps)";
    window_ = std::make_unique<MainWindow>();
    // App's content covers the whole window, with cursors of its own.
    auto *layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setCursor(Qt::IBeamCursor);
    content->setMouseTracking(true);
    layout->addWidget(content);
    window_->setMinimumSize(300, 200);
    window_->setGeometry(120, 100, 640, 420);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    window_.reset();
    while (QGuiApplication::overrideCursor())
      QGuiApplication::restoreOverrideCursor();
  }

  QPoint globalAt(QPoint local) const { return window_->mapToGlobal(local); }
  std::optional<Qt::CursorShape> cursorShape() const {
    if (const QCursor *cursor = QGuiApplication::overrideCursor())
      return cursor->shape();
    return std::nullopt;
  }

  static QProcess *manager_;
  std::unique_ptr<MainWindow> window_;
};
QProcess *WindowManagerTest::manager_ = nullptr;

TEST_F(WindowManagerTest, EdgesAndCornersShowTheResizeCursors) {
  const int w = window_->width();
  const int h = window_->height();
  const struct {
    const char *where;
    QPoint point;
    std::optional<Qt::CursorShape> shape;
  } cases[] = {
      {"inside", {w / 2, h / 2}, std::nullopt},
      {"right edge", {w - 2, h / 2}, Qt::SizeHorCursor},
      {"left edge", {1, h / 2}, Qt::SizeHorCursor},
      {"bottom edge", {w / 2, h - 2}, Qt::SizeVerCursor},
      {"top edge", {w / 2, 1}, Qt::SizeVerCursor},
      {"bottom right corner", {w - 3, h - 3}, Qt::SizeFDiagCursor},
      {"top left corner", {2, 2}, Qt::SizeFDiagCursor},
      {"top right corner", {w - 3, 2}, Qt::SizeBDiagCursor},
      {"bottom left corner", {2, h - 3}, Qt::SizeBDiagCursor},
      {"near a corner along the bottom", {10, h - 2}, Qt::SizeBDiagCursor},
      {"back inside", {w / 3, h / 3}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.where);
    pointerTo(globalAt(c.point));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cursorShape() == c.shape; }, 10000))
        << "cursor " << (cursorShape() ? int(*cursorShape()) : -1);
  }
}

TEST_F(WindowManagerTest, DraggingAnEdgeOrACornerResizesTheWindow) {
  const struct {
    const char *where;
    QPoint from;   // in the window, relative to its bottom right corner when negative
    QPoint by;     // how far the pointer goes
    QSize grownBy; // at least
    bool keepsTopLeft;
  } cases[] = {
      {"right edge", {-2, 200}, {120, 0}, {100, 0}, true},
      {"bottom edge", {300, -2}, {0, 90}, {0, 70}, true},
      {"bottom right corner", {-3, -3}, {80, 60}, {60, 40}, true},
      {"left edge", {1, 200}, {-100, 0}, {80, 0}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.where);
    window_->setGeometry(120, 100, 640, 420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == QSize(640, 420); }, 10000));
    const QRect before = window_->geometry();
    const QPoint from(c.from.x() < 0 ? before.width() + c.from.x() : c.from.x(),
                      c.from.y() < 0 ? before.height() + c.from.y() : c.from.y());
    const QPoint start = globalAt(from);
    pointerTo(start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cursorShape().has_value(); }, 10000));
    run(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
    // The window manager follows the pointer once it has the press; the
    // pointer keeps moving towards its goal until the window has grown.
    const QPoint goal = start + c.by;
    int step = 0;
    const bool grew = QTest::qWaitFor(
        [&] {
          step = std::min(step + 1, 10);
          pointerTo(start + c.by * step / 10 + QPoint(step % 2, 0));
          return window_->width() >= before.width() + c.grownBy.width() &&
                 window_->height() >= before.height() + c.grownBy.height();
        },
        15000);
    pointerTo(goal);
    run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(grew) << "from " << before.width() << "x" << before.height() << " to " << window_->width()
                      << "x" << window_->height();
    if (c.keepsTopLeft)
      EXPECT_TRUE(QTest::qWaitFor([&] { return window_->geometry().topLeft() == before.topLeft(); }, 5000));
    else
      EXPECT_LT(window_->geometry().left(), before.left());
  }
}

TEST_F(WindowManagerTest, TheWindowManagerIsGivenTheIcon) {
  // As the host does once the first frame is drawn.
  giveWindowsTheApplicationIcon();
  const QString id = QString::number(window_->winId());
  QString icon;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        icon = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ICON")});
        return icon.contains(QStringLiteral("Icon (128 x 128)"));
      },
      10000))
      << icon.left(400).toStdString();
  for (const char *size : {"16 x 16", "22 x 22", "32 x 32", "48 x 48", "64 x 64"})
    EXPECT_TRUE(icon.contains(QStringLiteral("Icon (%1)").arg(QLatin1String(size)))) << size;
}

} // namespace
