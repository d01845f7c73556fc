#pragma once

// A signed-in world for the task layer: the process-wide backend client
// over a fake backend on 127.0.0.1, a local database in a fresh folder, and
// a virtual clock.

#include "config/core/global_notifiers.h"
#include "config/database/local_db.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_action.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/infrastructure/db_task_datasource.h"
#include "features/task/infrastructure/supabase_task_datasource.h"
#include "platform/async/throttle.h"
#include "platform/backend/backend_client.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include "features/auth/domain/fake_user.h"
#include "features/common/domain/record_json.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace zarizo::test {

inline QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

inline const QString kTaskPassphrase = QStringLiteral("task-test-passphrase");

class TaskWorld : public ::testing::Test {
protected:
  void SetUp() override {
    Throttle::instance().clear();
    Debounce::instance().clear();
    ReminderUploadWriter::instance().reset();
    Utils::setEncryptionPassphrase(kTaskPassphrase);
    FakeTableOptions owned;
    owned.ownerColumn = QStringLiteral("owner_id");
    fake_->defineTable(QStringLiteral("tasks"), owned);
    fake_->defineTable(QStringLiteral("calendar_reminder"));
    fake_->defineTable(QStringLiteral("notifications"));
    fake_->onFunction(QStringLiteral("sendtaskoreventchangenotificationforwidgets"),
                      [this](const FakeCall &call) {
                        notices_.push_back(call);
                        return FakeResponse::json(R"({"ok":true})");
                      });
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    fake_->createUser(QStringLiteral("ada@example.com"), QStringLiteral("Corr3ct-Horse-Battery"));
    auto session = awaitTask(client.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                              QStringLiteral("Corr3ct-Horse-Battery")));
    ASSERT_TRUE(session.ok());
    userId_ = client.auth().currentUser()->id();
    authStateListenable().setValue(true);

    const QString folder = freshDir(QStringLiteral("task-db"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    TaskRepository::Sources sources;
    sources[DatasourceType::supabase] = std::make_shared<SupabaseTaskDatasource>();
    sources[DatasourceType::localStore] =
        std::make_shared<DbTaskDatasource>([db]() -> LocalDb & { return *db; });
    repository_ = std::make_shared<TaskRepository>(std::move(sources));

    TaskActionServices &services = taskActionServices();
    services.showToast = [this](const QString &message, std::function<void()> undo) {
      toasts_.push_back(message);
      undo_ = std::move(undo);
    };
    services.playTaskDoneSound = [this] { ++sounds_; };
    services.user = [this] { return user(); };
    services.taskListController = [this] { return list_.get(); };
    services.calendarTaskListController = [this] { return calendar_.get(); };
  }

  void TearDown() override {
    list_.reset();
    calendar_.reset();
    // Let the writes handed off without waiting land before the database goes:
    // a detached write holds the repository, whose local source reaches the
    // database through this fixture. Under load they may take a while.
    for (int round = 0; round < 400 && repository_.use_count() > 1; ++round) {
      QThreadPool::globalInstance()->waitForDone();
      drainEvents();
      QTest::qWait(5);
    }
    for (int round = 0; round < 5; ++round) {
      QThreadPool::globalInstance()->waitForDone();
      drainEvents();
      awaitTask(db_->flushCache());
    }
    resetTaskActionServices();
    Throttle::instance().clear();
    Debounce::instance().clear();
    BackendClient::disposeInstance();
    drainEvents();
    authStateListenable().setValue(false);
  }

  UserEntity user() const {
    UserEntity u;
    u.id = userId_;
    return u;
  }

  TaskControllerEnv env() {
    TaskControllerEnv e;
    e.user = [this] { return user(); };
    e.deviceId = [] { return QStringLiteral("device-1"); };
    e.askRecurringScope = [this]() -> QCoro::Task<std::optional<RecurringTaskEditType>> {
      ++scopeAsks_;
      if (scopeCancelled_)
        co_return std::nullopt;
      co_return std::optional<RecurringTaskEditType>(scope_);
    };
    return e;
  }

  TaskListController &makeList() {
    list_ = std::make_unique<TaskListController>(repository_, env());
    return *list_;
  }
  CalendarTaskListController &makeCalendar() {
    calendar_ = std::make_unique<CalendarTaskListController>(repository_, env());
    return *calendar_;
  }

  TaskEntity task(const QString &id, std::optional<QDateTime> start, std::optional<QDateTime> end,
                  const char *rule = nullptr) const {
    TaskEntity t;
    t.id = id;
    t.ownerId = userId_;
    t.storedTitle = QStringLiteral("Task ") + id;
    t.storedStartAt = start;
    t.storedEndAt = end;
    if (rule)
      t.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(rule));
    t.recurrenceEndAt = end && !rule ? end : std::optional<QDateTime>(at(3000, 1, 1));
    t.createdAt = Clock::instance().now();
    return t;
  }

  void seed(const std::vector<TaskEntity> &tasks) {
    BackendJson rows = BackendJson::array();
    for (const TaskEntity &t : tasks)
      rows.push_back(t.toJson(false));
    fake_->seedRows(QStringLiteral("tasks"), rows);
  }

  std::optional<BackendJson> row(const QString &id) const {
    for (const BackendJson &r : fake_->rows(QStringLiteral("tasks")))
      if (r.value("id", std::string()) == id.toStdString()) {
        std::optional<BackendJson> out;
        out.emplace(r);
        return out;
      }
    return std::nullopt;
  }

  static QStringList ids(const std::vector<TaskEntity> &tasks) {
    QStringList out;
    for (const TaskEntity &t : tasks)
      out << t.idText();
    return out;
  }

  // The JSON array cached under key, after every queued write.
  // The (non-empty) JSON array cached under key, once the write handed off
  // without waiting has landed.
  Json cached(const QString &key) {
    for (int round = 0; round < 100; ++round) {
      drainEvents();
      awaitTask(db_->flushCache());
      const auto results = awaitTask(db_->computeFetchWithDatabaseWithArg(QStringList{key}));
      if (!results.empty()) {
        Json list = json::parse(results.front().value.toUtf8());
        if (list.is_array() && !list.empty())
          return list;
      }
      QTest::qWait(20);
    }
    return Json();
  }

  ScopedVirtualClock clock_{1'765'000'000'000}; // Saturday 6 December 2025
  std::unique_ptr<FakeBackend> fake_ = std::make_unique<FakeBackend>();
  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::shared_ptr<TaskRepository> repository_;
  std::unique_ptr<TaskListController> list_;
  std::unique_ptr<CalendarTaskListController> calendar_;
  QString userId_;
  std::vector<FakeCall> notices_;
  QStringList toasts_;
  std::function<void()> undo_;
  int sounds_ = 0;
  RecurringTaskEditType scope_ = RecurringTaskEditType::thisTaskOnly;
  bool scopeCancelled_ = false; // the scope popup closed with Cancel
  int scopeAsks_ = 0;
};

} // namespace zarizo::test
