#include "features/auth/domain/fake_user.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "support/await_task.h"
#include "support/print_qstring.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace zarizo::test {
namespace {

const QString kGoogle = QStringLiteral("ada@example.com");
const QString kGraph = QStringLiteral("ada@outlook.example");

CalendarEntity calendarOf(const QString &email, const QString &id, const QString &background = QString(),
                          const QString &foreground = QString(), const QString &name = QString()) {
  CalendarEntity c;
  c.id = id;
  c.email = email;
  c.name = name.isEmpty() ? id : name;
  c.backgroundColor = background;
  c.foregroundColor = foreground;
  c.type = CalendarEntityType::google;
  return c;
}

// One source of the repository: answers its map (or a failure), optionally
// only once a gate opens, and records what is cached into it.
class ListSource : public CalendarDatasource {
public:
  CalendarListMap lists;
  bool failing = false;
  // Gates for the next reads, in order; a read without a gate answers at once.
  std::deque<std::shared_ptr<QPromise<void>>> gates;
  std::vector<CalendarListMap> cached;
  int reads = 0;

  QCoro::Task<Result<CalendarListMap>> fetchCalendarLists(LocalPrefEntity) override {
    ++reads;
    if (!gates.empty()) {
      std::shared_ptr<QPromise<void>> gate = gates.front();
      gates.pop_front();
      co_await gate->future();
    }
    if (failing)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("refused"));
    co_return CalendarListMap(lists);
  }
  QCoro::Task<Result<Unit>> cacheCalendarLists(CalendarListMap calendars) override {
    cached.push_back(std::move(calendars));
    co_return Unit{};
  }
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity>, QDateTime, QDateTime,
                                                                 LocalPrefEntity) override {
    co_return CalendarEventResultEntity{};
  }
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsByIds(CalendarEntity, QStringList,
                                                           LocalPrefEntity) override {
    co_return QList<EventEntity>{};
  }
  QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(CalendarEntity, LocalPrefEntity, QString,
                                                              QDateTime) override {
    co_return std::optional<EventEntity>();
  }
  QCoro::Task<Result<EventEntity>> insertCalendar(EventEntity e, LocalPrefEntity) override { co_return e; }
  QCoro::Task<Result<EventEntity>> updateCalendar(EventEntity e, std::optional<EventEntity>,
                                                  LocalPrefEntity) override {
    co_return e;
  }
  QCoro::Task<Result<EventEntity>> deleteCalendar(EventEntity e, LocalPrefEntity) override { co_return e; }
  QCoro::Task<Result<EventEntity>> responseInvitation(EventEntity e, EventAttendeeEntity, CalendarEntity,
                                                      LocalPrefEntity) override {
    co_return e;
  }
};

std::shared_ptr<QPromise<void>> closedGate() {
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  return gate;
}

class CalendarListControllerTest : public ::testing::Test {
protected:
  CalendarListControllerTest() {
    calendarListLoadingListener().setValue(std::nullopt);
    calendarListSuccessListener().setValue(std::nullopt);
    CalendarRepository::Sources sources;
    sources[DatasourceType::localStore] = local_;
    sources[DatasourceType::google] = google_;
    repository_ =
        std::make_shared<CalendarRepository>(std::move(sources), [](const QString &, const EventEntity &) {});
  }

  std::unique_ptr<CalendarListController> controller(bool signedIn = true) {
    CalendarListEnv env;
    env.user = [signedIn] {
      UserEntity u;
      u.id = signedIn ? QStringLiteral("user-1") : QString::fromLatin1(UserEntity::fakeUserId);
      return u;
    };
    env.preferences = [this]() -> std::optional<LocalPrefEntity> { return pref_; };
    env.random = [this](int n) {
      draws_.push_back(n);
      return pick_(n);
    };
    return std::make_unique<CalendarListController>(repository_, env);
  }

  static QStringList colours(const CalendarListController &c) {
    QStringList out;
    for (const CalendarEntity &calendar : c.allCalendars())
      out << calendar.backgroundColor + u'/' + calendar.foregroundColor;
    return out;
  }

  std::shared_ptr<ListSource> local_ = std::make_shared<ListSource>();
  std::shared_ptr<ListSource> google_ = std::make_shared<ListSource>();
  std::shared_ptr<CalendarRepository> repository_;
  std::optional<LocalPrefEntity> pref_ = LocalPrefEntity{};
  std::function<int(int)> pick_ = [](int) { return 0; };
  std::vector<int> draws_;
};

TEST_F(CalendarListControllerTest, ColoursCalendarsFromThePaletteWithoutRepeatingOne) {
  const auto &palette = CalendarListController::accountColors();
  const QString first = QString::fromLatin1(palette[0]);
  const QString second = QString::fromLatin1(palette[1]);
  QList<CalendarEntity> thirteen;
  QStringList thirteenColours;
  std::vector<int> thirteenDraws;
  for (int i = 0; i < 13; ++i) {
    thirteen << calendarOf(kGoogle, QStringLiteral("c%1").arg(i));
    thirteenColours << QString::fromLatin1(palette[static_cast<std::size_t>(i % 12)]) +
                           QStringLiteral("/#ffffff");
    // Twelve free, eleven, ... one; then all twelve again.
    thirteenDraws.push_back(i < 12 ? 12 - i : 12);
  }
  const struct {
    const char *name;
    CalendarListMap previous;
    CalendarListMap next;
    QStringList expected;
    std::vector<int> draws; // the palette sizes drawn from, for the next map
  } cases[] = {
      {"both colours are kept, even one another calendar uses",
       {{kGoogle, {calendarOf(kGoogle, QStringLiteral("a"), first, QStringLiteral("#000000"))}}},
       {{kGoogle, {calendarOf(kGoogle, QStringLiteral("b"), first, QStringLiteral("#000000"))}}},
       {first + QStringLiteral("/#000000")},
       {}},
      {"a calendar seen before keeps its earlier colours",
       {{kGoogle,
         {calendarOf(kGoogle, QStringLiteral("a"), QStringLiteral("#123456"), QStringLiteral("#abcdef"))}}},
       {{kGoogle, {calendarOf(kGoogle, QStringLiteral("a"))}}},
       {QStringLiteral("#123456/#abcdef")},
       {12}},
      {"the same id under another account is a new calendar",
       {{kGoogle,
         {calendarOf(kGoogle, QStringLiteral("a"), QStringLiteral("#123456"), QStringLiteral("#abcdef"))}}},
       {{kGraph, {calendarOf(kGraph, QStringLiteral("a"))}}},
       {first + QStringLiteral("/#ffffff")},
       {12}},
      {"a background alone gets a white foreground",
       {},
       {{kGoogle, {calendarOf(kGoogle, QStringLiteral("a"), QStringLiteral("#123456"))}}},
       {QStringLiteral("#123456/#ffffff")},
       {12}},
      {"colours the previous state uses are not drawn again",
       {{kGoogle, {calendarOf(kGoogle, QStringLiteral("a"), first, QStringLiteral("#ffffff"))}}},
       {{kGraph, {calendarOf(kGraph, QStringLiteral("x"))}}},
       {second + QStringLiteral("/#ffffff")},
       {11}},
      {"thirteen calendars: twelve different colours, then any",
       {},
       {{kGoogle, thirteen}},
       thirteenColours,
       thirteenDraws},
  };
  for (const auto &c : cases) {
    auto list = controller();
    list->updateState(c.previous, true);
    draws_.clear();
    list->updateState(c.next, true);
    EXPECT_EQ(colours(*list), c.expected) << c.name;
    EXPECT_EQ(draws_, c.draws) << c.name;
    // Only the new map's accounts remain.
    EXPECT_EQ(list->state().valueOrNull()->keys(), c.next.keys()) << c.name;
  }
}

TEST_F(CalendarListControllerTest, ADrawPicksUniformlyAmongTheFreeColours) {
  // The last free colour of the palette, drawn by index.
  pick_ = [](int n) { return n - 1; };
  auto list = controller();
  list->updateState(
      {{kGoogle, {calendarOf(kGoogle, QStringLiteral("a")), calendarOf(kGoogle, QStringLiteral("b"))}}},
      true);
  const auto &palette = CalendarListController::accountColors();
  EXPECT_EQ(colours(*list), (QStringList{QString::fromLatin1(palette[11]) + QStringLiteral("/#ffffff"),
                                         QString::fromLatin1(palette[10]) + QStringLiteral("/#ffffff")}));
}

TEST_F(CalendarListControllerTest, LoadShowsTheCacheFirstAndCachesOnlyTheProvidersAnswer) {
  const CalendarListMap cachedMap{
      {kGoogle, {calendarOf(kGoogle, QStringLiteral("a"), {}, {}, QStringLiteral("cached"))}}};
  const CalendarListMap remoteMap{
      {kGoogle, {calendarOf(kGoogle, QStringLiteral("a"), {}, {}, QStringLiteral("remote"))}},
      {kGraph, {calendarOf(kGraph, QStringLiteral("b"), {}, {}, QStringLiteral("remote"))}}};
  const struct {
    const char *name;
    bool cacheFails;
    bool remoteFails;
    QStringList shown; // the name of the first calendar of each published state
    std::optional<QStringList> result;
    std::optional<bool> success;
    int cacheWrites;
  } cases[] = {
      {"cache, then the providers",
       false,
       false,
       {"cached", "remote"},
       QStringList{kGoogle, kGraph},
       true,
       1},
      {"a failed provider read keeps the cached calendars", false, true, {"cached"}, std::nullopt, false, 0},
      {"a failed cache read does not stop the providers",
       true,
       false,
       {"remote"},
       QStringList{kGoogle, kGraph},
       true,
       1},
  };
  for (const auto &c : cases) {
    local_->lists = cachedMap;
    local_->failing = c.cacheFails;
    local_->cached.clear();
    google_->lists = remoteMap;
    google_->failing = c.remoteFails;
    auto list = controller();
    QStringList shown;
    std::vector<std::optional<bool>> loadingSeen;
    Subscription states = list->listen([&](const CalendarListState &, const CalendarListState &next) {
      shown << next.valueOrNull()->first().first().name;
      loadingSeen.push_back(calendarListLoadingListener().value());
    });
    const Result<std::optional<QStringList>> result = awaitTask(list->load());
    ASSERT_TRUE(result.isRight()) << c.name;
    EXPECT_EQ(result.value(), c.result) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(calendarListLoadingListener().value(), std::optional<bool>(false)) << c.name;
    EXPECT_EQ(calendarListSuccessListener().value(), c.success) << c.name;
    // The cached list is applied while loading, and colours survive the providers' answer.
    if (!c.cacheFails) {
      EXPECT_EQ(loadingSeen.front(), std::optional<bool>(true)) << c.name;
    }
    EXPECT_EQ(local_->cached.size(), static_cast<std::size_t>(c.cacheWrites)) << c.name;
    if (c.cacheWrites) {
      EXPECT_EQ(local_->cached[0], *list->state().valueOrNull()) << c.name;
    }
  }
}

TEST_F(CalendarListControllerTest, ALateCacheAnswerNeverReplacesTheProvidersAnswer) {
  local_->lists = {{kGoogle, {calendarOf(kGoogle, QStringLiteral("a"), {}, {}, QStringLiteral("cached"))}}};
  google_->lists = {{kGoogle, {calendarOf(kGoogle, QStringLiteral("a"), {}, {}, QStringLiteral("remote"))}}};
  const std::shared_ptr<QPromise<void>> gate = closedGate();
  local_->gates.push_back(gate);
  auto list = controller();
  QStringList shown;
  Subscription states = list->listen([&](const CalendarListState &, const CalendarListState &next) {
    shown << next.valueOrNull()->first().first().name;
  });
  // The first load's cache read is held until the second load has finished.
  QCoro::Task<Result<std::optional<QStringList>>> first = list->load();
  awaitTask(list->load());
  EXPECT_EQ(shown, (QStringList{QStringLiteral("cached"), QStringLiteral("remote")}));
  gate->finish();
  awaitTask(std::move(first));
  EXPECT_EQ(shown, (QStringList{QStringLiteral("cached"), QStringLiteral("remote")}));
  EXPECT_EQ(calendarListSuccessListener().value(), std::optional<bool>(true));
  EXPECT_EQ(local_->reads, 2);
}

TEST_F(CalendarListControllerTest, WithoutPreferencesLoadFailsUnauthorizedAndTouchesNothing) {
  pref_.reset();
  calendarListLoadingListener().setValue(false);
  calendarListSuccessListener().setValue(true);
  auto list = controller();
  const Result<std::optional<QStringList>> result = awaitTask(list->load());
  ASSERT_TRUE(result.isLeft());
  EXPECT_TRUE(result.failure().isUnauthorized());
  EXPECT_EQ(calendarListLoadingListener().value(), std::optional<bool>(false));
  EXPECT_EQ(calendarListSuccessListener().value(), std::optional<bool>(true));
  EXPECT_EQ(local_->reads + google_->reads, 0);
  EXPECT_TRUE(list->state().valueOrNull()->isEmpty());
}

TEST_F(CalendarListControllerTest, SignedOutLoadShowsTheSampleCalendarsAndNeverTouchesTheCache) {
  auto list = controller(false);
  const Result<std::optional<QStringList>> result = awaitTask(list->load());
  ASSERT_TRUE(result.isRight());
  const QStringList keys{QString::fromLatin1(SampleIdentity::userEmail),
                         QString::fromLatin1(SampleIdentity::microsoftEmail)};
  EXPECT_EQ(QSet<QString>(result.value()->begin(), result.value()->end()),
            QSet<QString>(keys.begin(), keys.end()));
  EXPECT_EQ(local_->reads + google_->reads, 0);
  EXPECT_TRUE(local_->cached.empty());
  const CalendarListMap &shown = *list->state().valueOrNull();
  const QList<CalendarEntity> graph = shown.value(QString::fromLatin1(SampleIdentity::microsoftEmail));
  ASSERT_FALSE(graph.isEmpty());
  // The Graph samples take teal, orange and red by position, white text.
  const QStringList graphColours{QStringLiteral("#009688"), QStringLiteral("#ff9800"),
                                 QStringLiteral("#f44336")};
  for (qsizetype i = 0; i < graph.size(); ++i) {
    EXPECT_EQ(graph[i].backgroundColor, graphColours[i]);
    EXPECT_EQ(graph[i].foregroundColor, QStringLiteral("#ffffff"));
    EXPECT_EQ(graph[i].type, CalendarEntityType::microsoft);
  }
  for (const QList<CalendarEntity> &calendars : shown)
    for (const CalendarEntity &c : calendars) {
      EXPECT_FALSE(c.backgroundColor.isEmpty()) << c.id.toStdString();
      EXPECT_EQ(c.modifiable, std::optional<bool>(true)) << c.id.toStdString();
      EXPECT_EQ(c.removable, std::optional<bool>(true)) << c.id.toStdString();
    }
}

} // namespace
} // namespace zarizo::test
