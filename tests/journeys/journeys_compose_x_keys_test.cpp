// A fast typist starts a mail with Ctrl+N and types straight on, through
// the display server itself: the keys queue up in X while the window opens
// and reach the program in one burst, which no in-process key click does.
#include "journey_world.h"

#include "components/controls/tag_editor/chip_input_field.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"

#include <QProcess>
#include <QStandardPaths>

namespace zarizo::test {
namespace {

class ComposeXKeysJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QString toText() const {
    return compose() ? compose()->recipientField(ComposeFocus::to)->textField()->text() : QString();
  }
  QString bodyText() {
    QPointer<MailEditScreen> screen = compose();
    if (!screen)
      return {};
    auto text = std::make_shared<std::optional<QString>>();
    screen->editorController()->evaluateJavascriptWithResult(
        QStringLiteral("document.querySelector('.note-editable').innerText"),
        [text](const QVariant &result, const QString &) { *text = result.toString(); });
    waitFor([&] { return text->has_value() || !screen; });
    return text->value_or(QString()).replace(QChar(0x00a0), QLatin1Char(' ')).trimmed();
  }
  // Why real X input cannot be sent here, or nothing when it can.
  static QString noXInput() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (tool.isEmpty())
      return QStringLiteral("xdotool is not installed (scripts/install-deps installs it)");
    QProcess probe;
    probe.start(tool, {QStringLiteral("getmouselocation")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
      return QStringLiteral("xdotool cannot reach the display: ") +
             QString::fromLocal8Bit(probe.readAllStandardError());
    if (QString::fromLocal8Bit(probe.readAllStandardError()).contains(QLatin1String("XTEST")))
      return QStringLiteral("the display has no XTEST extension: no keys can be sent through it");
    return {};
  }
  // One run of xdotool calls back to back, each a few milliseconds: the
  // burst is in the server's queue before the program has handled much of
  // it. Waits while the program runs on.
  void xdotool(const QList<QStringList> &calls) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QString script = QStringLiteral("set -e");
    for (QStringList call : calls) {
      for (QString &arg : call)
        arg = QLatin1Char('\'') + arg.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
      script += QLatin1Char('\n') + tool + QLatin1Char(' ') + call.join(QLatin1Char(' '));
    }
    auto *run = new QProcess(window_.get());
    run->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(run->waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return run->state() == QProcess::NotRunning; }, 30000))
        << "xdotool did not finish";
    ASSERT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
  }
  static QStringList typed(const char *text) {
    return {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("12"),
            QString::fromLatin1(text)};
  }
  static QStringList pressed(const char *keys) { return {QStringLiteral("key"), QString::fromLatin1(keys)}; }
};

// Ctrl+N, then a new mail typed at once: every character lands in the field
// it was typed for, on the first window of the run (its page starts only
// now) and on the next one.
TEST_F(ComposeXKeysJourney, AMailTypedAtOnceAfterCtrlNKeepsEveryCharacter) {
  if (const QString why = noXInput(); !why.isEmpty())
    GTEST_SKIP() << why.toStdString();
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).size() >= 3;
  })) << describe();
  const struct {
    const char *name;
    const char *to, *subject, *body;
  } cases[] = {
      {"the first window of the run", "kim@x.example", "Lunch plan", "See you at noon, Kim."},
      {"the next window", "ana.li@y.example", "Quarterly figures", "Attached are the Q3 figures."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ensureActive();
    // The window system sends the keys to the window under the pointer
    // when no window manager runs.
    const QPoint inside = window_->mapToGlobal(window_->rect().center());
    xdotool({{QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y())}});
    settle(200);
    ensureActive();
    const WId shownAs = window_->winId();
    xdotool(
        {pressed("ctrl+n"), typed(c.to), pressed("Tab"), typed(c.subject), pressed("Tab"), typed(c.body)});
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    EXPECT_TRUE(waitFor([&] { return bodyText() == QString::fromLatin1(c.body); }, 20000))
        << "the body reads: " << bodyText().toStdString() << "\n"
        << describe();
    QStringList to;
    for (const MailUserEntity &u : compose()->to())
      to << u.address;
    EXPECT_EQ(to, QStringList{QString::fromLatin1(c.to)}) << describe();
    EXPECT_EQ(toText(), QString());
    EXPECT_EQ(compose()->subject(), QString::fromLatin1(c.subject));
    // Keys on their way to a window made again are lost with the old one.
    EXPECT_EQ(window_->winId(), shownAs) << "the window was made again";
    screenshot(QStringLiteral("compose-x-keys"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 10000)) << describe();
  }
}

} // namespace
} // namespace zarizo::test
