#include "mail_source_fixture.h"

namespace zarizo::test {
namespace message_id_lookup_test {

const QString gmailAccount = QStringLiteral("a@gmail.com");
const QString graphAccount = QStringLiteral("c@outlook.com");

struct LookupCase {
  const char *name;
  const char *held;  // the Message-ID the mailbox holds
  const char *asked; // the one looked up
  bool found;
};

class MessageIdLookup : public MailSourceTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(MessageIdLookup, BothSourcesFindASentMailByItsMessageIdHeader) {
  const LookupCase &c = GetParam();
  Json gmail = FakeMailProviders::gmailMessage(QStringLiteral("g1"), QStringLiteral("t1"), {"SENT"});
  gmail["payload"]["headers"].push_back({{"name", "Message-ID"}, {"value", c.held}});
  providers_.gmail[gmailAccount].messages = {gmail};
  Json graph = FakeMailProviders::graphMessage(QStringLiteral("o1"), QStringLiteral("cv1"),
                                               QStringLiteral("id-sentitems"));
  graph["internetMessageId"] = c.held;
  providers_.graph[graphAccount].messages = {graph};

  const Result<bool> viaGmail =
      awaitTask(gmailSource().hasMessageWithId(gmailAccount, QString::fromUtf8(c.asked), pref_));
  ASSERT_TRUE(viaGmail.isRight());
  EXPECT_EQ(viaGmail.value(), c.found);
  const Result<bool> viaGraph =
      awaitTask(graphSource().hasMessageWithId(graphAccount, QString::fromUtf8(c.asked), pref_));
  ASSERT_TRUE(viaGraph.isRight());
  EXPECT_EQ(viaGraph.value(), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, MessageIdLookup,
    ::testing::Values(LookupCase{"Held", "<a1@gmail.com>", "<a1@gmail.com>", true},
                      LookupCase{"Absent", "<a1@gmail.com>", "<a2@gmail.com>", false},
                      // Quotes and ampersands stay inside the query's literal.
                      LookupCase{"Quoted", "<o'k&x=1@gmail.com>", "<o'k&x=1@gmail.com>", true},
                      LookupCase{"QuotedAbsent", "<a1@gmail.com>", "<a1@gmail.com>' or 'x'", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A draft holding the id is a send cut short between making the message and
// sending it: the mail has not gone out.
TEST_F(MailSourceTest, AGraphDraftUnderTheMessageIdIsNotASentMail) {
  Json draft = FakeMailProviders::graphMessage(QStringLiteral("o1"), QStringLiteral("cv1"),
                                               QStringLiteral("id-drafts"));
  draft["internetMessageId"] = "<d1@outlook.com>";
  draft["isDraft"] = true;
  providers_.graph[graphAccount].messages = {draft};
  const Result<bool> found =
      awaitTask(graphSource().hasMessageWithId(graphAccount, QStringLiteral("<d1@outlook.com>"), pref_));
  ASSERT_TRUE(found.isRight());
  EXPECT_FALSE(found.value());
}

TEST_F(MailSourceTest, ALookupInAnAccountThatIsNotConnectedFails) {
  const QString stranger = QStringLiteral("z@gmail.com");
  EXPECT_TRUE(awaitTask(gmailSource().hasMessageWithId(stranger, QStringLiteral("<x@y>"), pref_)).isLeft());
  EXPECT_TRUE(awaitTask(graphSource().hasMessageWithId(stranger, QStringLiteral("<x@y>"), pref_)).isLeft());
}

} // namespace message_id_lookup_test
} // namespace zarizo::test
