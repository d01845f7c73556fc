#pragma once

#include <QList>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>

namespace zarizo {

// A list held as fixed-size chunks that copies of the list share. A copy
// costs one shared pointer, and replacing one element copies the chunk
// table and that element's chunk only, so a page republished after one
// small change (a reaction arriving) costs what changed, not the page.
// Reads go through the same calls as a QList; anything that moves elements
// (insert, remove, prepend) rebuilds the chunks, as a QList would copy.
template <class T> class ChunkedList {
public:
  // Every chunk is full except the last, so an index maps to its chunk by
  // division alone.
  static constexpr qsizetype chunkSize = 64;

  using value_type = T;
  using size_type = qsizetype;
  using difference_type = qsizetype;
  using const_reference = const T &;
  using reference = const T &;

  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = qsizetype;
    using pointer = const T *;
    using reference = const T &;

    const_iterator() = default;
    const_iterator(const ChunkedList *list, qsizetype index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[index_ + n]; }
    const_iterator &operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++index_;
      return was;
    }
    const_iterator &operator--() {
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --index_;
      return was;
    }
    const_iterator &operator+=(difference_type n) {
      index_ += n;
      return *this;
    }
    const_iterator &operator-=(difference_type n) {
      index_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator &a, const const_iterator &b) {
      return a.index_ - b.index_;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator &a, const const_iterator &b) {
      return a.index_ <=> b.index_;
    }

  private:
    const ChunkedList *list_ = nullptr;
    qsizetype index_ = 0;
  };
  using iterator = const_iterator;

  ChunkedList() = default;
  ChunkedList(const QList<T> &items) { appendRange(items.cbegin(), items.cend()); }
  ChunkedList(std::initializer_list<T> items) { appendRange(items.begin(), items.end()); }

  // As a plain list, for the code that wants one (one pass over the elements).
  QList<T> toList() const {
    QList<T> out;
    out.reserve(size_);
    for (const QList<T> &chunk : chunks_)
      out.append(chunk);
    return out;
  }
  operator QList<T>() const { return toList(); }

  qsizetype size() const { return size_; }
  qsizetype count() const { return size_; }
  qsizetype length() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  bool empty() const { return size_ == 0; }

  const T &at(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < size_);
    return chunks_.at(i / chunkSize).at(i % chunkSize);
  }
  const T &operator[](qsizetype i) const { return at(i); }
  T value(qsizetype i, const T &fallback = T()) const { return i >= 0 && i < size_ ? at(i) : fallback; }
  const T &first() const { return at(0); }
  const T &last() const { return at(size_ - 1); }
  const T &front() const { return first(); }
  const T &back() const { return last(); }
  const T &constFirst() const { return first(); }
  const T &constLast() const { return last(); }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_iterator constBegin() const { return begin(); }
  const_iterator constEnd() const { return end(); }

  QList<T> mid(qsizetype pos, qsizetype length = -1) const {
    pos = std::clamp<qsizetype>(pos, 0, size_);
    const qsizetype to = length < 0 ? size_ : std::min(size_, pos + length);
    QList<T> out;
    out.reserve(to - pos);
    for (qsizetype i = pos; i < to; ++i)
      out.append(at(i));
    return out;
  }
  qsizetype indexOf(const T &item, qsizetype from = 0) const {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < size_; ++i)
      if (at(i) == item)
        return i;
    return -1;
  }
  bool contains(const T &item) const { return indexOf(item) >= 0; }

  // Replaces one element: the chunk table and that element's chunk are
  // copied when another list shares them, nothing else is.
  void replace(qsizetype i, const T &item) {
    Q_ASSERT(i >= 0 && i < size_);
    chunks_[i / chunkSize][i % chunkSize] = item;
  }

  void append(const T &item) {
    if (chunks_.isEmpty() || chunks_.constLast().size() == chunkSize) {
      QList<T> chunk;
      chunk.reserve(chunkSize);
      chunks_.append(std::move(chunk));
    }
    chunks_.last().append(item);
    ++size_;
  }
  void append(const QList<T> &items) { appendRange(items.cbegin(), items.cend()); }
  void append(const ChunkedList &items) { appendRange(items.cbegin(), items.cend()); }
  void push_back(const T &item) { append(item); }
  ChunkedList &operator+=(const T &item) {
    append(item);
    return *this;
  }
  ChunkedList &operator+=(const QList<T> &items) {
    append(items);
    return *this;
  }
  ChunkedList &operator<<(const T &item) {
    append(item);
    return *this;
  }

  void prepend(const T &item) { insert(0, item); }
  void insert(qsizetype i, const T &item) {
    QList<T> all = toList();
    all.insert(i, item);
    *this = ChunkedList(all);
  }
  void removeAt(qsizetype i) {
    QList<T> all = toList();
    all.removeAt(i);
    *this = ChunkedList(all);
  }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }
  void reserve(qsizetype) {}

  // Whether both lists share all their chunks (the one is an unchanged copy of the other).
  bool isSharedWith(const ChunkedList &o) const {
    return size_ == o.size_ && chunks_.isSharedWith(o.chunks_);
  }

  // Chunks shared by both lists are equal without looking at their elements.
  friend bool operator==(const ChunkedList &a, const ChunkedList &b) {
    if (a.size_ != b.size_)
      return false;
    if (a.chunks_.isSharedWith(b.chunks_))
      return true;
    for (qsizetype c = 0; c < a.chunks_.size(); ++c)
      if (!a.chunks_.at(c).isSharedWith(b.chunks_.at(c)) && a.chunks_.at(c) != b.chunks_.at(c))
        return false;
    return true;
  }
  friend bool operator==(const ChunkedList &a, const QList<T> &b) {
    return a.size_ == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
  }
  friend bool operator==(const QList<T> &a, const ChunkedList &b) { return b == a; }

  friend QList<T> operator+(const ChunkedList &a, const QList<T> &b) { return a.toList() + b; }
  friend QList<T> operator+(const QList<T> &a, const ChunkedList &b) { return a + b.toList(); }
  friend QList<T> operator+(const ChunkedList &a, const ChunkedList &b) { return a.toList() + b.toList(); }

private:
  template <class It> void appendRange(It from, It to) {
    for (; from != to; ++from)
      append(*from);
  }

  QList<QList<T>> chunks_;
  qsizetype size_ = 0;
};

} // namespace zarizo
