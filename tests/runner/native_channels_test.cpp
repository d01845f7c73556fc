/*
 * Checks the functions that answer method calls about the window frame, the title bar buttons and
 * the launch at login. A call goes in as a method name with a QVariant of arguments and comes back
 * as a MethodResult: a success with or without a value, an error with code and message, or not
 * implemented. The frame arithmetic is tested apart, on plain numbers and without a window. The
 * other tests look at the window or the autostart entry afterwards, so an answer alone does not
 * pass.
 */
#include "autostart.h"
#include "main_window.h"
#include "native_channels.h"
#include "platform/host/desktop_entry.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zarizo;

TEST(FrameAnswer, TopLeftDistancesFollowTheDesktopsWorkedExample) {
  // A 900-high screen with a 25-point bar at the top and a 70-point dock at
  // the bottom; a 1280 × 720 window whose bottom edge is 100 above the
  // screen's bottom.
  FrameInput in;
  // The usable area starts at 25 and is 900 - 25 - 70 = 805 high.
  in.screen = FrameInput::Screen{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 805)};
  // Qt counts from the top, so the window's top edge is at 80.
  in.frame = QRect(200, 900 - 100 - 720, 1280, 720);
  in.content = QSize(1280, 720);
  in.scale = 2;
  const QVariantMap m = frameAnswer(in);
  EXPECT_EQ(m.value("yBottomLeft").toDouble(), 100);
  EXPECT_EQ(m.value("yTopLeft").toDouble(), 80);
  EXPECT_EQ(m.value("menuBarHeight").toDouble(), 25);
  // Measured from below the menu bar: 80 - 25 = 55.
  EXPECT_EQ(m.value("yTopLeftWorking").toDouble(), 55);
  EXPECT_EQ(m.value("x").toDouble(), 200);
  EXPECT_EQ(m.value("scale").toDouble(), 2);
  EXPECT_EQ(m.value("contentWidth").toDouble(), 1280);
}

// The keys are absent and not zero, so a caller can tell an unknown distance from a real 0.
TEST(FrameAnswer, WithoutAScreenTheScreenKeysAreLeftOut) {
  FrameInput in;
  in.frame = QRect(0, 0, 800, 600);
  in.content = QSize(800, 600);
  const QVariantMap m = frameAnswer(in);
  EXPECT_FALSE(m.contains("yTopLeft"));
  EXPECT_FALSE(m.contains("menuBarHeight"));
  EXPECT_FALSE(m.contains("yTopLeftWorking"));
  EXPECT_TRUE(m.contains("yBottomLeft"));
}

TEST(WindowInfo, NoVisibleWindowIsNoWindowAndUnknownMethodsAreNotImplemented) {
  // Exists but is not shown yet; a window that can't be seen must not be taken for the answer.
  MainWindow hidden;
  const MethodResult r = handleWindowInfo(QStringLiteral("getFrame"), {});
  EXPECT_EQ(r.kind, MethodResult::Kind::error);
  EXPECT_EQ(r.code, QStringLiteral("NO_WINDOW"));
  EXPECT_EQ(r.message, QStringLiteral("No window"));
  EXPECT_EQ(handleWindowInfo(QStringLiteral("other"), {}).kind, MethodResult::Kind::notImplemented);
  hidden.resize(900, 700);
  hidden.show();
  const MethodResult shown = handleWindowInfo(QStringLiteral("getFrame"), {});
  ASSERT_TRUE(shown.isSuccess());
  EXPECT_EQ(shown.value.toMap().value("contentWidth").toDouble(), 900);
}

TEST(Titlebar, ButtonsAppearCentredInTheStripAndBadArgumentsMoveNothing) {
  MainWindow window;
  window.resize(800, 600);
  for (auto *b : window.windowButtons())
    EXPECT_TRUE(b->isHidden());
  // The text "40" could be converted to a number, yet it is refused like a missing height.
  struct Bad {
    const char *what;
    QVariant args;
  } bad[] = {{"empty map", QVariantMap{}},
             {"text height", QVariantMap{{"height", "40"}}},
             {"a list", QVariantList{40}},
             {"nothing", QVariant()}};
  for (const auto &c : bad) {
    const MethodResult r = handleTitlebar(&window, QStringLiteral("updateButtonPosition"), c.args);
    EXPECT_EQ(r.code, QStringLiteral("BAD_ARGS")) << c.what;
    EXPECT_EQ(r.message, QStringLiteral("height missing"));
  }
  for (auto *b : window.windowButtons())
    EXPECT_TRUE(b->isHidden());
  EXPECT_TRUE(handleTitlebar(&window, QStringLiteral("updateButtonPosition"), QVariantMap{{"height", 50.0}})
                  .isSuccess());
  for (auto *b : window.windowButtons()) {
    EXPECT_FALSE(b->isHidden());
    // QRect rounds its centre down: rows 18 to 31 give 24, and adding 1 gives the middle of a
    // 50-high strip.
    EXPECT_EQ(b->geometry().center().y() + 1, 25); // centre 25 below the top (14-high button: 18..31)
  }
  EXPECT_EQ(handleTitlebar(&window, QStringLiteral("x"), {}).kind, MethodResult::Kind::notImplemented);
}

TEST(LaunchAtLoginChannel, WritesAndRemovesTheAutostartEntry) {
  // The space and the "$" make the path need a link. No such program has to exist.
  const QString exe = QStringLiteral("/opt/Zarizo $HOME/zarizo");
  // An entry left by an earlier run would make the first answer true.
  QFile::remove(Autostart::entryPath());
  auto call = [&](const QString &m, const QVariant &a = {}) { return handleLaunchAtLogin(m, a, exe); };
  EXPECT_EQ(call(QStringLiteral("launchAtLoginIsEnabled")).value, QVariant(false));
  EXPECT_TRUE(
      call(QStringLiteral("launchAtLoginSetEnabled"), QVariantMap{{"setEnabledValue", true}}).isSuccess());
  EXPECT_EQ(call(QStringLiteral("launchAtLoginIsEnabled")).value, QVariant(true));
  QFile entry(Autostart::entryPath());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // A path the desktop would expand or split is named by a plain link to it.
  const QString exec = text.section(QStringLiteral("\nExec="), 1).section(QLatin1Char('\n'), 0, 0);
  EXPECT_TRUE(DesktopEntry::isPlainPath(exec)) << text.toStdString();
  // Reads the link itself, which works although its target does not exist.
  EXPECT_EQ(QFileInfo(exec).symLinkTarget(), exe) << text.toStdString();
  // A list instead of a map changes nothing and answers no value.
  const MethodResult list = call(QStringLiteral("launchAtLoginSetEnabled"), QVariantList{false});
  EXPECT_TRUE(list.isSuccess());
  // Success without a value: the call is accepted, but the next check shows the false in the list
  // was not applied.
  EXPECT_FALSE(list.value.isValid());
  EXPECT_EQ(call(QStringLiteral("launchAtLoginIsEnabled")).value, QVariant(true));
  call(QStringLiteral("launchAtLoginSetEnabled"), QVariantMap{{"setEnabledValue", false}});
  EXPECT_EQ(call(QStringLiteral("launchAtLoginIsEnabled")).value, QVariant(false));
  EXPECT_EQ(call(QStringLiteral("other")).kind, MethodResult::Kind::notImplemented);
}
