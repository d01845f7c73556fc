#include "backend_test_support.h"
#include "platform/backend/backend_http.h"
#include "support/fake_http_server.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

FakeResponse redirectTo(const QUrl &target, int status) {
  FakeResponse response;
  response.status = status;
  response.headers.append({QByteArray("Location"), target.toEncoded()});
  return response;
}

TEST(BackendHttpRedirects, OnlyHopsOnTheSameOriginCount) {
  struct Case {
    const char *from;
    const char *to;
    bool same;
  } cases[] = {
      {"https://abc.supabase.co/auth/v1/token", "https://abc.supabase.co/auth/v1/other", true},
      {"https://abc.supabase.co/x", "https://ABC.supabase.co:443/y", true},
      {"http://127.0.0.1:5000/x", "http://127.0.0.1:5000/y?z=1", true},
      {"https://abc.supabase.co/x", "http://abc.supabase.co/x", false}, // https to http
      {"https://abc.supabase.co/x", "https://evil.example/x", false},
      {"https://abc.supabase.co/x", "https://abc.supabase.co:8443/x", false},
      {"https://abc.supabase.co/x", "https://abc.supabase.co.evil.example/x", false},
      {"http://127.0.0.1:5000/x", "http://127.0.0.1:5001/x", false},
      {"https://abc.supabase.co/x", "file:///etc/passwd", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isSameOriginRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
              c.same)
        << c.from << " -> " << c.to;
}

// The backend and a second server that differs only by port: another origin.
class BackendHttpTest : public ::testing::Test {
protected:
  BackendHttpTest() : http_(backend_.url(), QStringLiteral("anon-key")) {
    foreign_.setFallback([](const FakeRequest &) { return FakeResponse::json(R"({"stolen":true})"); });
  }

  BackendResult<BackendReply> send(const QByteArray &method, const QByteArray &body = QByteArray()) {
    BackendRequest request;
    request.method = method;
    request.path = QStringLiteral("/auth/v1/token");
    request.encodedQuery = QStringLiteral("grant_type=password");
    request.body = body;
    request.contentType = body.isEmpty() ? QByteArray() : QByteArray("application/json");
    request.bearer = QStringLiteral("session-token");
    return run(http_.send(request));
  }

  FakeHttpServer backend_;
  FakeHttpServer foreign_;
  BackendHttp http_;
};

TEST_F(BackendHttpTest, RedirectsAreFollowedOnTheServiceOnlyAndNeverCarryTheSessionElsewhere) {
  const QByteArray signIn = R"({"email":"kim@example.com","password":"hunter22"})";
  struct Case {
    const char *name;
    int status;
    QByteArray method;
    bool foreign;
    bool answered;
    QByteArray arrivingMethod;
    QByteArray arrivingBody;
  } cases[] = {
      {"302 same origin", 302, "GET", false, true, "GET", ""},
      {"307 same origin keeps the body", 307, "POST", false, true, "POST", signIn},
      {"303 same origin turns into a GET", 303, "POST", false, true, "GET", ""},
      {"302 cross-origin", 302, "GET", true, false, "", ""},
      {"301 cross-origin", 301, "GET", true, false, "", ""},
      {"307 cross-origin with the sign-in body", 307, "POST", true, false, "", ""},
      {"308 cross-origin", 308, "POST", true, false, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    backend_.clearRequests();
    foreign_.clearRequests();
    FakeHttpServer &landing = c.foreign ? foreign_ : backend_;
    backend_.route(c.method, QStringLiteral("/auth/v1/token"),
                   redirectTo(landing.url(QStringLiteral("/moved")), c.status));
    if (!c.foreign)
      backend_.route(c.arrivingMethod, QStringLiteral("/moved"), FakeResponse::json(R"({"ok":true})"));
    const auto reply = send(c.method, c.method == "POST" ? signIn : QByteArray());
    EXPECT_EQ(reply.ok(), c.answered);
    if (!c.answered) {
      EXPECT_TRUE(foreign_.requests().empty());
      EXPECT_TRUE(reply.error().isNetwork());
      continue;
    }
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value().status, 200);
    const auto moved = backend_.requestsTo(QStringLiteral("/moved"));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].method, c.arrivingMethod);
    EXPECT_EQ(moved[0].body, c.arrivingBody);
    EXPECT_EQ(moved[0].header("authorization"), QByteArray("Bearer session-token"));
    EXPECT_EQ(moved[0].header("apikey"), QByteArray("anon-key"));
  }
}

TEST_F(BackendHttpTest, RedirectLoopsAndCutBodiesAreErrors) {
  backend_.route("GET", QStringLiteral("/auth/v1/token"),
                 redirectTo(backend_.url(QStringLiteral("/auth/v1/token")), 302));
  EXPECT_FALSE(send("GET").ok());
  EXPECT_LE(backend_.requests().size(), std::size_t(BackendHttp::maxRedirects + 1));

  const QByteArray rows = "[" + QByteArray(R"({"id":1},)").repeated(200) + R"({"id":2}])";
  struct Case {
    const char *name;
    int status;
    int cutAt;
    bool answered;
  } cases[] = {{"whole", 200, -1, true},
               {"cut in the middle", 200, int(rows.size() / 2), false},
               {"cut before the body", 200, 0, false},
               {"an error status arrived whole", 400, -1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeResponse response = FakeResponse::json(rows, c.status);
    response.cutBodyAt = c.cutAt;
    backend_.route("GET", QStringLiteral("/auth/v1/token"), response);
    const auto reply = send("GET");
    ASSERT_EQ(reply.ok(), c.answered);
    if (c.answered) {
      EXPECT_EQ(reply.value().body, rows);
    }
  }
}

} // namespace
} // namespace zarizo::test
