// A new user's mail is never lost on the way out of the compose window:
// Undo after Send, a draft reopened from the Draft label, the count of
// drafts, and a click below a quoted mail, with real keys and clicks.
#include "journey_world.h"

#include "components/controls/side_pane/side_pane.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/mail/presentation/mail_list_screen.h"

#include <QAccessible>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

namespace zarizo::test {
namespace {

class ComposeKeepJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  // The row of the mail whose subject this is, and the mail it shows.
  int rowIndexOf(const QString &subject) const {
    MailListScreen *list = window_->findChild<MailListScreen *>();
    if (!list)
      return -1;
    for (int i = 0; i < list->rows().size(); ++i)
      if (list->rows()[i].subject() == subject)
        return i < mailRows().size() ? i : -1;
    return -1;
  }
  QWidget *rowWith(const QString &subject) const {
    const int i = rowIndexOf(subject);
    return i < 0 ? nullptr : mailRows().value(i);
  }
  QString rowText(const QString &subject) const {
    const int i = rowIndexOf(subject);
    return i < 0 ? QString()
                 : window_->findChild<MailListScreen *>()->rows()[i].snippet().value_or(QString());
  }
  // Runs a script in the open window's body page and waits for its answer.
  QString inBody(const QString &script) {
    QPointer<MailEditScreen> screen = compose();
    if (!screen)
      return {};
    QString text;
    bool done = false;
    screen->editorController()->evaluateJavascriptWithResult(script,
                                                             [&](const QVariant &result, const QString &) {
                                                               text = result.toString();
                                                               done = true;
                                                             });
    waitFor([&] { return done; });
    return text.replace(QChar(0x00a0), QLatin1Char(' '));
  }
  QString bodyText() { return inBody(QStringLiteral("document.querySelector('.note-editable').innerText")); }
  bool bodyTakesKeys() {
    return waitFor([&] { return compose() && compose()->focusType() == ComposeFocus::body; }, 8000);
  }
  SidePane *labels() const { return window_->findChild<SidePane *>(QStringLiteral("MailSideBar")); }
  // The number the Draft label shows (none shown is 0), as a screen reader
  // reads it.
  int draftBadge() const {
    QWidget *tile = labels() ? labels()->tileFor(QStringLiteral("DRAFT")) : nullptr;
    if (!tile)
      return -1;
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    QList<QWidget *> all = tile->findChildren<QWidget *>();
    all.prepend(tile);
    for (QWidget *w : all)
      if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w))
        if (const QString d = a->text(QAccessible::Description); number.match(d).hasMatch())
          return d.toInt();
    return 0;
  }
  void openDraftLabel() {
    QWidget *label = labels() ? labels()->tileFor(QStringLiteral("DRAFT")) : nullptr;
    ASSERT_TRUE(seen(label)) << describe();
    click(label);
    ASSERT_TRUE(waitFor([&] { return MailListController::label() == QLatin1String("DRAFT"); })) << describe();
    settle(400);
  }
  // Opens a mail of the inbox (the first one unless told) and answers it.
  void replyToFirst(int row = 0) {
    ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
    click(mailRows().at(row));
    QWidget *reply = nullptr;
    ASSERT_TRUE(waitFor([&] {
      return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
    })) << describe();
    click(reply);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    ASSERT_TRUE(bodyTakesKeys()) << describe();
    settle(800);
  }
  QWidget *toastButton(const QString &text) const {
    return shown<QWidget>([&](QWidget *w) {
             return shownText(w) == text && qobject_cast<QAbstractButton *>(w) && !w->window()->isHidden();
           })
        .value(0);
  }
};

// Undo on "Mail sent" gives the reply back as it was typed, under its own
// title, and it is not sent.
TEST_F(ComposeKeepJourney, UndoAfterSendGivesTheReplyBackAsTyped) {
  openTab(TabType::mail);
  replyToFirst();
  const QString title = compose()->title();
  const QString subject = compose()->subject();
  const int recipients = int(compose()->to().size());
  ASSERT_GT(recipients, 0);
  type(QStringLiteral("Sounds good"));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Sounds good")); })) << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  QWidget *undo = nullptr;
  ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; })) << describe();
  click(undo);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << "Undo gave nothing back\n" << describe();
  EXPECT_EQ(compose()->title(), title);
  EXPECT_EQ(compose()->subject(), subject);
  EXPECT_EQ(int(compose()->to().size()), recipients);
  EXPECT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Sounds good")); }))
      << "the body reads: " << bodyText().toStdString();
  // The quote the reply answers came back with it.
  EXPECT_EQ(inBody(QStringLiteral("String(!!document.querySelector('.note-editable .gmail_quote'))")),
            QStringLiteral("true"));
  screenshot(QStringLiteral("compose-undo-send"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

// A sample draft edited after it was opened from the Draft label shows the
// edit in its row and opens with it again from the same row.
TEST_F(ComposeKeepJourney, ASampleDraftFromTheDraftLabelKeepsItsEdits) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  openDraftLabel();
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = rowWith(QStringLiteral("Offsite agenda"))) != nullptr; }))
      << describe();
  click(row);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("offsite agenda")); })) << describe();
  // The caret to the body's end, as a person's click there puts it.
  compose()->focusTo(ComposeFocus::body);
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(600);
  key(Qt::Key_End, Qt::ControlModifier);
  type(QStringLiteral(" Edited2"));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Edited2")); })) << describe();
  settle(600);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] {
    return rowText(QStringLiteral("Offsite agenda")).contains(QStringLiteral("Edited2"));
  })) << "the row reads: "
      << rowText(QStringLiteral("Offsite agenda")).toStdString();
  screenshot(QStringLiteral("compose-sample-draft-row"));
  ASSERT_TRUE(waitFor([&] { return (row = rowWith(QStringLiteral("Offsite agenda"))) != nullptr; }))
      << describe();
  click(row);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Edited2")); }))
      << "the body reads: " << bodyText().toStdString();
  settle(600);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

// The Draft label counts what its list holds: a mail saved as a draft on
// the way is counted, and leaves the count and the list once sent; a mail
// put aside (in the banner) is listed and counted once.
TEST_F(ComposeKeepJourney, TheDraftCountIsWhatTheDraftListHolds) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  const int before = draftBadge();
  ASSERT_GE(before, 1) << describe();

  // A new mail, saved as a draft on the way (Draft counts it), then sent.
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() == compose()->recipientField(ComposeFocus::to)->textField(); }))
      << describe();
  type(QStringLiteral("bob@example.com,"));
  key(Qt::Key_Tab);
  type(QStringLiteral("Sent one"));
  ASSERT_EQ(compose()->subject(), QStringLiteral("Sent one")) << describe();
  ASSERT_TRUE(waitFor([&] { return draftBadge() == before + 1; }, 8000))
      << "Draft shows " << draftBadge() << "\n"
      << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  // Past the undo window: the mail went, its draft with it.
  settle(6500);
  EXPECT_TRUE(waitFor([&] { return draftBadge() == before; }))
      << "Draft shows " << draftBadge() << ", was " << before << "\n"
      << describe();

  // A new mail put aside with Escape: in the banner, listed and counted.
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() == compose()->recipientField(ComposeFocus::to)->textField(); }))
      << describe();
  key(Qt::Key_Tab);
  type(QStringLiteral("Later"));
  ASSERT_EQ(compose()->subject(), QStringLiteral("Later")) << describe();
  settle(800);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  settle(600);
  openDraftLabel();
  EXPECT_TRUE(waitFor([&] { return int(mailRows().size()) == before + 1; }))
      << "the list holds " << mailRows().size() << " rows\n"
      << describe();
  EXPECT_TRUE(waitFor([&] { return draftBadge() == int(mailRows().size()); }))
      << "Draft shows " << draftBadge() << " for " << mailRows().size() << " rows\n"
      << describe();
  screenshot(QStringLiteral("compose-draft-count"));
}

// A click well below a reply's quote puts the caret on a new line after
// it: what is typed there is the user's, not the quoted mail's.
TEST_F(ComposeKeepJourney, AClickBelowTheQuoteTypesOutsideIt) {
  openTab(TabType::mail);
  replyToFirst();
  type(QStringLiteral("acv"));
  RichMailEditor *editor = compose()->editor();
  const QPoint below = editor->mapTo(window_.get(), QPoint(80, editor->height() - 30));
  ASSERT_TRUE(window_->rect().contains(below)) << describe();
  const int quoteBottom =
      inBody(
          QStringLiteral("String(document.querySelector('.note-editable').getBoundingClientRect().bottom)"))
          .toDouble() *
      editor->pageZoom();
  ASSERT_GT(editor->height() - 30, quoteBottom + 20) << "no room below the quote";
  click(below);
  type(QStringLiteral("XYZ"));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("XYZ")); })) << describe();
  const QString where =
      inBody(QStringLiteral("(function(){var ed=document.querySelector('.note-editable');"
                            "var w=document.createTreeWalker(ed,NodeFilter.SHOW_TEXT);var n;"
                            "while((n=w.nextNode()))if(n.nodeValue.indexOf('XYZ')>=0)"
                            "return n.parentElement.closest('blockquote, .gmail_quote')?'in the quote':"
                            "(n.nodeValue.trim()==='XYZ'?'a line of its own':'beside '+n.nodeValue);"
                            "return 'nowhere';})()"));
  EXPECT_EQ(where, QStringLiteral("a line of its own")) << bodyText().toStdString();
  screenshot(QStringLiteral("compose-click-below-quote"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

// A new user's first mail, a reply from Home's mail pane, taken back with
// Undo: the compose window comes back with the text, and the mail never
// goes, nor shows in the open thread. The Undo is clicked as a person
// clicks, held for a moment, while the toast still slides in.
TEST_F(ComposeKeepJourney, UndoOfAReplySentFromHomeTakesItBack) {
  openTab(TabType::home);
  click(byName(QStringLiteral("InboxFilter_Show all")));
  settle(400);
  key(Qt::Key_Down);
  QWidget *reply = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QWidget *w : window_->findChildren<QWidget *>(QStringLiteral("mail_detail_screen_Reply")))
      if (w->isVisible())
        reply = w;
    return reply != nullptr;
  })) << describe();
  // The reply row ends the card, below the pane's fold.
  for (QWidget *p = reply->parentWidget(); p; p = p->parentWidget())
    if (auto *area = qobject_cast<QScrollArea *>(p)) {
      area->ensureWidgetVisible(reply);
      break;
    }
  settle(400);
  ASSERT_TRUE(seen(reply)) << describe();
  click(reply);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << "Reply on Home opened nothing\n"
                                                             << describe();
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(800);
  type(QStringLiteral("Zebra words"));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Zebra words")); })) << describe();
  const QString title = compose()->title();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  QWidget *undo = nullptr;
  ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; })) << describe();
  // As soon as it shows, while it still slides in: pressed, held for a
  // moment as a person's click is, and let go.
  ASSERT_TRUE(waitFor([&] { return window_->rect().contains(centreOf(undo)); }, 3000)) << describe();
  const QPoint at = centreOf(undo);
  QTest::mouseMove(handle(), at);
  QTest::mousePress(handle(), Qt::LeftButton, {}, at);
  settle(140);
  QTest::mouseRelease(handle(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << "Undo gave nothing back\n" << describe();
  EXPECT_EQ(compose()->title(), title);
  EXPECT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Zebra words")); }))
      << "the body reads: " << bodyText().toStdString();
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  // Past the time the mail would have gone.
  settle(int(MailListController::sendDelayMs) + 1500);
  // The open thread shows no card of it.
  MailThreadListController *thread = mailActionServices().thread(TabType::home);
  ASSERT_NE(thread, nullptr);
  ASSERT_FALSE(thread->mails().isEmpty());
  for (const MailEntity &m : thread->mails())
    EXPECT_FALSE(m.html().value_or(QString()).contains(QStringLiteral("Zebra words")))
        << "the thread shows the mail taken back";
  openTab(TabType::mail);
  QWidget *sent = labels() ? labels()->tileFor(QStringLiteral("SENT")) : nullptr;
  ASSERT_TRUE(seen(sent)) << describe();
  click(sent);
  ASSERT_TRUE(waitFor([&] { return MailListController::label() == QLatin1String("SENT"); })) << describe();
  settle(800);
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->rows().isEmpty()) << describe();
  for (const MailEntity &m : list->rows())
    EXPECT_FALSE(m.snippet().value_or(QString()).contains(QStringLiteral("Zebra words")))
        << "the mail went out after its Undo";
  screenshot(QStringLiteral("compose-undo-from-home"));
}

} // namespace
} // namespace zarizo::test
