// A new user's drafts are never lost: a reply put aside is listed under
// Draft and opens again as that reply, a discarded draft comes back with
// Undo, recipients that are no address stay in the draft, and a toast's
// Undo stays within reach while drafts wait in the banner. Real keys and
// clicks only.
#include "journey_world.h"

#include "components/controls/side_pane/side_pane.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/mail/presentation/mail_list_screen.h"

#include <QPushButton>

namespace zarizo::test {
namespace {

class DraftKeepJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  QWidget *rowWith(const QString &subject) const {
    MailListScreen *list = window_->findChild<MailListScreen *>();
    if (!list)
      return nullptr;
    const QList<QWidget *> rows = mailRows();
    for (int i = 0; i < list->rows().size() && i < rows.size(); ++i)
      if (list->rows()[i].subject() == subject)
        return rows[i];
    return nullptr;
  }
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
  void openLabel(const char *id) {
    auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
    QWidget *label = side ? side->tileFor(QString::fromLatin1(id)) : nullptr;
    ASSERT_TRUE(seen(label)) << describe();
    click(label);
    ASSERT_TRUE(waitFor([&] { return MailListController::label() == QLatin1String(id); })) << describe();
    settle(400);
  }
  QPushButton *bannerEntry(const QString &title) const {
    return shown<QPushButton>([&](QPushButton *b) {
             return b->objectName() == QLatin1String("draftOpen") && b->text().contains(title);
           })
        .value(0);
  }
  // A toast's button, also one that something covers.
  QAbstractButton *toastButton(const QString &text) const {
    for (QAbstractButton *b : window_->findChildren<QAbstractButton *>())
      if (b->isVisible() && b->text() == text && window_->rect().contains(centreOf(b)))
        return b;
    return nullptr;
  }
  // A new mail with this subject, put aside in the banner with Escape.
  void putAside(const QString &subject) {
    click(byName(QStringLiteral("mailMainButton")));
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] {
      return focused() == compose()->recipientField(ComposeFocus::to)->textField();
    })) << describe();
    key(Qt::Key_Tab);
    type(subject);
    ASSERT_EQ(compose()->subject(), subject) << describe();
    settle(800);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] { return bannerEntry(subject) != nullptr; })) << describe();
  }
  // Whether a click at the centre of w reaches w itself (nothing covers it).
  bool reachable(const QWidget *w) const {
    const QPoint at = centreOf(w);
    const QWidget *hit = window_->childAt(at);
    return hit && (hit == w || w->isAncestorOf(hit));
  }
};

// A reply closed with Escape is listed under Draft, and its row opens it
// again as that reply: its title, subject, text and the quote it answers.
// One reply per sample account.
TEST_F(DraftKeepJourney, AReplyPutAsideIsListedUnderDraftAndOpensAgainAsThatReply) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  for (const MailEntityType account : {MailEntityType::microsoft, MailEntityType::google}) {
    SCOPED_TRACE(account == MailEntityType::google ? "gmail" : "outlook");
    openLabel("INBOX");
    MailListScreen *list = window_->findChild<MailListScreen *>();
    ASSERT_NE(list, nullptr);
    int at = -1;
    for (int i = 0; i < list->rows().size() && i < mailRows().size() && at < 0; ++i)
      if (list->rows()[i].type() == account)
        at = i;
    ASSERT_GE(at, 0) << describe();
    click(mailRows().at(at));
    QWidget *reply = nullptr;
    ASSERT_TRUE(waitFor([&] {
      return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
    })) << describe();
    click(reply);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    ASSERT_TRUE(bodyTakesKeys()) << describe();
    settle(800);
    const QString title = compose()->title();
    const QString subject = compose()->subject();
    ASSERT_TRUE(subject.startsWith(QLatin1String("Re:"))) << subject.toStdString();
    type(QStringLiteral("Count me in"));
    ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Count me in")); })) << describe();
    settle(800);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();

    openLabel("DRAFT");
    QWidget *row = nullptr;
    EXPECT_TRUE(waitFor([&] { return (row = rowWith(subject)) != nullptr; }))
        << "no row " << subject.toStdString() << " under Draft\n"
        << describe();
    screenshot(QStringLiteral("draft-keep-reply-row"));
    ASSERT_NE(row, nullptr);
    click(row);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    EXPECT_EQ(compose()->title(), title);
    EXPECT_EQ(compose()->subject(), subject);
    EXPECT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Count me in")); }))
        << "the body reads: " << bodyText().toStdString();
    EXPECT_EQ(inBody(QStringLiteral("String(!!document.querySelector('.note-editable .gmail_quote'))")),
              QStringLiteral("true"));
    screenshot(QStringLiteral("draft-keep-reply-reopened"));
    settle(600);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  }
}

// A sample draft edited, put aside, opened again from the banner and
// discarded there comes back with the toast's Undo, while another draft
// waits in the banner: the window opens with the edit, and once closed the
// draft is listed under Draft again.
TEST_F(DraftKeepJourney, UndoBringsADiscardedSampleDraftBack) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  putAside(QStringLiteral("Kept aside"));
  openLabel("DRAFT");
  const int drafts = int(mailRows().size());
  const QString subject = QStringLiteral("Offsite agenda");
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = rowWith(subject)) != nullptr; })) << describe();
  click(row);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("offsite agenda")); })) << describe();
  compose()->focusTo(ComposeFocus::body);
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(600);
  key(Qt::Key_End, Qt::ControlModifier);
  type(QStringLiteral(" Edited2"));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Edited2")); })) << describe();
  settle(600);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  QPushButton *entry = nullptr;
  ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(subject)) != nullptr; })) << describe();
  click(entry);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Edited2")); })) << describe();
  settle(600);

  QWidget *discard = nullptr;
  ASSERT_TRUE(waitFor([&] { return (discard = byName(QStringLiteral("composeDiscard"))) != nullptr; }))
      << describe();
  click(discard);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return rowWith(subject) == nullptr; })) << describe();
  QAbstractButton *undo = nullptr;
  ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; })) << describe();
  click(undo);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << "Undo gave nothing back\n" << describe();
  EXPECT_EQ(compose()->subject(), subject);
  EXPECT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Edited2")); }))
      << "the body reads: " << bodyText().toStdString();
  settle(600);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return rowWith(subject) != nullptr; })) << "the draft is not listed again\n"
                                                                    << describe();
  EXPECT_EQ(int(mailRows().size()), drafts) << describe();
  screenshot(QStringLiteral("draft-keep-undo-discard"));
}

// Recipients that are no address stay in the draft as typed when the
// window closes with Escape, next to the one that is, in the banner's
// draft and in the Draft list's.
TEST_F(DraftKeepJourney, RecipientsThatAreNoAddressStayInTheDraft) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() == compose()->recipientField(ComposeFocus::to)->textField(); }))
      << describe();
  type(QStringLiteral("dan@x.example,"));
  type(QStringLiteral("dana"));
  key(Qt::Key_Return);
  type(QStringLiteral("notanemail,"));
  const QStringList typed{QStringLiteral("dan@x.example"), QStringLiteral("dana"),
                          QStringLiteral("notanemail")};
  const auto recipients = [this] {
    QStringList out;
    if (compose())
      for (const MailUserEntity &u : compose()->to())
        out << u.address;
    return out;
  };
  ASSERT_EQ(recipients(), typed) << describe();
  key(Qt::Key_Tab);
  type(QStringLiteral("Crew"));
  key(Qt::Key_Tab);
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  type(QStringLiteral("Who comes"));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Who comes")); })) << describe();
  settle(800);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();

  QPushButton *entry = nullptr;
  ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(QStringLiteral("Crew"))) != nullptr; }))
      << describe();
  settle(600);
  click(entry);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  EXPECT_EQ(recipients(), typed) << "from the banner";
  settle(600);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();

  openLabel("DRAFT");
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = rowWith(QStringLiteral("Crew"))) != nullptr; })) << describe();
  click(row);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  EXPECT_EQ(recipients(), typed) << "from the Draft list";
  screenshot(QStringLiteral("draft-keep-odd-recipients"));
  settle(600);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

// With drafts waiting in the banner, a toast's Undo can still be clicked,
// and so can the banner's entries.
TEST_F(DraftKeepJourney, AToastsUndoStaysWithinReachOfTheDraftBanner) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  putAside(QStringLiteral("First aside"));
  putAside(QStringLiteral("Second aside"));
  // The open mail archived by its key: the toast offers Undo.
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  const int rows = int(list->rows().size());
  click(mailRows().at(0));
  settle(300);
  key(Qt::Key_E);
  ASSERT_TRUE(waitFor([&] { return int(list->rows().size()) == rows - 1; })) << describe();
  QAbstractButton *undo = nullptr;
  ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; })) << describe();
  settle(700); // the toast has slid in
  screenshot(QStringLiteral("draft-keep-toast-over-banner"));
  EXPECT_TRUE(reachable(undo)) << "the Undo button is covered by " << describe();
  for (const char *title : {"First aside", "Second aside"}) {
    QPushButton *entry = bannerEntry(QString::fromLatin1(title));
    ASSERT_NE(entry, nullptr) << title;
    EXPECT_TRUE(reachable(entry)) << title << " is covered";
  }
  // And the Undo takes effect.
  click(undo);
  EXPECT_TRUE(waitFor([&] { return int(list->rows().size()) == rows; })) << describe();
}

} // namespace
} // namespace zarizo::test
