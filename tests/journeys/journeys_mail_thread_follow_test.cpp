// The open thread and the list follow what the user just did to a mail:
// a reply's draft thrown away leaves the thread at once, and a thread that
// moved to the top on a reply is where the next arrow key starts.
#include "journey_world.h"

#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/mail/presentation/mail_list_screen.h"

#include <QAccessible>

namespace zarizo::test {
namespace {

class MailThreadFollowJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  static QString readOut(QWidget *row) {
    QAccessibleInterface *a = row ? QAccessible::queryAccessibleInterface(row) : nullptr;
    return a ? a->text(QAccessible::Name).simplified() : QString();
  }
  QWidget *rowReading(const QString &part) const {
    for (QWidget *row : mailRows())
      if (readOut(row).contains(part))
        return row;
    return nullptr;
  }
  // The messages the open thread shows, one card (open or folded) each.
  int shownMessages() const {
    return int(shown<QWidget>([](QWidget *w) {
                 return w->objectName().startsWith(QLatin1String("mail_details_screen_expanded:")) ||
                        w->objectName().startsWith(QLatin1String("mail_details_screen_collapsed:"));
               }).size());
  }
  QAbstractButton *toastButton(const QString &text) const {
    for (QAbstractButton *b : window_->findChildren<QAbstractButton *>())
      if (b->isVisible() && b->text() == text && window_->rect().contains(centreOf(b)))
        return b;
    return nullptr;
  }
  bool bodyTakesKeys() {
    return waitFor([&] { return compose() && compose()->focusType() == ComposeFocus::body; }, 10000);
  }
  bool bodyHolds(const QString &words) {
    return waitFor([&] { return compose() && compose()->editorHtml().value_or(QString()).contains(words); });
  }
  void openMail(const QString &subject) {
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = rowReading(subject)) != nullptr; })) << describe();
    click(row);
    ASSERT_TRUE(waitFor([&] { return seen(byName(QStringLiteral("mail_detail_screen_Reply"))); }))
        << describe();
    settle(400);
  }
};

// A reply sent, taken back with Undo, saved as a draft and then discarded:
// the thread shows its own messages only, at once, also after the discard
// is taken back and the window closed again.
TEST_F(MailThreadFollowJourney, ADiscardedReplyDraftLeavesTheOpenThreadAtOnce) {
  openTab(TabType::mail);
  openMail(QStringLiteral("Your invoice is ready"));
  if (HasFatalFailure())
    return;
  const int messages = shownMessages();
  ASSERT_GT(messages, 0) << describe();
  click(byName(QStringLiteral("mail_detail_screen_Reply")));
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(500);
  type(QStringLiteral("Fourth."));
  ASSERT_TRUE(bodyHolds(QStringLiteral("Fourth."))) << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  QAbstractButton *undo = nullptr;
  ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; })) << describe();
  click(undo);
  ASSERT_TRUE(bodyTakesKeys()) << "Undo of the send gave nothing back\n" << describe();
  settle(300);
  key(Qt::Key_End, Qt::ControlModifier);
  type(QStringLiteral(" More."));
  ASSERT_TRUE(bodyHolds(QStringLiteral("More."))) << describe();
  QWidget *discard = nullptr;
  ASSERT_TRUE(waitFor([&] { return seen(discard = byName(QStringLiteral("composeDiscard"))); }, 10000))
      << describe();
  EXPECT_EQ(shownMessages(), messages) << "a draft shows as a message\n" << describe();
  click(discard);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  settle(300);
  EXPECT_EQ(shownMessages(), messages) << "the discarded draft still shows\n" << describe();
  screenshot(QStringLiteral("mail-thread-after-discard"));
  ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; })) << describe();
  click(undo);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(bodyHolds(QStringLiteral("More."))) << describe();
  click(byName(QStringLiteral("composeClose")));
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  settle(1000);
  EXPECT_EQ(shownMessages(), messages) << describe();
}

// A reply sent from the open thread moves its row to the top once it is
// filed; the thread stays open there, and Down opens the row below it,
// not the one below where it stood before.
TEST_F(MailThreadFollowJourney, DownAfterAReplyMovedTheThreadUpStartsFromItsNewRow) {
  openTab(TabType::mail);
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  const QString subject = QStringLiteral("Quarterly budget review");
  const auto rowIndex = [&]() -> int {
    for (int i = 0; i < list->rows().size(); ++i)
      if (list->rows()[i].subject().value_or(QString()) == subject)
        return i;
    return -1;
  };
  openMail(subject);
  if (HasFatalFailure())
    return;
  ASSERT_GT(rowIndex(), 1) << "the mail starts further down";
  const QString open = list->selectedItemId().value_or(QString());
  click(byName(QStringLiteral("mail_detail_screen_Reply")));
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(500);
  type(QStringLiteral("Works for me."));
  ASSERT_TRUE(bodyHolds(QStringLiteral("Works for me."))) << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  // Filed once the undo window has passed: the thread is the newest.
  ASSERT_TRUE(waitFor([&] { return rowIndex() == 0; }, 20000)) << describe();
  settle(600);
  ASSERT_TRUE(seen(byName(QStringLiteral("mail_detail_screen_Reply")))) << "the thread stays open\n"
                                                                        << describe();
  ASSERT_EQ(list->selectedItemId(), list->rows()[0].id()) << describe();
  const std::optional<QString> below = list->rows()[1].id();
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == below; }))
      << "Down opened row " << list->selectedItemId().value_or(QString()).toStdString() << " (the thread was "
      << open.toStdString() << ")\n"
      << describe();
  screenshot(QStringLiteral("mail-down-after-reply"));
}

} // namespace
} // namespace zarizo::test
