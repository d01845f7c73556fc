/*
 * Converts structs of std::optional members to and from JSON, driven by a tuple of Field values.
 * Data comes in from a Json tree through read or from a JsonView through readView, and goes out as
 * a tree through write or as text through writeText. For each field these templates reach the
 * member through its pointer and hand the value to the codec named in the Field's type, which may
 * call a nested record's own methods. An empty optional stands for an absent key. The macros at
 * the end give a record the member functions that pass its table to these templates.
 */
#pragma once

// Records that mirror a service's JSON objects field by field. Each record
// lists its fields once, as a table of (name, key, member, codec); the strict
// reader, the writer, deep equality, the hash and toString all walk that one
// table, so a field added there is read, written, compared and printed alike.

#include "platform/json/json.h"
#include "platform/json/json_text.h"
#include "platform/json/json_view.h"
#include "platform/json/record_fields.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace zarizo {
namespace json {

// Equality of JSON values in which objects compare by key whatever their
// order (ordered_json's own == is order-sensitive) and numbers by value.
bool deepEqual(const Json &a, const Json &b);
// A hash that agrees with deepEqual.
std::size_t deepHash(const Json &value, std::size_t seed = 0);

} // namespace json

namespace record {

// Mixes one more value into a running hash. The order of calls matters, so callers that want an
// order-free result must sum or sort first. With seed 0 and value 0 the result is the added
// constant, so a zero value still moves the hash. The arithmetic is unsigned and wraps on
// overflow.
inline std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// An enumeration whose wire text is kept as read: a value the service added
// after this build is carried and written back instead of failing the record.
template <class E> struct EnumEntry {
  E value;
  const char *wire;
  // Used for printing: the codec's print shows typeName, a dot and this name, while matching goes
  // by wire.
  const char *name;
};
// Left undefined here, so using the entries of an enumeration that has no specialisation fails to
// compile.
template <class E> struct EnumTraits; // typeName and entries, per enumeration

template <class E> class OpenEnum {
public:
  OpenEnum() = default;
  // Implicit, so an enumerator can be assigned straight to a field. Stores the entry's wire text,
  // not the enumerator; a value without an entry leaves the text empty.
  OpenEnum(E value) {
    for (const auto &entry : EnumTraits<E>::entries)
      if (entry.value == value)
        wire_ = QString::fromLatin1(entry.wire);
  }
  // Takes the text without checking it against the entries. Whether it is known is decided later,
  // by known().
  static OpenEnum fromWire(QString wire) {
    OpenEnum out;
    out.wire_ = std::move(wire);
    return out;
  }
  const QString &wire() const { return wire_; }
  // The value when the wire text is one this build knows.
  std::optional<E> known() const {
    // A linear search on each call; the result is not cached, and the first entry with this wire
    // text wins.
    for (const auto &entry : EnumTraits<E>::entries)
      if (wire_ == QLatin1String(entry.wire))
        return entry.value;
    return std::nullopt;
  }
  // Compares texts, so two values this build does not know are still equal when their texts are
  // the same.
  bool operator==(const OpenEnum &o) const { return wire_ == o.wire_; }
  // An unknown text gives an empty optional here, which equals no enumerator.
  bool operator==(E value) const { return known() == value; }

private:
  QString wire_;
};

// Codecs: how one kind of field value is read, written, compared, hashed
// and printed. A codec with a readView also reads from a JsonView without a
// tree; the others read a tree built for that one value.
template <class T> struct Codec;

template <> struct Codec<QString> {
  static QString read(const Json &v, const char *key) { return json::textValue(v, key); }
  // The type is checked first so that the error can name the key; qtext() is then called on a text
  // value.
  static QString readView(const JsonView &v, const char *key) {
    if (!v.isText())
      json::throwWrongType(key, "a text");
    return v.qtext();
  }
  static Json write(const QString &v) { return v.toStdString(); }
  // Appends straight to the output. The table's writeText prefers this form when a codec has it
  // and otherwise prints the tree that write returns.
  static void writeText(const QString &v, std::string &out) { jsontext::appendString(out, v); }
  static bool equal(const QString &a, const QString &b) { return a == b; }
  static std::size_t hash(const QString &v) { return ::qHash(v); }
  static QString print(const QString &v) { return v; }
};

template <> struct Codec<bool> {
  static bool read(const Json &v, const char *key) { return json::boolValue(v, key); }
  static bool readView(const JsonView &v, const char *key) {
    if (!v.isBool())
      json::throwWrongType(key, "a boolean");
    return v.boolean();
  }
  static Json write(bool v) { return v; }
  static void writeText(bool v, std::string &out) { jsontext::appendBool(out, v); }
  static bool equal(bool a, bool b) { return a == b; }
  // The same pair of numbers that deepHash uses for a boolean before it mixes in the seed.
  static std::size_t hash(bool v) { return v ? 1231 : 1237; }
  static QString print(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
};

// Any JSON number; the integer part is kept, a value outside 64 bits fails.
template <> struct Codec<qint64> {
  static qint64 read(const Json &v, const char *key) {
    // is_number_integer() is also true for unsigned values, so those are excluded here and get
    // their own range check below.
    if (v.is_number_integer() && !v.is_number_unsigned())
      return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
      // Without this test 9223372036854775808, one above INT64_MAX, would turn negative in the
      // cast.
      if (v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        json::throwWrongType(key, "an integer in range");
      return qint64(v.get<std::uint64_t>());
    }
    if (v.is_number_float()) {
      // Rounds toward zero: 2.9 becomes 2 and -2.9 becomes -2.
      const double d = std::trunc(v.get<double>());
      // The bounds are -2^63, which fits, and 2^63, which does not, hence >= on one side and < on
      // the other. The test is written as a negated "in range" so that NaN, for which both
      // comparisons are false, is rejected too. Casting an out-of-range double to qint64 would be
      // undefined behaviour.
      if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
        json::throwWrongType(key, "an integer in range");
      return qint64(d);
    }
    json::throwWrongType(key, "a number");
  }
  static qint64 readView(const JsonView &v, const char *key) {
    switch (v.kind()) {
    case JsonView::Kind::integer:
      // An empty answer from exactInteger is reported as out of range, not as a wrong type.
      if (const std::optional<qint64> whole = v.exactInteger())
        return *whole;
      // This call must not return: control would otherwise run on into the floating case.
      json::throwWrongType(key, "an integer in range");
    case JsonView::Kind::floating: {
      const double d = std::trunc(v.floating());
      // The same half-open range as in read, so both paths accept the same doubles.
      if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
        json::throwWrongType(key, "an integer in range");
      return qint64(d);
    }
    default:
      json::throwWrongType(key, "a number");
    }
  }
  static Json write(qint64 v) { return v; }
  static void writeText(qint64 v, std::string &out) { jsontext::appendInteger(out, v); }
  static bool equal(qint64 a, qint64 b) { return a == b; }
  // Qualified: a qHash declared in namespace zarizo earlier in the same
  // unit would hide Qt's overloads for plain numbers.
  static std::size_t hash(qint64 v) { return ::qHash(v); }
  static QString print(qint64 v) { return QString::number(v); }
};

template <> struct Codec<double> {
  static double read(const Json &v, const char *key) { return json::realValue(v, key); }
  static double readView(const JsonView &v, const char *key) {
    if (!v.isNumber())
      json::throwWrongType(key, "a number");
    return v.floating();
  }
  static Json write(double v) { return v; }
  static void writeText(double v, std::string &out) { jsontext::appendDouble(out, v); }
  // Plain floating-point equality: 0.0 equals -0.0, and NaN is unequal to everything, itself
  // included.
  static bool equal(double a, double b) { return a == b; }
  static std::size_t hash(double v) { return ::qHash(v); }
  // Seventeen significant digits are enough to tell any two different doubles apart, at the price
  // of longer output: 0.1 prints as 0.10000000000000001.
  static QString print(double v) { return QString::number(v, 'g', 17); }
};

template <> struct Codec<QStringList> {
  static QStringList read(const Json &v, const char *key) {
    if (!v.is_array())
      json::throwWrongType(key, "a list");
    QStringList out;
    out.reserve(qsizetype(v.size()));
    // Items are read with the list's own key, so an error about a bad item names the list and not
    // the position. One bad item fails the whole list.
    for (const Json &item : v)
      out.push_back(json::textValue(item, key));
    return out;
  }
  static QStringList readView(const JsonView &v, const char *key) {
    if (!v.isList())
      json::throwWrongType(key, "a list");
    QStringList out;
    out.reserve(qsizetype(v.size()));
    // Goes through the text codec, so an item that is not a text fails just as a plain text field
    // would.
    v.forEach([&](const JsonView &item) { out.push_back(Codec<QString>::readView(item, key)); });
    return out;
  }
  static Json write(const QStringList &v) { return json::textListJson(v); }
  static void writeText(const QStringList &v, std::string &out) {
    out += '[';
    // The comma goes before each item but the first, so an empty list gives [] and two items give
    // ["a","b"].
    for (qsizetype i = 0; i < v.size(); ++i) {
      if (i)
        out += ',';
      jsontext::appendString(out, v[i]);
    }
    out += ']';
  }
  static bool equal(const QStringList &a, const QStringList &b) { return a == b; }
  static std::size_t hash(const QStringList &v) {
    // A non-zero start, so an empty list has a hash of its own; the chaining then makes the order
    // of the texts count, as it does in equal.
    std::size_t h = 17;
    for (const QString &s : v)
      h = combine(h, ::qHash(s));
    return h;
  }
  // Meant for reading, not parsing: the texts are joined without quotes, so a text that contains a
  // comma looks like two items.
  static QString print(const QStringList &v) {
    return QLatin1Char('[') + v.join(QLatin1String(", ")) + QLatin1Char(']');
  }
};

// Has a readView but no writeText, so text output goes through the string that write returns.
template <> struct Codec<QDateTime> {
  static QDateTime read(const Json &v, const char *key) {
    if (!v.is_string())
      json::throwWrongType(key, "a text");
    // The key is not passed on, so a failure while parsing the date itself cannot name the field.
    return json::dateTimeFromIso(QString::fromStdString(v.get<std::string>()));
  }
  static QDateTime readView(const JsonView &v, const char *key) {
    if (!v.isText())
      json::throwWrongType(key, "a text");
    return json::dateTimeFromIso(v.qtext());
  }
  static Json write(const QDateTime &v) { return json::dateTimeToIso(v).toStdString(); }
  static bool equal(const QDateTime &a, const QDateTime &b) {
    // QDateTime's == compares the moment alone. The second test also keeps UTC apart from other
    // time specs: 12:00Z and 14:00+02:00 are the same moment but unequal here, while 14:00+02:00
    // and 13:00+01:00 are equal.
    return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
  }
  // Hashes just the moment, which is enough: values that are equal share it. The same moment in
  // UTC and in another time spec collides, which a hash may do.
  static std::size_t hash(const QDateTime &v) { return ::qHash(v.toMSecsSinceEpoch()); }
  static QString print(const QDateTime &v) { return json::dateTimeToIso(v); }
};

// Has neither readView nor writeText, so it works through a Json tree both ways: readViewed gets
// one for this value, and the table's writeText prints the one from write.
template <> struct Codec<QMap<QString, bool>> {
  static QMap<QString, bool> read(const Json &v, const char *key) {
    if (!v.is_object())
      json::throwWrongType(key, "an object");
    QMap<QString, bool> out;
    // The values are checked with the field's key, so an error names the field and not the entry
    // inside the map.
    for (auto it = v.begin(); it != v.end(); ++it)
      out.insert(QString::fromStdString(it.key()), json::boolValue(it.value(), key));
    return out;
  }
  static Json write(const QMap<QString, bool> &v) {
    return json::mapJson(v, [](bool b) { return Json(b); });
  }
  static bool equal(const QMap<QString, bool> &a, const QMap<QString, bool> &b) { return a == b; }
  static std::size_t hash(const QMap<QString, bool> &v) {
    std::size_t h = 19;
    // QMap iterates in key order, so chaining gives the same hash whatever order the entries were
    // read in. The 1 or 2 keeps a true entry apart from a false one.
    for (auto it = v.cbegin(); it != v.cend(); ++it)
      h = combine(h, combine(::qHash(it.key()), it.value() ? 1 : 2));
    return h;
  }
  static QString print(const QMap<QString, bool> &v) {
    QStringList parts;
    for (auto it = v.cbegin(); it != v.cend(); ++it)
      parts << it.key() + QLatin1String(": ") + (it.value() ? QLatin1String("true") : QLatin1String("false"));
    return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
  }
};

template <class E> struct Codec<OpenEnum<E>> {
  // Fails on a wrong type but not on an unfamiliar text; the text is kept for write to send back.
  static OpenEnum<E> read(const Json &v, const char *key) {
    return OpenEnum<E>::fromWire(json::textValue(v, key));
  }
  static OpenEnum<E> readView(const JsonView &v, const char *key) {
    return OpenEnum<E>::fromWire(Codec<QString>::readView(v, key));
  }
  static Json write(const OpenEnum<E> &v) { return v.wire().toStdString(); }
  static void writeText(const OpenEnum<E> &v, std::string &out) { jsontext::appendString(out, v.wire()); }
  static bool equal(const OpenEnum<E> &a, const OpenEnum<E> &b) { return a == b; }
  static std::size_t hash(const OpenEnum<E> &v) { return ::qHash(v.wire()); }
  static QString print(const OpenEnum<E> &v) {
    // A known value prints as the type name, a dot and the entry's name. An unknown one falls
    // through to the type name with the quoted wire text in brackets, so the two are easy to tell
    // apart in a log.
    for (const auto &entry : EnumTraits<E>::entries)
      if (v.wire() == QLatin1String(entry.wire))
        return QLatin1String(EnumTraits<E>::typeName) + QLatin1Char('.') + QLatin1String(entry.name);
    return QLatin1String(EnumTraits<E>::typeName) + QLatin1String("(\"") + v.wire() + QLatin1String("\")");
  }
};

// JSON values held exactly as read; the shape decides what the reader
// accepts.
enum class Shape { any, object, objectList, list };
// The shape is a template argument, so just one check is compiled into each reader. Shape::any
// matches no branch and takes the value as it is.
template <Shape S> struct RawCodec {
  static Json read(const Json &v, const char *key) {
    if constexpr (S == Shape::object) {
      if (!v.is_object())
        json::throwWrongType(key, "an object");
    } else if constexpr (S == Shape::list) {
      if (!v.is_array())
        json::throwWrongType(key, "a list");
    } else if constexpr (S == Shape::objectList) {
      if (!v.is_array())
        json::throwWrongType(key, "a list");
      // One item of another type fails the whole list: [{}, 1] is rejected, while an empty list
      // passes.
      for (const Json &item : v)
        if (!item.is_object())
          json::throwWrongType(key, "a list of objects");
    }
    return v;
  }
  static Json write(const Json &v) { return v; }
  // Must stay paired with deepHash below. The == of Json would make two objects differ by key
  // order although their hashes agree.
  static bool equal(const Json &a, const Json &b) { return json::deepEqual(a, b); }
  static std::size_t hash(const Json &v) { return json::deepHash(v); }
  static QString print(const Json &v) { return QString::fromStdString(v.dump()); }
};

// A nested record (anything with fromJson/toJson/==/hash/toString).
template <class R> struct RecordCodec {
  static R read(const Json &v, const char *key) {
    // Checked here although a table record's fromJson checks it too, because this error can name
    // the key.
    if (!v.is_object())
      json::throwWrongType(key, "an object");
    return R::fromJson(v);
  }
  static R readView(const JsonView &v, const char *key) {
    if (!v.isObject())
      json::throwWrongType(key, "an object");
    // Chosen at compile time: a record with fromView is read without a tree, and one that has just
    // fromJson still works through toJson().
    if constexpr (requires { R::fromView(v); })
      return R::fromView(v);
    else
      return R::fromJson(v.toJson());
  }
  static Json write(const R &v) { return v.toJson(); }
  static void writeText(const R &v, std::string &out) {
    // The same choice for output: a record without its own writeText is printed from its tree.
    if constexpr (requires { v.writeText(out); })
      v.writeText(out);
    else
      jsontext::appendJson(out, v.toJson());
  }
  static bool equal(const R &a, const R &b) { return a == b; }
  static std::size_t hash(const R &v) { return v.hash(); }
  static QString print(const R &v) { return v.toString(); }
};

template <class R> struct RecordListCodec {
  static QList<R> read(const Json &v, const char *key) {
    if (!v.is_array())
      json::throwWrongType(key, "a list");
    QList<R> out;
    out.reserve(qsizetype(v.size()));
    // Each item goes through RecordCodec, so an item that is not an object fails the whole list
    // under the list's key.
    for (const Json &item : v)
      out.push_back(RecordCodec<R>::read(item, key));
    return out;
  }
  static QList<R> readView(const JsonView &v, const char *key) {
    if (!v.isList())
      json::throwWrongType(key, "a list");
    QList<R> out;
    out.reserve(qsizetype(v.size()));
    // Goes through RecordCodec's readView, so the choice between fromView and fromJson is made
    // there for the items as well.
    v.forEach([&](const JsonView &item) { out.push_back(RecordCodec<R>::readView(item, key)); });
    return out;
  }
  static Json write(const QList<R> &v) {
    // Starts as an array, since a default Json is null and an empty list would then be written as
    // null instead of [].
    Json out = Json::array();
    for (const R &item : v)
      out.push_back(item.toJson());
    return out;
  }
  static void writeText(const QList<R> &v, std::string &out) {
    out += '[';
    for (qsizetype i = 0; i < v.size(); ++i) {
      if (i)
        out += ',';
      RecordCodec<R>::writeText(v[i], out);
    }
    out += ']';
  }
  static bool equal(const QList<R> &a, const QList<R> &b) { return a == b; }
  static std::size_t hash(const QList<R> &v) {
    // Another start value than the text list's 17 and the map's 19, so empty containers of
    // different kinds do not hash alike.
    std::size_t h = 23;
    for (const R &item : v)
      h = combine(h, item.hash());
    return h;
  }
  static QString print(const QList<R> &v) {
    QStringList parts;
    for (const R &item : v)
      parts << item.toString();
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
  }
};

// Describes one member of R. The codec is part of the type and not a stored pointer, so its calls
// are resolved at compile time.
template <class R, class T, class C> struct Field {
  // The label that print shows; key below is the JSON name and also the one used in error
  // messages.
  const char *name;
  const char *key;
  // The member must be a std::optional, since its empty state is how a missing or null key is
  // kept.
  std::optional<T> R::*member;
  // Looked at by the readers alone. The writers skip an empty required field like any other.
  bool required;
  using Value = T;
  using CodecType = C;
};

// T is deduced from the member pointer and selects Codec<T>, so a member type without a
// specialisation does not compile.
template <class R, class T>
constexpr auto field(const char *name, const char *key, std::optional<T> R::*member) {
  return Field<R, T, Codec<T>>{name, key, member, false};
}
// A field whose key must hold a value: missing or null fails the read.
template <class R, class T>
constexpr auto requiredField(const char *name, const char *key, std::optional<T> R::*member) {
  return Field<R, T, Codec<T>>{name, key, member, true};
}
// The shape has to be written out by the caller, while R is deduced. A separate helper is needed
// because the type Json alone does not say which shapes to accept.
template <Shape S, class R>
constexpr auto rawField(const char *name, const char *key, std::optional<Json> R::*member) {
  return Field<R, Json, RawCodec<S>>{name, key, member, false};
}
// Picks RecordCodec explicitly: field would look for a Codec specialisation of the nested record's
// type.
template <class R, class Sub>
constexpr auto recordField(const char *name, const char *key, std::optional<Sub> R::*member) {
  return Field<R, Sub, RecordCodec<Sub>>{name, key, member, false};
}
// Sub is the item type, taken from the QList in the member's type; the items are handled by
// RecordCodec.
template <class R, class Sub>
constexpr auto recordListField(const char *name, const char *key, std::optional<QList<Sub>> R::*member) {
  return Field<R, QList<Sub>, RecordListCodec<Sub>>{name, key, member, false};
}

// Goes through the table, not the object, so keys that no field names are ignored. Fields are read
// in table order, and the first failure ends the read with an exception, so no half-filled record
// is returned.
template <class R, class Table> R read(const Json &object, const Table &table) {
  if (!object.is_object())
    throw JsonFormatError("expected a JSON object");
  R out;
  std::apply(
      [&](const auto &...f) {
        (
            [&] {
              using F = std::decay_t<decltype(f)>;
              // A null pointer means there is no value to read: an optional field then stays
              // empty, and a required one fails.
              const Json *v = json::optField(object, f.key);
              if (!v) {
                if (f.required)
                  throw JsonFormatError(std::string("key \"") + f.key + "\" is missing");
                return;
              }
              out.*(f.member) = F::CodecType::read(*v, f.key);
            }(),
            ...);
      },
      table);
  return out;
}

// Lets a codec without readView take part in reading from a view, by way of its read function.
template <class C, class V> auto readViewed(const JsonView &v, const char *key) {
  if constexpr (requires { C::readView(v, key); }) {
    return C::readView(v, key);
  } else {
    // Gives asJson a place to build a tree; it has to live until read has returned, as read works
    // on a reference.
    Json storage;
    return C::read(v.asJson(storage), key);
  }
}

// Sets the field whose key this is; false when no field has it.
template <class R, class Table, std::size_t... I>
bool readMember(R &out, const Table &table, std::string_view key, const JsonView &value,
                std::bitset<sizeof...(I)> &seen, std::index_sequence<I...>) {
  // The fold over || stops at the first field that takes the key, so a key should appear once in a
  // table; a second field with the same key would stay empty on this path.
  return ([&] {
    const auto &f = std::get<I>(table);
    // The first letter settles most mismatches without measuring the key.
    if (key.empty() || f.key[0] != key.front() || key != std::string_view(f.key))
      return false;
    using F = std::decay_t<decltype(f)>;
    // Passes f.key and not key, since codecs expect a null-terminated string and a string_view
    // does not promise one.
    out.*(f.member) = readViewed<typename F::CodecType, typename F::Value>(value, f.key);
    // Marked after the value was read without an exception; readView checks these bits for the
    // required fields.
    seen.set(I);
    return true;
  }() || ...);
}

// As read, from a view: one pass over the object's members, so a stored
// row is read without building its tree.
template <class R, class Table> R readView(const JsonView &object, const Table &table) {
  if (!object.isObject())
    throw JsonFormatError("expected a JSON object");
  // Taken from the table's type, as both the bitset and the index sequence need the count at
  // compile time.
  constexpr std::size_t n = std::tuple_size_v<Table>;
  R out;
  std::bitset<n> seen;
  // Nulls are skipped and so count as absent, which leaves a required field unmarked and makes the
  // check below fail. The result of readMember is dropped on purpose: an unknown key is no error.
  // If a key is reported twice, the later non-null value overwrites the earlier one.
  object.forEachMember([&](std::string_view key, const JsonView &value) {
    if (!value.isNull())
      readMember(out, table, key, value, seen, std::make_index_sequence<n>{});
  });
  // Required fields can be checked only after the pass, because the members arrive in the object's
  // order and not the table's.
  std::apply(
      [&](const auto &...f) {
        std::size_t i = 0;
        (
            [&] {
              if (f.required && !seen.test(i))
                throw JsonFormatError(std::string("key \"") + f.key + "\" is missing");
              ++i;
            }(),
            ...);
      },
      table);
  return out;
}

template <class R, class Table> Json write(const R &record, const Table &table) {
  // Starts as an object so that a record with no field set is written as {} and not as null.
  Json out = Json::object();
  std::apply(
      [&](const auto &...f) {
        (
            [&] {
              using F = std::decay_t<decltype(f)>;
              // An empty member leaves its key out instead of writing null, so {"a":null} is read
              // and written back as {}.
              if (const auto &v = record.*(f.member))
                out[f.key] = F::CodecType::write(*v);
            }(),
            ...);
      },
      table);
  return out;
}

// As write, as text: the same text json::dump gives for write's tree.
template <class R, class Table> void writeText(const R &record, const Table &table, std::string &out) {
  out += '{';
  // A flag and not the field's position, since empty fields are skipped: with a empty, b = 1 and c
  // = 2 the text is {"b":1,"c":2}, with no comma in front of b.
  bool first = true;
  std::apply(
      [&](const auto &...f) {
        (
            [&] {
              using F = std::decay_t<decltype(f)>;
              const auto &v = record.*(f.member);
              if (!v)
                return;
              if (!first)
                out += ',';
              first = false;
              jsontext::appendKey(out, f.key);
              // A codec's writeText has to give the same text as its write would, or the two
              // outputs of a record drift apart.
              if constexpr (requires { F::CodecType::writeText(*v, out); })
                F::CodecType::writeText(*v, out);
              else
                jsontext::appendJson(out, F::CodecType::write(*v));
            }(),
            ...);
      },
      table);
  out += '}';
}

template <class R, class Table> bool equal(const R &a, const R &b, const Table &table) {
  return std::apply(
      [&](const auto &...f) {
        // The && fold stops at the first field that differs; an empty table makes two records
        // equal.
        return ([&] {
          using F = std::decay_t<decltype(f)>;
          const auto &x = a.*(f.member);
          const auto &y = b.*(f.member);
          // One set and one empty member differ, so an absent number is not the same as 0. Past
          // this test x and y are both set or both empty, which makes it enough to look at x
          // before reading both values.
          if (x.has_value() != y.has_value())
            return false;
          return !x || F::CodecType::equal(*x, *y);
        }() && ...);
      },
      table);
}

template <class R, class Table> std::size_t hash(const R &record, const Table &table, std::size_t seed) {
  // The macro passes a hash of the type's name as the seed, so records of different types with the
  // same values normally hash apart.
  std::size_t h = seed;
  std::apply(
      [&](const auto &...f) {
        (
            [&] {
              using F = std::decay_t<decltype(f)>;
              const auto &v = record.*(f.member);
              // An empty field mixes in a marker instead of being skipped, so the same value set
              // in the first or in the second of two fields normally gives different hashes.
              h = combine(h, v ? F::CodecType::hash(*v) : 0x51ed27);
            }(),
            ...);
      },
      table);
  return h;
}

template <class R, class Table> QString print(const R &record, const char *typeName, const Table &table) {
  QString out = QLatin1String(typeName) + QLatin1Char('(');
  bool first = true;
  std::apply(
      [&](const auto &...f) {
        (
            [&] {
              using F = std::decay_t<decltype(f)>;
              // Empty fields are printed as well, so the comma depends on nothing but the
              // position: a record with a = 1 and b empty prints as Type(a: 1, b: null).
              if (!first)
                out += QLatin1String(", ");
              first = false;
              const auto &v = record.*(f.member);
              out += QLatin1String(f.name) + QLatin1String(": ") +
                     (v ? F::CodecType::print(*v) : QStringLiteral("null"));
            }(),
            ...);
      },
      table);
  return out + QLatin1Char(')');
}

// One change of copyWith: set(&Record::field, value) or set(&Record::field,
// std::nullopt) to clear it.
template <class R, class T> struct Set {
  std::optional<T> R::*member;
  // Empty means that the change clears the field, so applying it is a plain assignment in both
  // cases.
  std::optional<T> value;
  // copyWith calls this on its copy for each change from left to right, so when a field is named
  // twice the last change wins.
  void apply(R &r) const { r.*member = value; }
};
// T comes from the member pointer alone and the value is converted to it, so a plain int literal
// can be given for a qint64 field.
template <class R, class T, class V> Set<R, T> set(std::optional<T> R::*member, V &&value) {
  return Set<R, T>{member, std::optional<T>(std::forward<V>(value))};
}

} // namespace record
} // namespace zarizo

// Declares the five table-driven operations inside a record's body.
#define ZARIZO_TABLE_RECORD(Type)                                                                            \
  static Type fromJson(const ::zarizo::Json &json);                                                          \
  static Type fromView(const ::zarizo::JsonView &view);                                                      \
  ::zarizo::Json toJson() const;                                                                             \
  void writeText(std::string &out) const;                                                                    \
  QString toString() const;                                                                                  \
  bool operator==(const Type &other) const;                                                                  \
  std::size_t hash() const;                                                                                  \
  template <class... Changes> Type copyWith(const Changes &...changes) const {                               \
    Type copy = *this;                                                                                       \
    (changes.apply(copy), ...);                                                                              \
    return copy;                                                                                             \
  }                                                                                                          \
  friend std::size_t qHash(const Type &r, std::size_t seed = 0) {                                            \
    return ::zarizo::record::combine(seed, r.hash());                                                        \
  }

// Defines them from the record's table (a constexpr tuple of fields).
#define ZARIZO_TABLE_RECORD_IMPL(Type, table)                                                                \
  Type Type::fromJson(const ::zarizo::Json &json) {                                                          \
    return ::zarizo::record::read<Type>(json, table);                                                        \
  }                                                                                                          \
  Type Type::fromView(const ::zarizo::JsonView &view) {                                                      \
    return ::zarizo::record::readView<Type>(view, table);                                                    \
  }                                                                                                          \
  ::zarizo::Json Type::toJson() const {                                                                      \
    return ::zarizo::record::write(*this, table);                                                            \
  }                                                                                                          \
  void Type::writeText(std::string &out) const {                                                             \
    ::zarizo::record::writeText(*this, table, out);                                                          \
  }                                                                                                          \
  QString Type::toString() const {                                                                           \
    return ::zarizo::record::print(*this, #Type, table);                                                     \
  }                                                                                                          \
  bool Type::operator==(const Type &other) const {                                                           \
    return ::zarizo::record::equal(*this, other, table);                                                     \
  }                                                                                                          \
  std::size_t Type::hash() const {                                                                           \
    return ::zarizo::record::hash(*this, table, qHash(QLatin1String(#Type)));                                \
  }
