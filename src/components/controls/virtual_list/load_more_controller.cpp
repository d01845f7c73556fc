/*
 * Guards the load state of a list: a request moves it to loading and signals the owner, whose
 * answer through finish settles it as idle, at the end or failed.
 */
#include "components/controls/virtual_list/load_more_controller.h"

namespace zarizo {

LoadMoreController::LoadMoreController(QObject *parent) : QObject(parent) {}

bool LoadMoreController::requestLoading() {
  if (state_ == State::loading || state_ == State::noMore)
    return false;
  // Set before the signal goes out, so an owner that answers from inside loadRequested is not
  // dropped by finish as late.
  setState(State::loading);
  Q_EMIT loadRequested();
  return true;
}

void LoadMoreController::resetNoData() {
  if (state_ == State::noMore)
    setState(State::idle);
}

void LoadMoreController::finish(LoadOutcome outcome) {
  // A late answer of a load that is no longer running changes nothing.
  if (state_ != State::loading)
    return;
  switch (outcome) {
  case LoadOutcome::more:
    loadComplete();
    break;
  case LoadOutcome::noMore:
    loadNoData();
    break;
  case LoadOutcome::failed:
    loadFailed();
    break;
  }
}

void LoadMoreController::setState(State state) {
  if (state_ == state)
    return;
  state_ = state;
  Q_EMIT stateChanged(state);
}

} // namespace zarizo

#include "moc_load_more_controller.cpp"
