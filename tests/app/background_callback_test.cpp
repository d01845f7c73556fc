// The home-screen widget's tick address: which addresses tick a task, with
// which values, and what becomes of the widget's own data set.
#include "app/background_callback.h"
#include "platform/json/json.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

struct Tick {
  BackgroundCallbackServices services;
  std::optional<QByteArray> stored;
  std::vector<WidgetTaskToggle> toggled;

  explicit Tick(std::optional<QByteArray> dataSet = std::nullopt) : stored(std::move(dataSet)) {
    services.readDataSet = [this] { return stored; };
    services.writeDataSet = [this](const QByteArray &text) { stored = text; };
    services.toggle = [this](WidgetTaskToggle toggle) -> QCoro::Task<void> {
      toggled.push_back(toggle);
      co_return;
    };
  }
  void run(std::optional<QUrl> uri) { awaitTask(backgroundCallback(std::move(uri), services)); }
};

const char *kScheme = "com.zazevavi.kestrin://";

TEST(WidgetTick, OnlyATickAddressWithAnIdReachesTheTaskList) {
  const struct {
    std::optional<QString> uri;
    std::optional<WidgetTaskToggle> toggle;
  } cases[] = {
      {QStringLiteral(
           "toggletaskstatus?id=t1&recurringTaskId=s1&startAtMs=1757750400000&endAtMs=1757754000000"),
       WidgetTaskToggle{"t1", "s1", 1757750400000, 1757754000000}},
      // A one-off task: no series, no times.
      {QStringLiteral("toggletaskstatus?id=once"), WidgetTaskToggle{"once", "", 0, 0}},
      // Times that are not numbers count as absent.
      {QStringLiteral("toggletaskstatus?id=t2&startAtMs=soon&endAtMs="), WidgetTaskToggle{"t2", "", 0, 0}},
      {QStringLiteral("toggletaskstatus?id=a%20b%26c"), WidgetTaskToggle{"a b&c", "", 0, 0}},
      {QStringLiteral("toggletaskstatus?recurringTaskId=s1"), std::nullopt},
      {QStringLiteral("login-callback/?code=abc&id=t1"), std::nullopt},
      {QStringLiteral("other?id=t1"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto &c : cases) {
    Tick tick;
    tick.run(c.uri ? std::optional<QUrl>(QUrl(QString::fromLatin1(kScheme) + *c.uri)) : std::nullopt);
    const std::string label = c.uri.value_or(QStringLiteral("<none>")).toStdString();
    if (c.toggle) {
      ASSERT_EQ(tick.toggled.size(), 1u) << label;
      EXPECT_EQ(tick.toggled.front(), *c.toggle) << label;
    } else {
      EXPECT_TRUE(tick.toggled.empty()) << label;
    }
  }
}

TEST(WidgetTick, EveryMatchingAppointmentIsDoneAndItsDayCountsOneLessButNeverBelowZero) {
  const QByteArray dataSet = R"({
    "2025-09-13": {"appointments": [{"id": "t1", "isDone": false}, {"id": "t2", "isDone": false}],
                   "taskAlldayCount": 2},
    "2025-09-14": {"appointments": [{"id": "t1", "isDone": false}], "taskAlldayCount": 0},
    "2025-09-15": {"appointments": [], "taskAlldayCount": 3}
  })";
  Tick tick(dataSet);
  tick.run(QUrl(QString::fromLatin1(kScheme) + QStringLiteral("toggletaskstatus?id=t1")));
  ASSERT_TRUE(tick.stored);
  const Json marked = json::parse(*tick.stored);
  EXPECT_EQ(marked["2025-09-13"]["appointments"][0]["isDone"], true);
  EXPECT_EQ(marked["2025-09-13"]["appointments"][1]["isDone"], false);
  EXPECT_EQ(marked["2025-09-13"]["taskAlldayCount"], 1);
  EXPECT_EQ(marked["2025-09-14"]["appointments"][0]["isDone"], true);
  EXPECT_EQ(marked["2025-09-14"]["taskAlldayCount"], 0);
  EXPECT_EQ(marked["2025-09-15"]["taskAlldayCount"], 3);
  EXPECT_EQ(tick.toggled.size(), 1u);
}

// A data set the app can't read stays as it is, and the task is still
// ticked for the signed-in user.
TEST(WidgetTick, ADataSetOfAnotherShapeIsLeftAloneAndTheTaskIsStillTicked) {
  const std::optional<QByteArray> cases[] = {
      std::nullopt,
      QByteArray("not json"),
      QByteArray("[1, 2]"),
      QByteArray(R"({"2025-09-13": {"appointments": "none", "taskAlldayCount": 1}})"),
      QByteArray(R"({"2025-09-13": {"appointments": [{"id": 7}], "taskAlldayCount": 1}})"),
      QByteArray(R"({"2025-09-13": {"appointments": [{"id": "t1"}]}})"),
  };
  for (const auto &dataSet : cases) {
    Tick tick(dataSet);
    tick.run(QUrl(QString::fromLatin1(kScheme) + QStringLiteral("toggletaskstatus?id=t1")));
    EXPECT_EQ(tick.stored, dataSet) << dataSet.value_or("<none>").toStdString();
    EXPECT_EQ(tick.toggled.size(), 1u);
  }
}

// Without a container (nobody has one yet, or the window went away) the
// tick does nothing and fails nothing.
TEST(WidgetTick, WithoutAContainerTheTaskListIsLeftAlone) {
  BackgroundCallbackServices services =
      backgroundCallbackServices([] { return std::shared_ptr<ProviderContainer>(); });
  services.readDataSet = [] { return std::optional<QByteArray>(); };
  EXPECT_NO_THROW(awaitTask(backgroundCallback(
      QUrl(QString::fromLatin1(kScheme) + QStringLiteral("toggletaskstatus?id=t1")), services)));
}

} // namespace
