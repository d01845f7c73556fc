#pragma once

#include "components/recurrence/recurrence_expansion.h"

#include <QDateTime>
#include <QList>

#include <iterator>
#include <optional>

namespace zarizo {

// The lazy sequence RecurrenceRule::getInstances gives: each occurrence is
// expanded when it is asked for, and a consumer may stop at any time. A single
// pass: iterating again continues where the last pass stopped.
class RecurrenceInstances {
public:
  explicit RecurrenceInstances(RecurrenceExpansion expansion) : expansion_(std::move(expansion)) {}

  // The next occurrence as a local date-time, or nullopt at the end.
  std::optional<QDateTime> next();
  // The rest of the sequence.
  QList<QDateTime> toList();

  class iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = QDateTime;
    using difference_type = std::ptrdiff_t;
    using pointer = const QDateTime *;
    using reference = const QDateTime &;

    iterator() = default;
    explicit iterator(RecurrenceInstances *owner) : owner_(owner) { ++*this; }
    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }
    iterator &operator++() {
      std::optional<QDateTime> value = owner_ ? owner_->next() : std::nullopt;
      if (value)
        current_ = std::move(*value);
      else
        owner_ = nullptr;
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator &it, std::default_sentinel_t) { return it.owner_ == nullptr; }

  private:
    RecurrenceInstances *owner_ = nullptr;
    QDateTime current_;
  };

  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() { return {}; }

private:
  RecurrenceExpansion expansion_;
};

} // namespace zarizo
