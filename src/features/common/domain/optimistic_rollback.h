#pragma once

#include <QStringList>

#include <algorithm>
#include <vector>

namespace zarizo::optimistic {

// Shared by the controllers that show a write at once and wait for the
// server. The shown list holds every write still on its way; the adopted
// list holds only what the server confirmed. A refused write takes back its
// own items only: a list captured before the write would also take back
// (or bring back) the other writes in flight.

// The shown list after a refused write of the items it touched: each goes
// back to its adopted value, or away when the server never had it.
template <class T, class Touched>
std::vector<T> rolledBackIf(std::vector<T> shown, const std::vector<T> &adopted, Touched touched) {
  std::erase_if(shown, [&](const T &item) { return touched(item); });
  for (const T &item : adopted)
    if (touched(item))
      shown.push_back(item);
  return shown;
}

template <class T, class KeyOf>
std::vector<T> rolledBack(std::vector<T> shown, const std::vector<T> &adopted, const QStringList &keys,
                          KeyOf keyOf) {
  return rolledBackIf(std::move(shown), adopted, [&](const T &item) { return keys.contains(keyOf(item)); });
}

// The adopted list after a confirmed write: the items it touched are
// replaced by what the server answered (none: they are gone).
template <class T, class Touched>
std::vector<T> confirmedIf(std::vector<T> adopted, const std::vector<T> &answered, Touched touched) {
  std::erase_if(adopted, [&](const T &item) { return touched(item); });
  adopted.insert(adopted.end(), answered.begin(), answered.end());
  return adopted;
}

template <class T, class KeyOf>
std::vector<T> confirmed(std::vector<T> adopted, const QStringList &keys, const std::vector<T> &answered,
                         KeyOf keyOf) {
  return confirmedIf(std::move(adopted), answered, [&](const T &item) { return keys.contains(keyOf(item)); });
}

} // namespace zarizo::optimistic
