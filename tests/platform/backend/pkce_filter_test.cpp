/*
 * Checks the small helpers behind sign-in and queries without a server: the PKCE verifier and
 * challenge, the nonce digest, the text form of filters, and the session store that keeps its
 * texts in files. Most checks compare plain strings with fixed results. The storage test works in
 * a fresh folder and blocks on each coroutine until it is done.
 */
#include "platform/backend/pkce.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/session_storage.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(Pkce, MatchesTheRfc7636AppendixBExample) {
  EXPECT_EQ(pkce::challengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(Pkce, VerifiersAreFreshAndOfTheUnreservedSet) {
  const QString a = pkce::generateVerifier(), b = pkce::generateVerifier();
  EXPECT_NE(a, b);
  // RFC 7636 allows a verifier of 43 to 128 characters, made of letters, digits, hyphen, dot,
  // underscore and tilde.
  EXPECT_GE(a.size(), 43);
  EXPECT_LE(a.size(), 128);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~-]+$")).match(a).hasMatch())
      << a.toStdString();
}

TEST(Nonce, DigestIsLowerHexSha256OfTheRawValue) {
  EXPECT_EQ(nonce::digest(QStringLiteral("abc")),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_NE(nonce::generateRaw(), nonce::generateRaw());
}

// A comma, parenthesis, quote, backslash, outer space or empty text puts the value in double
// quotes, and inner quotes and backslashes get a backslash in front. Dots and colons alone leave
// it bare.
TEST(FilterText, QuotesWhatTheServiceReadsAsSyntax) {
  struct Case {
    const char *value;
    const char *quoted;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"f(x)", "\"f(x)\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {" padded ", "\" padded \""},
      {"", "\"\""},
      {"dots.and:colons", "dots.and:colons"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(quoteFilterValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.quoted)) << c.value;

  // Items are quoted one by one: b,c becomes a single quoted item, so the list has two entries and
  // not three.
  EXPECT_EQ(Filter::in(QStringLiteral("id"), {"a", "b,c"}).operand(false), QStringLiteral("in.(a,\"b,c\")"));
  // A missing value is written as null, and the negation goes in front of the operator.
  EXPECT_EQ(Filter::is(QStringLiteral("done"), std::nullopt).negated().operand(false),
            QStringLiteral("not.is.null"));
  // The same x,y stays bare as an operand of its own but is quoted in the nested form, where a
  // comma would separate conditions.
  EXPECT_EQ(Filter::eq(QStringLiteral("t"), "x,y").operand(false), QStringLiteral("eq.x,y"));
  EXPECT_EQ(Filter::eq(QStringLiteral("t"), "x,y").nestedText(), QStringLiteral("t.eq.\"x,y\""));
}

TEST(FileSessionStorage, KeepsTextsInOwnerOnlyFiles) {
  const QString dir = test::freshDir(QStringLiteral("session-store"));
  FileSessionStorage storage(dir);
  ASSERT_TRUE(
      QCoro::waitFor(storage.setItem(QStringLiteral("sb-abc-auth-token"), QStringLiteral("{\"a\":1}"))));
  EXPECT_EQ(QCoro::waitFor(storage.getItem(QStringLiteral("sb-abc-auth-token"))),
            QStringLiteral("{\"a\":1}"));
  const QFileInfo file(storage.pathFor(QStringLiteral("sb-abc-auth-token")));
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_TRUE(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  // With the check above this leaves exactly read and write for the owner. The folder is tested
  // for group and others alone, because its owner needs the execute bit to enter it.
  EXPECT_FALSE(file.permissions() & (others | QFileDevice::ExeOwner));
  EXPECT_FALSE(QFileInfo(dir).permissions() & others);
  // A key cannot name a file outside the folder.
  EXPECT_TRUE(storage.pathFor(QStringLiteral("../../etc/x")).startsWith(dir + QStringLiteral("/")));
  // The prefix check alone would also pass for a path that starts in the folder and then climbs
  // out of it.
  EXPECT_FALSE(storage.pathFor(QStringLiteral("../../etc/x")).contains(QStringLiteral("/../")));
  ASSERT_TRUE(QCoro::waitFor(storage.removeItem(QStringLiteral("sb-abc-auth-token"))));
  // A removed key reads as no value, which is distinct from an empty text.
  EXPECT_FALSE(QCoro::waitFor(storage.getItem(QStringLiteral("sb-abc-auth-token"))).has_value());
}

} // namespace
} // namespace zarizo
