// The compose window of a new user, signed out on the sample data, in a real
// window: keys and clicks as a person gives them.
#include "journey_world.h"

#include "components/controls/side_pane/side_pane.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/auth/application/auth_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/presentation/compose/mail_draft_list.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"

#include <QPushButton>

namespace zarizo::test {
namespace {

class ComposeJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  // The body's text as the page holds it, with the non-breaking spaces a
  // typed space may become read as spaces.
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
    return text.replace(QChar(0x00a0), QLatin1Char(' '));
  }
  // The window is ready for the body's keys: the page has the focus.
  bool bodyTakesKeys() {
    return waitFor([&] { return compose() && compose()->focusType() == ComposeFocus::body; }, 8000);
  }
  QPushButton *bannerEntry(const QString &title) const {
    return shown<QPushButton>([&](QPushButton *b) {
             return b->objectName() == QLatin1String("draftOpen") && b->text().contains(title);
           })
        .value(0);
  }
  // Writes a new mail's subject and closes the window with Escape, which
  // keeps it in the banner; the banner's entry opens it again.
  void putAsideAndReopen(const QString &subject) {
    click(byName(QStringLiteral("mailMainButton")));
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] {
      return focused() == compose()->recipientField(ComposeFocus::to)->textField();
    })) << describe();
    ensureActive();
    QTest::keyClick(handle(), Qt::Key_Tab);
    type(subject);
    ASSERT_EQ(compose()->subject(), subject) << describe();
    settle(800);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    QPushButton *entry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (entry = bannerEntry(subject)) != nullptr; })) << describe();
    click(entry);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    EXPECT_EQ(compose()->subject(), subject);
    EXPECT_EQ(bannerEntry(subject), nullptr) << "the entry left the banner";
    // Escape again puts it back at the top.
    settle(800);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    EXPECT_TRUE(waitFor([&] { return bannerEntry(subject) != nullptr; })) << describe();
  }
};

// Ctrl+Enter sends the reply and closes the window while Ctrl is still
// down; the next reply's body takes every letter typed into it.
TEST_F(ComposeJourney, ANewUserSendsWithCtrlEnterAndTheNextReplyKeepsEveryLetter) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  click(mailRows().front());
  QWidget *reply = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
  })) << describe();

  click(reply);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(800);
  type(QStringLiteral("Thanks a lot."));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Thanks a lot.")); })) << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  settle(300);

  ASSERT_TRUE(waitFor([&] {
    return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
  })) << describe();
  click(reply);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(800);
  const QString sentence = QStringLiteral("Great, thanks again. Have a nice evening, Cav.");
  type(sentence);
  EXPECT_TRUE(waitFor([&] { return bodyText().contains(sentence); }))
      << "the body reads: " << bodyText().toStdString() << "\n"
      << describe();
  screenshot(QStringLiteral("compose-after-ctrl-enter"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

// A click on the body below its short text puts the caret there: the
// letters typed next are the body's, and Escape still closes the window.
TEST_F(ComposeJourney, ANewUserClicksBelowTheTextTypesAndEscapeCloses) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() == compose()->recipientField(ComposeFocus::to)->textField(); }))
      << describe();
  // Two recipients, one of them no address, as chips in the To row.
  type(QStringLiteral("ann@example.com,not an address;"));
  ASSERT_EQ(compose()->to().size(), 2) << describe();
  const QList<QWidget *> chips = compose()->recipientField(ComposeFocus::to)->tags();
  ASSERT_EQ(chips.size(), 2);
  for (QWidget *chip : chips)
    EXPECT_EQ(chip->height(), 26);
  EXPECT_FALSE(chips[0]->property("invalidAddress").toBool());
  EXPECT_TRUE(chips[1]->property("invalidAddress").toBool());
  screenshot(QStringLiteral("compose-chips"));
  if (const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR"); !dir.isEmpty())
    compose()
        ->recipientField(ComposeFocus::to)
        ->grab()
        .save(dir + QStringLiteral("/journey-compose-chips-row.png"));

  // Well below the (empty) text, inside the body.
  RichMailEditor *editor = compose()->editor();
  ASSERT_GT(editor->height(), 200) << describe();
  const QPoint below = editor->mapTo(window_.get(), QPoint(60, 160));
  ASSERT_TRUE(window_->rect().contains(below));
  click(below);
  type(QStringLiteral("Hello there"));
  EXPECT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Hello there")); }))
      << "the body reads: " << bodyText().toStdString() << "\n"
      << describe();
  screenshot(QStringLiteral("compose-click-below"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

// The banner is made with the window before there is any container, as the
// app starts, and stays while a sign-in or sign-out replaces the container:
// a closed draft waits in it and opens again from it, before and after.
TEST_F(ComposeJourney, ANewUserClosesADraftAndReopensItFromTheBannerAlsoAfterTheContainerIsReplaced) {
  // The app's order: the compose corner first, the container after.
  MailInputDraftScreen::uninstall();
  setCurrentContainer(nullptr);
  MailInputDraftScreen::install(window_.get());
  setCurrentContainer(container_.get());
  settle(200);

  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  putAsideAndReopen(QStringLiteral("Plans"));
  screenshot(QStringLiteral("compose-banner"));

  // A new container, as a sign-out or sign-in makes one: the new state
  // starts without drafts put aside, and the banner follows it.
  auto next = std::make_shared<ProviderContainer>();
  Subscription keepNext = next->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(next.get());
  app_->setContainer(next);
  std::swap(container_, next);
  std::swap(keepAuth_, keepNext);
  keepNext.cancel();
  next->dispose();
  next.reset();
  settle(300);
  EXPECT_EQ(bannerEntry(QStringLiteral("Plans")), nullptr) << describe();

  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  putAsideAndReopen(QStringLiteral("Lunch"));
  screenshot(QStringLiteral("compose-banner-new-container"));
}

// A draft closed with the window's close button stays out of the banner; the
// Draft label lists it, and its row opens it again with what was written.
TEST_F(ComposeJourney, ANewUserClosesADraftWithTheCloseButtonAndOpensItFromTheDraftLabel) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() == compose()->recipientField(ComposeFocus::to)->textField(); }))
      << describe();
  ensureActive();
  QTest::keyClick(handle(), Qt::Key_Tab);
  type(QStringLiteral("Picnic"));
  ensureActive();
  QTest::keyClick(handle(), Qt::Key_Tab);
  ASSERT_TRUE(bodyTakesKeys()) << describe();
  settle(800);
  type(QStringLiteral("Bring the blanket"));
  ASSERT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Bring the blanket")); }))
      << describe();
  settle(800);
  click(byName(QStringLiteral("composeClose")));
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  settle(500);
  EXPECT_EQ(bannerEntry(QStringLiteral("Picnic")), nullptr) << "the close button keeps it out of the banner";

  auto *labels = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
  ASSERT_NE(labels, nullptr) << describe();
  QWidget *label = labels->tileFor(QStringLiteral("DRAFT"));
  ASSERT_TRUE(seen(label)) << describe();
  click(label);
  // The sample's two drafts and, at the top as the newest, this one.
  ASSERT_TRUE(waitFor([&] {
    return MailListController::label() == QLatin1String("DRAFT") && mailRows().size() == 3;
  })) << describe();
  QWidget *row = mailRows().front();
  screenshot(QStringLiteral("compose-draft-label"));
  click(row);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  EXPECT_EQ(compose()->subject(), QStringLiteral("Picnic"));
  EXPECT_TRUE(waitFor([&] { return bodyText().contains(QStringLiteral("Bring the blanket")); }))
      << "the body reads: " << bodyText().toStdString() << "\n"
      << describe();
  settle(800);
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
}

} // namespace
} // namespace zarizo::test
