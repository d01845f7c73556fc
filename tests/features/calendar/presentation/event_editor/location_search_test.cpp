/*
 * Tests the place search and the location field built on it against a local fake HTTP server. An
 * Environment made here carries the server's address and a key into the search, the server records
 * what arrives, and canned answers come back as suggestion names. The search tests check the
 * request, the parsing of odd answers and the missing key. The field test drives real key events
 * through the widget, so it depends on the event loop running between steps.
 */
#include "features/calendar/presentation/event_editor/location_search_field.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// Passing an empty key models an unconfigured search, while the address still points at the fake
// server so that a stray request would be recorded.
Environment placesEnv(const FakeHttpServer &server, const QString &key = QStringLiteral("test-key")) {
  Environment env;
  env.googleAPiWeb = key;
  env.placesApiUrl = server.url().toString();
  return env;
}

// Builds one place per name, in order; the address is the same for each because the tests compare
// names only.
QByteArray placesAnswer(const QStringList &names) {
  Json places = Json::array();
  for (const QString &n : names)
    places.push_back(Json{{"displayName", Json{{"text", n.toStdString()}, {"languageCode", "en"}}},
                          {"formattedAddress", "Somewhere 1, Town"}});
  return QByteArray::fromStdString(Json{{"places", places}}.dump());
}

TEST(PlacesSearch, SendsTheDocumentedRequest) {
  FakeHttpServer server;
  server.route("POST", PlacesSearch::path, FakeResponse::json(placesAnswer({"Cafe One", "Cafe Two"})));
  QNetworkAccessManager network;
  const auto names = awaitTask(PlacesSearch::search(&network, placesEnv(server), QStringLiteral("caf")));
  ASSERT_EQ(server.requests().size(), 1u);
  const FakeRequest &r = server.requests().front();
  EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
  EXPECT_EQ(r.header("X-Goog-Api-Key"), QByteArray("test-key"));
  EXPECT_EQ(r.header("X-Goog-FieldMask"), QByteArray("places.displayName,places.formattedAddress"));
  const auto body = json::tryParse(r.body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["textQuery"], "caf");
  EXPECT_EQ((*body)["maxResultCount"], 3);
  // The expected language is the part of the locale name before the underscore, so de_DE gives de;
  // a name without one, such as C, is used whole.
  EXPECT_EQ((*body)["languageCode"], QLocale().name().section(u'_', 0, 0).toStdString());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (QStringList{"Cafe One", "Cafe Two"}));
}

struct AnswerCase {
  const char *name;
  FakeResponse response;
  // Holds nullopt when the search must yield no list at all, which does not compare equal to an
  // empty list.
  std::optional<QStringList> names;
};

TEST(PlacesSearch, AnswersWithoutPlacesOrWithAnErrorOfferNothing) {
  const AnswerCase cases[] = {
      {"no places", FakeResponse::json("{}"), std::nullopt},
      {"error", FakeResponse::json(R"({"error":{"code":403,"message":"denied"}})", 403), std::nullopt},
      {"not json", FakeResponse::text("<html>"), std::nullopt},
      {"names not texts",
       FakeResponse::json(R"({"places":[{"displayName":{"text":3}},{"displayName":{"text":"Ok"}}]})"),
       QStringList{"Ok"}},
      {"more than three", FakeResponse::json(placesAnswer({"a", "b", "c", "d"})), QStringList{"a", "b", "c"}},
  };
  // A fresh server per case keeps one canned answer from serving another. The four-name case
  // expects a, b, c, so the limit of three holds even when the server returns more.
  for (const AnswerCase &c : cases) {
    FakeHttpServer server;
    server.route("POST", PlacesSearch::path, c.response);
    QNetworkAccessManager network;
    EXPECT_EQ(awaitTask(PlacesSearch::search(&network, placesEnv(server), QStringLiteral("x"))), c.names)
        << c.name;
  }
}

TEST(PlacesSearch, NoKeyNoRequest) {
  FakeHttpServer server;
  QNetworkAccessManager network;
  EXPECT_FALSE(awaitTask(PlacesSearch::search(&network, placesEnv(server, QString()), QStringLiteral("x"))));
  // Runs the event loop briefly so that a request sent by mistake could reach the server before
  // the check.
  QTest::qWait(50);
  EXPECT_TRUE(server.requests().empty());
}

TEST(LocationSearchField, EveryChangeReachesTheOwnerAndTheNewestAnswerIsShown) {
  FakeHttpServer server;
  server.route("POST", PlacesSearch::path, [](const FakeRequest &r) {
    const auto body = json::tryParse(r.body);
    const std::string q = (*body)["textQuery"].get<std::string>();
    FakeResponse answer = FakeResponse::json(placesAnswer({QString::fromStdString(q) + " place"}));
    // The first, shorter text is answered last.
    if (q == "pa")
      answer.delayMs = 400;
    return answer;
  });
  QStringList reported;
  LocationSearchField::Options o;
  o.onChanged = [&reported](const QString &t) { reported << t; };
  o.environment = [&server] { return placesEnv(server); };
  // The callbacks hold references to the server and the list, both declared earlier and therefore
  // destroyed after the field.
  LocationSearchField field(o);
  field.show();
  QLineEdit *edit = field.suggestionField()->textField();
  edit->setFocus();
  QTest::keyClicks(edit, "pa");
  // Waiting here ensures that "pa" is searched on its own before "r" makes it "par", giving two
  // overlapping requests.
  ASSERT_TRUE(server.waitForRequests(1));
  QTest::keyClicks(edit, "r");
  ASSERT_TRUE(server.waitForRequests(2));
  // Outlasts the 400 ms delay, so the late "pa" answer has had time to arrive and would show as
  // "pa place" if it replaced the newer one.
  QTest::qWait(1200);
  ASSERT_TRUE(field.suggestionField()->currentSuggestions());
  const auto &shown = *field.suggestionField()->currentSuggestions();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.front().searchKey, QStringLiteral("par place"));
  // With nothing reported, mid yields an empty list and the check fails normally, whereas last()
  // needs a non-empty list.
  EXPECT_EQ(reported.mid(reported.size() - 1), QStringList{"par"});
  // Choosing a place makes its name the location.
  field.suggestionField()->pick(shown.front());
  EXPECT_EQ(reported.last(), QStringLiteral("par place"));
  // Clearing reports the empty text and sends nothing.
  server.clearRequests();
  // Selecting everything lets one Backspace empty the field with no shorter text in between.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::qWait(100);
  EXPECT_EQ(reported.last(), QString());
  EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace zarizo::test
