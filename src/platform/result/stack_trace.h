#pragma once

#include <QString>

#include <memory>

namespace zarizo {

// A captured call stack. Traces compare by identity: two captures are never
// equal, a copy of the handle is.
class StackTrace {
public:
  static StackTrace current(int skip = 1);
  StackTrace() = default;

  QString toString() const;
  bool operator==(const StackTrace &other) const { return data_ == other.data_; }
  std::size_t hash() const { return std::hash<const void *>()(data_.get()); }

private:
  struct Data;
  std::shared_ptr<const Data> data_;
};

} // namespace zarizo
