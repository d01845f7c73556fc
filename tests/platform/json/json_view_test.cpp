#include "platform/json/json_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarizo::test {
namespace {

// What a reader sees of a value, the same way for both sources.
std::string describe(const JsonView &v) {
  switch (v.kind()) {
  case JsonView::Kind::absent:
    return "absent";
  case JsonView::Kind::null:
    return "null";
  case JsonView::Kind::boolean:
    return v.boolean() ? "true" : "false";
  case JsonView::Kind::integer:
    return "int:" + std::to_string(v.integer());
  case JsonView::Kind::floating:
    return "float:" + std::to_string(v.integer());
  case JsonView::Kind::text:
    return "text:" + std::string(v.text());
  case JsonView::Kind::list: {
    std::string out = "[" + std::to_string(v.size()) + ":";
    v.forEach([&](const JsonView &e) { out += describe(e) + ","; });
    return out + "]";
  }
  case JsonView::Kind::object: {
    std::string out = "{";
    v.forEachMember(
        [&](std::string_view key, const JsonView &e) { out += std::string(key) + "=" + describe(e) + ","; });
    return out + "}";
  }
  }
  return "?";
}

TEST(JsonViewTest, TreeAndTextReadTheSame) {
  const std::vector<std::string> texts = {
      R"({"b":1,"a":[true,null,2.75,"x\"y\u00e9"],"c":{"z":-3,"y":{}},"d":[]})",
      R"([{"id":"t1","n":18446744073709551615},{"id":"t2","n":-9007199254740993}])",
      R"("plain")",
      R"(null)",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    const Json tree = Json::parse(text);
    JsonTextReader reader;
    const JsonView fast = reader.parse(QByteArray::fromStdString(text));
    EXPECT_EQ(describe(fast), describe(JsonView(tree)));
    // Key order and number kinds survive the way back to a tree.
    EXPECT_EQ(fast.toJson().dump(), tree.dump());
  }
}

TEST(JsonViewTest, MembersAndWrongKinds) {
  JsonTextReader reader;
  const JsonView row = reader.parse(QByteArrayLiteral(R"({"id":"a","n":3,"list":[1]})"));
  const Json tree = Json::parse(R"({"id":"a","n":3,"list":[1]})");
  for (const JsonView &v : {row, JsonView(tree)}) {
    EXPECT_EQ(v.member("id").qtext(), QStringLiteral("a"));
    EXPECT_EQ(v.member("missing").kind(), JsonView::Kind::absent);
    EXPECT_TRUE(v.member("missing").isNull());
    EXPECT_EQ(v.member("id").member("x").kind(), JsonView::Kind::absent) << "a text has no members";
    EXPECT_THROW(v.member("n").text(), JsonFormatError);
    EXPECT_THROW(v.member("id").integer(), JsonFormatError);
    EXPECT_THROW(v.member("list").boolean(), JsonFormatError);
    EXPECT_EQ(v.member("n").size(), 0u);
  }
}

TEST(JsonViewTest, TextThatIsNotJsonFails) {
  for (const char *text : {"", "[1,", "{\"a\" 1}", "[1] x", "\"\xff\""}) {
    SCOPED_TRACE(text);
    JsonTextReader reader;
    EXPECT_THROW(reader.parse(QByteArray(text)), JsonFormatError);
  }
}

} // namespace
} // namespace zarizo::test
