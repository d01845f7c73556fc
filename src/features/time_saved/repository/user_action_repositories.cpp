/*
 * Sends each user-action call to all configured remotes at once and folds their answers into one
 * Result. The public coroutines pass a lambda to one of two helpers, which start a task per
 * remote, await them all and rethrow the first failure. Each method catches that exception and
 * returns it as an error through Utils::debugLeft, so one failing remote fails the whole call even
 * when the others succeeded.
 */
#include "features/time_saved/repository/user_action_repositories.h"

#include "features/common/errors/error_reporting.h"

namespace zarizo {

namespace {

// Starts every call first, then waits for each, so the sources work at once.
template <class T, class Make> QCoro::Task<std::vector<T>> all(std::size_t n, Make make) {
  // A QCoro task runs as soon as it is created, up to its first suspension, so filling this vector
  // is what starts the calls.
  std::vector<QCoro::Task<T>> running;
  running.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    running.push_back(make(i));
  std::vector<T> out;
  // First in index order, not in time: if remotes 0 and 2 both fail, the error of 0 is reported
  // even if 2 failed earlier.
  std::exception_ptr first;
  for (auto &t : running) {
    try {
      out.push_back(co_await std::move(t));
    } catch (...) {
      if (!first)
        first = std::current_exception();
    }
  }
  // Rethrowing here keeps a shortened list from reaching the caller, since failed calls add
  // nothing to `out`.
  if (first)
    std::rethrow_exception(first);
  co_return out;
}

// Separate from all() because a vector of void results cannot exist.
template <class Make> QCoro::Task<void> allVoid(std::size_t n, Make make) {
  std::vector<QCoro::Task<void>> running;
  running.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    running.push_back(make(i));
  // Every call is awaited, even after one failed, so none outlives the caller.
  std::exception_ptr first;
  for (auto &t : running) {
    try {
      co_await std::move(t);
    } catch (...) {
      if (!first)
        first = std::current_exception();
    }
  }
  if (first)
    std::rethrow_exception(first);
}

} // namespace

QCoro::Task<Result<UserActionSwitchEntity>>
UserActionSwitchRepository::saveUserActionSwitch(UserActionSwitchEntity entity) {
  try {
    auto remotes = remotes_;
    // The lambda refers to locals of this coroutine, which stay valid because allVoid finishes
    // before the frame goes away. An error does not undo what other remotes have already saved.
    co_await allVoid(remotes.size(), [&](std::size_t i) { return remotes[i]->saveUserActionSwitch(entity); });
    co_return entity;
  } catch (...) {
    co_return Utils::debugLeft<UserActionSwitchEntity>(std::current_exception());
  }
}

QCoro::Task<Result<std::vector<UserActionSwitchCountEntity>>>
UserActionSwitchRepository::fetchUserActionSwitchList(QDateTime start,
                                                      std::optional<QDateTime> lastItemCreatedAt) {
  using List = std::vector<UserActionSwitchCountEntity>;
  try {
    auto remotes = remotes_;
    std::vector<List> parts = co_await all<List>(remotes.size(), [&](std::size_t i) {
      return remotes[i]->fetchUserActionSwitchList(start, lastItemCreatedAt);
    });
    // Rows are appended in remote order without merging or sorting: lists of 2 and 3 rows give 5,
    // duplicates included.
    List joined;
    for (List &p : parts)
      joined.insert(joined.end(), p.begin(), p.end());
    co_return joined;
  } catch (...) {
    co_return Utils::debugLeft<List>(std::current_exception());
  }
}

QCoro::Task<Result<UserActionEntity>> UserLastActionRepository::saveLastUserAction(UserActionEntity action,
                                                                                   QString userId) {
  try {
    auto remotes = remotes_;
    co_await allVoid(remotes.size(),
                     [&](std::size_t i) { return remotes[i]->saveLastUserAction(action, userId); });
    co_return action;
  } catch (...) {
    co_return Utils::debugLeft<UserActionEntity>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<UserActionEntity>>>
UserLastActionRepository::fetchLastUserAction(QString userId) {
  using Answer = std::optional<UserActionEntity>;
  try {
    auto remotes = remotes_;
    std::vector<Answer> answers = co_await all<Answer>(
        remotes.size(), [&](std::size_t i) { return remotes[i]->fetchLastUserAction(userId); });
    // The first remote decides: answers of {none, X} give none, not X. Without remotes the result
    // is an empty answer, not an error.
    co_return answers.empty() ? Answer() : answers.front();
  } catch (...) {
    co_return Utils::debugLeft<Answer>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>>
UserLastActionRepository::attachListener(std::function<void(const UserActionEntity &)> onChange,
                                         QString userId) {
  try {
    auto remotes = remotes_;
    // Every remote gets the same callback, so onChange must cope with calls from several sources.
    co_await allVoid(remotes.size(),
                     [&](std::size_t i) { return remotes[i]->attachListener(onChange, userId); });
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

} // namespace zarizo
