// A fast user starts a mail and types at once, before the compose window
// has taken the keyboard: the letters belong to the new mail, never to the
// mail list's one-key commands (E archives, Shift+3 trashes).
#include "journey_world.h"

#include "components/controls/button/zarizo_button.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/mail_list_screen.h"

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

} // namespace
} // namespace zarizo::test
