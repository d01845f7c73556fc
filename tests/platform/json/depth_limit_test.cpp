#include "platform/backend/backend_json.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zarizo::test {
namespace {

// depth levels of arrays ([[[1]]]) or objects ({"k":{"k":1}}) around 1.
QByteArray nested(int depth, char open, char close) {
  const QByteArray opening = open == '{' ? QByteArray("{\"k\":") : QByteArray(1, open);
  return opening.repeated(depth) + "1" + QByteArray(depth, close);
}

// Every reader the application uses on outside text.
struct Reader {
  const char *name;
  std::function<bool(const QByteArray &)> accepts;
};

const Reader kReaders[] = {
    {"json::parse",
     [](const QByteArray &t) {
       try {
         const Json tree = json::parse(t);
         const Json copy = tree; // copying recurses once per level
         return copy == tree;
       } catch (const JsonFormatError &) {
         return false;
       }
     }},
    {"json::tryParse", [](const QByteArray &t) { return json::tryParse(t).has_value(); }},
    {"backend_json::parse", [](const QByteArray &t) { return backend_json::parse(t).has_value(); }},
    {"JsonTextReader",
     [](const QByteArray &t) {
       JsonTextReader reader;
       try {
         const Json tree = reader.parse(t).toJson();
         return !tree.is_null();
       } catch (const JsonFormatError &) {
         return false;
       }
     }},
};

TEST(JsonDepthLimit, EveryReaderTakes512LevelsAndRefusesDeeperWithoutCrashing) {
  struct Case {
    const char *name;
    QByteArray text;
    bool accepted;
  };
  const Case cases[] = {
      {"arrays 512 deep", nested(512, '[', ']'), true},
      {"arrays 513 deep", nested(513, '[', ']'), false},
      {"objects 512 deep", nested(512, '{', '}'), true},
      {"objects 513 deep", nested(513, '{', '}'), false},
      {"arrays 100,000 deep", nested(100'000, '[', ']'), false},
      {"objects 100,000 deep", nested(100'000, '{', '}'), false},
      {"deep but unclosed", QByteArray(100'000, '['), false},
      {"wide and shallow", "[" + QByteArray("[1],").repeated(50'000) + "[2]]", true},
  };
  for (const Reader &reader : kReaders)
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
      EXPECT_EQ(reader.accepts(c.text), c.accepted);
    }
}

TEST(JsonDepthLimit, TheErrorSaysTheTextIsTooDeep) {
  const QByteArray deep = nested(600, '[', ']');
  try {
    json::parse(deep);
    FAIL() << "a text 600 deep was read";
  } catch (const JsonFormatError &e) {
    EXPECT_NE(std::string(e.what()).find("deeper than 512"), std::string::npos) << e.what();
  }
  JsonTextReader reader;
  try {
    reader.parse(deep);
    FAIL() << "a text 600 deep was read";
  } catch (const JsonFormatError &e) {
    EXPECT_NE(std::string(e.what()).find("deeper than 512"), std::string::npos) << e.what();
  }
  // An ordinary syntax error keeps its own message.
  try {
    json::parse("[1,");
    FAIL();
  } catch (const JsonFormatError &e) {
    EXPECT_EQ(std::string(e.what()).find("deeper"), std::string::npos) << e.what();
  }
}

} // namespace
} // namespace zarizo::test
