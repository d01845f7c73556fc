#include "app/example_app.h"
#include "app/launch_at_login.h"
#include "app/window_frame.h"
#include "app/window_position_poller.h"
#include "app/window_setup.h"
#include "config/core/usage_events.h"
#include "platform/host/method_channel.h"
#include "platform/host/preferences_store.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QScreen>

#include <gtest/gtest.h>

using namespace zarizo;

TEST(RestoredWindowGeometry, SizeAndPositionNeedBothPartsAndMustStillFitAScreen) {
  const ScreenArea primary{QRect(0, 0, 1920, 1080), QRect(0, 25, 1920, 1055)};
  const ScreenArea right{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};
  const QList<ScreenArea> screens{primary, right};
  auto centred = [&](QSize size) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(primary.available.center());
    return r;
  };
  struct Case {
    const char *what;
    SavedWindowGeometry saved;
    QRect expected;
  } cases[] = {
      {"nothing saved", {}, centred({1280, 720})},
      {"width without height", {1000.0, std::nullopt, 10.0, 20.0}, QRect(10, 45, 1280, 720)},
      {"x without y", {1000.0, 800.0, 10.0, std::nullopt}, centred({1000, 800})},
      {"everything", {1000.0, 800.0, 10.0, 20.0}, QRect(10, 45, 1000, 800)},
      {"below the minimum", {300.0, 200.0, 10.0, 20.0}, QRect(10, 45, 600, 506)},
      {"on the second screen", {800.0, 600.0, 2000.0, 30.0}, QRect(2000, 30, 800, 600)},
      {"on a screen that is gone", {800.0, 600.0, 5000.0, 30.0}, centred({800, 600})},
      {"above every screen", {800.0, 600.0, 100.0, -2000.0}, centred({800, 600})},
  };
  for (const auto &c : cases)
    EXPECT_EQ(restoredWindowGeometry(c.saved, screens, 0), c.expected) << c.what;
}

namespace {
QVariantMap frameMap(double x, double yWorking, double w, double h) {
  return QVariantMap{{"x", x},
                     {"yTopLeft", yWorking + 25},
                     {"yTopLeftWorking", yWorking},
                     {"menuBarHeight", 25.0},
                     {"width", w},
                     {"height", h + 28},
                     {"scale", 2.0},
                     {"contentWidth", w},
                     {"contentHeight", h},
                     {"yBottomLeft", 0.0}};
}
} // namespace

TEST(WindowPositionPoller, SavesOnlyWhatChangedAndNeverTheMinimumSize) {
  const QString path = test::freshDir(QStringLiteral("poller")) + QStringLiteral("/p.ini");
  PreferencesStore store(path);
  QVariantMap answer = frameMap(100, 50, 1280, 720);
  MethodChannel(QStringLiteral("window_info")).setMethodCallHandler([&](const QString &, const QVariant &) {
    return MethodResult::success(answer);
  });
  WindowPositionPoller poller(store, QPointF(100, 50), QSizeF(1280, 720));

  poller.tick();
  EXPECT_FALSE(store.contains(QStringLiteral("windowX")));
  EXPECT_FALSE(store.contains(QStringLiteral("windowWidth")));

  answer = frameMap(300, 60, 1280, 720); // moved only
  poller.tick();
  EXPECT_EQ(store.getDouble(QStringLiteral("windowX")), 300);
  EXPECT_EQ(store.getDouble(QStringLiteral("windowY")), 60);
  EXPECT_FALSE(store.contains(QStringLiteral("windowWidth")));

  answer = frameMap(300, 60, 1000, 700); // resized only
  store.remove(QStringLiteral("windowX"));
  poller.tick();
  EXPECT_FALSE(store.contains(QStringLiteral("windowX")));
  EXPECT_EQ(store.getDouble(QStringLiteral("windowWidth")), 1000);
  EXPECT_EQ(store.getDouble(QStringLiteral("windowHeight")), 700);

  answer = frameMap(900, 90, 600, 506); // the minimum size: nothing, even though it moved
  poller.tick();
  EXPECT_FALSE(store.contains(QStringLiteral("windowX")));
  EXPECT_EQ(store.getDouble(QStringLiteral("windowWidth")), 1000);

  answer.remove(QStringLiteral("yTopLeftWorking")); // a failed tick ends only itself
  answer[QStringLiteral("contentWidth")] = 1100.0;
  EXPECT_NO_THROW(poller.tick());
  EXPECT_EQ(store.getDouble(QStringLiteral("windowWidth")), 1000);
  MethodChannel(QStringLiteral("window_info")).setMethodCallHandler(nullptr);
}

TEST(WindowPositionPoller, TicksOnceASecond) {
  test::ScopedVirtualClock clock;
  const QString path = test::freshDir(QStringLiteral("poller2")) + QStringLiteral("/p.ini");
  PreferencesStore store(path);
  int reads = 0;
  WindowPositionPoller poller(store, {}, {}, [&]() -> WindowFrame {
    ++reads;
    throw WindowFrameError("no window");
  });
  poller.start();
  poller.start();
  clock->advance(3000);
  EXPECT_EQ(reads, 3);
}

TEST(GetMacWindowFrame, ErrorAnswersAndMissingOrNonNumericKeysFail) {
  const MethodChannel channel(QStringLiteral("window_info"));
  QVariantMap answer = frameMap(1, 2, 3, 4);
  channel.setMethodCallHandler(
      [&](const QString &, const QVariant &) { return MethodResult::success(answer); });
  EXPECT_EQ(getMacWindowFrame().contentWidth, 3);
  answer[QStringLiteral("scale")] = QStringLiteral("2");
  EXPECT_THROW(getMacWindowFrame(), WindowFrameError);
  answer = frameMap(1, 2, 3, 4);
  answer.remove(QStringLiteral("menuBarHeight"));
  EXPECT_THROW(getMacWindowFrame(), WindowFrameError);
  channel.setMethodCallHandler([](const QString &, const QVariant &) {
    return MethodResult::error(QStringLiteral("NO_WINDOW"), QStringLiteral("No window"));
  });
  EXPECT_THROW(getMacWindowFrame(), WindowFrameError);
  channel.setMethodCallHandler(nullptr);
}

TEST(Zoom, ScaleIsTheChosenRatioOverTheDisplaysAndTheButtonsFollow) {
  EXPECT_DOUBLE_EQ(computeZoomScale(std::nullopt, 2), 1);
  EXPECT_DOUBLE_EQ(computeZoomScale(2.5, 2), 1.25);
  EXPECT_DOUBLE_EQ(computeZoomScale(1.5, 1), 1.5);

  QList<double> heights;
  MethodChannel(QStringLiteral("custom/titlebar"))
      .setMethodCallHandler([&](const QString &, const QVariant &args) {
        heights << args.toMap().value(QStringLiteral("height")).toDouble();
        return MethodResult::success();
      });
  auto *child = new QWidget;
  DevicePixelRatio zoom(child);
  // A chosen ratio of 2.5 on a display of ratio 2 is a zoom of 1.25.
  zoom.apply(2.5 * zoom.devicePixelRatioF() / 2.0);
  ASSERT_GE(heights.size(), 2);
  EXPECT_DOUBLE_EQ(heights.first(), 40);
  EXPECT_DOUBLE_EQ(zoomScale(), zoom.scale());
  EXPECT_DOUBLE_EQ(zoom.scale(), 1.25);
  EXPECT_DOUBLE_EQ(heights.last(), 50);
  MethodChannel(QStringLiteral("custom/titlebar")).setMethodCallHandler(nullptr);
  zoom.apply(std::nullopt);
}

TEST(ExampleApp, WindowSizeEventIsDebouncedAndTheFirstChangeOnlyRecorded) {
  test::ScopedVirtualClock clock;
  QList<QVariantMap> sent;
  setUsageEventSink([&](const QString &name, const QVariantMap &props) {
    if (name == QLatin1String("window_size"))
      sent << props;
  });
  ExampleApp app;
  app.onWindowMetricsChanged({800, 600});
  clock->advance(600);
  EXPECT_TRUE(sent.isEmpty());
  app.onWindowMetricsChanged({900, 600});
  clock->advance(200);
  app.onWindowMetricsChanged({1000, 700});
  clock->advance(500);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].value(QStringLiteral("width")).toInt(), 1000);
  app.onWindowMetricsChanged({1000, 700}); // same size again is still sent
  clock->advance(500);
  EXPECT_EQ(sent.size(), 2);
  setUsageEventSink(nullptr);
}

TEST(LaunchAtLogin, AsksFirstAndSendsOnlyAChange) {
  bool enabled = false;
  QList<bool> sets;
  const MethodChannel channel(QStringLiteral("launch_at_login"));
  QVariant isEnabledAnswer;
  channel.setMethodCallHandler([&](const QString &method, const QVariant &args) {
    if (method == QLatin1String("launchAtLoginIsEnabled"))
      return MethodResult::success(isEnabledAnswer.isValid() ? isEnabledAnswer : QVariant(enabled));
    sets << args.toMap().value(QStringLiteral("setEnabledValue")).toBool();
    enabled = sets.last();
    return MethodResult::success();
  });
  LaunchAtLogin::disable();
  LaunchAtLogin::enable();
  LaunchAtLogin::enable();
  LaunchAtLogin::disable();
  EXPECT_EQ(sets, (QList<bool>{true, false}));
  isEnabledAnswer = QStringLiteral("yes");
  EXPECT_THROW(LaunchAtLogin::isEnabled(), std::runtime_error);
  channel.setMethodCallHandler(nullptr);
}

TEST(WindowSetUp, GeometrySavedByThePollerIsRestoredAtTheNextStart) {
  const QString path = test::freshDir(QStringLiteral("restart")) + QStringLiteral("/p.ini");
  // The host's frame channel, reading the real (offscreen) window.
  QWidget *current = nullptr;
  MethodChannel(QStringLiteral("window_info")).setMethodCallHandler([&](const QString &, const QVariant &) {
    const QRect available = current->screen()->availableGeometry();
    return MethodResult::success(QVariantMap{{"x", double(current->x())},
                                             {"yTopLeft", double(current->y())},
                                             {"yTopLeftWorking", double(current->y() - available.top())},
                                             {"menuBarHeight", double(available.top())},
                                             {"width", double(current->width())},
                                             {"height", double(current->height())},
                                             {"scale", 1.0},
                                             {"contentWidth", double(current->width())},
                                             {"contentHeight", double(current->height())}});
  });
  {
    PreferencesStore store(path);
    QWidget first;
    current = &first;
    std::unique_ptr<WindowPositionPoller> poller(setUpWindow(&first, store));
    EXPECT_EQ(first.size(), QSize(1280, 720));
    first.move(40, 60);
    first.resize(900, 640);
    poller->tick();
  }
  PreferencesStore store(path);
  QWidget second;
  current = &second;
  std::unique_ptr<WindowPositionPoller> poller(setUpWindow(&second, store));
  EXPECT_EQ(second.size(), QSize(900, 640));
  EXPECT_EQ(second.pos(), QPoint(40, 60));
  MethodChannel(QStringLiteral("window_info")).setMethodCallHandler(nullptr);
}
