// What a user takes back or puts aside in mail is given back whole: a
// discarded draft comes back with Undo exactly as it was (a reply still
// answers its mail), and the banner of drafts put aside never covers
// another screen's controls or a dialog. Real keys and clicks only.
#include "journey_world.h"

#include "components/controls/side_pane/side_pane.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/inbox/presentation/inbox_list_screen.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/presentation/compose/mail_draft_list.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"
#include "shell/main_screen/desktop_scaffold.h"

#include <QPushButton>

namespace zarizo::test {
namespace {

// Puts drafts aside, discards them and brings them back through the window's own keys and clicks,
// then checks that what returns equals what was written. The fixture finds widgets afresh on each
// call instead of storing them, so its lookups can sit inside waits while windows open, close and
// rebuild. The draft tests go through the compose window, the banner entry and the Draft list, and
// the first one takes a snapshot before closing and compares each reopened window with it.
// Anything read from a compose window has to be read while it is open, since the helpers return
// empty values once it is closed.
class MailUndoJourney : public Journey {
protected:
  // Null covers a window that was never made, one that is closed and one that is not in view. The
  // tests can therefore wait on `compose() == nullptr` for a close without depending on the widget
  // being deleted.
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  // Row widgets all share one object name, so the subject is looked up in the list's data and the
  // widget at the same index is returned. This relies on both lists running in the same order from
  // the first row. With 20 rows of data and 12 shown widgets the loop stops after index 11, and a
  // mail further down gives null. Of two mails with the same subject, the upper one is returned.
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
  // Returns the text as rendered, without markup. An empty string can mean an empty body or no
  // compose window, so callers look for the words they typed and do not test for emptiness.
  QString bodyText() {
    QPointer<MailEditScreen> screen = compose();
    if (!screen)
      return {};
    QString text;
    bool done = false;
    screen->editorController()->evaluateJavascriptWithResult(
        QStringLiteral("document.querySelector('.note-editable').innerText"),
        [&](const QVariant &result, const QString &) {
          text = result.toString();
          done = true;
        });
    waitFor([&] { return done; });
    // An editable web page may hold typed spaces as no-break spaces. Without this replacement a
    // search for "Paid it thanks" could fail on text that looks identical.
    return text.replace(QChar(0x00a0), QLatin1Char(' '));
  }
  // Keys go to whatever has the focus, so typing before the body holds it would put the words into
  // another field.
  bool bodyTakesKeys() {
    return waitFor([&] { return compose() && compose()->focusType() == ComposeFocus::body; }, 8000);
  }
  void openLabel(const char *id) {
    auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
    QWidget *label = side ? side->tileFor(QString::fromLatin1(id)) : nullptr;
    ASSERT_TRUE(seen(label)) << describe();
    click(label);
    // This waits for the controller's label, not for the rows, so the pause after it gives the
    // list time to catch up before callers read or count them.
    ASSERT_TRUE(waitFor([&] { return MailListController::label() == QLatin1String(id); })) << describe();
    settle(400);
  }
  // isVisible() also holds for a widget lying outside the window's edges, so the centre has to be
  // inside as well for a click to land. The match is by text alone: any visible button with that
  // caption qualifies.
  QAbstractButton *toastButton(const QString &text) const {
    for (QAbstractButton *b : window_->findChildren<QAbstractButton *>())
      if (b->isVisible() && b->text() == text && window_->rect().contains(centreOf(b)))
        return b;
    return nullptr;
  }
  // Entries share one object name, so the title tells them apart. The first match wins, and
  // value(0) turns an empty list into null instead of failing, which lets callers poll until the
  // entry appears.
  QPushButton *bannerEntry(const QString &title) const {
    return shown<QPushButton>([&](QPushButton *b) {
             return b->objectName() == QLatin1String("draftOpen") && b->text().contains(title);
           })
        .value(0);
  }
  // Screen coordinates let widgets with different parents be compared directly.
  QRect globalRect(const QWidget *w) const { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
  // Whether a click at the centre of w reaches w itself (nothing covers it).
  bool reachable(const QWidget *w) const {
    // childAt() gives the topmost visible child at that point, which may be a label or icon inside
    // w, so descendants of w count as w. Anything else there, such as a dialog's overlay, means w
    // is covered.
    const QWidget *hit = window_->childAt(centreOf(w));
    return hit && (hit == w || w->isAncestorOf(hit));
  }
  // What the window holds, as the user would check it.
  struct Held {
    QString title, subject;
    QStringList to;
    std::optional<QString> threadId, inReplyTo;
  };
  Held held() const {
    Held h;
    MailEditScreen *c = compose();
    if (!c)
      return h;
    h.title = c->title();
    h.subject = c->subject();
    // Addresses alone are kept, so a changed display name does not count as a difference, while a
    // changed order of recipients does.
    for (const MailUserEntity &u : c->to())
      h.to << u.address;
    const MailEditValues v = c->currentValues();
    h.threadId = v.threadId;
    h.inReplyTo = v.inReplyTo;
    return h;
  }
  // Uses EXPECT throughout, so one run reports each field that differs, and `where` tells at which
  // stage of the journey it happened.
  void expectSame(const Held &got, const Held &want, const char *where) {
    EXPECT_EQ(got.title, want.title) << where;
    EXPECT_EQ(got.subject, want.subject) << where;
    EXPECT_EQ(got.to, want.to) << where;
    // A new mail is given its own thread when first saved.
    if (want.threadId) {
      EXPECT_EQ(got.threadId, want.threadId) << where;
    }
    // Compared even when the wanted value is empty: a draft that answered no mail must not come
    // back answering one.
    EXPECT_EQ(got.inReplyTo, want.inReplyTo) << where;
  }
};

// A reply, a forward and a new mail, each put aside, opened again from the
// Draft list and discarded there: Undo gives back that very mail (title,
// recipients, subject, text, the thread and the mail it answers), and
// closing it lists it under Draft again.
TEST_F(MailUndoJourney, UndoOfADiscardedDraftGivesBackThatVeryDraft) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  const struct {
    const char *name;
    const char *mail;   // the inbox mail opened first
    const char *button; // on the open mail, or none for a new mail
    // Typed into the body and later searched for there, so the words must not occur in the mail
    // being quoted, or the search would succeed without them.
    const char *words;
  } cases[] = {
      {"reply", "Your invoice is ready", "mail_detail_screen_Reply", "Paid it thanks"},
      {"Outlook reply", "Benefits enrolment closes soon", "mail_detail_screen_Reply", "Enrolled today"},
      {"forward", "Your invoice is ready", "mail_detail_screen_Forward", "See below"},
      {"new mail", "Your invoice is ready", nullptr, "Fresh words"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The case before ended in the Draft list, so each one goes back to the inbox to find its
    // mail.
    openLabel("INBOX");
    QWidget *invoice = nullptr;
    ASSERT_TRUE(waitFor([&] { return (invoice = rowWith(QString::fromLatin1(c.mail))) != nullptr; }))
        << describe();
    click(invoice);
    settle(800);
    if (c.button) {
      QWidget *button = nullptr;
      ASSERT_TRUE(waitFor([&] { return (button = byName(QString::fromLatin1(c.button))) != nullptr; }))
          << describe();
      click(button);
      ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
      // The branch follows the recipients the window really has, not the case's name. With a
      // recipient filled in, as in a reply, the body is expected to take the focus; without one,
      // as in a forward, To comes first and needs an address.
      if (!compose()->to().isEmpty()) {
        ASSERT_TRUE(bodyTakesKeys()) << describe();
      } else {
        ASSERT_TRUE(waitFor([&] {
          return focused() == compose()->recipientField(ComposeFocus::to)->textField();
        })) << describe();
        type(QStringLiteral("kim@x.example,"));
        compose()->focusTo(ComposeFocus::body);
        ASSERT_TRUE(bodyTakesKeys()) << describe();
      }
    } else {
      click(byName(QStringLiteral("mailMainButton")));
      ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
      ASSERT_TRUE(waitFor([&] {
        return focused() == compose()->recipientField(ComposeFocus::to)->textField();
      })) << describe();
      // The comma ends the address. The two Tabs then lead from To to the subject and from there
      // to the body.
      type(QStringLiteral("kim@x.example,"));
      key(Qt::Key_Tab);
      type(QStringLiteral("Lunch plan"));
      key(Qt::Key_Tab);
      ASSERT_TRUE(bodyTakesKeys()) << describe();
    }
    settle(600);
    type(QString::fromLatin1(c.words));
    ASSERT_TRUE(waitFor([&] { return bodyText().contains(QString::fromLatin1(c.words)); })) << describe();
    // The reference for both later comparisons. It has to be taken before Escape, because held()
    // returns an empty record once the window is closed.
    const Held first = held();
    // QByteArray compares the characters, where two plain `const char *` would compare as
    // pointers. "Outlook reply" does not match, so that case is not required to carry the header.
    if (QByteArray(c.name) == "reply") {
      // A Gmail reply names the mail it answers in its headers.
      ASSERT_TRUE(first.inReplyTo.has_value()) << "a reply answers its mail";
    }
    settle(800);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();

    openLabel("DRAFT");
    // Counted while the draft is listed and before it is discarded. With 3 rows here, the discard
    // leaves 2 and Undo followed by closing must give 3 again: 2 would mean a lost draft, 4 a
    // duplicate.
    const int drafts = int(mailRows().size());
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = rowWith(first.subject)) != nullptr; })) << describe();
    click(row);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] { return bodyText().contains(QString::fromLatin1(c.words)); })) << describe();
    // Checked before the discard so that anything lost by saving and reopening shows up here and
    // is not blamed on Undo.
    expectSame(held(), first, "opened from Draft");
    settle(600);

    QWidget *discard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (discard = byName(QStringLiteral("composeDiscard"))) != nullptr; }))
        << describe();
    click(discard);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    QAbstractButton *undo = nullptr;
    ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; }))
        << describe();
    settle(600);
    click(undo);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << "Undo gave nothing back\n" << describe();
    EXPECT_TRUE(waitFor([&] { return bodyText().contains(QString::fromLatin1(c.words)); }))
        << "the body reads: " << bodyText().toStdString();
    expectSame(held(), first, "after Undo");
    screenshot(QStringLiteral("mail-undo-discard-") +
               QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    settle(600);
    // Escape puts the restored draft aside instead of discarding it, which is what should list it
    // again.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    EXPECT_TRUE(waitFor([&] { return rowWith(first.subject) != nullptr; })) << "not listed again\n"
                                                                            << describe();
    EXPECT_EQ(int(mailRows().size()), drafts) << describe();
    // The next case starts without this draft in the way.
    if (QWidget *again = rowWith(first.subject)) {
      click(again);
      ASSERT_TRUE(waitFor([&] { return (discard = byName(QStringLiteral("composeDiscard"))) != nullptr; }));
      settle(600);
      click(discard);
      ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    }
  }
}

// A draft put aside waits in the corner on every tab without covering the
// tab's own controls (the chat's composer and its send button among them),
// and a dialog lies over it: its entry takes no click while the dialog is
// open.
TEST_F(MailUndoJourney, TheDraftBannerCoversNoScreenAndLiesUnderDialogs) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() == compose()->recipientField(ComposeFocus::to)->textField(); }))
      << describe();
  // Tab leaves To empty and moves to the subject, whose text becomes the title by which the banner
  // entry is found.
  key(Qt::Key_Tab);
  type(QStringLiteral("Aside for later"));
  settle(800);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  QPushButton *entry = nullptr;
  ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(QStringLiteral("Aside for later"))) != nullptr; }))
      << describe();

  auto *scaffold = window_->findChild<DesktopScaffold *>();
  ASSERT_NE(scaffold, nullptr);
  for (TabType tab : {TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar}) {
    SCOPED_TRACE(TabTypeX::name(tab).toStdString());
    openTab(tab);
    settle(600);
    // Looked up again on each tab, so the checks below use the entry shown now and not a pointer
    // kept from the tab before.
    ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(QStringLiteral("Aside for later"))) != nullptr; }))
        << describe();
    EXPECT_TRUE(reachable(entry)) << describe();
    const QRect banner = globalRect(entry->parentWidget());
    // Rectangles that merely touch do not intersect. A shell 700 high starting at 0 has bottom()
    // 699, so a banner whose top is 700 passes and one at 699 fails.
    EXPECT_FALSE(globalRect(scaffold).intersects(banner))
        << "the banner lies over the tab: shell " << globalRect(scaffold).bottom() << ", banner top "
        << banner.top();
    if (tab == TabType::messages) {
      QWidget *input = nullptr;
      ASSERT_TRUE(waitFor([&] { return seen(input = byName(QStringLiteral("MessageInputField"))); }))
          << describe();
      EXPECT_FALSE(globalRect(input).intersects(banner)) << "the banner covers the chat's composer";
      screenshot(QStringLiteral("mail-banner-over-chat"));
    }
  }

  TimeSavedButton *saved = nullptr;
  ASSERT_TRUE(waitFor([&] { return (saved = window_->findChild<TimeSavedButton *>()) && seen(saved); }))
      << describe();
  click(saved);
  ASSERT_TRUE(waitFor([&] { return window_->findChild<TimeSavedScreen *>() != nullptr; })) << describe();
  settle(600);
  screenshot(QStringLiteral("mail-banner-under-dialog"));
  entry = bannerEntry(QStringLiteral("Aside for later"));
  // The entry must still be shown beneath the dialog; what changes is that a click no longer
  // reaches it.
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(reachable(entry)) << "the banner lies over the dialog";
  // Clicks the covered entry on purpose. There is no event to wait for when nothing should happen,
  // so the pause gives a wrongly opened draft time to appear before the check.
  click(entry);
  settle(600);
  EXPECT_EQ(compose(), nullptr) << "a click on the dialog's backdrop opened the draft";
  key(Qt::Key_Escape);
  // Waits until the dialog object itself is gone, a stricter condition than the one compose() uses
  // for its window.
  ASSERT_TRUE(waitFor([&] { return window_->findChild<TimeSavedScreen *>() == nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(QStringLiteral("Aside for later"))) != nullptr; }));
  // The counterpart of the check under the dialog: the same entry takes clicks again, so it was
  // the dialog that held them off.
  EXPECT_TRUE(reachable(entry));
  click(entry);
  EXPECT_TRUE(waitFor([&] { return compose() != nullptr; })) << "the entry opens its draft again";
  settle(600);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

// Letters typed while a compose window opens, with Escape typed right
// after them, are not lost: the draft the window leaves holds them where
// they were headed (a new mail's To, a reply's text).
TEST_F(MailUndoJourney, LettersTypedJustBeforeEscapeStayInTheDraft) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  const struct {
    const char *name;
    // Selects how the window is opened, where the letters should end up and from which place the
    // draft is opened again.
    bool reply;
    const char *letters;
  } cases[] = {
      {"new mail", false, "zed"},
      {"reply", true, "okay"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    openLabel("INBOX");
    QWidget *invoice = nullptr;
    ASSERT_TRUE(waitFor([&] {
      return (invoice = rowWith(QStringLiteral("Your invoice is ready"))) != nullptr;
    })) << describe();
    click(invoice);
    QWidget *reply = nullptr;
    ASSERT_TRUE(waitFor([&] {
      return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
    })) << describe();
    settle(300);
    // Done up front because nothing may wait between opening the window and Escape. For the same
    // reason the keys that follow are sent directly with QTest.
    ensureActive();
    if (c.reply)
      click(reply);
    else
      QTest::keyClick(handle(), Qt::Key_N, Qt::ControlModifier);
    // No pause: the window has not put the focus in a field yet.
    for (const char *l = c.letters; *l; ++l)
      QTest::keyClick(handle(), *l);
    QTest::keyClick(handle(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    // A reply is listed under its mail's subject with "Re: " in front, a mail without a subject
    // under "New Message". The same text finds the banner entry and, for the reply, the row under
    // Draft.
    const QString title =
        c.reply ? QStringLiteral("Re: Your invoice is ready") : QStringLiteral("New Message");
    QPushButton *entry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(title)) != nullptr; })) << "no draft was kept\n"
                                                                                  << describe();
    // Once saved, the entry stands for the saved draft (one still being
    // saved has nothing to open yet).
    ASSERT_TRUE(waitFor([&] {
      // A missing id and an empty one both count as not yet saved.
      for (const MailEntity &d : MailInputDraftScreen::current()->draftList()->drafts())
        if (d.draftId() && !d.draftId()->isEmpty())
          return true;
      return false;
    })) << "the draft was never saved";
    settle(300);
    if (c.reply) {
      // The reply opens again from the Draft list, the new mail from the
      // banner.
      openLabel("DRAFT");
      QWidget *row = nullptr;
      ASSERT_TRUE(waitFor([&] { return (row = rowWith(title)) != nullptr; })) << "not under Draft\n"
                                                                              << describe();
      click(row);
    } else {
      // Fetched again because the banner may have changed its entries while the draft was being
      // saved.
      ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(title)) != nullptr; }))
          << "the draft was dropped\n"
          << describe();
      click(entry);
    }
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    const QString letters = QString::fromLatin1(c.letters);
    if (c.reply) {
      // The typed text stands above the quoted mail, so it must open the body. Losing just the
      // first letter would leave "kay" and fail.
      EXPECT_TRUE(waitFor([&] { return bodyText().startsWith(letters); }))
          << "the body reads: " << bodyText().toStdString();
    } else {
      QStringList to;
      for (const MailUserEntity &u : compose()->to())
        to << u.address;
      // Compares the whole list: exactly one recipient, kept as typed although "zed" is no full
      // address. A lost first letter would give "ed", and a split entry more than one item.
      EXPECT_EQ(to, QStringList{letters});
    }
    screenshot(QStringLiteral("mail-held-letters-") +
               QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    QWidget *discard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (discard = byName(QStringLiteral("composeDiscard"))) != nullptr; }));
    settle(600);
    click(discard);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    // Lets this discard's toast run out, so it does not carry over into the next case.
    ASSERT_TRUE(waitFor([&] { return toastButton(QStringLiteral("Undo")) == nullptr; }, 10000)) << describe();
  }
}

// A mail removed from Home's inbox through its open pane can be taken
// back: the toast's Undo lists it again.
TEST_F(MailUndoJourney, RemovingAMailFromTheHomePaneOffersUndo) {
  openTab(TabType::home);
  InboxListScreen *inbox = nullptr;
  ASSERT_TRUE(waitFor([&] { return (inbox = window_->findChild<InboxListScreen *>()) && seen(inbox); }))
      << describe();
  click(byName(QStringLiteral("InboxFilter_Show all")));
  // front() on an empty container is undefined, so the rows must have arrived before the first one
  // is read.
  ASSERT_TRUE(waitFor([&] { return !inbox->model().navigationInboxes().empty(); })) << describe();
  ASSERT_TRUE(inbox->model().navigationInboxes().front().linkedMail) << "the first row is a mail";
  // Copied out, because the row it comes from leaves the model when the mail is removed.
  const QString id = inbox->model().navigationInboxes().front().id;
  // Searches by id, since removing a row shifts the positions of those below it.
  const auto listed = [&] {
    for (const InboxEntity &row : inbox->model().navigationInboxes())
      if (row.id == id)
        return true;
    return false;
  };
  // With no row opened yet, Down is expected to open the first one, the mail whose id was just
  // noted.
  key(Qt::Key_Down);
  QWidget *remove = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return seen(remove = byName(QStringLiteral("mail_detail_screen_remove_from_inbox_false")));
  })) << describe();
  settle(400);
  click(remove);
  // Waits for the model to drop the mail first; otherwise the final check could pass on a mail
  // that had never left the list.
  ASSERT_TRUE(waitFor([&] { return !listed(); })) << describe();
  QAbstractButton *undo = nullptr;
  ASSERT_TRUE(waitFor([&] { return (undo = toastButton(QStringLiteral("Undo"))) != nullptr; }))
      << "no Undo after the removal\n"
      << describe();
  EXPECT_TRUE(showsText(QStringLiteral("Removed from inbox"))) << describe();
  screenshot(QStringLiteral("mail-home-remove-undo"));
  settle(400);
  click(undo);
  EXPECT_TRUE(waitFor([&] { return listed(); })) << "Undo did not list the mail again\n" << describe();
}

} // namespace
} // namespace zarizo::test
