/*
 * Checks that the chat records and the wrappers around them read stored JSON, write it back and
 * derive values the way their callers rely on. Most tests build a record from a fixture or an
 * inline literal, then compare its JSON, text or derived fields with a fixed expectation. Reading
 * can go through a Json tree or a JsonView, and writing through a tree or straight to text, so
 * several tests run both ways and demand one result. Parameterized suites hold the table-driven
 * cases, so covering another record mostly means adding a row. Records compare by value, whereas
 * MessageEntity wrappers compare by identity, and the later tests depend on that difference.
 */
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/message_event_entity.h"
#include "features/message/domain/entities/message_member_entity.h"
#include "features/message/domain/entities/slack_time.h"

#include "platform/json/json_view.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace zarizo {
namespace {

// The check on opening is an EXPECT because the ASSERT macros need a function that returns void.
// After a failed open the code goes on and hands empty bytes to the parser, so the first failure
// in the log, which names the fixture, is the one to look at.
Json fixture(const char *name) {
  QFile file(
      test::sourcePath(QStringLiteral("tests/features/message/domain/fixtures/") + QLatin1String(name)));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return json::parse(file.readAll());
}

// Gives the keys in iteration order without sorting them, because the field-order test compares
// the result with an exact sequence.
std::vector<std::string> keysOf(const Json &object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

// Slack payloads as the Web API documents them: read, write, read again.
struct RoundTrip {
  const char *fixture;
  // Runs one read and one write. A std::function lets a row hold either a recordRoundTrip instance
  // or a lambda for a type that gets no extra checks.
  std::function<Json(const Json &)> readWrite;
};

class SlackPayloadRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Two different comparisons are made. The first write is compared with the fixture by
// json::deepEqual, while the second pass is compared as dumped text, so writing must be stable to
// the byte, key order included.
TEST_P(SlackPayloadRoundTrip, WritesBackWhatItReadAndReadsItAgainEqual) {
  const Json input = fixture(GetParam().fixture);
  const Json written = GetParam().readWrite(input);
  EXPECT_TRUE(json::deepEqual(written, input)) << written.dump(1);
  EXPECT_EQ(GetParam().readWrite(written).dump(), written.dump());
}

// Does two reads and two writes, and between them checks that the re-read record equals the first
// and hashes the same. It returns the JSON of the second record, so a loss in either pass reaches
// the caller's comparison with the fixture. R needs fromJson, toJson, operator== and hash().
template <class R> Json recordRoundTrip(const Json &json) {
  const R first = R::fromJson(json);
  const R second = R::fromJson(first.toJson());
  EXPECT_TRUE(first == second);
  EXPECT_EQ(first.hash(), second.hash());
  return second.toJson();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SlackPayloadRoundTrip,
    ::testing::Values(
        RoundTrip{"message_rich_text.json", recordRoundTrip<SlackMessageEntity>},
        RoundTrip{"message_bot_attachment.json", recordRoundTrip<SlackMessageEntity>},
        RoundTrip{"channel.json", [](const Json &j) { return MessageChannelEntity::fromJson(j).toJson(); }},
        RoundTrip{"member.json", [](const Json &j) { return MessageMemberEntity::fromJson(j).toJson(); }},
        RoundTrip{"team.json",
                  [](const Json &j) {
                    // SlackMessageTeamEntity reads only what lies under "_slackTeam". The wrapper
                    // is taken off before the read and put back after it, otherwise the result
                    // could not equal the whole fixture.
                    return wrapper::write(
                        "type", "_slackTeam",
                        recordRoundTrip<SlackMessageTeamEntity>(wrapper::payloadOf(j, "_slackTeam")));
                  }},
        RoundTrip{"group.json", [](const Json &j) { return MessageGroupEntity::fromJson(j).toJson(); }},
        RoundTrip{"emoji.json", [](const Json &j) { return MessageEmojiEntity::fromJson(j).toJson(); }}));

// The stored rows' fast forms: read through a view of the text (no tree)
// and written as text (no tree) give what the tree forms give.
struct FastForms {
  const char *fixture;
  // Takes the tree and returns dumped text, the reference that the view result is measured
  // against.
  std::function<std::string(const Json &)> viaTree;
  // Takes a view and returns dumped text. The same function is called with a view over parsed text
  // and with a view over a tree.
  std::function<std::string(const JsonView &)> viaView;
};

class ChatRecordFastForms : public ::testing::TestWithParam<FastForms> {};

// viaView runs twice, once on a view made by parsing the dumped text and once on a view laid over
// the tree itself. Both must give the text that viaTree gives, so a field handled differently by
// one backing of JsonView shows up here.
TEST_P(ChatRecordFastForms, ReadAndWriteAsTheTreeFormsDo) {
  const Json input = fixture(GetParam().fixture);
  JsonTextReader reader;
  const JsonView view = reader.parse(QByteArray::fromStdString(input.dump()));
  EXPECT_EQ(GetParam().viaView(view), GetParam().viaTree(input));
  EXPECT_EQ(GetParam().viaView(JsonView(input)), GetParam().viaTree(input));
}

// Builds a row for a type whose fromJson and fromView take the whole fixture. The row keeps the
// name as a bare pointer, so pass a string literal or something that lives as long as the
// registered tests.
template <class R> FastForms formsOf(const char *name) {
  return FastForms{name,
                   [](const Json &j) {
                     const R r = R::fromJson(j);
                     std::string text;
                     r.writeText(text);
                     // The text writer is checked inside viaTree, so writeText is covered whenever
                     // a test asks for the reference value. The failure is not fatal, and the
                     // function still returns the tree's text.
                     EXPECT_EQ(text, r.toJson().dump());
                     return r.toJson().dump();
                   },
                   [](const JsonView &v) { return R::fromView(v).toJson().dump(); }};
}

// A separate builder is needed because the team record sits under "_slackTeam". payloadOf unwraps
// it from the tree in one lambda and from the view in the other, before the record reads anything.
FastForms teamForms() {
  return FastForms{
      "team.json",
      [](const Json &j) {
        const auto r = SlackMessageTeamEntity::fromJson(wrapper::payloadOf(j, "_slackTeam"));
        std::string text;
        r.writeText(text);
        EXPECT_EQ(text, r.toJson().dump());
        return text;
      },
      [](const JsonView &v) {
        return SlackMessageTeamEntity::fromView(wrapper::payloadOf(v, "_slackTeam")).toJson().dump();
      }};
}

// Each row exercises three paths for its type: tree read, view read and direct text write. A type
// that gains writeText and fromView can be added here with formsOf if its fixture is read whole.
INSTANTIATE_TEST_SUITE_P(Fixtures, ChatRecordFastForms,
                         ::testing::Values(formsOf<SlackMessageEntity>("message_rich_text.json"),
                                           formsOf<SlackMessageEntity>("message_bot_attachment.json"),
                                           formsOf<MessageChannelEntity>("channel.json"),
                                           formsOf<MessageMemberEntity>("member.json"),
                                           formsOf<MessageGroupEntity>("group.json"),
                                           formsOf<MessageEmojiEntity>("emoji.json"), teamForms()));

// Text that needs escaping, text beyond ASCII and numbers of every kind
// come out as json::dump writes them.
TEST(ChatRecordFastForms, TextFormEscapesAndNumbersAsTheTree) {
  // Besides escapes, the cases hold values that a writer could mistake for absent ones: an empty
  // string, an empty list and a zero width. The numbers include -9223372036854775807, one above
  // the smallest signed 64-bit value, and -0.0, whose sign has to be written the same way by both
  // forms.
  const char *cases[] = {
      R"({"text":"quote \" backslash \\ slash / tab \t nl \n cr \r bell \u0007 del \u007f"})",
      R"({"text":"Zoë 日本 😀 \u2028","user":""})",
      R"({"text":"","reply_count":-9223372036854775807,"reply_users":["a\"b","ü",""]})",
      R"({"attachments":[{"ts":1757159820.000123,"thumb_width":0}],"reactions":[]})",
      R"({"attachments":[{"ts":0.1},{"ts":1e300},{"ts":-0.0}]})",
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    const auto m = SlackMessageEntity::fromJson(Json::parse(text));
    std::string out;
    m.writeText(out);
    EXPECT_EQ(out, m.toJson().dump());
  }
  // A channel wrapper with no Slack record inside. The quote in T"1 sits in the wrapper's own
  // field, so its text writer must escape too and cannot leave that to the record's writer.
  MessageChannelEntity bare(std::nullopt, QStringLiteral("T\"1"), QStringLiteral("U"));
  std::string out;
  bare.writeText(out);
  EXPECT_EQ(out, bare.toJson().dump());
}

// The input lists ts before type and comes out with type first, so the order is the record's and
// not the input's. The unknown key "x" is dropped, and a null user is treated as absent instead of
// being written back as null.
TEST(SlackMessageRecord, WritesOnlyPresentFieldsInFieldOrder) {
  const auto m =
      SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0","x":1,"user":null,"type":"message"})"));
  EXPECT_EQ(m.toJson().dump(), R"({"type":"message","ts":"1.0"})");
  const auto full = SlackMessageEntity::fromJson(fixture("message_rich_text.json")).toJson();
  // The whole list is compared, so a new field that the fixture fills, or a changed field order,
  // means this expectation has to change as well.
  EXPECT_EQ(keysOf(full), (std::vector<std::string>{
                              "type", "user", "text", "team", "ts", "channel", "thread_ts", "latest_reply",
                              "reply_count", "reply_users_count", "reply_users", "is_locked", "subscribed",
                              "edited", "reactions", "client_msg_id", "blocks"}));
}

// Kinds the service adds after a build must not lose the message: the text
// is kept, written back, and reported as not known.
TEST(SlackMessageRecord, UnknownKindsSurviveAReadAndAWrite) {
  // Unknown names stand at four levels: the subtype, the block, its container and the leaf. The
  // keys are already in the order the record writes them, which is what allows the plain text
  // comparison further down.
  const Json input = Json::parse(R"({"type":"message","ts":"2.0","subtype":"canvas_update",
    "blocks":[{"type":"carousel","elements":[{"type":"rich_text_marquee","elements":[{"type":"sparkle","x":1}]}]}]})");
  const auto m = SlackMessageEntity::fromJson(input);
  // wire() gives the name exactly as received, while known() tells whether it is one of the
  // declared kinds. Code that branches on a kind has to allow for the second being false.
  EXPECT_EQ(m.subtype->wire(), QStringLiteral("canvas_update"));
  EXPECT_FALSE(m.subtype->known());
  EXPECT_EQ(m.toJson().dump(), input.dump());
  const MessageEntity message(m);
  // The size check is fatal because the lines after it index element 0, and indexing an empty list
  // is invalid. The same holds for the containers below.
  ASSERT_EQ(message.blocks().size(), 1);
  // The wrappers report an unknown kind as an empty optional, while the payload underneath still
  // holds the received name, as the "sparkle" check shows.
  EXPECT_FALSE(message.blocks()[0].blockType());
  const auto containers = message.blocks()[0].elements();
  ASSERT_EQ(containers.size(), 1);
  EXPECT_FALSE(containers[0].payload().type->known());
  EXPECT_FALSE(containers[0].elements()[0].elementType());
  EXPECT_EQ(containers[0].elements()[0].payload().type->wire(), QStringLiteral("sparkle"));
  EXPECT_TRUE(m.toString().contains(QStringLiteral("subtype: SlackMessageEntitySubtype(\"canvas_update\")")));

  // The counterpart with a declared kind: it equals the constant channelJoin and is still written
  // as its wire name.
  const auto join = SlackMessageEntity::fromJson(Json::parse(R"({"subtype":"channel_join"})"));
  EXPECT_TRUE(*join.subtype == SlackMessageEntitySubtype::channelJoin);
  EXPECT_EQ(join.toJson().dump(), R"({"subtype":"channel_join"})");
}

struct BadField {
  // Picks the branch in readStrictly, so it must be one of the names compared there.
  const char *what;
  const char *json;
  // The key the error must mention, written without quotes, since the test adds them before
  // searching.
  const char *key;
};

class StrictReaders : public ::testing::TestWithParam<BadField> {};

// Reads with the tree reader, then, where the kind has one, with the view
// reader over the text; both must refuse.
void readStrictly(const std::string &what, const Json &input, bool viaView) {
  // The text is parsed into a view in both modes, but only the view mode reads from it. A name
  // that matches no branch ends in the final throw, whose message holds no key from the table, so
  // a misspelt kind fails the test instead of passing as a refusal.
  JsonTextReader reader;
  const JsonView view = reader.parse(QByteArray::fromStdString(input.dump()));
  // Each arm is cast to void because only the exception matters. The cast also gives both arms of
  // the conditional one type and makes it plain that the record is dropped on purpose.
  if (what == "message")
    viaView ? (void)SlackMessageEntity::fromView(view) : (void)SlackMessageEntity::fromJson(input);
  else if (what == "block")
    viaView ? (void)SlackMessageBlockEntity::fromView(view) : (void)SlackMessageBlockEntity::fromJson(input);
  else if (what == "leaf")
    viaView ? (void)SlackMessageBlockRichTextElementEntity::fromView(view)
            : (void)SlackMessageBlockRichTextElementEntity::fromJson(input);
  else if (what == "file")
    viaView ? (void)SlackMessageFileEntity::fromView(view) : (void)SlackMessageFileEntity::fromJson(input);
  else if (what == "emoji")
    viaView ? (void)SlackMessagEmojiEntity::fromView(view) : (void)SlackMessagEmojiEntity::fromJson(input);
  else if (what == "team")
    viaView ? (void)SlackMessageTeamEntity::fromView(view) : (void)SlackMessageTeamEntity::fromJson(input);
  else if (what == "group")
    viaView ? (void)SlackMessageGroupEntity::fromView(view) : (void)SlackMessageGroupEntity::fromJson(input);
  else if (what == "channel")
    viaView ? (void)MessageChannelEntity::fromView(view) : (void)MessageChannelEntity::fromJson(input);
  else if (what == "wrapper" && !viaView)
    MessageEntity::fromJson(input);
  else
    throw JsonFormatError(std::string("\"") + "no view reader" + "\"");
}

// Runs each row with the tree reader and then the view reader. An exception of another type is not
// caught here, so the framework reports it as a failure, which keeps JsonFormatError the only
// accepted refusal.
TEST_P(StrictReaders, FailNamingTheKey) {
  const Json input = Json::parse(GetParam().json);
  for (const bool viaView : {false, true}) {
    SCOPED_TRACE(viaView ? "view" : "tree");
    // MessageEntity is read from a tree only in these tests. Without the skip, the view pass would
    // land in the final throw of readStrictly and fail for lack of the key.
    if (viaView && std::string(GetParam().what) == "wrapper")
      continue;
    try {
      readStrictly(GetParam().what, input, viaView);
      // Reached only when the read did not throw, that is, when bad input was accepted.
      ADD_FAILURE() << "read " << GetParam().json;
    } catch (const JsonFormatError &e) {
      // The key is searched with its quotes, so a message that names "thread_ts" does not satisfy
      // a row that expects "ts".
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + GetParam().key + "\""), std::string::npos)
          << e.what();
    }
  }
}

// The key named is the one nearest the bad value: a number inside reactions[0].users must be
// reported as "users". The two large reply counts are outside the signed 64-bit range, whose top
// is 9223372036854775807. One is an unsigned integer, 18446744073709551615, and the other a
// floating number, 9.3e18, so both number forms need a range check.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictReaders,
    ::testing::Values(BadField{"message", R"({"ts":1757159820.0007})", "ts"},
                      BadField{"message", R"({"reply_count":"3"})", "reply_count"},
                      BadField{"message", R"({"reply_users":["U1",2]})", "reply_users"},
                      BadField{"message", R"({"reactions":[{"users":[1]}]})", "users"},
                      BadField{"message", R"({"edited":"yes"})", "edited"},
                      BadField{"block", R"({"elements":["text"]})", "elements"},
                      BadField{"block", R"({"accessory":[]})", "accessory"},
                      BadField{"leaf", R"({"style":{"bold":null}})", "style"},
                      BadField{"file", R"({"size":"1536"})", "size"},
                      BadField{"emoji", R"({"name":"x","url":null})", "url"},
                      BadField{"team", R"({"id":"T","name":"n","domain":"d"})", "email_domain"},
                      BadField{"group", R"({"users":["U1",null]})", "users"},
                      BadField{"channel", R"({"_slackChannel":{"id":"C"},"meId":"U"})", "teamId"},
                      BadField{"channel", R"({"_slackChannel":{"last_updated":5},"teamId":"T","meId":"U"})",
                               "last_updated"},
                      BadField{"wrapper", R"({"type":"slack"})", "_slackMessage"},
                      BadField{"message", R"({"reply_count":18446744073709551615})", "reply_count"},
                      BadField{"message", R"({"reply_count":9.3e18})", "reply_count"},
                      BadField{"channel", R"({"_slackChannel":[],"teamId":"T","meId":"U"})", "_slackChannel"},
                      BadField{"channel", R"({"_slackChannel":{},"teamId":"T","meId":"U","customName":3})",
                               "customName"}));

// Fractions are cut toward zero, not rounded and not floored: 3.9 becomes 3, and -2.5 becomes -2
// where floor would give -3. The view reader must cut the same way, or a row would change with the
// path it was read by. A count of 2.0 is written back as 2.
TEST(SlackRecords, IntegersKeepTheirIntegerPart) {
  const auto m = SlackMessageEntity::fromJson(
      Json::parse(R"({"reply_count":3.9,"attachments":[{"thumb_width":-2.5}]})"));
  EXPECT_EQ(m.replyCount, 3);
  EXPECT_EQ((*m.attachments)[0].thumbWidth, -2);
  JsonTextReader reader;
  const auto viewed = SlackMessageEntity::fromView(
      reader.parse(QByteArrayLiteral(R"({"reply_count":3.9,"attachments":[{"thumb_width":-2.5}]})")));
  EXPECT_TRUE(viewed == m);
  const auto r = SlackMessageReactionEntity::fromJson(Json::parse(R"({"count":2.0})"));
  EXPECT_EQ(r.toJson().dump(), R"({"count":2})");
}

// a and b differ only in the key order inside "edited", so they are equal and must share a hash. c
// swaps two entries of reply_users, and since list order is part of the value it is not equal.
TEST(SlackRecords, EqualityIsDeepAndOrderOfKeysDoesNotCount) {
  const auto a = SlackMessageEntity::fromJson(
      Json::parse(R"({"edited":{"user":"U","ts":"1"},"reply_users":["A","B"]})"));
  const auto b = SlackMessageEntity::fromJson(
      Json::parse(R"({"edited":{"ts":"1","user":"U"},"reply_users":["A","B"]})"));
  const auto c = SlackMessageEntity::fromJson(
      Json::parse(R"({"edited":{"ts":"1","user":"U"},"reply_users":["B","A"]})"));
  EXPECT_TRUE(a == b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_FALSE(a == c);

  // An empty list and an absent one must stay apart, because the empty list is written as
  // "blocks":[] and the absent field is not written at all.
  const auto empty = SlackMessageEntity::fromJson(Json::parse(R"({"blocks":[]})"));
  EXPECT_FALSE(empty == SlackMessageEntity{}) << "an empty list is not an absent one";
  EXPECT_EQ(empty.toJson().dump(), R"({"blocks":[]})");

  // An attachment's ts may be a number or a string, and the form is part of the value, so the same
  // digits in the two forms are unequal. A message's own ts is stricter: a number there is
  // refused.
  const auto number = SlackMessageAttachmentEntity::fromJson(Json::parse(R"({"ts":1757159820})"));
  const auto text = SlackMessageAttachmentEntity::fromJson(Json::parse(R"({"ts":"1757159820"})"));
  EXPECT_FALSE(number == text);
}

TEST(SlackRecords, CopyWithSetsAndClearsNamedFields) {
  const auto r = SlackMessageReactionEntity{QStringLiteral("tada"), 2, QStringList{QStringLiteral("U1")}};
  // Each record::set names one field by member pointer, and passing std::nullopt clears it. Fields
  // not named keep their values, here the name "tada". Clearing therefore differs from leaving a
  // field out.
  const auto copy = r.copyWith(record::set(&SlackMessageReactionEntity::count, 3),
                               record::set(&SlackMessageReactionEntity::users, std::nullopt));
  EXPECT_EQ(copy.toString(), QStringLiteral("SlackMessageReactionEntity(name: tada, count: 3, users: null)"));
  const auto block = SlackMessageBlockEntity::fromJson(
      Json::parse(R"({"type":"section","text":{"type":"mrkdwn","text":"a"}})"));
  // copyWithText changes a field of the nested text object, so a caller need not rebuild it. The
  // object's own type, mrkdwn, and the block's type stay as they were.
  EXPECT_EQ(block.copyWithText(record::set(&SlackMessageBlockTextObjectEntity::text, QStringLiteral("b")))
                .toJson()
                .dump(),
            R"({"type":"section","text":{"type":"mrkdwn","text":"b"}})");
}

// ts is a message's identity: its digits are read exactly, never through a
// double that would move the last microsecond.
TEST(SlackTimestamps, AreReadDigitByDigit) {
  struct Case {
    const char *ts;
    qint64 micros;
    qint64 millis;
  };
  // Extra digits are cut, not rounded: .1234567 gives 123456 microseconds, and .999999 gives 999
  // milliseconds without moving to the next second. A short fraction is scaled up, and the sign
  // covers it too, so -1.5 is -1500000 and not -500000.
  for (const Case &c :
       {Case{"1757159820.000717", 1757159820000717, 1757159820000},
        Case{"1757159820.999999", 1757159820999999, 1757159820999}, Case{"1.0", 1000000, 1000},
        Case{"12", 12000000, 12000}, Case{"1757159820.1234567", 1757159820123456, 1757159820123},
        Case{"-1.5", -1500000, -1500}}) {
    EXPECT_EQ(slackTsToMicros(QString::fromLatin1(c.ts)), c.micros) << c.ts;
    EXPECT_EQ(slackTsToMillis(QString::fromLatin1(c.ts)), c.millis) << c.ts;
  }
  // The whole string must be digits with an optional fraction that has digits on both sides of the
  // dot. Exponents, a plus sign and a trailing space are refused, and so is the last case, whose
  // twenty digits do not fit in a qint64.
  for (const char *bad : {"", "abc", "1.", ".5", "1e9", "1.0 ", "+1", "99999999999999999999"})
    EXPECT_THROW(slackTsToMicros(QString::fromLatin1(bad)), JsonFormatError) << bad;
}

TEST(MessageEntityWrapper, CopyKeepsTsAndFillsReplyDefaults) {
  const auto message = MessageEntity(
      SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1757159820.000700"})")), QStringLiteral("2"));
  // Only reactions are named, yet more changes: the copy has no page token, although the source
  // had "2", and its missing reply fields are filled with 0 and an empty list. The has_value check
  // tells that stored empty list from an absent one.
  const auto copy =
      message.copyWith({.reactions = QList{MessageReactionEntity(1, QStringLiteral("tada"), {})}});
  EXPECT_EQ(copy.payload().ts, QStringLiteral("1757159820.000700"));
  EXPECT_EQ(copy.payload().replyCount, 0);
  EXPECT_EQ(copy.replyUsers(), QStringList());
  EXPECT_TRUE(copy.payload().replyUsers.has_value());
  EXPECT_FALSE(copy.pageToken());
  EXPECT_EQ(copy.reactions()[0].payload().name, QStringLiteral("tada"));

  // The page token is not part of the JSON, so it is gone after a write and a read, while the
  // payload survives intact.
  const auto readBack = MessageEntity::fromJson(message.toJson());
  EXPECT_FALSE(readBack.pageToken());
  EXPECT_TRUE(readBack.payload() == message.payload());
  // Two wrappers with equal payloads are still unequal here. Only a wrapper made by copying the
  // other one compares equal, so compare payload() when content is meant.
  EXPECT_FALSE(readBack == message) << "wrappers compare by identity";
  EXPECT_TRUE(MessageEntity(message) == message);
  EXPECT_EQ(MessageEntity::fromJson(Json::parse(R"({"type":"discord","_slackMessage":{}})")).type(),
            MessageProviderType::slack);

  const auto element =
      SlackMessageBlockElementEntity::fromJson(Json::parse(R"({"type":"rich_text_section"})"));
  // Block element wrappers behave differently from MessageEntity: two built separately from the
  // same element are equal.
  EXPECT_TRUE(MessageBlockElementEntity(element) == MessageBlockElementEntity(element));
}

// A copy rewrites the cursor as milliseconds divided by 1000000, so 1757159820000 becomes
// "1757159.82", and lastReadAt must still give the same instant from that form. A whole quotient
// keeps its ".0", as in "1757000.0". Code that reads lastRead directly has to expect both scales.
TEST(MessageChannelWrapper, ReadCursorInBothForms) {
  const auto channel = MessageChannelEntity::fromJson(fixture("channel.json"));
  const QDateTime serviceCursor = QDateTime::fromMSecsSinceEpoch(1757159820000, Qt::LocalTime);
  EXPECT_EQ(*channel.lastReadAt(), serviceCursor);
  const auto copy = channel.copyWith({});
  EXPECT_EQ(copy.slackChannel()->lastRead, QStringLiteral("1757159.82"));
  EXPECT_EQ(*copy.lastReadAt(), serviceCursor);
  EXPECT_EQ(copy.slackChannel()->unreadCount, 3);
  // Setting unreadCount also sets unreadCountDisplay, so the two counts cannot disagree about
  // whether anything is unread.
  const auto read = copy.copyWith({.unreadCount = 0});
  EXPECT_EQ(read.slackChannel()->unreadCountDisplay, 0);
  EXPECT_FALSE(read.hasUnreadMessage());
  const QDateTime whole = QDateTime::fromMSecsSinceEpoch(1757000000000, Qt::LocalTime);
  EXPECT_EQ(channel.copyWith({.lastReadAt = whole}).slackChannel()->lastRead, QStringLiteral("1757000.0"));
}

TEST(MessageChannelWrapper, KindsAndGroupTitles) {
  struct Case {
    const char *channel;
    std::optional<QString> customName;
    bool isChannel;
    bool isMember;
    QString title;
  };
  // D1 counts as a member although is_member is false, because it is a direct chat. In C1 a null
  // is_im reads as not set, so it is a channel, and its custom name gives no title. For groups the
  // names are split at commas, trimmed and joined: "Ann,Bob,Cy" becomes "Ann, Bob and Cy". A
  // single name is returned untouched, spaces included.
  const std::vector<Case> cases = {
      {R"({"id":"D1","is_im":true,"is_mpim":false,"is_member":false})", std::nullopt, false, true, {}},
      {R"({"id":"G1","is_mpim":true})", QStringLiteral("Ann,Bob,Cy"), false, false,
       QStringLiteral("Ann, Bob and Cy")},
      {R"({"id":"G2","is_mpim":true})", QStringLiteral("Ann, Bob"), false, false,
       QStringLiteral("Ann and Bob")},
      {R"({"id":"G3","is_mpim":true})", QStringLiteral(" Solo "), false, false, QStringLiteral(" Solo ")},
      {R"({"id":"G4","is_mpim":true})", std::nullopt, false, false, {}},
      {R"({"id":"C1","is_im":null,"is_member":true})", QStringLiteral("a,b"), true, true, {}},
  };
  for (const Case &c : cases) {
    const MessageChannelEntity e(SlackMessageChannelEntity::fromJson(Json::parse(c.channel)),
                                 QStringLiteral("T"), QStringLiteral("U"), c.customName);
    EXPECT_EQ(e.isChannel(), c.isChannel) << c.channel;
    EXPECT_EQ(e.isMember(), c.isMember) << c.channel;
    EXPECT_EQ(e.membersNameString(), c.title) << c.channel;
  }
}

TEST(MessageFileWrapper, KindsByMimeTypeThenExtension) {
  struct Case {
    const char *file;
    bool image, video, audio;
  };
  // A mimetype, when given, decides alone: a.mp4 sent as application/octet-stream is no video.
  // Without one, the extension in the name is used, and a name with no extension leaves it to
  // filetype or the URL, where case is ignored. The flags do not exclude each other, since gifv is
  // both image and video.
  for (const Case &c :
       {Case{R"({"name":"a.mp4","mimetype":"application/octet-stream"})", false, false, false},
        Case{R"({"name":"a.mp4"})", false, true, false}, Case{R"({"name":"x.raw.txt"})", false, false, true},
        Case{R"({"name":"noext","filetype":"gifv"})", true, true, false},
        Case{R"({"name":"noext","url_private":"https://h/x.PNG"})", true, false, false},
        Case{R"({"name":"a.png","mimetype":"image/png"})", true, false, false}}) {
    const MessageFileEntity f(SlackMessageFileEntity::fromJson(Json::parse(c.file)));
    EXPECT_EQ(f.isImage(), c.image) << c.file;
    EXPECT_EQ(f.isVideo(), c.video) << c.file;
    EXPECT_EQ(f.isAudio(), c.audio) << c.file;
  }
  const MessageEntity m(
      SlackMessageEntity::fromJson(Json::parse(R"({"files":[{"name":"a.pdf"},{"name":"b.png"}]})")));
  // b.png is left out because it counts as an image, which leaves a.pdf as the only extra file.
  ASSERT_EQ(m.extraFiles().size(), 1);
  EXPECT_EQ(m.extraFiles()[0].payload().name, QStringLiteral("a.pdf"));
}

TEST(ChatWrappers, DerivedNames) {
  // With a skin tone the name is swapped for the longer one and the double colon becomes a single
  // one. Without a tone the same name passes through unchanged.
  EXPECT_EQ(MessageReactionEntity(1, QStringLiteral("crossed_fingers::skin-tone-2"), {}).displayName(),
            QStringLiteral("hand_with_index_and_middle_fingers_crossed:skin-tone-2"));
  EXPECT_EQ(MessageReactionEntity(1, QStringLiteral("crossed_fingers"), {}).displayName(),
            QStringLiteral("crossed_fingers"));
  const auto emoji = MessageEmojiEntity::fromJson(fixture("emoji.json"));
  EXPECT_TRUE(emoji.isAlias());
  EXPECT_EQ(emoji.aliasOriginalName(), QStringLiteral("squirrel"));
  // Empty strings count as missing here, so the display name falls through both profile fields to
  // "egon".
  const auto member = MessageMemberEntity::fromJson(Json::parse(
      R"({"_slackMember":{"id":"U","name":"egon","profile":{"display_name":"","real_name":""}}})"));
  EXPECT_EQ(member.displayName(), QStringLiteral("egon"));
  EXPECT_EQ(MessageMemberEntity::fromJson(fixture("member.json")).displayName(), QStringLiteral("spengler"));
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace event_test {

// Puts the event under "_messageEvent" with the type tag beside it, so each case can show just the
// Slack part.
MessageEventEntity event(const char *slackEvent) {
  return MessageEventEntity::fromJson(
      Json{{"messageEventType", "slack"}, {"_messageEvent", Json::parse(slackEvent)}});
}

// Where an id comes from depends on the kind of event. For a reaction, channel and message come
// from "item", and with no thread given the thread id equals the message id. There is no top-level
// ts, and event_ts is not used in its place, so createdAt is empty.
TEST(MessageEvents, IdsByKind) {
  const auto reaction = event(R"({"type":"reaction_added","user":"U2","reaction":"tada","team":"T",
    "item":{"type":"message","channel":"C","ts":"17.5"},"event_ts":"18.0"})");
  EXPECT_EQ(reaction.channelId(), QStringLiteral("C"));
  EXPECT_EQ(reaction.messageId(), QStringLiteral("17.5"));
  EXPECT_EQ(reaction.threadId(), QStringLiteral("17.5"));
  EXPECT_FALSE(reaction.previousMessageId());
  EXPECT_FALSE(reaction.createdAt());
  EXPECT_EQ(reaction.userId(), QStringLiteral("U2"));

  const auto changed = event(R"({"type":"message","subtype":"message_changed","channel":"C","ts":"9.0",
    "message":{"type":"message","user":"U1","ts":"5.0","thread_ts":"4.0","channel":"OTHER","text":"new"},
    "previous_message":{"user":"U3","ts":"5.0"}})");
  // For an edit the id is the inner message's 5.0, not the event's own 9.0. The user comes from
  // previous_message, so U3 wins over the inner U1.
  EXPECT_EQ(changed.messageId(), QStringLiteral("5.0"));
  EXPECT_EQ(changed.threadId(), QStringLiteral("4.0"));
  EXPECT_EQ(changed.userId(), QStringLiteral("U3"));
  const MessageChannelEntity channel(SlackMessageChannelEntity::fromJson(Json::parse(R"({"id":"C"})")),
                                     QStringLiteral("T"), QStringLiteral("U"));
  // getMessage puts the channel C in place of the inner message's own value, OTHER.
  EXPECT_EQ(changed.getMessage(channel).payload().channel, QStringLiteral("C"));
  EXPECT_EQ(changed.getMessage(channel).text(), QStringLiteral("new"));

  const auto deleted =
      event(R"({"type":"message","subtype":"message_deleted","channel":"C","ts":"1757159820.000717",
    "deleted_ts":"5.0","previous_message":{"user":"U3","ts":"5.0","thread_ts":"4.0"}})");
  // For a deletion messageId is the event's own ts and not deleted_ts, and getMessage carries that
  // same ts. The thread is found through previous_message, and createdAt drops the .000717 because
  // it holds whole milliseconds.
  EXPECT_EQ(deleted.messageId(), QStringLiteral("1757159820.000717"));
  EXPECT_EQ(deleted.previousThreadId(), QStringLiteral("4.0"));
  EXPECT_EQ(deleted.createdAt(), QDateTime::fromMSecsSinceEpoch(1757159820000, Qt::LocalTime));
  EXPECT_EQ(deleted.getMessage(channel).payload().ts, QStringLiteral("1757159820.000717"));

  // A subtype the service adds later is carried, not a lost event.
  const auto later = event(R"({"type":"message","subtype":"canvas_update","ts":"1.0"})");
  EXPECT_EQ(later.toJson()["_messageEvent"]["subtype"], "canvas_update");
  // The strict rule for ts holds for a nested message as well. Building the event and asking for
  // its id are both inside the check, so it does not settle which of the two steps throws.
  EXPECT_THROW(event(R"({"type":"message","message":{"ts":5}})").messageId(), JsonFormatError);
}

} // namespace event_test
} // namespace zarizo
