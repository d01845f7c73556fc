#pragma once

// A read-only view of one JSON value, so that a record has one reader for
// both a parsed Json tree and a large text read by JsonTextReader (which is
// many times quicker than building a tree first).

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace zarizo {

class JsonView {
public:
  enum class Kind { absent, null, boolean, integer, floating, text, list, object };

  // An absent value (a missing member).
  JsonView() = default;
  // Views value, which must outlive the view.
  explicit JsonView(const Json &value) : source_(Source::tree), tree_(&value) {}

  Kind kind() const;
  // Absent or null.
  bool isNull() const { return kind() <= Kind::null; }
  bool isText() const { return kind() == Kind::text; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isNumber() const { return kind() == Kind::integer || kind() == Kind::floating; }
  bool isList() const { return kind() == Kind::list; }
  bool isObject() const { return kind() == Kind::object; }

  // The value of a text, a boolean or a number; each throws JsonFormatError
  // for a value of another kind. Numbers convert (fractions truncate).
  std::string_view text() const;
  QString qtext() const;
  bool boolean() const;
  qint64 integer() const;
  double floating() const;
  // The value of a whole number that fits 64 signed bits; nothing for a
  // fraction, a larger number or a value of another kind.
  std::optional<qint64> exactInteger() const;

  // The member of an object (absent when there is none or this is no object).
  JsonView member(std::string_view key) const;
  // Elements of a list (members of an object count as none).
  std::size_t size() const;
  template <class F> void forEach(F &&fn) const {
    using Fn = std::remove_reference_t<F>;
    forEachElement([](void *context, const JsonView &element) { (*static_cast<Fn *>(context))(element); },
                   const_cast<void *>(static_cast<const void *>(&fn)));
  }

  // Calls fn(key, value) for each member of an object, in order.
  template <class F> void forEachMember(F &&fn) const {
    using Fn = std::remove_reference_t<F>;
    forEachMemberOf([](void *context, std::string_view key,
                       const JsonView &value) { (*static_cast<Fn *>(context))(key, value); },
                    const_cast<void *>(static_cast<const void *>(&fn)));
  }

  // The value as a Json tree: the viewed tree itself, or a copy built in
  // storage (keys keep their order).
  const Json &asJson(Json &storage) const;
  Json toJson() const;

private:
  friend class JsonTextReader;
  enum class Source : unsigned char { none, tree, text };
  using ElementFn = void (*)(void *context, const JsonView &element);
  void forEachElement(ElementFn fn, void *context) const;
  using MemberFn = void (*)(void *context, std::string_view key, const JsonView &value);
  void forEachMemberOf(MemberFn fn, void *context) const;

  Source source_ = Source::none;
  const Json *tree_ = nullptr;
  // An element of the fast reader's document, kept opaque here.
  alignas(8) unsigned char element_[16] = {};
};

// Reads large JSON texts (UTF-8) without building a tree. Views into the
// result stay valid until the next parse or the reader's end; one reader
// belongs to one thread at a time.
class JsonTextReader {
public:
  JsonTextReader();
  ~JsonTextReader();
  JsonTextReader(const JsonTextReader &) = delete;
  JsonTextReader &operator=(const JsonTextReader &) = delete;

  // Throws JsonFormatError when the text is not JSON. The text itself need
  // not outlive the call.
  JsonView parse(QByteArray text);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace zarizo
