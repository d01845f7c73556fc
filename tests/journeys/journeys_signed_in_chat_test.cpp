// A signed-in user's Chat tab against the Slack workspace of the world: what
// is written there with the keys reaches Slack exactly, what others write
// arrives through the relay while the app runs, and neither a lost relay
// link nor a refused post loses a message.
#include "signed_in_world.h"

#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_input_field.h"
#include "features/message/presentation/message_widget.h"

#include <QTextDocument>

namespace zarizo::test {
namespace {

// The workspace's #general.
const QString generalId = QStringLiteral("C0WORLD00");

class WorldChatJourney : public SignedInJourney {
protected:
  // Signed in, Slack connected through the browser, and the chat tab on
  // #general with the keys in its input.
  void openGeneral() {
    signInAndConnect({QStringLiteral("connect_slack")});
    if (HasFatalFailure())
      return;
    openTab(TabType::messages);
    openConversation(generalId);
  }
  void openConversation(const QString &id) {
    ASSERT_TRUE(waitFor([&] { return byName(id) != nullptr; }, 30000)) << describe();
    click(byName(id));
    ASSERT_TRUE(waitFor(
        [&] {
          if (!qobject_cast<MessageInputField *>(focused()))
            return false;
          for (MessageWidget *m : rows())
            if (m->data().channel.id() == id)
              return true;
          return false;
        },
        30000))
        << describe();
    settle(300);
  }

  QList<MessageWidget *> rows() const { return shown<MessageWidget>(); }
  MessageWidget *rowWhere(const std::function<bool(const MessageEntity &)> &match) const {
    for (MessageWidget *m : rows())
      if (match(m->data().message))
        return m;
    return nullptr;
  }
  MessageWidget *rowOf(const QString &ts) const {
    return rowWhere([&](const MessageEntity &m) { return m.payload().ts == ts; });
  }
  MessageWidget *rowSaying(const QString &text) const {
    return rowWhere(
        [&](const MessageEntity &m) { return m.payload().text.value_or(QString()).contains(text); });
  }
  MessageActionOptions *shownBar() const {
    const QList<MessageActionOptions *> bars = shown<MessageActionOptions>();
    return bars.size() == 1 ? bars.front() : nullptr;
  }
  QPoint barButton(MessageBarAction action) const {
    MessageActionOptions *bar = shownBar();
    return bar ? bar->mapTo(window_.get(), bar->actionRect(action).center()) : QPoint();
  }
  static QString selected() { return MessageRowSelection::instance().selectedMessageId(); }

  // What Slack received: the calls of one Web API method, and one argument.
  std::vector<FakeRequest> calls(const QString &method) const { return world_->slack().calls(method); }
  static QString arg(const FakeRequest &r, const QString &key) {
    return FakeSlack::param(r, key).value_or(QString());
  }
  // The words a call's blocks set in bold.
  static QStringList boldWords(const FakeRequest &r) {
    QStringList bold;
    std::function<void(const Json &)> walk = [&](const Json &j) {
      if (j.is_object() && j.contains("style") && j["style"].is_object() && j["style"].value("bold", false))
        bold << QString::fromStdString(j.value("text", std::string()));
      if (j.is_object() || j.is_array())
        for (const auto &[k, v] : j.items())
          walk(v);
    };
    if (const std::optional<Json> blocks = json::tryParse(arg(r, QStringLiteral("blocks")).toUtf8()))
      walk(*blocks);
    return bold;
  }
  const std::vector<Json> &worldMessages(const QString &channel) const {
    return world_->slack().messages(QString::fromLatin1(LocalWorld::slackTeam), channel);
  }
  std::optional<Json> worldMessage(const QString &channel, const QString &ts) const {
    for (const Json &m : worldMessages(channel))
      if (QString::fromStdString(m.value("ts", std::string())) == ts)
        return std::optional<Json>(m);
    return std::nullopt;
  }
  // The users of one reaction on a message, as the row shows them.
  QStringList reactedBy(const QString &ts, const QString &name) const {
    MessageWidget *row = rowOf(ts);
    if (!row)
      return {};
    for (const MessageReactionEntity &r : row->data().message.reactions())
      if (r.payload().name == name)
        return r.users();
    return {};
  }
};

// A message of two lines with bold in it is typed and sent with Enter,
// edited with Ctrl+E, given a reaction from the picker and answered in its
// thread: Slack gets each call with the arguments the user meant, and
// the world's conversation holds the result.
TEST_F(WorldChatJourney, WhatIsWrittenInTheChatTabReachesSlackExactly) {
  openGeneral();
  if (HasFatalFailure())
    return;
  auto *input = qobject_cast<MessageInputField *>(focused());
  ASSERT_NE(input, nullptr);

  // Two lines, the second with a bold word (Ctrl+B on, the word, Ctrl+B off).
  type(QStringLiteral("Plan for today"));
  key(Qt::Key_Return, Qt::ShiftModifier);
  type(QStringLiteral("ship the "));
  key(Qt::Key_B, Qt::ControlModifier);
  type(QStringLiteral("release"));
  key(Qt::Key_B, Qt::ControlModifier);
  type(QStringLiteral(" first"));
  // Every token the world handed out stops working; the workspace's own,
  // a grant that does not rotate, is not among them.
  world_->expireTokens();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return calls(QStringLiteral("chat.postMessage")).size() == 1; }, 20000))
      << describe();
  const FakeRequest post = calls(QStringLiteral("chat.postMessage")).front();
  EXPECT_EQ(arg(post, QStringLiteral("channel")), generalId);
  // Its text is the words without markup, the lines kept.
  EXPECT_EQ(arg(post, QStringLiteral("text")), QStringLiteral("Plan for today\nship the release first"));
  EXPECT_FALSE(FakeSlack::param(post, QStringLiteral("thread_ts")).has_value());
  // The blocks carry the bold as a style of its own word only.
  EXPECT_EQ(boldWords(post), QStringList{QStringLiteral("release")})
      << arg(post, QStringLiteral("blocks")).toStdString();

  // The row takes the ts Slack gave it.
  QString ts;
  ASSERT_TRUE(waitFor(
      [&] {
        const std::vector<Json> &held = worldMessages(generalId);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
          if (it->value("text", std::string()) == "Plan for today\nship the release first")
            ts = QString::fromStdString(it->value("ts", std::string()));
        return !ts.isEmpty() && rowOf(ts) != nullptr;
      },
      20000))
      << describe();
  EXPECT_TRUE(waitFor([&] { return input->isBlank(); }));
  screenshot(QStringLiteral("world-chat-posted"));

  // Edited: Ctrl+Up selects it, Ctrl+E loads it, the words added at its end.
  key(Qt::Key_Up, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return selected() == ts; })) << describe();
  key(Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return input->controller().editingMessageId == ts && focused() == input; }))
      << describe();
  key(Qt::Key_End, Qt::ControlModifier);
  type(QStringLiteral(" today"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return calls(QStringLiteral("chat.update")).size() == 1; }, 20000)) << describe();
  const FakeRequest update = calls(QStringLiteral("chat.update")).front();
  EXPECT_EQ(arg(update, QStringLiteral("channel")), generalId);
  EXPECT_EQ(arg(update, QStringLiteral("ts")), ts);
  EXPECT_EQ(arg(update, QStringLiteral("text")),
            QStringLiteral("Plan for today\nship the release first today"));
  EXPECT_EQ(boldWords(update), QStringList{QStringLiteral("release")});
  EXPECT_EQ(calls(QStringLiteral("chat.postMessage")).size(), 1u) << "an edit posts nothing new";
  EXPECT_TRUE(waitFor([&] {
    MessageWidget *row = rowOf(ts);
    return row &&
           row->data().message.payload().text.value_or(QString()).endsWith(QStringLiteral("first today"));
  })) << describe();

  // A reaction: the row selected, Ctrl+S opens the picker with the keys in
  // its search, Enter picks the first match.
  hover(byName(QStringLiteral("desktopSidebar")));
  key(Qt::Key_Up, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return selected() == ts; })) << describe();
  key(Qt::Key_S, Qt::ControlModifier);
  MessageAddEmojiWidget *picker = nullptr;
  ASSERT_TRUE(waitFor([&] {
    picker = window_->findChild<MessageAddEmojiWidget *>();
    return picker && picker->isVisible() && qobject_cast<QLineEdit *>(QApplication::focusWidget());
  })) << describe();
  QWindow *pickerWindow = picker->window()->windowHandle();
  for (const QChar c : QStringLiteral("rocket")) {
    QTest::keyClick(pickerWindow, c.toLatin1());
    settle(40);
  }
  settle(300);
  QTest::keyClick(pickerWindow, Qt::Key_Return);
  settle(200);
  ASSERT_TRUE(waitFor([&] { return calls(QStringLiteral("reactions.add")).size() == 1; }, 20000))
      << describe();
  const FakeRequest reaction = calls(QStringLiteral("reactions.add")).front();
  EXPECT_EQ(arg(reaction, QStringLiteral("channel")), generalId);
  EXPECT_EQ(arg(reaction, QStringLiteral("name")), QStringLiteral("rocket"));
  EXPECT_EQ(arg(reaction, QStringLiteral("timestamp")), ts);
  EXPECT_TRUE(waitFor([&] {
    return reactedBy(ts, QStringLiteral("rocket")).contains(QStringLiteral("U0ME"));
  })) << describe();
  ensureActive();

  // Answered in its thread, from the bar's reply button.
  hover(rowOf(ts));
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  click(barButton(MessageBarAction::replyInThread));
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Thread")); })) << describe();
  // The thread opens on the message as edited, like the conversation.
  EXPECT_TRUE(waitFor(
      [&] {
        const QList<MessageWidget *> shownAsParent =
            shown<MessageWidget>([&](MessageWidget *m) { return m->data().message.payload().ts == ts; });
        for (MessageWidget *m : shownAsParent)
          if (!m->body().document() ||
              !m->body().document()->toPlainText().endsWith(QStringLiteral("first today")))
            return false;
        return shownAsParent.size() == 2;
      },
      20000))
      << describe();
  MessageInputField *reply = nullptr;
  ASSERT_TRUE(waitFor([&] {
    reply = qobject_cast<MessageInputField *>(focused());
    return reply && reply != input;
  })) << describe();
  type(QStringLiteral("Done, it shipped"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return calls(QStringLiteral("chat.postMessage")).size() == 2; }, 20000))
      << describe();
  const FakeRequest answer = calls(QStringLiteral("chat.postMessage")).back();
  EXPECT_EQ(arg(answer, QStringLiteral("channel")), generalId);
  EXPECT_EQ(arg(answer, QStringLiteral("thread_ts")), ts);
  EXPECT_EQ(arg(answer, QStringLiteral("text")), QStringLiteral("Done, it shipped"));
  EXPECT_TRUE(waitFor([&] { return reply->isBlank() && rowSaying(QStringLiteral("Done, it shipped")); }))
      << describe();
  screenshot(QStringLiteral("world-chat-thread"));
  key(Qt::Key_Escape);
  if (showsText(QStringLiteral("Thread")))
    key(Qt::Key_Escape);

  // What the world holds now: the edited text, the reaction, the reply.
  const std::optional<Json> held = worldMessage(generalId, ts);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->value("text", std::string()), "Plan for today\nship the release first today");
  EXPECT_NE(held->dump().find("rocket"), std::string::npos) << held->dump();
  bool replied = false;
  for (const Json &m : worldMessages(generalId))
    replied = replied || (m.value("thread_ts", std::string()) == ts.toStdString() &&
                          m.value("text", std::string()) == "Done, it shipped");
  EXPECT_TRUE(replied);
}

// While the app runs, a member writes in the open conversation and another
// reacts to it: both arrive through the relay and show without a reload,
// and the conversation is marked read up to that very message.
TEST_F(WorldChatJourney, AMessageAndAReactionFromOthersShowAndAreReadToTheirTs) {
  openGeneral();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(world_->backend().realtime().waitForSubscribers(QStringLiteral("realtime:") + world_->userId(),
                                                              1, 20000));
  const std::size_t marksBefore = calls(QStringLiteral("conversations.mark")).size();
  const QString ts =
      world_->postSlackMessage(generalId, QStringLiteral("Anyone up for lunch?"), QStringLiteral("U0ANNA"));
  EXPECT_TRUE(waitFor([&] { return rowOf(ts) != nullptr; }, 20000)) << describe();
  ASSERT_TRUE(world_->reactToSlackMessage(generalId, ts, QStringLiteral("eyes"), QStringLiteral("U0BEN")));
  EXPECT_TRUE(waitFor(
      [&] { return reactedBy(ts, QStringLiteral("eyes")) == QStringList{QStringLiteral("U0BEN")}; }, 20000))
      << describe();
  screenshot(QStringLiteral("world-chat-live"));

  // Read in the open conversation: Slack's mark carries the message's own ts.
  EXPECT_TRUE(waitFor(
      [&] {
        const std::vector<FakeRequest> marks = calls(QStringLiteral("conversations.mark"));
        return marks.size() > marksBefore && arg(marks.back(), QStringLiteral("channel")) == generalId &&
               arg(marks.back(), QStringLiteral("ts")) == ts;
      },
      20000))
      << (calls(QStringLiteral("conversations.mark")).empty()
              ? std::string("no mark")
              : arg(calls(QStringLiteral("conversations.mark")).back(), QStringLiteral("ts")).toStdString());
}

// The realtime link drops; what is written meanwhile is there once it is
// back. A post Slack refuses comes out of the conversation again, a toast
// tells of it, and the text is back in the input to send again.
TEST_F(WorldChatJourney, NothingIsLostWhenTheLinkDropsOrAPostIsRefused) {
  openGeneral();
  if (HasFatalFailure())
    return;
  const QString topic = QStringLiteral("realtime:") + world_->userId();
  FakeRealtime &realtime = world_->backend().realtime();
  ASSERT_TRUE(realtime.waitForSubscribers(topic, 1, 20000));
  const std::size_t joins = realtime.joinCount(topic);

  realtime.dropConnections();
  const QString whileDown = world_->postSlackMessage(generalId, QStringLiteral("Written while you were away"),
                                                     QStringLiteral("U0ANNA"));
  ASSERT_TRUE(waitFor([&] { return realtime.joinCount(topic) > joins; }, 30000)) << "the link came back";
  EXPECT_TRUE(waitFor([&] { return rowOf(whileDown) != nullptr; }, 20000)) << describe();
  // And the link carries new messages again.
  const QString after =
      world_->postSlackMessage(generalId, QStringLiteral("And once you were back"), QStringLiteral("U0BEN"));
  EXPECT_TRUE(waitFor([&] { return rowOf(after) != nullptr; }, 20000)) << describe();
  screenshot(QStringLiteral("world-chat-rejoined"));

  // Refused: Slack answers 500 to the post.
  auto *input = qobject_cast<MessageInputField *>(focused());
  ASSERT_NE(input, nullptr) << describe();
  WorldFault refusing;
  refusing.status = 500;
  refusing.methods = {"POST"};
  world_->setFault(WorldService::slack, refusing);
  const std::size_t posts = calls(QStringLiteral("chat.postMessage")).size();
  type(QStringLiteral("Please keep this"));
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return calls(QStringLiteral("chat.postMessage")).size() > posts; }, 20000));
  EXPECT_TRUE(waitFor([&] { return input->toPlainText() == QStringLiteral("Please keep this"); }, 20000))
      << describe();
  EXPECT_TRUE(waitFor([&] { return rowSaying(QStringLiteral("Please keep this")) == nullptr; }))
      << describe();
  EXPECT_TRUE(waitFor([&] { return showsTextContaining(QStringLiteral("Failed to send")); })) << describe();
  screenshot(QStringLiteral("world-chat-refused"));
  for (const Json &m : worldMessages(generalId))
    EXPECT_NE(m.value("text", std::string()), "Please keep this");

  // Sent again once Slack takes it: once, and shown.
  world_->clearFaults();
  const std::size_t refused = calls(QStringLiteral("chat.postMessage")).size();
  ASSERT_TRUE(waitFor([&] { return focused() == input; })) << describe();
  key(Qt::Key_Return);
  EXPECT_TRUE(
      waitFor([&] { return calls(QStringLiteral("chat.postMessage")).size() == refused + 1; }, 20000));
  EXPECT_TRUE(waitFor([&] { return input->isBlank() && rowSaying(QStringLiteral("Please keep this")); }))
      << describe();
  int held = 0;
  for (const Json &m : worldMessages(generalId))
    held += m.value("text", std::string()) == "Please keep this";
  EXPECT_EQ(held, 1);
}

} // namespace
} // namespace zarizo::test
