// The application root follows the device's preference record: theme mode,
// text size and zoom come from the stored record when it has loaded, follow
// every change at once, and come back from the store on the next start.
#include "app/example_app.h"
#include "components/controls/zoom/zoom_factor.h"
#include "components/recurrence/rule_wording.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/presentation/event_editor/event_editor_state.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/application/pref_test_support.h"
#include "platform/host/method_channel.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

class ExampleAppPreferences : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeContext::install();
    ThemeContext::setPlatformBrightnessOverride(Brightness::light);
    MethodChannel(QStringLiteral("custom/titlebar"))
        .setMethodCallHandler([this](const QString &, const QVariant &args) {
          buttonHeights_.push_back(args.toMap().value(QStringLiteral("height")).toDouble());
          return MethodResult::success();
        });
  }
  void TearDown() override {
    apps_.clear();
    controllers_.clear();
    MethodChannel(QStringLiteral("custom/titlebar")).setMethodCallHandler(nullptr);
    Utils::setThemeMode(ThemeMode::system);
    ThemeContext::setPlatformBrightnessOverride(std::nullopt);
    ThemeContext::setTextScaler(1.0);
    setZoomScale(1);
    setAppZoomFactor(1);
    ThemeContext::setTypeZoom(1);
  }

  // One start of the application: a signed-in user's controller over the
  // store, and the root watching it.
  ExampleApp &start(bool holdTheRead = false) {
    if (holdTheRead)
      source_->hold();
    controllers_.push_back(
        std::make_shared<LocalPrefController>(std::make_shared<LocalPrefRepository>(source_), true));
    apps_.push_back(std::make_unique<ExampleApp>());
    ExampleApp &app = *apps_.back();
    app.resize(800, 600);
    app.watchPreferences(*controllers_.back());
    return app;
  }
  LocalPrefController &controller() { return *controllers_.back(); }
  bool loaded() {
    return QTest::qWaitFor([this] { return !controller().state().isLoading(); }, 10000);
  }
  // A label laid out by a route inherits the root's type size.
  static double typeSizeOf(ExampleApp &app) {
    const QFont font = app.zoom()->findChild<QWidget *>()->font();
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
  }

  std::shared_ptr<test::MemoryPrefDatasource> source_ = std::make_shared<test::MemoryPrefDatasource>();
  std::vector<std::shared_ptr<LocalPrefController>> controllers_;
  std::vector<std::unique_ptr<ExampleApp>> apps_;
  std::vector<double> buttonHeights_;
};

TEST_F(ExampleAppPreferences, WhileTheRecordLoadsTheRootIsAnEmptyBox) {
  source_->stored = LocalPrefEntity{.themeMode = ThemeMode::dark};
  ExampleApp &app = start(true);
  EXPECT_TRUE(app.waitingForPreferences());
  EXPECT_FALSE(app.zoom()->isVisibleTo(&app));
  source_->release();
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(app.waitingForPreferences());
  EXPECT_TRUE(app.zoom()->isVisibleTo(&app));
  EXPECT_EQ(Utils::themeMode(), ThemeMode::dark);
}

TEST_F(ExampleAppPreferences, TheStoredRecordAppliesThenEveryChangeAtOnceAndAfterARestart) {
  const double display = QWidget().devicePixelRatioF();
  LocalPrefEntity stored;
  stored.themeMode = ThemeMode::dark;
  stored.textScaler = 1.5;
  stored.devicePixelRatio = 1.25 * display;
  source_->stored = stored;

  const double plainType = typeSizeOf(*std::make_unique<ExampleApp>());
  ExampleApp &first = start();
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(ThemeContext::isDarkMode());
  EXPECT_DOUBLE_EQ(ThemeContext::textScaler(), 1.5);
  EXPECT_DOUBLE_EQ(zoomScale(), 1.25);
  EXPECT_DOUBLE_EQ(appZoomFactor(), 1.25);
  ASSERT_FALSE(buttonHeights_.empty());
  EXPECT_DOUBLE_EQ(buttonHeights_.back(), 50);
  // Type grows by the zoom and the text size together, in inherited fonts
  // and in every text style (12 px nominal).
  EXPECT_NEAR(typeSizeOf(first), plainType * 1.25 * 1.5, 0.51);
  EXPECT_EQ(AppTheme::textTheme().bodyLarge.toFont().pixelSize(), qRound(12 * 1.25 * 1.5));

  // Each row is a change the user makes in the settings; it shows at once.
  struct Change {
    LocalPrefEntity given;
    bool dark;
    double textScale;
    double zoom;
  };
  const Change changes[] = {
      {{.themeMode = ThemeMode::light}, false, 1.5, 1.25},
      {{.textScaler = 1.2}, false, 1.2, 1.25},
      {{.devicePixelRatio = 1.5 * display}, false, 1.2, 1.5},
      {{.themeMode = ThemeMode::system}, false, 1.2, 1.5},
  };
  for (const Change &c : changes) {
    EXPECT_TRUE(QCoro::waitFor(controller().set(c.given)));
    EXPECT_EQ(ThemeContext::isDarkMode(), c.dark);
    EXPECT_DOUBLE_EQ(ThemeContext::textScaler(), c.textScale);
    EXPECT_DOUBLE_EQ(zoomScale(), c.zoom);
  }
  EXPECT_DOUBLE_EQ(buttonHeights_.back(), 60);

  // Clearing the zoom gives the display's own ratio back.
  EXPECT_TRUE(QCoro::waitFor(controller().set({}, {.removeDevicePixelRatio = true})));
  EXPECT_DOUBLE_EQ(zoomScale(), 1);
  EXPECT_DOUBLE_EQ(buttonHeights_.back(), 40);
  EXPECT_TRUE(
      QCoro::waitFor(controller().set({.themeMode = ThemeMode::dark, .devicePixelRatio = 1.5 * display})));

  // The next start reads what the last one stored.
  apps_.clear();
  Utils::setThemeMode(ThemeMode::system);
  ThemeContext::setTextScaler(1.0);
  setZoomScale(1);
  start();
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(ThemeContext::isDarkMode());
  EXPECT_DOUBLE_EQ(ThemeContext::textScaler(), 1.2);
  EXPECT_DOUBLE_EQ(zoomScale(), 1.5);
}

} // namespace

namespace {

// Every container the root shows starts with the repeat wording: the event
// editor only reads it as it opens, so without it a repeating event's popup
// said a plain "Repeat" until some task pane had made the wording.
TEST(ExampleAppContainer, ARepeatingEventsPopupNamesItsRuleFromTheStart) {
  ThemeContext::install();
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  ASSERT_EQ(container->readIfExists(ruleWordingEnProvider), nullptr);
  {
    auto app = std::make_unique<ExampleApp>();
    app->setContainer(container);
    EXPECT_NE(container->readIfExists(ruleWordingEnProvider), nullptr);

    const EventEntity standUp(GcalEvent::fromJson(Json::parse(R"({"id": "daily", "summary": "Stand-up",
                                            "recurrence": ["RRULE:FREQ=DAILY;COUNT=10"],
                                            "start": {"dateTime": "2025-09-15T13:30:00Z"},
                                            "end": {"dateTime": "2025-09-15T13:45:00Z"}})")),
                              std::nullopt,
                              CalendarEntity::fromJson(Json{{"id", "cal"},
                                                            {"name", "Team"},
                                                            {"email", "sam@zarizo.example"},
                                                            {"background_color", "#3f51b5"},
                                                            {"foreground_color", ""},
                                                            {"type", "google"}}),
                              CalendarEntityType::google);
    EventEditorParams params;
    params.event = standUp;
    params.tabType = TabType::calendar;
    params.selectedDate = standUp.startDate();
    const EventEditorState popup(EventEditorKind::popup, params, EventEditorEnv::fromContainer());
    EXPECT_EQ(popup.repeatText(), QStringLiteral("Daily, 10 times"));
    app.reset();
  }
  setCurrentContainer(nullptr);
  keepAuth.cancel();
  container->dispose();
}

} // namespace
