/*
 * Checks how a chat payload, the string map naming a message to show, is turned into the next step
 * for a message list. Each table row supplies the payload, whether the list is in the chat tab,
 * whether a page is loading and how many pages were tried. The test calls decidePayload with the
 * same three loaded messages each time and compares the answer. Possible steps are to show a
 * message, open a thread, load recent messages, give up or do nothing.
 */
#include "features/message/presentation/message_payload.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

MessageEntity payloadMessage(const char *ts) {
  SlackMessageEntity m;
  m.ts = QString::fromLatin1(ts);
  m.user = QStringLiteral("U1");
  return MessageEntity(m);
}

using Kind = PayloadStep::Kind;

// One row of the table: the inputs of decidePayload followed by the expected step. The index
// counts into the loaded list, newest first, and is -1 where the step refers to no message.
struct PayloadCase {
  const char *what;
  ChatPayload payload;
  bool inChatTab;
  bool loading;
  int tries;
  Kind kind;
  int index;
  bool closeThread;
};

class Payloads : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(Payloads, RouteToTheRightStep) {
  const PayloadCase &c = GetParam();
  // Newest first: 3.0 is the newest, 1.0 the oldest.
  const QList<MessageEntity> loaded = {payloadMessage("3.0"), payloadMessage("2.0"), payloadMessage("1.0")};
  const PayloadStep step =
      decidePayload(c.payload, c.inChatTab, QStringLiteral("C1"), loaded, c.loading, c.tries);
  EXPECT_EQ(step.kind, c.kind) << c.what;
  // For these three kinds just the kind is compared, so the -1 and false in their table rows are
  // fillers and not promises about the step's other fields.
  if (c.kind != Kind::none && c.kind != Kind::loadRecent && c.kind != Kind::giveUp) {
    EXPECT_EQ(step.index, c.index) << c.what;
    EXPECT_EQ(step.closeThread, c.closeThread) << c.what;
  }
}

// Starts from a Slack payload for conversation C1 and adds the given entries. An entry with an
// existing key replaces the default, which is how the cases for another conversation and another
// feature are made.
ChatPayload payload(std::initializer_list<std::pair<QString, QString>> entries) {
  ChatPayload p{{QStringLiteral("type"), QStringLiteral("slack")},
                {QStringLiteral("channelId"), QStringLiteral("C1")}};
  for (const auto &e : entries)
    p.insert(e.first, e.second);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Payloads,
    ::testing::Values(
        PayloadCase{"a loaded message", payload({{"messageId", "2.0"}}), true, false, 0, Kind::showMessage, 1,
                    true},
        PayloadCase{"isHome is not for the chat tab", payload({{"messageId", "2.0"}, {"isHome", "true"}}),
                    true, false, 0, Kind::none, -1, false},
        PayloadCase{"isHome is for the others", payload({{"messageId", "2.0"}, {"isHome", "true"}}), false,
                    false, 0, Kind::showMessage, 1, true},
        PayloadCase{"the chat tab's payload is not for the others", payload({{"messageId", "2.0"}}), false,
                    false, 0, Kind::none, -1, false},
        PayloadCase{"another conversation", payload({{"messageId", "2.0"}, {"channelId", "C9"}}), true, false,
                    0, Kind::none, -1, false},
        PayloadCase{"another feature", payload({{"messageId", "2.0"}, {"type", "gmail"}}), true, false, 0,
                    Kind::none, -1, false},
        PayloadCase{"a reply opens its parent's thread", payload({{"messageId", "2.5"}, {"threadId", "2.0"}}),
                    true, false, 0, Kind::openThread, 1, false},
        PayloadCase{"a reply of the newest message still opens it",
                    payload({{"messageId", "3.5"}, {"threadId", "3.0"}}), true, false, 0, Kind::openThread, 0,
                    false},
        PayloadCase{"a thread id equal to the message is the message",
                    payload({{"messageId", "1.0"}, {"threadId", "1.0"}}), true, false, 0, Kind::showMessage,
                    2, false},
        PayloadCase{"missing: ask for the latest page", payload({{"messageId", "9.0"}}), true, false, 0,
                    Kind::loadRecent, -1, false},
        PayloadCase{"missing while loading: wait", payload({{"messageId", "9.0"}}), true, true, 0, Kind::none,
                    -1, false},
        PayloadCase{"missing after three pages: give up", payload({{"messageId", "9.0"}}), true, false, 3,
                    Kind::giveUp, -1, false},
        PayloadCase{"a missing parent gives up the same way",
                    payload({{"messageId", "9.5"}, {"threadId", "9.0"}}), true, false, 3, Kind::giveUp, -1,
                    false}));

} // namespace
} // namespace zarizo
