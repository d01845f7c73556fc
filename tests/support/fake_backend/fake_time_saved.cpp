#include "support/fake_backend/fake_time_saved.h"

#include <QDateTime>

#include <map>

namespace zarizo::test {

namespace {

QString text(const BackendJson &j, const char *key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                          : QStringLiteral("null");
}

QString contextKey(const BackendJson &action) {
  return text(action, "type") + QLatin1Char('_') + text(action, "o_auth_type") + QLatin1Char('_') +
         text(action, "identifier");
}

QDateTime when(const BackendJson &j, const char *key) {
  return QDateTime::fromString(text(j, key), Qt::ISODateWithMs);
}

BackendJson withoutStamp(BackendJson action) {
  action.erase("id");
  action.erase("created_at");
  return action;
}

} // namespace

void installTimeSavedBackend(FakeBackend &fake) {
  fake.defineTable(QStringLiteral("user_action_switches"));
  FakeTableOptions last;
  last.primaryKey = {QStringLiteral("user_id")};
  last.generateIds = false;
  fake.defineTable(QStringLiteral("user_last_actions"), last);
  fake.onRpc(QStringLiteral("getactioncountfordaterange"), [&fake](const FakeCall &call) {
    if (!call.userId)
      return FakeResponse::json(R"({"message":"not signed in"})", 401);
    const QDateTime start = when(call.body, "start_date");
    const QDateTime end = when(call.body, "end_date");
    struct Pair {
      int count = 0;
      double seconds = 0;
      BackendJson prev, next;
    };
    std::map<QString, Pair> pairs;
    std::vector<QString> order;
    for (const BackendJson &row : fake.rows(QStringLiteral("user_action_switches"))) {
      if (text(row, "user_id") != *call.userId)
        continue;
      const QDateTime at = when(row, "created_at");
      if (at < start || !(at < end))
        continue;
      const BackendJson &prev = row["prev_action"];
      const BackendJson &next = row["next_action"];
      const QString key = contextKey(prev) + QLatin1Char('|') + contextKey(next);
      Pair &p = pairs[key];
      if (p.count == 0) {
        order.push_back(key);
        p.prev = withoutStamp(prev);
        p.next = withoutStamp(next);
      }
      ++p.count;
      const qint64 gap = when(prev, "created_at").msecsTo(when(next, "created_at"));
      p.seconds += gap > 570'000 ? 300 : double(gap / 1000);
    }
    BackendJson out = BackendJson::array();
    for (const QString &key : order) {
      const Pair &p = pairs[key];
      out.push_back({{"cnt", p.count},
                     {"prev_action_id", p.prev},
                     {"next_action_id", p.next},
                     {"total_low_focus_duration_seconds", p.seconds}});
    }
    return FakeResponse::json(QByteArray::fromStdString(out.dump()));
  });
}

} // namespace zarizo::test
