#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace zarizo {

namespace ColorX {
// "#" and red, green, blue as two lower-case hex digits each; alpha dropped.
QString toHex(const QColor &color);
// "4dc1f7", "#4dc1f7", "ff4dc1f7" and "#ff4dc1f7" are the same opaque colour;
// an 8- or 9-character text carries its own alpha. Nothing for a text that
// is not hexadecimal.
std::optional<QColor> fromHex(const QString &text);
} // namespace ColorX

namespace DateTimeX {
// "3:05 PM", or "3 PM" on the hour.
QString timeString(const QDateTime &time);
// The next multiple of step (milliseconds since the epoch) strictly after
// time, in local time; a time on a multiple moves on a whole step.
QDateTime roundUp(const QDateTime &time, qint64 stepMs);
} // namespace DateTimeX

namespace StringX {
// First character upper case, the rest lower case ("gOOGLE" -> "Google").
QString capitalize(const QString &text);
} // namespace StringX

namespace ListX {
// Removes, in place, every element whose key was seen earlier in the list;
// keeps order and first occurrences; answers the same list.
template <class List, class KeyFn> List &unique(List &list, KeyFn key) {
  using Key = std::decay_t<decltype(key(*list.begin()))>;
  std::vector<Key> seen;
  auto keep = std::remove_if(list.begin(), list.end(), [&](const auto &element) {
    Key k = key(element);
    if (std::find(seen.begin(), seen.end(), k) != seen.end())
      return true;
    seen.push_back(std::move(k));
    return false;
  });
  list.erase(keep, list.end());
  return list;
}
template <class List> List &unique(List &list) {
  return unique(list, [](const auto &element) { return element; });
}
} // namespace ListX

namespace PlatformX {
QString name();
QString version();
inline bool isMobileView() {
  return false;
}
inline bool isDesktopView() {
  return true;
}
} // namespace PlatformX

} // namespace zarizo
