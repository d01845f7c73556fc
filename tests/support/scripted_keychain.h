#pragma once

// A keyring service for tests (its users link the keyring module).
#include "platform/keyring/keyring.h"

#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace zarizo::test {

// A keyring service whose next answers a test scripts, one operation at a
// time; with nothing scripted it behaves as a working keyring over a map.
class ScriptedKeychain : public KeychainAccess {
public:
  // nullopt: the keyring never answers.
  std::deque<std::optional<Status>> script;
  std::map<QString, QByteArray> held;
  std::map<QString, QString> labels;
  int writes = 0;

  QCoro::Task<bool> present() override { co_return true; }

  void start(Op op, const QString &, const QString &key, const QByteArray &secret, const QString &label,
             std::function<void(Answer)> done) override {
    asked.push_back(op);
    if (op == Op::Write)
      labels[key] = label;
    Answer answer;
    if (!script.empty()) {
      const std::optional<Status> next = script.front();
      script.pop_front();
      if (!next)
        return;
      answer.status = *next;
      answer.message = QStringLiteral("scripted");
    } else if (op == Op::Read) {
      const auto it = held.find(key);
      answer.status = it == held.end() ? Status::NotFound : Status::Done;
      if (it != held.end())
        answer.data = it->second;
    } else if (op == Op::Write) {
      ++writes;
      held[key] = secret;
      answer.status = Status::Done;
    } else {
      answer.status = held.erase(key) ? Status::Done : Status::NotFound;
    }
    QTimer::singleShot(1, [done = std::move(done), answer] { done(answer); });
  }

  // Reads ahead where told to, answering from a thread of its own as the
  // system keychain does; with `aheadHangs` it never answers.
  bool readsAhead = false;
  bool aheadHangs = false;
  int aheadReads = 0;
  bool readAhead(const QString &, const QString &key, std::function<void(EarlyRead)> done) override {
    if (!readsAhead)
      return false;
    ++aheadReads;
    if (aheadHangs)
      return true;
    const auto it = held.find(key);
    Answer answer;
    answer.status = it == held.end() ? Status::NotFound : Status::Done;
    if (it != held.end())
      answer.data = it->second;
    std::thread([done = std::move(done), answer] { done(EarlyRead{true, answer}); }).detach();
    return true;
  }
  int reads() const { return int(std::count(asked.begin(), asked.end(), Op::Read)); }
  std::vector<Op> asked;
};

} // namespace zarizo::test
