/*
 * Runs a backend client against a fake service and checks what each call returns and what the fake
 * received or stored. The fixture signs one user in before each test, so requests start out with a
 * session and rows owned by that user are visible. Most checks go through run(), which hands back
 * the finished result; the two retry tests use storeResult() because they have to act while a call
 * is still in flight. The fake's request log already holds the sign-in and keeps growing, so
 * request counts are compared as differences from an earlier reading.
 */
#include "backend_test_support.h"

namespace zarizo::test {
namespace {

class RestTest : public BackendTest {
protected:
  // The client has to exist before the sign-in, which works through it, and ann_ has to be filled
  // before a test builds rows, because rows are matched to users by their user_id.
  void SetUp() override {
    fake_->defineTable(QStringLiteral("notes"));
    client_ = makeClient();
    ann_ = signIn(*client_, QStringLiteral("ann@example.com")).user.id();
  }

  // Returns the ids in the order of the answer. A failed call is recorded as a test failure here
  // as well as giving an empty list, so a test that expects no rows can't pass on an error.
  std::vector<QString> ids(const BackendResult<BackendJson> &rows) {
    std::vector<QString> out;
    if (!rows.ok()) {
      ADD_FAILURE() << rows.error().toString().toStdString();
      return out;
    }
    for (const auto &row : *rows)
      out.push_back(qs(row, "id"));
    return out;
  }

  std::unique_ptr<BackendClient> client_;
  QString ann_;
};

TEST_F(RestTest, EveryRequestCarriesTheKeyAndTheSessionToken) {
  run(client_->from(QStringLiteral("notes")).select().execute());
  // The handler has to be registered before the call: a procedure the fake doesn't know is
  // answered with PGRST202, as a later test shows.
  fake_->onRpc(QStringLiteral("ping"), [](const FakeCall &) { return FakeResponse::json("1"); });
  run(client_->rpc(QStringLiteral("ping")));
  // The log includes the sign-in made by SetUp, so the key header is checked on that request too.
  for (const FakeRequest &r : fake_->requests()) {
    EXPECT_EQ(r.header("apikey"), fake_->anonKey().toLatin1()) << r.path.toStdString();
    // Signing in is what yields the access token, so that request can't carry it and is left out
    // of the bearer check. The others are compared with the client's current token, which works
    // because nothing in this test renews the session.
    if (r.path != QLatin1String("/auth/v1/token")) {
      EXPECT_EQ(r.header("authorization"), "Bearer " + client_->accessToken().toLatin1())
          << r.path.toStdString();
    }
  }
}

TEST_F(RestTest, TwoUsersRowsAreKeptApart) {
  // The second client gets a session storage of its own, so that bob's sign-in can't replace ann's
  // session.
  auto other = makeClient(std::make_shared<MemorySessionStorage>());
  const QString bob = signIn(*other, QStringLiteral("bob@example.com")).user.id();
  ASSERT_TRUE(run(client_->from(QStringLiteral("notes"))
                      .insert(BackendJson{{"id", "a1"}, {"user_id", ann_.toStdString()}, {"title", "ann's"}})
                      .execute())
                  .ok());
  ASSERT_TRUE(run(other->from(QStringLiteral("notes"))
                      .insert(BackendJson{{"id", "b1"}, {"user_id", bob.toStdString()}, {"title", "bob's"}})
                      .execute())
                  .ok());

  // Neither query has a filter, so the owner's token alone decides that ann gets a1 and bob gets
  // b1.
  EXPECT_EQ(ids(run(client_->from(QStringLiteral("notes")).select().execute())), std::vector<QString>{"a1"});
  EXPECT_EQ(ids(run(other->from(QStringLiteral("notes")).select().execute())), std::vector<QString>{"b1"});
  // Asking for the other's row by id finds nothing, and changing it changes nothing.
  EXPECT_TRUE(ids(run(other->from(QStringLiteral("notes")).select().eq(QStringLiteral("id"), "a1").execute()))
                  .empty());
  // The select() asks for the changed rows back. A row that bob can't see counts as not matching,
  // so the answer is a successful empty list and not an error.
  auto changed = run(other->from(QStringLiteral("notes"))
                         .update(BackendJson{{"title", "mine now"}})
                         .eq(QStringLiteral("id"), "a1")
                         .select()
                         .execute());
  ASSERT_TRUE(changed.ok());
  EXPECT_TRUE(changed->empty());
  EXPECT_TRUE(
      run(other->from(QStringLiteral("notes")).remove().eq(QStringLiteral("id"), "a1").execute()).ok());
  // The delete above also succeeds without matching anything; that both rows are still stored is
  // what proves it removed none.
  EXPECT_EQ(fake_->rows(QStringLiteral("notes")).size(), 2u);

  // The calls run while this array is being built, in the order written, so each result is already
  // final when the loop below looks at it. Unlike the filtered changes above, these write a row
  // that bob may not write, and that is answered with an error.
  struct Case {
    const char *name;
    BackendResult<BackendJson> result;
  } refused[] = {
      {"insert for another user", run(other->from(QStringLiteral("notes"))
                                          .insert(BackendJson{{"id", "b2"}, {"user_id", ann_.toStdString()}})
                                          .execute())},
      {"upsert over another user's row",
       run(other->from(QStringLiteral("notes"))
               .upsert(BackendJson{{"id", "a1"}, {"user_id", bob.toStdString()}})
               .execute())},
      {"update handing a row over", run(other->from(QStringLiteral("notes"))
                                            .update(BackendJson{{"user_id", ann_.toStdString()}})
                                            .eq(QStringLiteral("id"), "b1")
                                            .execute())},
  };
  for (const auto &c : refused) {
    ASSERT_FALSE(c.result.ok()) << c.name;
    EXPECT_EQ(c.result.error().code, QStringLiteral("42501")) << c.name;
    EXPECT_EQ(c.result.error().status, 403) << c.name;
  }
  // Row 0 is a1, the first one inserted. Its old title shows that bob's "mine now" update never
  // reached it.
  EXPECT_EQ(qs(fake_->rows(QStringLiteral("notes"))[0], "title"), QStringLiteral("ann's"));
}

TEST_F(RestTest, FilterValuesNeverChangeTheQuery) {
  const std::string owner = ann_.toStdString();
  // Row 6 has the same title as row 1 but another owner. No case may return it, so a lost or
  // widened filter can't hide behind a matching title.
  fake_->seedRows(
      QStringLiteral("notes"),
      BackendJson::array({
          {{"id", "1"}, {"user_id", owner}, {"title", "a&b=c"}, {"rank", 1}, {"done", nullptr}},
          {{"id", "2"}, {"user_id", owner}, {"title", "x,y(z)"}, {"rank", 2}, {"done", true}},
          {{"id", "3"}, {"user_id", owner}, {"title", "say \"hi\" \\ bye"}, {"rank", 3}, {"done", false}},
          {{"id", "4"}, {"user_id", owner}, {"title", "one+two #3 50%"}, {"rank", 4}, {"done", nullptr}},
          {{"id", "5"}, {"user_id", owner}, {"title", " padded "}, {"rank", 5}, {"done", true}},
          {{"id", "6"}, {"user_id", "someone-else"}, {"title", "a&b=c"}, {"rank", 6}, {"done", true}},
      }));
  using V = std::vector<QString>;
  // Each call gives a fresh query, so no filter carries over from one case to the next. Sorting by
  // rank fixes the order of the ids; without it the lists couldn't be compared exactly.
  const auto notes = [&] {
    return client_->from(QStringLiteral("notes")).select().order(QStringLiteral("rank"));
  };
  // The query is kept unexecuted because the loop both runs it and asks it for its plan. The
  // hostile values expect no rows since no title equals them as a whole: if "z),rank.gt.(0" broke
  // out of its group, rank > 0 would match ann's five rows. The range counts from zero and
  // includes both ends, so 1 to 2 over ids 1 to 5 gives 2 and 3.
  struct Case {
    const char *name;
    QueryBuilder query;
    V expected;
  } cases[] = {
      {"eq with & and =", notes().eq(QStringLiteral("title"), "a&b=c"), V{"1"}},
      {"eq trying to add a filter", notes().eq(QStringLiteral("title"), "a&user_id=neq.x"), V{}},
      {"eq with , and ( )", notes().eq(QStringLiteral("title"), "x,y(z)"), V{"2"}},
      {"eq with quotes and backslash", notes().eq(QStringLiteral("title"), "say \"hi\" \\ bye"), V{"3"}},
      {"eq with + # %", notes().eq(QStringLiteral("title"), "one+two #3 50%"), V{"4"}},
      {"eq keeps blanks", notes().eq(QStringLiteral("title"), " padded "), V{"5"}},
      {"neq", notes().neq(QStringLiteral("title"), "a&b=c"), V{"2", "3", "4", "5"}},
      {"in with hostile members", notes().in(QStringLiteral("title"), {"x,y(z)", "say \"hi\" \\ bye", ")"}),
       V{"2", "3"}},
      {"or with hostile values",
       notes().orFilter(
           {Filter::eq(QStringLiteral("title"), "a&b=c"), Filter::eq(QStringLiteral("title"), " padded ")}),
       V{"1", "5"}},
      {"or trying to break out", notes().orFilter({Filter::eq(QStringLiteral("title"), "z),rank.gt.(0")}),
       V{}},
      {"gt / lte", notes().gt(QStringLiteral("rank"), 1).lte(QStringLiteral("rank"), 3), V{"2", "3"}},
      {"gte / lt", notes().gte(QStringLiteral("rank"), 4).lt(QStringLiteral("rank"), 99), V{"4", "5"}},
      {"is null", notes().is(QStringLiteral("done"), std::nullopt), V{"1", "4"}},
      {"is true", notes().is(QStringLiteral("done"), true), V{"2", "5"}},
      {"not is null", notes().filter(Filter::is(QStringLiteral("done"), std::nullopt).negated()),
       V{"2", "3", "5"}},
      {"like", notes().like(QStringLiteral("title"), "%&b%"), V{"1"}},
      {"ilike", notes().ilike(QStringLiteral("title"), "A&B%"), V{"1"}},
      {"order desc and limit",
       client_->from(QStringLiteral("notes")).select().order(QStringLiteral("rank"), false).limit(2),
       V{"5", "4"}},
      {"range", notes().range(1, 2), V{"2", "3"}},
  };
  for (const auto &c : cases) {
    const std::size_t before = fake_->requests().size();
    EXPECT_EQ(ids(run(c.query.execute())), c.expected) << c.name;
    // Without a new request, back() below would return an earlier case's request and the
    // comparison would be about the wrong query.
    ASSERT_GT(fake_->requests().size(), before);
    // One query pair per filter: nothing leaked into a pair of its own.
    const FakeRequest &sent = fake_->requests().back();
    const QString plan = c.query.plan(QueryBuilder::Shape::many).encodedQuery;
    // The raw target is compared, not a parsed query, because decoding would hide a missing
    // escape. The text after the first '?' has to equal the plan byte for byte.
    EXPECT_EQ(QString::fromLatin1(sent.rawTarget.mid(sent.rawTarget.indexOf('?') + 1)), plan) << c.name;
  }
}

TEST_F(RestTest, UpsertMergesOnTheConflictKey) {
  FakeTableOptions prefs;
  // The two columns form one key: a user may have many prefs and many users may have the same
  // pref, but each pair exists once.
  prefs.uniqueKeys = {{QStringLiteral("user_id"), QStringLiteral("key")}};
  fake_->defineTable(QStringLiteral("prefs"), prefs);
  FakeTableOptions users;
  // A users row belongs to the user whose id it has, so ownership is read from id here and not
  // from a separate column.
  users.ownerColumn = QStringLiteral("id");
  fake_->defineTable(QStringLiteral("users"), users);
  const std::string me = ann_.toStdString();

  auto first = run(client_->from(QStringLiteral("users"))
                       .upsert(BackendJson{{"id", me}, {"name", "Ann"}, {"badge", 3}})
                       .eq(QStringLiteral("id"), ann_)
                       .select()
                       .single());
  ASSERT_TRUE(first.ok()) << first.error().toString().toStdString();
  // The name is left out on purpose. A merge keeps "Ann" and changes badge from 3 to 0, while
  // replacing the row would lose the name. The zero also shows that a falsy value is sent and
  // stored, not dropped.
  auto second = run(client_->from(QStringLiteral("users"))
                        .upsert(BackendJson{{"id", me}, {"badge", 0}})
                        .eq(QStringLiteral("id"), ann_)
                        .select()
                        .single());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ((*second)["name"], "Ann");
  EXPECT_EQ((*second)["badge"], 0);
  EXPECT_EQ(fake_->rows(QStringLiteral("users")).size(), 1u);
  // The conflict handling and the wish to get the row back share one Prefer header, and the exact
  // text fixes their order.
  EXPECT_EQ(fake_->requests().back().header("prefer"), "resolution=merge-duplicates,return=representation");

  const auto pref = [&](const char *key, const char *value) {
    return BackendJson{{"user_id", me}, {"key", key}, {"value", value}};
  };
  // The first insert takes the pair (me, theme), so the second one with the same pair fails with
  // 409 even though its value differs.
  ASSERT_TRUE(run(client_->from(QStringLiteral("prefs")).insert(pref("theme", "dark")).execute()).ok());
  auto duplicate = run(client_->from(QStringLiteral("prefs")).insert(pref("theme", "light")).execute());
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().status, 409);
  EXPECT_EQ(duplicate.error().code, QStringLiteral("23505"));
  // Naming the conflict columns turns the same clash into a merge. Of the two rows sent, theme
  // updates the stored row from dark to light and lang is added, which makes two rows, with theme
  // still first.
  ASSERT_TRUE(run(client_->from(QStringLiteral("prefs"))
                      .upsert(BackendJson::array({pref("theme", "light"), pref("lang", "en")}),
                              QStringLiteral("user_id,key"))
                      .execute())
                  .ok());
  const auto rows = fake_->rows(QStringLiteral("prefs"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["value"], "light");
  // No unique key covers the value column alone, so it can't serve as a conflict target and the
  // upsert fails.
  auto unknownKey =
      run(client_->from(QStringLiteral("prefs")).upsert(pref("x", "y"), QStringLiteral("value")).execute());
  ASSERT_FALSE(unknownKey.ok());
  EXPECT_EQ(unknownKey.error().code, QStringLiteral("42P10"));
}

TEST_F(RestTest, SingleRowAnswers) {
  fake_->seedRows(QStringLiteral("notes"),
                  BackendJson::array({{{"id", "1"}, {"user_id", ann_.toStdString()}, {"tag", "a"}},
                                      {{"id", "2"}, {"user_id", ann_.toStdString()}, {"tag", "a"}}}));
  // The column list has a blank after the comma and still has to select both columns; user_id is
  // left out, which the exact comparison with row 1 relies on.
  const auto notes = [&] { return client_->from(QStringLiteral("notes")).select(QStringLiteral("id, tag")); };
  // With single(), finding no row is an error, and its details give the number of rows found.
  auto none = run(notes().eq(QStringLiteral("id"), "missing").single());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().status, 406);
  EXPECT_EQ(none.error().code, QStringLiteral("PGRST116"));
  EXPECT_EQ(none.error().details, QStringLiteral("The result contains 0 rows"));
  auto one = run(notes().eq(QStringLiteral("id"), "1").single());
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, (BackendJson{{"id", "1"}, {"tag", "a"}}));

  // With maybeSingle(), no row is a success holding an empty optional. Callers therefore check
  // ok() first and has_value() second.
  auto maybeNone = run(notes().eq(QStringLiteral("id"), "missing").maybeSingle());
  ASSERT_TRUE(maybeNone.ok());
  EXPECT_FALSE(maybeNone->has_value());
  auto maybeOne = run(notes().eq(QStringLiteral("id"), "2").maybeSingle());
  ASSERT_TRUE(maybeOne.ok() && maybeOne->has_value());
  // Both seeded rows have tag "a". Only the missing row is forgiven by maybeSingle(); two matches
  // are an error just as with single().
  auto maybeTwo = run(notes().eq(QStringLiteral("tag"), "a").maybeSingle());
  ASSERT_FALSE(maybeTwo.ok());
  EXPECT_EQ(maybeTwo.error().code, QStringLiteral("PGRST116"));

  // A single-row update that would touch two rows changes nothing.
  auto both = run(client_->from(QStringLiteral("notes"))
                      .update(BackendJson{{"tag", "b"}})
                      .eq(QStringLiteral("tag"), "a")
                      .single());
  ASSERT_FALSE(both.ok());
  // The error alone wouldn't show whether the update had been applied before the rows were
  // counted, so the stored tag is checked as well.
  EXPECT_EQ(fake_->rows(QStringLiteral("notes"))[0]["tag"], "a");
}

TEST_F(RestTest, ServiceErrorsAndMalformedAnswersBecomeErrors) {
  struct Case {
    const char *name;
    // Left empty, the fake gives its own answer, which is how the unknown table gets its 404.
    std::optional<FakeResponse> scripted;
    QString table;
    // An unreadable body keeps the HTTP status it came with, so a malformed answer is an error
    // with status 200. Code that handles errors can't take a 2xx status as success.
    int status;
    QString code;
  } cases[] = {
      {"truncated JSON", FakeResponse::json("[{\"id\":", 200), QStringLiteral("notes"), 200,
       QString::fromLatin1(BackendError::kMalformed)},
      {"object for a list", FakeResponse::json("{\"id\":1}", 200), QStringLiteral("notes"), 200,
       QString::fromLatin1(BackendError::kMalformed)},
      {"HTML error page", FakeResponse::text("<html>oops</html>", 500), QStringLiteral("notes"), 500,
       QStringLiteral("http_error")},
      {"unknown table", std::nullopt, QStringLiteral("nope"), 404, QStringLiteral("PGRST205")},
  };
  for (const auto &c : cases) {
    // The script is used up by one request, so it has to be queued right before the call it is
    // meant for and match its method and path.
    if (c.scripted)
      fake_->scriptOnce("GET", QStringLiteral("/rest/v1/") + c.table, *c.scripted);
    auto result = run(client_->from(c.table).select().execute());
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().status, c.status) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
  }
  // A delete without any filter would hit every visible row, so it has to come back as an error.
  auto unsafe = run(client_->from(QStringLiteral("notes")).remove().execute());
  ASSERT_FALSE(unsafe.ok());
  EXPECT_EQ(unsafe.error().code, QStringLiteral("21000"));
}

TEST_F(RestTest, ProceduresAndFunctionsKnowTheCaller) {
  // The handlers below write to these locals by reference, so they have to be declared out here,
  // where they outlive each call.
  std::optional<QString> rpcCaller, fnCaller;
  BackendJson fnBody;
  fake_->onRpc(QStringLiteral("get_tasks_for_inboxes"), [&](const FakeCall &call) {
    rpcCaller = call.userId;
    // Echoing the first id proves that the arguments arrived with their structure: ids of m1 and
    // m2 have to give a list holding just m1.
    return FakeResponse::json(backend_json::dump(BackendJson::array({call.body["ids"][0]})));
  });
  fake_->onFunction(QStringLiteral("delete_user"), [&](const FakeCall &call) {
    fnCaller = call.userId;
    fnBody = call.body;
    return FakeResponse::json("{\"ok\":true}");
  });
  fake_->onFunction(QStringLiteral("broken"),
                    [](const FakeCall &) { return FakeResponse::json("{\"error\":\"boom\"}", 500); });

  auto rows = run(client_->rpc(QStringLiteral("get_tasks_for_inboxes"), BackendJson{{"ids", {"m1", "m2"}}}));
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(*rows, BackendJson::array({"m1"}));
  EXPECT_EQ(rpcCaller, ann_);

  auto deleted = run(
      client_->invokeFunction(QStringLiteral("delete_user"), BackendJson{{"from_id", ann_.toStdString()}}));
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(deleted->json().value_or(BackendJson())["ok"], true);
  EXPECT_EQ(fnCaller, ann_);
  EXPECT_EQ(fnBody["from_id"], ann_.toStdString());

  auto broken = run(client_->invokeFunction(QStringLiteral("broken")));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().status, 500);
  // The message is taken from the "error" field of the function's JSON body, so the function's own
  // text reaches the caller.
  EXPECT_EQ(broken.error().message, QStringLiteral("boom"));
  EXPECT_EQ(run(client_->rpc(QStringLiteral("missing"))).error().code, QStringLiteral("PGRST202"));
  // A procedure name becomes part of the request path, so one containing "../" is refused as an
  // invalid argument.
  EXPECT_TRUE(run(client_->rpc(QStringLiteral("../users"))).error().code ==
              QString::fromLatin1(BackendError::kInvalidArgument));

  // fnCaller still holds ann's id from the earlier call. The same function has to run again after
  // signing out for the value to become empty, which shows that the old token is no longer sent.
  run(client_->auth().signOut());
  ASSERT_TRUE(run(client_->invokeFunction(QStringLiteral("delete_user"))).ok());
  EXPECT_EQ(fnCaller, std::nullopt);
}

TEST_F(RestTest, StorageUploads) {
  fake_->createBucket(QStringLiteral("logo"));
  // The blank and the '#' have to be escaped in the URL: a bare '#' would start a fragment and cut
  // the name off after "team logo". The returned key has the path unescaped.
  const QString path = ann_ + QStringLiteral("/team logo#1.png");
  auto key = run(client_->upload(QStringLiteral("logo"), path, "PNGDATA", QStringLiteral("image/png")));
  ASSERT_TRUE(key.ok()) << key.error().toString().toStdString();
  EXPECT_EQ(*key, QStringLiteral("logo/") + path);
  const auto stored = fake_->object(QStringLiteral("logo"), path);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->bytes, "PNGDATA");
  EXPECT_EQ(stored->contentType, "image/png");
  EXPECT_EQ(stored->ownerId, ann_);

  // Without the last argument an existing object is kept and the upload fails with 409; passing
  // true replaces its bytes.
  auto again = run(client_->upload(QStringLiteral("logo"), path, "NEW", QStringLiteral("image/png")));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().status, 409);
  ASSERT_TRUE(
      run(client_->upload(QStringLiteral("logo"), path, "NEW", QStringLiteral("image/png"), true)).ok());
  EXPECT_EQ(fake_->object(QStringLiteral("logo"), path)->bytes, "NEW");

  // The unchanged count proves that bad paths are refused before anything is sent. Parent steps,
  // empty segments, dot segments and an empty path are covered.
  const std::size_t before = fake_->requests().size();
  for (const char *bad : {"../secret.png", "a//b.png", "a/./b.png", ""}) {
    auto refused = run(
        client_->upload(QStringLiteral("logo"), QString::fromUtf8(bad), "X", QStringLiteral("image/png")));
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error().code, QString::fromLatin1(BackendError::kInvalidArgument)) << bad;
  }
  EXPECT_EQ(fake_->requests().size(), before);
  EXPECT_EQ(
      run(client_->upload(QStringLiteral("nope"), QStringLiteral("a.png"), "X", QString())).error().status,
      404);
  // The fully encoded form is requested because QUrl's default form may show the blank decoded,
  // which would hide whether it was escaped.
  EXPECT_EQ(client_->publicUrl(QStringLiteral("logo"), QStringLiteral("a b.png")).path(QUrl::FullyEncoded),
            QStringLiteral("/storage/v1/object/public/logo/a%20b.png"));
}

// Counts requests by method and path. An empty grant matches any request; otherwise the grant_type
// in the query has to match too, which separates refreshes from sign-ins on the same token path.
std::size_t countOf(const std::vector<FakeRequest> &requests, const QByteArray &method, const QString &path,
                    const QString &grant = QString()) {
  std::size_t n = 0;
  for (const FakeRequest &r : requests)
    n += r.method == method && r.path == path &&
         (grant.isEmpty() || r.query.queryItemValue(QStringLiteral("grant_type")) == grant);
  return n;
}

TEST_F(RestTest, ARefusedSessionIsRefreshedOnceAndTheRequestRepeatedOnce) {
  const QString notes = QStringLiteral("/rest/v1/notes");
  const QString token = QStringLiteral("/auth/v1/token");
  const FakeResponse refused =
      FakeResponse::json(R"({"code":"PGRST301","message":"JWT expired","details":null,"hint":null})", 401);
  struct Case {
    const char *name;
    // Four answers cover two calls with two tries each, so the repeats are refused as well and no
    // scripted 401 is left over.
    int refusedAnswers; // 401s scripted on top of the token expiry
    bool ok;
  } cases[] = {
      {"taken after the refresh", 0, true},
      {"still refused after the refresh", 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Expiring the tokens makes the fake refuse the first tries by itself, so the case with no
    // scripted answers still goes through a refresh.
    fake_->expireAccessTokens();
    for (int i = 0; i < c.refusedAnswers; ++i)
      fake_->scriptOnce("GET", notes, refused);
    const std::size_t gets = countOf(fake_->requests(), "GET", notes);
    const std::size_t refreshes = countOf(fake_->requests(), "POST", token, QStringLiteral("refresh_token"));
    // Two calls refused together: one refresh between them, each sent twice.
    std::optional<BackendResult<BackendJson>> a, b;
    // Both calls are started before either is waited for. Using run() would finish the first,
    // refresh included, before the second began, and the shared refresh would go untested.
    auto first = storeResult(client_->from(QStringLiteral("notes")).select().execute(), a);
    auto second = storeResult(client_->from(QStringLiteral("notes")).select().execute(), b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a && b; }, 10000));
    EXPECT_EQ(a->ok(), c.ok);
    EXPECT_EQ(b->ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(a->error().status, 401);
    }
    EXPECT_EQ(countOf(fake_->requests(), "GET", notes) - gets, 4u);
    EXPECT_EQ(countOf(fake_->requests(), "POST", token, QStringLiteral("refresh_token")) - refreshes, 1u);
  }
}

TEST_F(RestTest, ARateLimitIsWaitedOutOnceWhenItIsShort) {
  const QString notes = QStringLiteral("/rest/v1/notes");
  const auto limited = [](const QByteArray &retryAfter) {
    FakeResponse r = FakeResponse::json(R"({"message":"Too many requests"})", 429);
    // With an empty argument the header is left out altogether, which is the case where the client
    // has to fall back to its own wait of one second.
    if (!retryAfter.isEmpty())
      r.headers.append({"Retry-After", retryAfter});
    return r;
  };
  struct Case {
    const char *name;
    std::vector<FakeResponse> answers;
    qint64 waitMs; // before the repeat; -1: no repeat
    bool ok;
  } cases[] = {
      {"seconds", {limited("2")}, 2000, true},
      {"no header", {limited("")}, 1000, true},
      {"limited again", {limited("1"), limited("1")}, 1000, false},
      {"too long to wait", {limited("3600")}, -1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const FakeResponse &r : c.answers)
      fake_->scriptOnce("GET", notes, r);
    const std::size_t gets = countOf(fake_->requests(), "GET", notes);
    // Timers already pending are counted first, so the wait below notices the one added for the
    // repeat and not an older one.
    const std::size_t timers = clock_->pendingTimers();
    std::optional<BackendResult<BackendJson>> out;
    auto call = storeResult(client_->from(QStringLiteral("notes")).select().execute(), out);
    if (c.waitMs >= 0) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return clock_->pendingTimers() > timers; }, 10000));
      // The clock stops one millisecond short of the repeat: for "2" it moves 1999 ms, one request
      // is expected, and the last millisecond releases the second. Advancing before the timer
      // exists would not count towards the wait, hence the qWaitFor above.
      clock_->advance(c.waitMs - 1);
      // Handling the queued events gives a repeat that came too early the chance to show up in the
      // count.
      drainEvents();
      EXPECT_EQ(countOf(fake_->requests(), "GET", notes) - gets, 1u) << "repeated before the wait";
      clock_->advance(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
    EXPECT_EQ(out->ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(out->error().status, 429);
    }
    // A wait that is carried out leads to one repeat, even if that is limited again; a wait of
    // 3600 seconds is not started, and the first 429 is returned.
    EXPECT_EQ(countOf(fake_->requests(), "GET", notes) - gets, c.waitMs >= 0 ? 2u : 1u);
  }
}

} // namespace
} // namespace zarizo::test
