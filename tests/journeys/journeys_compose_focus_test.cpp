// Where the keys go around the compose window: after a pause that saved the
// draft, and after the window closed on a send.
#include "journey_world.h"

#include "components/controls/button/zarizo_button.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "platform/web/web_view.h"

#include <QAccessible>
#include <QLabel>

#include <algorithm>

namespace zarizo::test {
namespace {

class ComposeFocusJourney : public Journey {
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
  void startNewMail() {
    openTab(TabType::mail);
    ASSERT_TRUE(waitFor([&] { return mailRow(QStringLiteral("Design review notes")) != nullptr; }))
        << describe();
    click(byName(QStringLiteral("mailMainButton")));
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] {
      return focused() == compose()->recipientField(ComposeFocus::to)->textField();
    })) << describe();
  }
};

// The window saves the draft by itself after a pause; the subject keeps the
// caret through it, and Escape still closes the window.
TEST_F(ComposeFocusJourney, AfterAPauseInTheSubjectEscapeStillClosesTheWindow) {
  startNewMail();
  if (HasFatalFailure())
    return;
  type(QStringLiteral("e3@example.com"));
  key(Qt::Key_Tab);
  type(QStringLiteral("Esc slow"));
  ASSERT_EQ(compose()->subject(), QStringLiteral("Esc slow")) << describe();
  // The pause: the draft is saved (it can be discarded now) and a moment
  // more passes.
  ASSERT_TRUE(waitFor([&] { return compose() && compose()->draftId().has_value(); }, 10000)) << describe();
  settle(1500);
  EXPECT_EQ(focused(), compose()->subjectField()) << "the subject keeps the caret\n" << describe();
  type(QStringLiteral("2"));
  EXPECT_EQ(compose()->subject(), QStringLiteral("Esc slow2")) << describe();
  screenshot(QStringLiteral("compose-subject-after-pause"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return compose() == nullptr; })) << "Escape closes the window\n" << describe();
}

// The From row lists the sending accounts on top of the window; Escape closes
// only the list and the keys go back where they were; a pick changes the
// sender.
TEST_F(ComposeFocusJourney, TheFromRowListsTheAccountsAndGivesTheKeysBack) {
  startNewMail();
  if (HasFatalFailure())
    return;
  QWidget *to = focused();
  const auto list = [&]() -> SelectionWidget * {
    const QList<SelectionWidget *> open = shown<SelectionWidget>();
    return open.isEmpty() ? nullptr : open.back();
  };
  // The row of the list that a click at its middle reaches, if any.
  const auto rowFor = [&](const QString &address) -> QWidget * {
    SelectionWidget *l = list();
    if (!l)
      return nullptr;
    for (ZarizoButton *row : l->rowButtons())
      if (const QList<QLabel *> texts = row->findChildren<QLabel *>();
          std::any_of(texts.begin(), texts.end(), [&](QLabel *t) { return t->text() == address; })) {
        QWidget *hit = QApplication::widgetAt(row->mapToGlobal(row->rect().center()));
        return hit && (hit == row || row->isAncestorOf(hit)) ? row : nullptr;
      }
    return nullptr;
  };
  click(byName(QStringLiteral("composeFrom")));
  ASSERT_TRUE(waitFor([&] { return rowFor(QStringLiteral("sam@outlook.example")) != nullptr; }))
      << "no account list in sight\n"
      << describe();
  screenshot(QStringLiteral("compose-from-list"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return list() == nullptr; })) << describe();
  ASSERT_NE(compose(), nullptr) << "Escape closed the window with the list";
  EXPECT_TRUE(waitFor([&] { return focused() == to; })) << describe();
  type(QStringLiteral("abc"));
  EXPECT_EQ(compose()->recipientField(ComposeFocus::to)->textField()->text(), QStringLiteral("abc"))
      << describe();

  click(byName(QStringLiteral("composeFrom")));
  QWidget *outlook = nullptr;
  ASSERT_TRUE(waitFor([&] { return (outlook = rowFor(QStringLiteral("sam@outlook.example"))) != nullptr; }))
      << describe();
  click(outlook);
  EXPECT_TRUE(waitFor([&] { return compose()->from().address == QStringLiteral("sam@outlook.example"); }))
      << describe();
  EXPECT_TRUE(waitFor([&] { return list() == nullptr; })) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return compose() == nullptr; })) << "Escape closes the window\n" << describe();
}

// The first save that names the draft brings the discard button, with no
// second save to wait for; Ctrl+Backspace then discards.
TEST_F(ComposeFocusJourney, TheFirstSaveOffersTheDiscard) {
  startNewMail();
  if (HasFatalFailure())
    return;
  type(QStringLiteral("d6@example.com"));
  key(Qt::Key_Tab);
  type(QStringLiteral("Discard me"));
  ASSERT_TRUE(waitFor([&] { return compose() && compose()->draftId().has_value(); }, 10000)) << describe();
  EXPECT_TRUE(waitFor([&] { return seen(byName(QStringLiteral("composeDiscard"))); })) << describe();
  key(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return compose() == nullptr; })) << "Ctrl+Backspace discards\n" << describe();
}

// Ctrl+Enter sends and closes the window; the keys then belong to the tab,
// not to a title-bar button a Space would press.
TEST_F(ComposeFocusJourney, AfterASendTheKeysGoBackToTheTab) {
  openTab(TabType::mail);
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = mailRow(QStringLiteral("Design review notes"))) != nullptr; }))
      << describe();
  click(row);
  QWidget *reply = nullptr;
  ASSERT_TRUE(waitFor([&] { return seen(reply = byName(QStringLiteral("mail_detail_screen_Reply"))); }))
      << describe();
  click(reply);
  ASSERT_TRUE(waitFor([&] { return compose() && compose()->focusType() == ComposeFocus::body; }, 10000))
      << describe();
  settle(500);
  type(QStringLiteral("On my way."));
  ASSERT_TRUE(waitFor([&] {
    return compose() && compose()->editorHtml().value_or(QString()).contains(QStringLiteral("On my way."));
  })) << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  settle(300);
  // The app's own sink or the tab's list, never a control of the title bar.
  const QWidget *bar = byName(QStringLiteral("desktopTitleBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isAncestorOf(focused())) << describe();
  screenshot(QStringLiteral("compose-focus-after-send"));
  key(Qt::Key_Space);
  settle(600);
  EXPECT_FALSE(isGuideOn().value().has_value()) << "Space started the tour\n" << describe();
}

// A reply typed the moment it opens, at a typist's pace, lines and all:
// the body holds the text as typed, in order, whether the first keys came
// before the body's page took them or while it was taking them.
TEST_F(ComposeFocusJourney, AReplyTypedAsItOpensKeepsTheTextInOrder) {
  openTab(TabType::mail);
  const QString typed =
      QStringLiteral("Thanks Alex, I went through the whole checklist this morning and it looks right to me\n"
                     "Point 1: staging is frozen\nPoint 2: the notes are out\nPoint 3: support knows\n"
                     "Point 4: the banner is ready\nPoint 5: rollback tested\nPoint 6: alerts on\n"
                     "Point 7: the blog post waits\nPoint 8: we meet at nine");
  const struct {
    const char *name;
    int before;  // after the click on Reply
    int between; // from one key to the next
    // The body's page is busy for a while as the window opens, as on a
    // loaded machine.
    bool busyPage;
  } pace[] = {{"at once, 20 ms a key", 0, 20, false},
              {"300 ms after, 8 ms a key", 300, 8, false},
              {"at once on a busy page", 0, 20, true},
              {"300 ms after on a busy page", 300, 8, true}};
  for (const auto &p : pace) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(waitFor([&] { return mailRow(QStringLiteral("Launch checklist for Thursday")) != nullptr; }))
        << describe();
    click(mailRow(QStringLiteral("Launch checklist for Thursday")));
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("mail_detail_screen_Reply")) != nullptr; }))
        << describe();
    settle(300);
    ensureActive();
    if (p.busyPage) {
      MailEditScreen *made = window_->findChild<MailEditScreen *>();
      ASSERT_NE(made, nullptr);
      made->editor()->pageView()->runJavaScript(
          QStringLiteral("(function(){var t=Date.now();while(Date.now()-t<1500){}})();"), {});
    }
    click(byName(QStringLiteral("mail_detail_screen_Reply")));
    QTest::qWait(p.before);
    for (const QChar c : typed) {
      if (c == QLatin1Char('\n'))
        QTest::keyClick(handle(), Qt::Key_Return);
      else
        QTest::keyClick(handle(), c.toLatin1());
      QTest::qWait(p.between);
    }
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    QPointer<MailEditScreen> screen = compose();
    // The body's text as the page reads it, one line break between lines.
    const auto bodyText = [&] {
      QString text;
      bool done = false;
      if (!screen)
        return text;
      screen->editorController()->evaluateJavascriptWithResult(
          QStringLiteral("document.querySelector('.note-editable').innerText"),
          [&](const QVariant &result, const QString &) {
            text = result.toString();
            done = true;
          });
      waitFor([&] { return done; });
      text.replace(QChar(0x00a0), QLatin1Char(' '));
      static const QRegularExpression breaks(QStringLiteral("\n+"));
      return text.replace(breaks, QStringLiteral("\n"));
    };
    EXPECT_TRUE(waitFor([&] { return bodyText().startsWith(typed + QLatin1Char('\n')); }, 15000))
        << bodyText().toStdString();
    EXPECT_EQ(bodyText().count(QStringLiteral("Point 8")), 1) << bodyText().toStdString();
    screenshot(QStringLiteral("compose-reply-typed-at-once"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 10000)) << describe();
  }
}

} // namespace
} // namespace zarizo::test
