#pragma once

#include "features/common/domain/record_json.h"

#include <QString>

#include <optional>

namespace zarizo {

// A contact known from a connected account, used for address completion.
struct ConnectionEntity {
  std::optional<QString> email = {};
  std::optional<QString> name = {};

  // From a contacts row (anything with email and name texts).
  template <class Row> static ConnectionEntity fromRow(const Row &row) { return {row.email, row.name}; }

  struct Changes {
    std::optional<QString> email = {};
    std::optional<QString> name = {};
  };
  ConnectionEntity copyWith(const Changes &changes) const;

  // An absent field is left out of the object.
  OrderedJson toJson() const;
  static ConnectionEntity fromJson(const OrderedJson &json); // throws RecordFormatError

  QString toString() const; // "ConnectionEntity(email: …, name: …)"
  bool operator==(const ConnectionEntity &) const = default;
};

std::size_t qHash(const ConnectionEntity &entity, std::size_t seed = 0);

} // namespace zarizo
