// A new user answers a mail of the Inbox: once the reply went out, the
// conversation's row is the reply's, as a mail client shows it.
#include "journey_world.h"

#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/mail/presentation/mail_list_screen.h"

#include <QAccessible>

#include <memory>
#include <utility>

namespace zarizo::test {
namespace {

class MailReplyRowJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  // The row as a screen reader reads it: sender, count, subject, preview, time.
  static QString readOut(QWidget *row) {
    QAccessibleInterface *a = row ? QAccessible::queryAccessibleInterface(row) : nullptr;
    // A preview keeps two spaces for each run of blanks.
    return a ? a->text(QAccessible::Name).simplified() : QString();
  }
  QWidget *rowReading(const QString &part) const {
    for (QWidget *row : mailRows())
      if (readOut(row).contains(part))
        return row;
    return nullptr;
  }
  // The page itself has the caret: keys sent now are the body's.
  bool bodyHasTheCaret() {
    return waitFor(
        [&] {
          QPointer<MailEditScreen> screen = compose();
          if (!screen)
            return false;
          // The answer may come after this wait gave up: it owns its flags.
          auto answer = std::make_shared<std::pair<bool, bool>>(false, false);
          screen->editorController()->evaluateJavascriptWithResult(
              QStringLiteral("document.hasFocus() && document.activeElement === "
                             "document.querySelector('.note-editable')"),
              [answer](const QVariant &result, const QString &) {
                *answer = {true, result.toBool()};
              });
          waitFor([&] { return answer->first || !screen; });
          return answer->second;
        },
        10000);
  }
};

TEST_F(MailReplyRowJourney, ASentReplyPutsItsTimeAndTextOnTheInboxRow) {
  openTab(TabType::mail);
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = rowReading(QStringLiteral("Design review notes"))) != nullptr; }))
      << describe();
  const QString before = readOut(row);
  ASSERT_FALSE(before.contains(QStringLiteral("first reply")));
  click(row);
  QWidget *reply = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
  })) << describe();
  click(reply);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(bodyHasTheCaret()) << describe();
  type(QStringLiteral("first reply"));
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();

  // Once the undo window has passed, the reply is filed, and the row of its
  // conversation reads it: its text and the time it went out.
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  QString now;
  EXPECT_TRUE(waitFor(
      [&] {
        row = rowReading(QStringLiteral("Design review notes"));
        now = readOut(row);
        return now.contains(QStringLiteral("first reply"));
      },
      20000))
      << "the row reads: " << now.toStdString() << "\n"
      << describe();
  ASSERT_NE(row, nullptr);
  for (const MailEntity &mail : list->rows())
    if (mail.subject().value_or(QString()).contains(QStringLiteral("Design review notes"))) {
      EXPECT_EQ(mail.latest().id(), mail.threads()->last().id()) << "the reply is the thread's newest";
      const QString time = mail.latest().getDateString(Clock::instance().now()).value_or(QString());
      EXPECT_TRUE(now.endsWith(time)) << now.toStdString() << " ends not with " << time.toStdString();
      EXPECT_FALSE(before.endsWith(time)) << "the time moved to the reply's";
    }
  EXPECT_EQ(
      list->rows().front().subject().value_or(QString()).contains(QStringLiteral("Design review notes")),
      true)
      << "the answered conversation is the newest";
  screenshot(QStringLiteral("mail-reply-row"));
}

// The page tells its content a moment after each key; words it has not
// told yet when Send is pressed still go out.
TEST_F(MailReplyRowJourney, TheWordsTypedJustBeforeSendGoOut) {
  openTab(TabType::mail);
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = rowReading(QStringLiteral("Design review notes"))) != nullptr; }))
      << describe();
  click(row);
  QWidget *reply = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
  })) << describe();
  click(reply);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(bodyHasTheCaret()) << describe();
  type(QStringLiteral("Will bring them"));
  settle(500);
  // Words the page holds but has not told yet, as after keys typed the
  // moment before the click.
  bool added = false;
  compose()->editorController()->evaluateJavascriptWithResult(
      QStringLiteral("(function(){var p=document.querySelector('.note-editable p');"
                     "p.appendChild(document.createTextNode(' tomorrow morning'));return true;})()"),
      [&](const QVariant &result, const QString &) { added = result.toBool(); });
  ASSERT_TRUE(waitFor([&] { return added; })) << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  QString now;
  EXPECT_TRUE(waitFor(
      [&] {
        now = readOut(rowReading(QStringLiteral("Design review notes")));
        return now.contains(QStringLiteral("Will bring them")) &&
               now.contains(QStringLiteral("tomorrow morning"));
      },
      20000))
      << "the row reads: " << now.toStdString() << "\n"
      << describe();
}

} // namespace
} // namespace zarizo::test
