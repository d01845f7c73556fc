/*
 * Checks what can be done with a message, by key and by button, depending on who wrote it and
 * whether it is a reply, and that deleting goes through a confirmation. The bar() helper builds
 * the options for a given sender, and the tests query them or trigger an action with callbacks
 * that count. Two smaller parts cover the label for new messages and the removal badge on files
 * waiting to be sent, which is driven by a synthetic mouse event.
 */
#include "features/message/presentation/message_action_options.h"

#include "config/theme/theme_context.h"
#include "features/message/presentation/message_temporary_file_list.h"
#include "features/message/presentation/new_message_widget.h"
#include "support/print_qstring.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using A = MessageBarAction;

// An empty action means that the key combination does nothing for this message.
struct KeyCase {
  const char *what;
  const char *sender;
  bool isReply;
  Qt::KeyboardModifiers modifiers;
  Qt::Key key;
  std::optional<A> action;
};

class BarKeys : public ::testing::TestWithParam<KeyCase> {};

// The channel's meId is fixed to "U1", so the sender "U1" makes the message one's own and "U2"
// makes it someone else's.
MessageActionOptions bar(const char *sender, bool isReply) {
  return MessageActionOptions(
      MessageChannelEntity::fromJson(
          Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})")),
      MessageEntity(
          SlackMessageEntity::fromJson(Json::parse(std::string(R"({"ts":"1.0","user":")") + sender + "\"}"))),
      isReply);
}

TEST_P(BarKeys, MapToTheirActions) {
  ThemeContext::install();
  const auto &c = GetParam();
  const auto options = bar(c.sender, c.isReply);
  EXPECT_EQ(options.actionForKey(QKeyCombination(c.modifiers, c.key)), c.action) << c.what;
}

constexpr auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
// Modifiers have to match exactly: Ctrl+D deletes one's own message, while Ctrl+Shift+D on the
// same message maps to nothing. Being a reply takes away replying in a thread but leaves creating
// a task.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarKeys,
    ::testing::Values(KeyCase{"reaction", "U2", false, ctrl, Qt::Key_S, A::reaction},
                      KeyCase{"reply", "U2", false, ctrl, Qt::Key_A, A::replyInThread},
                      KeyCase{"no reply from a reply", "U2", true, ctrl, Qt::Key_A, std::nullopt},
                      KeyCase{"task", "U2", true, ctrl, Qt::Key_T, A::createTask},
                      KeyCase{"edit my own", "U1", false, ctrl, Qt::Key_E, A::edit},
                      KeyCase{"no edit of others'", "U2", false, ctrl, Qt::Key_E, std::nullopt},
                      KeyCase{"delete my own", "U1", false, ctrl, Qt::Key_D, A::remove},
                      KeyCase{"no delete of others'", "U2", false, ctrl, Qt::Key_D, std::nullopt},
                      KeyCase{"Ctrl+Shift is not it", "U1", false,
                              Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier), Qt::Key_D,
                              std::nullopt},
                      KeyCase{"a plain letter", "U1", false, Qt::NoModifier, Qt::Key_S, std::nullopt}));

TEST(MessageActionOptions, DeleteWaitsForTheConfirmation) {
  ThemeContext::install();
  for (const bool yes : {false, true}) {
    auto options = bar("U1", false);
    int asked = 0, deleted = 0;
    // The handler receives the deletion as a callable. Not calling it stands for a refusal, so in
    // the first pass the question is asked once and onDelete stays silent.
    options.confirmDelete = [&](std::function<void()> run) {
      ++asked;
      if (yes)
        run();
    };
    options.onDelete = [&] { ++deleted; };
    options.trigger(A::remove);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(deleted, yes ? 1 : 0);
  }
}

// The lists are compared in order, so moving a button breaks this test too. Deletion is not among
// the buttons even for one's own message, although Ctrl+D reaches it.
TEST(MessageActionOptions, ButtonsFollowOwnershipAndThread) {
  ThemeContext::install();
  EXPECT_EQ(bar("U1", false).buttons(), (QList<A>{A::reaction, A::replyInThread, A::createTask, A::edit}));
  EXPECT_EQ(bar("U2", true).buttons(), (QList<A>{A::reaction, A::createTask}));
}

TEST(NewMessageWidget, Label) {
  // Zero and one share the label without a number; the count appears from 2 on.
  const std::pair<int, const char *> cases[] = {
      {0, "New Message"}, {1, "New Message"}, {2, "2 Messages"}, {41, "41 Messages"}};
  for (const auto &[count, text] : cases)
    EXPECT_EQ(NewMessageWidget::label(count), QString::fromLatin1(text)) << count;
}

TEST(MessageTemporaryFileList, BadgeTakesBackOnlyFilesNotInFlight) {
  ThemeContext::install();
  struct Case {
    bool uploading;
    std::optional<bool> success;
    bool removed;
  };
  // Only a running upload blocks removal. Finished, failed and not yet started files (success
  // true, false and unset) can all be taken back.
  const Case cases[] = {
      {true, std::nullopt, false}, {false, true, true}, {false, false, true}, {false, std::nullopt, true}};
  for (const auto &c : cases) {
    MessageTemporaryFileList strip;
    // The strip is never shown or laid out here, so it gets its size by hand before the badge's
    // position is asked for.
    strip.resize(400, 80);
    strip.setFiles(
        {{PickedFile{"/tmp/a.txt", "a.txt", 3, std::nullopt, "id-1"}, c.uploading, std::nullopt, c.success}});
    QStringList removed;
    strip.onRemove = [&](const PickedFile &f) { removed << f.name; };
    // This is a release event despite the variable's name, and no press comes before it: the
    // release over the badge is enough to remove the file.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(strip.badgeRect(0).center()), QPointF(),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack and the result can be checked at once.
    QCoreApplication::sendEvent(&strip, &press);
    EXPECT_EQ(removed.size(), c.removed ? 1 : 0) << c.uploading;
  }
  MessageTemporaryFileList empty;
  // Without files the strip asks for no room in a layout.
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

} // namespace
} // namespace zarizo
