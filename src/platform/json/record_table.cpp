/*
 * Walks JSON trees recursively to compare two values or hash one. Both functions follow the same
 * rules: numbers are treated alike whatever their stored type, objects ignore member order and
 * arrays keep it. A change to one rule has to be made in both, or two equal values could get
 * different hashes.
 */
#include "platform/json/record_table.h"

#include <functional>

namespace zarizo::json {

bool deepEqual(const Json &a, const Json &b) {
  // Tested before the types, because 1 and 1.0 have different types and still count as equal.
  if (a.is_number() && b.is_number())
    return a == b;
  if (a.type() != b.type())
    return false;
  if (a.is_object()) {
    if (a.size() != b.size())
      return false;
    // The sizes already match, so finding each key of a in b leaves no room for an extra key in b.
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !deepEqual(it.value(), *other))
        return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size())
      return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!deepEqual(a[i], b[i]))
        return false;
    return true;
  }
  return a == b;
}

std::size_t deepHash(const Json &value, std::size_t seed) {
  using record::combine;
  switch (value.type()) {
  case Json::value_t::object: {
    // Summed, so that key order does not change the hash.
    std::size_t sum = 0;
    for (auto it = value.begin(); it != value.end(); ++it)
      sum += combine(std::hash<std::string>{}(it.key()), deepHash(it.value()));
    return combine(seed, combine(0x0b1ec7, sum));
  }
  case Json::value_t::array: {
    // Chained through h, so the order of the items counts, unlike in the object case.
    std::size_t h = combine(seed, 0xa77a);
    for (const Json &item : value)
      h = combine(h, deepHash(item));
    return h;
  }
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
  case Json::value_t::number_float:
    // Integers and doubles that compare equal hash alike.
    return combine(seed, std::hash<double>{}(value.get<double>()));
  case Json::value_t::string:
    return combine(seed, std::hash<std::string>{}(value.get_ref<const std::string &>()));
  case Json::value_t::boolean:
    return combine(seed, value.get<bool>() ? 1231 : 1237);
  default:
    return combine(seed, 0x2e11);
  }
}

} // namespace zarizo::json
