#pragma once

#include <QObject>

namespace zarizo {

// What an owner answers to a request for more rows.
enum class LoadOutcome { more, noMore, failed };

// The load-more state at the end of a list. A request while a load runs, or
// after the owner said nothing more will come, is ignored; a failed load may
// be asked again.
class LoadMoreController : public QObject {
  Q_OBJECT
public:
  enum class State { idle, loading, noMore, failed };

  explicit LoadMoreController(QObject *parent = nullptr);

  State state() const { return state_; }
  // Starts a load (emits loadRequested) unless one runs or the end was reached.
  bool requestLoading();
  void loadComplete() { setState(State::idle); }
  void loadNoData() { setState(State::noMore); }
  void loadFailed() { setState(State::failed); }
  // Lets loads start again after the end was reached (a new list, say).
  void resetNoData();
  void finish(LoadOutcome outcome);

Q_SIGNALS:
  void loadRequested();
  void stateChanged(zarizo::LoadMoreController::State state);

private:
  void setState(State state);
  State state_ = State::idle;
};

} // namespace zarizo
