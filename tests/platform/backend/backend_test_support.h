#pragma once

#include "platform/backend/backend_client.h"
#include "support/fake_backend/fake_backend.h"
#include "support/virtual_clock.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zarizo::test {

// Runs a backend call to its end (the event loop turns meanwhile, so real
// sockets answer).
template <class T> QCoro::Task<void> storeResult(QCoro::Task<T> task, std::optional<T> &out) {
  out.emplace(co_await std::move(task));
}
template <class T> T run(QCoro::Task<T> task) {
  std::optional<T> out;
  QCoro::waitFor(storeResult(std::move(task), out));
  return std::move(*out);
}
inline void run(QCoro::Task<void> task) {
  QCoro::waitFor(std::move(task));
}

// Every backend test runs on a virtual clock shared by the client and the
// fake: token expiry moves only when the test advances it.
class BackendTest : public ::testing::Test {
protected:
  BackendTest() : fake_(std::make_unique<FakeBackend>()) {}

  std::unique_ptr<BackendClient> makeClient(std::shared_ptr<SessionStorage> storage = nullptr,
                                            QString storageKey = QString()) {
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    options.sessionStorage = storage ? storage : storage_;
    options.storageKey = storageKey;
    options.realtimeUrl = fake_->realtimeUrl();
    auto client = std::make_unique<BackendClient>(options);
    run(client->waitUntilReady());
    return client;
  }

  // Records every auth event of a client.
  struct EventLog {
    std::vector<AuthState> states;
    AuthSubscription subscription;
    std::vector<AuthChangeEvent> events() const {
      std::vector<AuthChangeEvent> out;
      for (const auto &s : states)
        out.push_back(s.event);
      return out;
    }
    bool waitFor(AuthChangeEvent event, int timeoutMs = 5000) {
      return QTest::qWaitFor(
          [&] {
            for (const auto &s : states)
              if (s.event == event)
                return true;
            return false;
          },
          timeoutMs);
    }
  };
  std::unique_ptr<EventLog> listen(BackendClient &client) {
    auto log = std::make_unique<EventLog>();
    EventLog *raw = log.get();
    log->subscription =
        client.auth().onAuthStateChange([raw](const AuthState &s) { raw->states.push_back(s); });
    return log;
  }

  // A confirmed user signed in on the client; answers the session.
  AuthSession signIn(BackendClient &client, const QString &email,
                     const QString &password = QStringLiteral("s3cret-pass")) {
    if (!fake_->userByEmail(email))
      fake_->createUser(email, password);
    auto session = run(client.auth().signInWithPassword(email, password));
    EXPECT_TRUE(session.ok()) << (session ? "" : session.error().toString().toStdString());
    return session ? *session : AuthSession{};
  }

  ScopedVirtualClock clock_;
  std::unique_ptr<FakeBackend> fake_;
  std::shared_ptr<MemorySessionStorage> storage_ = std::make_shared<MemorySessionStorage>();
};

inline QString qs(const BackendJson &json, const char *key) {
  return backend_json::string(json, key).value_or(QString());
}

} // namespace zarizo::test
