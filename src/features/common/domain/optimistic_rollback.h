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

// The shown list after a refused write of the items with these keys: each
// goes back to its adopted value, or away when the server never had it.
template <class T, class KeyOf>
std::vector<T> rolledBack(std::vector<T> shown, const std::vector<T> &adopted, const QStringList &keys,
                          KeyOf keyOf) {
  std::erase_if(shown, [&](const T &item) { return keys.contains(keyOf(item)); });
  for (const T &item : adopted)
    if (keys.contains(keyOf(item)))
      shown.push_back(item);
  return shown;
}

// The adopted list after a confirmed write: the items with these keys are
// replaced by what the server answered (none: they are gone).
template <class T, class KeyOf>
std::vector<T> confirmed(std::vector<T> adopted, const QStringList &keys, const std::vector<T> &answered,
                         KeyOf keyOf) {
  std::erase_if(adopted, [&](const T &item) { return keys.contains(keyOf(item)); });
  adopted.insert(adopted.end(), answered.begin(), answered.end());
  return adopted;
}

} // namespace zarizo::optimistic
