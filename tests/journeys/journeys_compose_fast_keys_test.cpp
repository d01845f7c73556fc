// A fast user starts a mail and types at once, before the compose window
// has taken the keyboard: the letters belong to the new mail, never to the
// mail list's one-key commands (E archives, Shift+3 trashes).
#include "journey_world.h"

#include "components/controls/button/zarizo_button.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "platform/web/web_view.h"

namespace zarizo::test {
namespace {

class ComposeFastKeysJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  QWidget *rowOf(const QString &id) const {
    for (QWidget *w : mailRows())
      if (auto *row = qobject_cast<ZarizoButton *>(w); row && row->id() == id)
        return row;
    return nullptr;
  }
  // Keys straight to the window with no pause between them, as a fast
  // typist's reach it.
  void typeAtOnce(const QString &text) {
    for (const QChar c : text)
      QTest::keyClick(handle(), c.toLatin1());
  }
  QString toText() const {
    return compose() ? compose()->recipientField(ComposeFocus::to)->textField()->text() : QString();
  }
  QString bodyHtml() const { return compose() ? compose()->editorHtml().value_or(QString()) : QString(); }
};

TEST_F(ComposeFastKeysJourney, LettersTypedWhileTheWindowOpensNeverActOnTheOpenMail) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  const QString id = list->rows().at(1).id().value_or(QString());

  const struct {
    const char *name;
    std::function<void()> open;
    // Where the window starts: the letters belong there.
    bool inBody;
  } openings[] = {
      {"Ctrl+N", [&] { QTest::keyClick(handle(), Qt::Key_N, Qt::ControlModifier); }, false},
      {"the Compose button", [&] { click(byName(QStringLiteral("mailMainButton"))); }, false},
      {"the Reply button", [&] { click(byName(QStringLiteral("mail_detail_screen_Reply"))); }, true},
      {"the Forward button", [&] { click(byName(QStringLiteral("mail_detail_screen_Forward"))); }, false},
  };
  for (const auto &opening : openings) {
    SCOPED_TRACE(opening.name);
    click(rowOf(id));
    ASSERT_TRUE(waitFor([&] { return list->selectedItemId() == id; })) << describe();
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("mail_detail_screen_Reply")) != nullptr; }))
        << describe();
    settle(300);
    ensureActive();
    opening.open();
    // "s" pins and "e" archives the open mail in the list.
    typeAtOnce(QStringLiteral("see"));
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    const QString subject = compose()->subject();
    if (opening.inBody)
      EXPECT_TRUE(waitFor([&] { return bodyHtml().contains(QStringLiteral("see")); }, 8000))
          << bodyHtml().toStdString() << describe();
    else
      EXPECT_TRUE(waitFor([&] { return toText() == QStringLiteral("see"); }, 8000))
          << toText().toStdString() << describe();
    settle(800);
    EXPECT_EQ(compose()->subject(), subject);
    EXPECT_FALSE(showsText(QStringLiteral("Mail archived"))) << describe();
    EXPECT_FALSE(showsText(QStringLiteral("Mail moved to trash"))) << describe();
    EXPECT_NE(rowOf(id), nullptr) << describe();
    for (const MailEntity &m : list->rows()) {
      if (m.id() == id) {
        EXPECT_FALSE(m.isPinned()) << describe();
      }
    }
    EXPECT_EQ(list->selectedItemId(), id) << describe();
    screenshot(QStringLiteral("compose-fast-keys"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    // A discarded mail leaves a toast: let it go before the next opening.
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 10000)) << describe();
  }
}

// A new mail typed straight through, To, Tab, Subject, Tab, text, faster
// than the window opens: every field gets what was typed for it. Signed
// out the first compose window of a run starts its body's page only when
// it opens, so the first case types before the page is there; the last
// one types while the page is too busy to answer, as on a loaded machine.
TEST_F(ComposeFastKeysJourney, AMailTypedStraightThroughWhileTheWindowOpensKeepsEveryField) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  ASSERT_EQ(window_->findChild<MailEditScreen *>(), nullptr) << "a compose window was made ahead of time";
  const struct {
    const char *name;
    std::function<void()> open;
    // Keeps the page's script thread busy for a while before the opening.
    bool busyPage;
  } openings[] = {
      {"the first Ctrl+N of the run", [&] { QTest::keyClick(handle(), Qt::Key_N, Qt::ControlModifier); },
       false},
      {"the Compose button", [&] { click(byName(QStringLiteral("mailMainButton"))); }, false},
      {"Ctrl+N on a busy page", [&] { QTest::keyClick(handle(), Qt::Key_N, Qt::ControlModifier); }, true},
  };
  bool first = true;
  for (const auto &opening : openings) {
    SCOPED_TRACE(opening.name);
    if (opening.busyPage) {
      MailEditScreen *screen = window_->findChild<MailEditScreen *>();
      ASSERT_NE(screen, nullptr);
      screen->editor()->pageView()->runJavaScript(
          QStringLiteral("(function(){var t=Date.now();while(Date.now()-t<2500){}})();"), {});
    }
    ensureActive();
    opening.open();
    typeAtOnce(QStringLiteral("kim@x.example"));
    QTest::keyClick(handle(), Qt::Key_Tab);
    typeAtOnce(QStringLiteral("Lunch plan"));
    QTest::keyClick(handle(), Qt::Key_Tab);
    typeAtOnce(QStringLiteral("See you at noon"));
    if (std::exchange(first, false)) {
      MailEditScreen *screen = window_->findChild<MailEditScreen *>();
      ASSERT_NE(screen, nullptr);
      ASSERT_FALSE(screen->editor()->isStarted()) << "the page had started before the keys";
    }
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    EXPECT_TRUE(waitFor([&] { return bodyHtml().contains(QStringLiteral("See you at noon")); }, 20000))
        << bodyHtml().toStdString() << describe();
    QStringList to;
    for (const MailUserEntity &u : compose()->to())
      to << u.address;
    EXPECT_EQ(to, QStringList{QStringLiteral("kim@x.example")}) << describe();
    EXPECT_EQ(toText(), QString());
    EXPECT_EQ(compose()->subject(), QStringLiteral("Lunch plan"));
    // The page took the focus and goes on taking keys.
    EXPECT_TRUE(waitFor([&] { return compose()->focusType() == ComposeFocus::body; })) << describe();
    settle(600);
    typeAtOnce(QStringLiteral("!"));
    EXPECT_TRUE(waitFor([&] { return bodyHtml().contains(QStringLiteral("See you at noon!")); }))
        << bodyHtml().toStdString();
    screenshot(QStringLiteral("compose-straight-through"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 10000)) << describe();
  }
}

} // namespace
} // namespace zarizo::test
