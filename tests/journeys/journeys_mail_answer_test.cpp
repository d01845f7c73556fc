// A new user answers mails from the places a thread is shown: Home's linked
// view, and the mail tab's thread by its one-letter keys.
#include "journey_world.h"

#include "components/controls/keyboard/keyboard_shortcut.h"
#include "features/inbox/presentation/inbox_list_model.h"
#include "features/inbox/presentation/inbox_list_screen.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/mail_list_screen.h"

#include <QAccessible>

#include <map>

namespace zarizo::test {
namespace {

class MailAnswerJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QWidget *mailRow(const QString &part) const {
    for (QWidget *row :
         shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }))
      if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
          a && a->text(QAccessible::Name).contains(part))
        return row;
    return nullptr;
  }
  // Every mail the Inbox lists, with its labels: what a stray key would
  // change (a pin, an archive).
  std::map<QString, QStringList> inboxLabels() const {
    std::map<QString, QStringList> labels;
    if (auto *list = window_->findChild<MailListScreen *>())
      for (const MailEntity &mail : list->rows())
        labels[mail.threadId().value_or(QString())] = mail.labelIds().value_or(QStringList());
    return labels;
  }
  // Opens the thread of the row, with the caret nowhere but the window.
  void openThread(const QString &subject) {
    openTab(TabType::mail);
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = mailRow(subject)) != nullptr; })) << describe();
    click(row);
    ASSERT_TRUE(waitFor([&] { return seen(byName(QStringLiteral("mail_detail_screen_Reply"))); }))
        << describe();
    ASSERT_EQ(KeyboardShortcut::textInputHasFocus(), false) << describe();
  }
  bool bodyReads(const QString &text) {
    return waitFor([&] { return compose() && compose()->editorHtml().value_or(QString()).contains(text); },
                   10000);
  }
};

// The linked view of a mail in Home answers as the mail tab's does.
TEST_F(MailAnswerJourney, HomesLinkedMailViewRepliesAndForwards) {
  auto *inbox = window_->findChild<InboxListScreen *>();
  ASSERT_TRUE(waitFor([&] { return (inbox = window_->findChild<InboxListScreen *>()) != nullptr; }));
  click(byName(QStringLiteral("InboxFilter_Show all")));
  ASSERT_TRUE(waitFor([&] { return !inbox->model().navigationInboxes().empty(); })) << describe();
  // Down walks the rows; the first mail among them opens its linked view.
  for (std::size_t i = 0; i < inbox->model().navigationInboxes().size(); ++i) {
    key(Qt::Key_Down);
    waitFor([&] { return inbox->model().openedInbox().has_value(); }, 2000);
    if (inbox->model().openedInbox() && inbox->model().openedInbox()->linkedMail)
      break;
  }
  ASSERT_TRUE(inbox->model().openedInbox() && inbox->model().openedInbox()->linkedMail) << describe();

  for (const QString &button :
       {QStringLiteral("mail_detail_screen_Reply"), QStringLiteral("mail_detail_screen_Forward")}) {
    QWidget *b = nullptr;
    ASSERT_TRUE(waitFor([&] { return seen(b = byName(button)); })) << describe();
    click(b);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; }))
        << button.toStdString() << " opens the compose window\n"
        << describe();
    const QString title = compose()->title();
    EXPECT_TRUE(title.startsWith(button.endsWith(QLatin1String("Reply")) ? QStringLiteral("Reply")
                                                                         : QStringLiteral("Forward")))
        << title.toStdString();
    screenshot(QStringLiteral("home-linked-") + button.section(QLatin1Char('_'), -1));
    // Closed with its button: the next one starts afresh.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  }
}

// R, A and F are the thread's answers; the reply typed after R is the
// reply's text, not the list's commands.
TEST_F(MailAnswerJourney, TheThreadsAnswerKeysOpenTheComposeWindowAndItsTextStaysThere) {
  openThread(QStringLiteral("Design review moved to 3 PM"));
  if (HasFatalFailure())
    return;
  const std::map<QString, QStringList> before = inboxLabels();
  ASSERT_FALSE(before.empty());
  type(QStringLiteral("r"));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << "R opens the reply\n" << describe();
  EXPECT_TRUE(compose()->title().startsWith(QStringLiteral("Reply"))) << compose()->title().toStdString();
  // Once the body takes the keys (keys typed while it opens are the opening's
  // own matter).
  ASSERT_TRUE(waitFor([&] { return compose() && compose()->focusType() == ComposeFocus::body; }, 10000))
      << describe();
  settle(500);
  type(QStringLiteral("Sure Dana, see you at 3."));
  EXPECT_TRUE(bodyReads(QStringLiteral("see you at 3."))) << describe();
  EXPECT_EQ(inboxLabels(), before) << "no letter of the reply pinned or archived a mail";
  screenshot(QStringLiteral("thread-r-reply"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();

  // F forwards.
  openThread(QStringLiteral("Your invoice is ready"));
  if (HasFatalFailure())
    return;
  type(QStringLiteral("f"));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << "F opens the forward\n" << describe();
  EXPECT_TRUE(compose()->title().startsWith(QStringLiteral("Forward"))) << compose()->title().toStdString();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

} // namespace
} // namespace zarizo::test
