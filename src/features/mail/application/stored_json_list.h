#pragma once

#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace zarizo {

// The entries of a JSON array the mail layer keeps in the cache. A text
// that is not an array gives none; an entry `decode` cannot read (it throws
// or answers nothing) is dropped and the others are still given.
template <class T, class Decode> QList<T> decodeStoredJsonList(const QString &text, Decode decode) {
  QList<T> out;
  Json list;
  try {
    list = json::parse(text.toUtf8());
  } catch (const std::exception &) {
    return out;
  }
  if (!list.is_array())
    return out;
  for (const Json &item : list) {
    try {
      if (std::optional<T> entry = decode(JsonView(item)))
        out << std::move(*entry);
    } catch (const std::exception &) {
    }
  }
  return out;
}

} // namespace zarizo
