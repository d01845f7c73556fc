/*
 * Checks what the presentation code derives from a thread: the buttons of its bar, the commands
 * its toggles produce and the titles of the action popup. Fake mails are built from Gmail-shaped
 * JSON and handed to MailThreadShown::of together with the id of the opened mail. The resulting
 * state then goes to mailThreadBar or to a function of MailThreadCommands, while the popup titles
 * take just its anchorMail. Two table-driven suites cover the combinations of labels, and the
 * plain tests cover a missing opened mail, shortcuts, drafts and absent threads.
 */
#include "features/mail/presentation/mail_thread_actions.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_thread_actions_test {

const QString me = QStringLiteral("me@example.com");

// The message serves both as the mail itself and as the single entry of its Gmail thread. Since
// hostEmail is `me`, passing `me` as the sender makes a mail the account sent, and the default
// sender makes a received one.
MailEntity mail(const QString &id, const QStringList &labels,
                const QString &from = QStringLiteral("ann@example.org")) {
  Json json = FakeMailProviders::gmailMessage(id, QStringLiteral("t1"), labels);
  // The sender is replaced by position, so this relies on the fake message keeping it in the first
  // header.
  json["payload"]["headers"][0]["value"] = from.toStdString();
  const GmailMessage message = GmailMessage::fromJson(JsonView(json));
  MailEntityFields fields;
  fields.gmailMessage = message;
  fields.gmailThreads = QList<GmailMessage>{message};
  fields.hostEmail = me;
  return MailEntity(fields);
}

// A mail without an id yields an empty string instead of being dropped, so the result keeps the
// length and order of the input.
QStringList idsOf(const QList<MailEntity> &mails) {
  QStringList ids;
  for (const MailEntity &m : mails)
    ids << m.id().value_or(QString());
  return ids;
}

const QStringList inbox{QStringLiteral("INBOX")};
const QStringList trash{QStringLiteral("TRASH")};
const QStringList spam{QStringLiteral("SPAM")};
const QStringList sent{QStringLiteral("SENT")};
// None of the place labels above, which the cases below count as archived.
const QStringList archived{QStringLiteral("IMPORTANT")};

// Flattens the bar to strings, with "|" for a divider, so one list comparison checks the buttons,
// their order and their grouping.
QStringList barKeys(const MailThreadShown &state, TabType tab = TabType::mail) {
  MailThreadBarContext context;
  context.tabType = tab;
  QStringList keys;
  for (const MailThreadBarEntry &e : mailThreadBar(state, context))
    keys << (e.divider ? QStringLiteral("|") : e.key);
  return keys;
}

struct BarCase {
  const char *name;
  QList<QStringList> labels; // one entry per mail; the first is opened
  TabType tab;
  QStringList keys;
};

class ThreadBar : public testing::TestWithParam<BarCase> {};

TEST_P(ThreadBar, ShowsTheButtonsOfTheThreadsPlace) {
  QList<MailEntity> mails;
  // Ids follow the position in the case, so the first label list becomes m0, the mail opened
  // below.
  int n = 0;
  for (const QStringList &labels : GetParam().labels)
    mails << mail(QStringLiteral("m%1").arg(n++), labels);
  EXPECT_EQ(barKeys(MailThreadShown::of(mails, QStringLiteral("m0")), GetParam().tab), GetParam().keys);
}

// The key suffixes carry the state of the whole thread. In inbox_unread_pinned the opened m0 is
// read and unstarred, yet the keys end in read_true and pin_true because of m1. A sent mail has no
// INBOX label, so its archive key ends in true. On the global tab the divider after the close
// button goes together with the button. Case names become part of the test names, so they must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Places, ThreadBar,
    testing::Values(BarCase{"inbox",
                            {inbox},
                            TabType::mail,
                            {"mail_detail_screen_close_true", "|", "mail_detail_screen_read_false",
                             "mail_detail_screen_pin_false", "mail_detail_screen_task", "|",
                             "mail_detail_screen_archive_false", "mail_detail_screen_trash_spam_false",
                             "mail_detail_screen_spam_false"}},
                    BarCase{"inbox_unread_pinned",
                            {inbox, QStringList{"INBOX", "UNREAD", "STARRED"}},
                            TabType::mail,
                            {"mail_detail_screen_close_true", "|", "mail_detail_screen_read_true",
                             "mail_detail_screen_pin_true", "mail_detail_screen_task", "|",
                             "mail_detail_screen_archive_false", "mail_detail_screen_trash_spam_false",
                             "mail_detail_screen_spam_false"}},
                    BarCase{"trash",
                            {trash, trash},
                            TabType::mail,
                            {"mail_detail_screen_close_true", "|", "mail_detail_screen_trash_spam_true",
                             "mail_detail_screen_spam_false", "mail_detail_screen_trash_true"}},
                    BarCase{"spam",
                            {spam},
                            TabType::mail,
                            {"mail_detail_screen_close_true", "|", "mail_detail_screen_archive_false",
                             "mail_detail_screen_trash_spam_true", "mail_detail_screen_spam_true"}},
                    BarCase{"sent_has_no_spam_button",
                            {sent},
                            TabType::mail,
                            {"mail_detail_screen_close_true", "|", "mail_detail_screen_read_false",
                             "mail_detail_screen_pin_false", "mail_detail_screen_task", "|",
                             "mail_detail_screen_archive_true", "mail_detail_screen_trash_spam_false"}},
                    BarCase{"command_bar_has_no_close",
                            {inbox},
                            TabType::global,
                            {"mail_detail_screen_read_false", "mail_detail_screen_pin_false",
                             "mail_detail_screen_task", "|", "mail_detail_screen_archive_false",
                             "mail_detail_screen_trash_spam_false", "mail_detail_screen_spam_false"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The id "other" matches no mail, so the state has no opened mail: the read button stays in the
// bar, but its key ends in null and it offers no shortcut. Plain tests can share the suite name
// because the table's tests run under the prefix Places/ThreadBar.
TEST(ThreadBar, WithoutAnchorMailReadHasNoShortcut) {
  const MailThreadShown state =
      MailThreadShown::of(QList<MailEntity>{mail("m0", inbox)}, QStringLiteral("other"));
  MailThreadBarContext context;
  for (const MailThreadBarEntry &e : mailThreadBar(state, context))
    if (e.action == MailThreadBarEntry::Action::read) {
      EXPECT_EQ(e.key, "mail_detail_screen_read_null");
      EXPECT_EQ(e.icon, 59462);
      EXPECT_TRUE(e.shortcuts.empty());
    }
}

TEST(ThreadBar, EscStaysWithTheOpenComposeWindow) {
  const MailThreadShown state =
      MailThreadShown::of(QList<MailEntity>{mail("m0", inbox)}, QStringLiteral("m0"));
  bool composeOpen = true;
  int closed = 0;
  MailThreadBarContext context;
  // Captured by reference, so the shortcut sees the later change to composeOpen without the bar
  // being built again.
  context.composeOpen = [&] { return composeOpen; };
  context.onClose = [&] { ++closed; };
  // Must stay alive for the rest of the test, since esc below refers into it.
  const auto bar = mailThreadBar(state, context);
  ASSERT_EQ(bar.front().action, MailThreadBarEntry::Action::close);
  const auto &esc = bar.front().shortcuts.front();
  // With a compose window open the trigger reports false and leaves onClose alone; once the window
  // is closed, the same shortcut reports true and calls it once.
  EXPECT_FALSE(esc.onTrigger());
  EXPECT_EQ(closed, 0);
  composeOpen = false;
  EXPECT_TRUE(esc.onTrigger());
  EXPECT_EQ(closed, 1);
}

TEST(ThreadBar, EveryShortcutAsksTheHostFirst) {
  const MailThreadShown state =
      MailThreadShown::of(QList<MailEntity>{mail("m0", inbox)}, QStringLiteral("m0"));
  MailThreadBarContext context;
  // The answers don't matter here: the test looks at whether the hooks reach the shortcuts and
  // doesn't call them.
  context.onKeyDown = [](const KeyEvent &) { return true; };
  context.onKeyRepeat = [](const KeyEvent &) { return true; };
  for (const MailThreadBarEntry &e : mailThreadBar(state, context))
    for (const auto &s : e.shortcuts) {
      // A fatal check, so the test ends at the first shortcut without its hook and prints the key
      // of the button it belongs to.
      ASSERT_TRUE(s.prevOnKeyDown) << e.key.toStdString();
      ASSERT_TRUE(s.prevOnKeyRepeat) << e.key.toStdString();
    }
}

using Op = MailThreadCommand::Op;

struct ToggleCase {
  const char *name;
  QList<QStringList> labels;
  // Returns an empty optional when there is nothing to change.
  std::function<std::optional<MailThreadCommand>(const MailThreadShown &)> toggle;
  Op op;
  // Expected ids in thread order, as the lists are compared element by element.
  QStringList targets;
};

class ThreadToggle : public testing::TestWithParam<ToggleCase> {};

TEST_P(ThreadToggle, PassesOnlyTheMailsItChanges) {
  QList<MailEntity> mails;
  int n = 0;
  // What the account sent carries its own address as the sender.
  for (const QStringList &labels : GetParam().labels)
    mails << mail(QStringLiteral("m%1").arg(n++), labels,
                  labels.contains(QStringLiteral("SENT")) ? me : QStringLiteral("ann@example.org"));
  const std::optional<MailThreadCommand> command =
      GetParam().toggle(MailThreadShown::of(mails, QStringLiteral("m0")));
  // Has to be fatal, because the lines below dereference the optional.
  ASSERT_TRUE(command);
  EXPECT_EQ(command->op, GetParam().op);
  EXPECT_EQ(idsOf(command->mails), GetParam().targets);
}

// This and the three functions after it have the one-argument signature of ToggleCase::toggle, so
// the table can name them.
std::optional<MailThreadCommand> archiveOf(const MailThreadShown &s) {
  return MailThreadCommands::toggleArchive(s);
}
std::optional<MailThreadCommand> trashOf(const MailThreadShown &s) {
  return MailThreadCommands::toggleTrash(s);
}
std::optional<MailThreadCommand> spamOf(const MailThreadShown &s) {
  return MailThreadCommands::toggleSpam(s);
}
std::optional<MailThreadCommand> deleteOf(const MailThreadShown &s) {
  return MailThreadCommands::deleteForever(s);
}

// A mixed thread gets the forward operation, applied to the mails that still lack it: with m0 in
// trash and m1 in the inbox, toggleTrash gives trash for m1. Once no mail lacks it, the operation
// reverses and takes the whole thread, as in untrash for m0 and m1. Unread and pin instead mark
// one mail, the last received: in {inbox, inbox, sent} the account wrote m2, so m1 is chosen.
// Delete forever takes the mails in trash and spam, here m0 and m2, and leaves the inbox and
// archived ones.
INSTANTIATE_TEST_SUITE_P(
    Targets, ThreadToggle,
    testing::Values(
        ToggleCase{"read_passes_the_unread",
                   {QStringList{"INBOX", "UNREAD"}, inbox, QStringList{"INBOX", "UNREAD"}},
                   MailThreadCommands::toggleRead,
                   Op::read,
                   {"m0", "m2"}},
        ToggleCase{"unread_marks_the_last_received",
                   {inbox, inbox, sent},
                   MailThreadCommands::toggleRead,
                   Op::unread,
                   {"m1"}},
        ToggleCase{
            "pin_marks_the_last_received", {inbox, inbox}, MailThreadCommands::togglePin, Op::pin, {"m1"}},
        ToggleCase{"unpin_passes_the_pinned",
                   {QStringList{"INBOX", "STARRED"}, inbox},
                   MailThreadCommands::togglePin,
                   Op::unpin,
                   {"m0"}},
        ToggleCase{"archive_passes_the_unarchived", {inbox, archived}, archiveOf, Op::archive, {"m0"}},
        ToggleCase{"unarchive_when_all_archived", {archived}, archiveOf, Op::unarchive, {"m0"}},
        ToggleCase{"trash_passes_the_rest", {trash, inbox}, trashOf, Op::trash, {"m1"}},
        ToggleCase{"untrash_when_all_in_trash", {trash, trash}, trashOf, Op::untrash, {"m0", "m1"}},
        ToggleCase{"spam_passes_the_rest", {spam, inbox}, spamOf, Op::spam, {"m1"}},
        ToggleCase{"not_spam_when_all_spam", {spam}, spamOf, Op::unspam, {"m0"}},
        // A reply that stayed in the inbox survives Delete forever.
        ToggleCase{"delete_forever_keeps_the_inbox",
                   {trash, inbox, spam, archived},
                   deleteOf,
                   Op::deleteForever,
                   {"m0", "m2"}},
        ToggleCase{"delete_forever_all_in_trash", {trash, trash}, deleteOf, Op::deleteForever, {"m0", "m1"}}),
    [](const auto &info) { return std::string(info.param.name); });

// With no received mail to mark, the choice falls back to the opened one, m1.
TEST(ThreadToggle, UnreadOfAThreadTheAccountSentMarksTheOpenedMail) {
  const QList<MailEntity> mails{mail("m0", sent, me), mail("m1", sent, me)};
  const auto command = MailThreadCommands::toggleRead(MailThreadShown::of(mails, QStringLiteral("m1")));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->op, Op::unread);
  EXPECT_EQ(idsOf(command->mails), QStringList{"m1"});
}

// The account sent the one mail and the id "gone" matches nothing, so both ways of choosing a mail
// fail and no command results.
TEST(ThreadToggle, NothingToMarkWithoutReceivedOrOpenedMail) {
  const QList<MailEntity> mails{mail("m0", sent, me)};
  EXPECT_FALSE(MailThreadCommands::toggleRead(MailThreadShown::of(mails, QStringLiteral("gone"))));
  EXPECT_FALSE(MailThreadCommands::togglePin(MailThreadShown::of(mails, QStringLiteral("gone"))));
}

// An empty thread and an absent one differ. Filtering out the draft leaves a list that is present
// but empty, whereas nullopt means there is no list.
TEST(ThreadState, DraftsAreNotShownAndEmptyThreadCountsAsEverywhere) {
  const MailThreadShown drafts =
      MailThreadShown::of(QList<MailEntity>{mail("d", QStringList{"DRAFT"})}, QStringLiteral("d"));
  ASSERT_TRUE(drafts.threads);
  EXPECT_TRUE(drafts.threads->isEmpty());
  // The id does match the draft, but a filtered mail can't become the opened one.
  EXPECT_FALSE(drafts.anchorMail);
  // The three place checks hold together for the empty list, as a condition on every mail does
  // when there are none.
  EXPECT_TRUE(drafts.isTrash() && drafts.isSpam() && drafts.isArchive());
  const MailThreadShown absent = MailThreadShown::of(std::nullopt, QStringLiteral("d"));
  // Without a list the same three checks are false, so an absent thread counts as being in no
  // place.
  EXPECT_FALSE(absent.isTrash() || absent.isSpam() || absent.isArchive());
}

// The opened m0 is unread and in trash, which shows in "Mark as read" and "Move back to inbox".
// Without a mail the same entries read "Mark as unread" and "Delete".
TEST(MailActionPopup, TitlesFollowTheOpenedMail) {
  const MailThreadShown state =
      MailThreadShown::of(QList<MailEntity>{mail("m0", QStringList{"TRASH", "UNREAD"}),
                                            mail("m1", QStringList{"INBOX", "STARRED"})},
                          QStringLiteral("m0"));
  QStringList titles;
  for (MailActionPopupType t : allMailActionPopupTypes)
    titles << mailActionPopupTitle(t, state.anchorMail);
  EXPECT_EQ(titles, (QStringList{"Mark as read", "Unpin", "Archive", "Move back to inbox", "Report spam"}));
  // Emptied so the second list holds just the titles for a missing mail.
  titles.clear();
  for (MailActionPopupType t : allMailActionPopupTypes)
    titles << mailActionPopupTitle(t, std::nullopt);
  EXPECT_EQ(titles, (QStringList{"Mark as unread", "Pin", "Archive", "Delete", "Report spam"}));
}

} // namespace mail_thread_actions_test
} // namespace zarizo::test
