/*
 * Checks two batch codecs without any network: each turns a list of requests into one batch body
 * and turns the service's answer back into results. The Google codec works on multipart text with
 * an HTTP message in each part, the Graph codec on a JSON object. Decoding takes the original
 * requests again, because their order and ids decide the order of the results. A request whose
 * answer is missing or unreadable still gets its own entry, holding a failure. Small helpers build
 * the request lists, and the answers are written out as literal bytes.
 */
#include "features/common/api/google_batch_codec.h"
#include "features/common/api/graph_batch_codec.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// Sets only id and url; the encoding test relies on the default method being GET. The id is pasted
// into the path unescaped, so a test with an unusual id sets its own url.
std::vector<BatchRequest> gmailRequests(std::initializer_list<const char *> ids) {
  std::vector<BatchRequest> out;
  for (const char *id : ids) {
    BatchRequest request;
    request.id = QString::fromUtf8(id);
    request.url = QStringLiteral("/gmail/v1/users/me/messages/") + request.id;
    out.push_back(request);
  }
  return out;
}

TEST(GoogleBatchCodecTest, EncodesEveryRequestWithItsContentId) {
  auto requests = gmailRequests({"m1", "m2"});
  // Only the second request gets an encoding, so the expected text shows both forms: no such
  // header line for m1, one for m2.
  requests[1].contentTransferEncoding = QStringLiteral("binary");
  const Result<QByteArray> body = GoogleBatchCodec::encode(requests);
  ASSERT_TRUE(body.isRight());
  // Compared byte for byte because the layout matters: CRLF line ends, one blank line after the
  // part headers, another after the inner request line, and two dashes after the last boundary.
  EXPECT_EQ(body.value(), QByteArray("--batch_boundary\r\n"
                                     "Content-Type: application/http\r\n"
                                     "Content-ID: <request-m1>\r\n"
                                     "\r\n"
                                     "GET /gmail/v1/users/me/messages/m1\r\n"
                                     "\r\n"
                                     "--batch_boundary\r\n"
                                     "Content-Type: application/http\r\n"
                                     "Content-ID: <request-m2>\r\n"
                                     "Content-Transfer-Encoding: binary\r\n"
                                     "\r\n"
                                     "GET /gmail/v1/users/me/messages/m2\r\n"
                                     "\r\n"
                                     "--batch_boundary--"));
  EXPECT_EQ(GoogleBatchCodec::contentType(), QByteArray("multipart/mixed; boundary=batch_boundary"));
}

// Each row breaks a single rule and encode must return Left for it: no line break or space in the
// address, the address must be a path, and the id must not be empty.
TEST(GoogleBatchCodecTest, RefusesRequestsThatCouldBreakTheirLine) {
  struct Case {
    const char *name;
    QString id;
    QString url;
  } cases[] = {
      {"line break in address", QStringLiteral("a"), QStringLiteral("/x\r\nHost: evil")},
      {"space in address", QStringLiteral("a"), QStringLiteral("/x HTTP/1.1")},
      {"not a path", QStringLiteral("a"), QStringLiteral("https://evil.example/x")},
      {"empty id", QString(), QStringLiteral("/x")},
  };
  for (const Case &c : cases) {
    BatchRequest request;
    request.id = c.id;
    request.url = c.url;
    EXPECT_TRUE(GoogleBatchCodec::encode({request}).isLeft()) << c.name;
  }
  // Answers are matched to requests by id, so two requests with the same id could not be told
  // apart.
  auto repeated = gmailRequests({"same", "same"});
  EXPECT_TRUE(GoogleBatchCodec::encode(repeated).isLeft());
}

TEST(GoogleBatchCodecTest, IdsWithHeaderCharactersRoundTrip) {
  // The Content-ID value stands in angle brackets, so a plain > in the id would end it early. It
  // travels as %3E.
  auto requests = gmailRequests({"a>b"});
  requests[0].url = QStringLiteral("/x");
  const QByteArray body = GoogleBatchCodec::encode(requests).value();
  EXPECT_TRUE(body.contains("Content-ID: <request-a%3Eb>"));
  // The answer puts response- before the Content-ID that was sent and keeps the escape, so decode
  // must match request-a%3Eb to the request with id a>b.
  const QByteArray answer =
      "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-request-a%3Eb>\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"1\"}\r\n--batch_x--\r\n";
  const auto parts = GoogleBatchCodec::decode("multipart/mixed; boundary=batch_x", answer, requests);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].body.isRight());
}

// An answer as Google sends it: its own boundary, parts in any order, one
// failed part, one part missing, one part of another request.
const QByteArray mixedAnswer =
    "--batch_abc123\r\n"
    "Content-Type: application/http\r\n"
    "Content-ID: <response-request-m2>\r\n"
    "\r\n"
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Type: application/json; charset=UTF-8\r\n"
    "\r\n"
    "{\"error\": {\"code\": 404, \"message\": \"Requested entity was not found.\"}}\r\n"
    "--batch_abc123\r\n"
    "Content-Type: application/http\r\n"
    "Content-ID: <response-request-m1>\r\n"
    "\r\n"
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: application/json; charset=UTF-8\r\n"
    "\r\n"
    "{\"id\": \"m1\", \"snippet\": \"caf\xc3\xa9 --batch_abc123 inside\"}\r\n"
    "--batch_abc123\r\n"
    "Content-Type: application/http\r\n"
    "Content-ID: <response-request-m4>\r\n"
    "\r\n"
    "HTTP/1.1 401 Unauthorized\r\n"
    "\r\n"
    "{\"error\": {\"code\": 401, \"status\": \"UNAUTHENTICATED\"}}\r\n"
    "--batch_abc123\r\n"
    "Content-Type: application/http\r\n"
    "Content-ID: <response-request-other>\r\n"
    "\r\n"
    "HTTP/1.1 200 OK\r\n"
    "\r\n"
    "{\"id\": \"other\"}\r\n"
    "--batch_abc123--\r\n";

TEST(GoogleBatchCodecTest, SplitsAnAnswerAndTurnsFailedPartsIntoFailures) {
  const auto requests = gmailRequests({"m1", "m2", "m3", "m4"});
  const auto parts =
      GoogleBatchCodec::decode("multipart/mixed; boundary=batch_abc123", mixedAnswer, requests);
  // The answer's parts come as m2, m1, m4 and other, yet the results follow the requests: m1, m2,
  // m3, m4. The part for other matches no request and adds no entry.
  ASSERT_EQ(parts.size(), 4u);

  EXPECT_EQ(parts[0].requestId, QStringLiteral("m1"));
  EXPECT_EQ(parts[0].status, 200);
  ASSERT_TRUE(parts[0].body.isRight());
  // The boundary text also occurs in the middle of this JSON line. A delimiter counts only at the
  // start of a line, so the part must not be split there.
  EXPECT_EQ(parts[0].body.value()["snippet"], "caf\xc3\xa9 --batch_abc123 inside");
  EXPECT_EQ(parts[0].contentId, QStringLiteral("<response-request-m1>"));

  EXPECT_EQ(parts[1].status, 404);
  ASSERT_TRUE(parts[1].body.isLeft());
  EXPECT_TRUE(parts[1].body.failure().isBadRequest());
  // The search is case sensitive, so the status line's "Not Found" would not satisfy it; the
  // lower-case words are in the JSON error message.
  EXPECT_TRUE(parts[1].body.failure().messageText().contains(QStringLiteral("not found")));

  ASSERT_TRUE(parts[2].body.isLeft()); // no part at all for m3
  EXPECT_EQ(parts[2].contentId, QStringLiteral("unknown"));

  ASSERT_TRUE(parts[3].body.isLeft());
  // This part has no inner headers, just a status line and a blank line, and its 401 must still be
  // recognised as an authorization failure.
  EXPECT_TRUE(parts[3].body.failure().isUnauthorized());
}

TEST(GoogleBatchCodecTest, FindsTheBoundaryWithoutAHeaderAndSurvivesBrokenParts) {
  const auto requests = gmailRequests({"m1", "m2"});
  // With no content type given, the boundary has to come from the first delimiter line, here after
  // an empty line. The lines end in a bare LF, which must be accepted like CRLF.
  const QByteArray answer =
      "\r\n--batch_zz\nContent-ID: <response-request-m1>\n\nHTTP/1.1 200 OK\n\n{\"id\":\"m1\"}\n"
      "--batch_zz\nContent-ID: <response-request-m2>\n\nHTTP/1.1 200 OK\n\n{broken\n--batch_zz--";
  const auto parts = GoogleBatchCodec::decode(QByteArray(), answer, requests);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0].body.isRight());
  // The broken JSON fails its own request only; m1 before it stays readable.
  EXPECT_TRUE(parts[1].body.isLeft());
  const auto none = GoogleBatchCodec::decode(QByteArray(), "<html>502</html>", requests);
  for (const auto &part : none)
    EXPECT_TRUE(part.body.isLeft());
}

TEST(GoogleBatchCodecTest, APartCutOffWithTheTransferIsAFailureNotAnEmptySuccess) {
  const auto requests = gmailRequests({"m1", "m2"});
  // This part is complete in every row and must always be read, which shows that a cut harms only
  // the part it falls in.
  const QByteArray first =
      "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-request-m1>\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"m1\"}\r\n";
  const QByteArray second =
      "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-request-m2>\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"m2\"}\r\n";
  const QByteArray end = "--batch_x--\r\n";
  const QByteArray secondHeaders =
      "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-request-m2>\r\n\r\n";
  struct Case {
    const char *name;
    QByteArray answer;
    // True only for the whole answer. In the last row the JSON of m2 is complete, but no delimiter
    // follows it, so nothing proves that the body ended there and it counts as a failure.
    bool secondRead;
  } cases[] = {
      {"whole", first + second + end, true},
      {"cut inside the inner headers", first + secondHeaders + "HTTP/1.1 200 OK\r\nContent-Type: appl",
       false},
      {"cut after the status line", first + secondHeaders + "HTTP/1.1 200 OK\r\n", false},
      {"cut inside the part headers",
       first + "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-request-m2>", false},
      {"inner headers unterminated before the end", first + secondHeaders + "HTTP/1.1 200 OK\r\n" + end,
       false},
      {"cut after the headers, before the body", first + secondHeaders + "HTTP/1.1 200 OK\r\n\r\n", false},
      {"cut before the closing delimiter", first + second, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = GoogleBatchCodec::decode("multipart/mixed; boundary=batch_x", c.answer, requests);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_TRUE(parts[0].body.isRight());
    EXPECT_EQ(parts[0].body.value()["id"], "m1");
    EXPECT_EQ(parts[1].body.isRight(), c.secondRead);
  }
}

// Ids count from 1 but the addresses from 0: the first request has id "1" and the address
// /me/messages/0.
std::vector<GraphBatchRequest> graphRequests(int count) {
  std::vector<GraphBatchRequest> out;
  for (int i = 0; i < count; ++i)
    out.push_back(
        {QString::number(i + 1), QStringLiteral("GET"), QStringLiteral("/me/messages/%1").arg(i), {}, {}});
  return out;
}

TEST(GraphBatchCodecTest, GroupsOfTwentyInOrder) {
  // 45 requests split into 20, 20 and 5, so the second group starts at id 21 and the last one ends
  // at id 45.
  const auto groups = GraphBatchCodec::groups(graphRequests(45));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].size(), 20u);
  EXPECT_EQ(groups[1].size(), 20u);
  EXPECT_EQ(groups[2].size(), 5u);
  EXPECT_EQ(groups[1].front().id, QStringLiteral("21"));
  EXPECT_EQ(groups[2].back().id, QStringLiteral("45"));
  EXPECT_TRUE(GraphBatchCodec::groups({}).empty());
  // encode does not split by itself: 21 requests are refused, so longer lists have to go through
  // groups first.
  EXPECT_TRUE(GraphBatchCodec::encode(graphRequests(21)).isLeft());
}

TEST(GraphBatchCodecTest, EncodesTheRequestsObject) {
  auto requests = graphRequests(1);
  requests[0].method = QStringLiteral("PATCH");
  requests[0].headers = Json{{"Content-Type", "application/json"}};
  requests[0].body = Json{{"isRead", true}};
  // Parsed before comparing, so the order of keys and the spacing in the encoded text do not
  // matter.
  const Json sent = json::parse(GraphBatchCodec::encode(requests).value());
  EXPECT_EQ(sent, json::parse(R"({"requests":[{"id":"1","method":"PATCH","url":"/me/messages/0",
      "headers":{"Content-Type":"application/json"},"body":{"isRead":true}}]})"));
  requests[0].url = QStringLiteral("/me\r\n");
  EXPECT_TRUE(GraphBatchCodec::encode(requests).isLeft());
}

TEST(GraphBatchCodecTest, MatchesAnswersByIdAndChecksEachStatus) {
  const auto requests = graphRequests(4);
  // Answers arrive as 3, 1, 2 and id 4 is absent; the list below must follow the requests instead.
  const QByteArray answer = R"({"responses":[
      {"id":"3","status":403,"body":{"error":{"code":"ErrorAccessDenied","message":"Access is denied."}}},
      {"id":"1","status":200,"headers":{"Content-Type":"application/json"},"body":{"subject":"one"}},
      {"id":"2","status":204}]})";
  const auto answers = GraphBatchCodec::decode(answer, requests);
  ASSERT_TRUE(answers.isRight());
  const auto &list = answers.value();
  ASSERT_EQ(list.size(), 4u);
  ASSERT_TRUE(list[0].body.isRight());
  EXPECT_EQ(list[0].body.value()["subject"], "one");
  // A 204 comes without a body and is still a success.
  EXPECT_TRUE(list[1].body.isRight());
  EXPECT_EQ(list[1].status, 204);
  ASSERT_TRUE(list[2].body.isLeft());
  EXPECT_TRUE(list[2].body.failure().messageText().contains(QStringLiteral("Access is denied")));
  EXPECT_TRUE(list[3].body.isLeft()); // left out by the service
  // An answer that is not JSON fails as a whole, while a missing or refused entry fails only its
  // own request.
  EXPECT_TRUE(GraphBatchCodec::decode("not json", requests).isLeft());
}

TEST(GraphBatchCodecTest, NextLink) {
  EXPECT_EQ(GraphBatchCodec::nextLink(
                Json{{"@odata.nextLink", "https://graph.microsoft.com/v1.0/me/contacts?$skip=10"}}),
            QStringLiteral("https://graph.microsoft.com/v1.0/me/contacts?$skip=10"));
  // A page without the link key gives an empty optional, which is how a caller can tell that no
  // further page follows.
  EXPECT_FALSE(GraphBatchCodec::nextLink(Json{{"value", Json::array()}}).has_value());
}

} // namespace
} // namespace zarizo
