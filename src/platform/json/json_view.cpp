#include "platform/json/json_view.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace zarizo {

namespace dom = simdjson::dom;

static_assert(sizeof(dom::element) <= 16 && alignof(dom::element) <= 8,
              "the element slot of JsonView is too small");
static_assert(std::is_trivially_copyable_v<dom::element>, "elements are kept as plain bytes");

namespace {

dom::element elementOf(const unsigned char *slot) {
  dom::element e;
  std::memcpy(static_cast<void *>(&e), slot, sizeof e);
  return e;
}

[[noreturn]] void notA(const char *what) {
  throw JsonFormatError(std::string("the value is not ") + what);
}

Json treeOf(dom::element e) {
  switch (e.type()) {
  case dom::element_type::ARRAY: {
    Json list = Json::array();
    for (dom::element item : dom::array(e))
      list.push_back(treeOf(item));
    return list;
  }
  case dom::element_type::OBJECT: {
    Json object = Json::object();
    for (dom::key_value_pair kv : dom::object(e))
      object[std::string(kv.key)] = treeOf(kv.value);
    return object;
  }
  case dom::element_type::INT64:
    return Json(int64_t(e));
  case dom::element_type::UINT64:
    return Json(uint64_t(e));
  case dom::element_type::DOUBLE:
    return Json(double(e));
  case dom::element_type::STRING:
    return Json(std::string(std::string_view(e)));
  case dom::element_type::BOOL:
    return Json(bool(e));
  case dom::element_type::NULL_VALUE:
    break;
  }
  return Json(nullptr);
}

} // namespace

JsonView::Kind JsonView::kind() const {
  switch (source_) {
  case Source::none:
    return Kind::absent;
  case Source::tree:
    switch (tree_->type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return Kind::null;
    case Json::value_t::boolean:
      return Kind::boolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return Kind::integer;
    case Json::value_t::number_float:
      return Kind::floating;
    case Json::value_t::string:
      return Kind::text;
    case Json::value_t::array:
      return Kind::list;
    case Json::value_t::object:
      return Kind::object;
    case Json::value_t::binary:
      return Kind::null;
    }
    return Kind::null;
  case Source::text:
    switch (elementOf(element_).type()) {
    case dom::element_type::ARRAY:
      return Kind::list;
    case dom::element_type::OBJECT:
      return Kind::object;
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
      return Kind::integer;
    case dom::element_type::DOUBLE:
      return Kind::floating;
    case dom::element_type::STRING:
      return Kind::text;
    case dom::element_type::BOOL:
      return Kind::boolean;
    case dom::element_type::NULL_VALUE:
      return Kind::null;
    }
  }
  return Kind::null;
}

std::string_view JsonView::text() const {
  if (source_ == Source::tree && tree_->is_string())
    return tree_->get_ref<const std::string &>();
  if (source_ == Source::text) {
    std::string_view s;
    if (elementOf(element_).get_string().get(s) == simdjson::SUCCESS)
      return s;
  }
  notA("a text");
}

QString JsonView::qtext() const {
  const std::string_view s = text();
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool JsonView::boolean() const {
  if (source_ == Source::tree && tree_->is_boolean())
    return tree_->get<bool>();
  if (source_ == Source::text) {
    bool b = false;
    if (elementOf(element_).get_bool().get(b) == simdjson::SUCCESS)
      return b;
  }
  notA("a boolean");
}

qint64 JsonView::integer() const {
  if (source_ == Source::tree) {
    if (tree_->is_number_integer())
      return tree_->get<qint64>();
    if (tree_->is_number_float())
      return qint64(tree_->get<double>());
  } else if (source_ == Source::text) {
    const dom::element e = elementOf(element_);
    switch (e.type()) {
    case dom::element_type::INT64:
      return int64_t(e);
    case dom::element_type::UINT64:
      return qint64(uint64_t(e));
    case dom::element_type::DOUBLE:
      return qint64(double(e));
    default:
      break;
    }
  }
  notA("a number");
}

std::optional<qint64> JsonView::exactInteger() const {
  if (source_ == Source::tree) {
    if (tree_->is_number_unsigned()) {
      if (tree_->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
      return qint64(tree_->get<std::uint64_t>());
    }
    if (tree_->is_number_integer())
      return tree_->get<qint64>();
  } else if (source_ == Source::text) {
    const dom::element e = elementOf(element_);
    // The reader keeps UINT64 for values past the signed range only.
    if (e.type() == dom::element_type::INT64)
      return int64_t(e);
  }
  return std::nullopt;
}

double JsonView::floating() const {
  if (source_ == Source::tree && tree_->is_number())
    return tree_->get<double>();
  if (source_ == Source::text) {
    const dom::element e = elementOf(element_);
    switch (e.type()) {
    case dom::element_type::INT64:
      return double(int64_t(e));
    case dom::element_type::UINT64:
      return double(uint64_t(e));
    case dom::element_type::DOUBLE:
      return double(e);
    default:
      break;
    }
  }
  notA("a number");
}

JsonView JsonView::member(std::string_view key) const {
  JsonView found;
  if (source_ == Source::tree) {
    if (!tree_->is_object())
      return found;
    // Not find(key): that would build a std::string for every lookup.
    for (auto it = tree_->begin(); it != tree_->end(); ++it)
      if (it.key() == key) {
        found.source_ = Source::tree;
        found.tree_ = &it.value();
        break;
      }
    return found;
  }
  if (source_ == Source::text) {
    dom::object object;
    if (elementOf(element_).get_object().get(object) != simdjson::SUCCESS)
      return found;
    dom::element value;
    if (object.at_key(key).get(value) == simdjson::SUCCESS) {
      found.source_ = Source::text;
      std::memcpy(found.element_, static_cast<const void *>(&value), sizeof value);
    }
  }
  return found;
}

std::size_t JsonView::size() const {
  if (source_ == Source::tree)
    return tree_->is_array() ? tree_->size() : 0;
  if (source_ == Source::text) {
    dom::array list;
    if (elementOf(element_).get_array().get(list) == simdjson::SUCCESS)
      return list.size();
  }
  return 0;
}

void JsonView::forEachElement(ElementFn fn, void *context) const {
  if (source_ == Source::tree) {
    if (!tree_->is_array())
      return;
    for (const Json &item : *tree_)
      fn(context, JsonView(item));
    return;
  }
  if (source_ != Source::text)
    return;
  dom::array list;
  if (elementOf(element_).get_array().get(list) != simdjson::SUCCESS)
    return;
  JsonView view;
  view.source_ = Source::text;
  for (dom::element item : list) {
    std::memcpy(view.element_, static_cast<const void *>(&item), sizeof item);
    fn(context, view);
  }
}

void JsonView::forEachMemberOf(MemberFn fn, void *context) const {
  if (source_ == Source::tree) {
    if (!tree_->is_object())
      return;
    for (auto it = tree_->begin(); it != tree_->end(); ++it)
      fn(context, it.key(), JsonView(it.value()));
    return;
  }
  if (source_ != Source::text)
    return;
  dom::object object;
  if (elementOf(element_).get_object().get(object) != simdjson::SUCCESS)
    return;
  JsonView view;
  view.source_ = Source::text;
  for (dom::key_value_pair kv : object) {
    std::memcpy(view.element_, static_cast<const void *>(&kv.value), sizeof kv.value);
    fn(context, kv.key, view);
  }
}

const Json &JsonView::asJson(Json &storage) const {
  if (source_ == Source::tree)
    return *tree_;
  storage = toJson();
  return storage;
}

Json JsonView::toJson() const {
  if (source_ == Source::tree)
    return *tree_;
  if (source_ == Source::text)
    return treeOf(elementOf(element_));
  return Json(nullptr);
}

struct JsonTextReader::Impl {
  Impl() {
    // The same depth limit as the tree parser (this count includes the
    // document itself), so that a view's toJson() never builds a tree too
    // deep to copy. Later growth keeps the limit; should this fail, the
    // parse that follows reports it.
    [[maybe_unused]] const auto error =
        parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, std::size_t(json::maxDepth) + 1);
  }
  dom::parser parser;
};

JsonTextReader::JsonTextReader() : impl_(std::make_unique<Impl>()) {}
JsonTextReader::~JsonTextReader() = default;

JsonView JsonTextReader::parse(QByteArray text) {
  // The reader may look a little past the end; room there spares it a copy
  // of the whole text.
  const auto padding = qsizetype(simdjson::SIMDJSON_PADDING);
  if (text.capacity() - text.size() < padding)
    text.reserve(text.size() + padding);
  dom::element root;
  const auto error = impl_->parser.parse(text.constData(), std::size_t(text.size()), false).get(root);
  if (error == simdjson::DEPTH_ERROR)
    throw JsonFormatError("not JSON: nested deeper than " + std::to_string(json::maxDepth) + " levels");
  if (error != simdjson::SUCCESS)
    throw JsonFormatError(std::string("not JSON: ") + simdjson::error_message(error));
  JsonView view;
  view.source_ = JsonView::Source::text;
  std::memcpy(view.element_, static_cast<const void *>(&root), sizeof root);
  return view;
}

} // namespace zarizo
