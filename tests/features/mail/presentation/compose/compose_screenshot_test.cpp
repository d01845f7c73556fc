// Review pictures of the compose window: a new mail, a reply with its quote
// and signature, the open colour picker, a reply whose quote scrolls and
// three drafts in the banner.
// Runs only when ZARIZO_SCREENSHOT_DIR names the folder to write into, in a
// real window (xvfb-run).
#include "compose_fixture.h"

#include "components/controls/button/zarizo_button.h"
#include "config/theme/theme_context.h"
#include "features/auth/domain/mail_signature_entity.h"
#include "features/common/utils/mail_compose.h"
#include "features/mail/application/mail_draft_keeper.h"
#include "features/mail/application/mail_draft_list_controller.h"
#include "features/mail/presentation/compose/mail_draft_list.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/mail_editor_toolbar.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

namespace zarizo::test {
namespace {

MailEntity draftNamed(const QString &subject, int n) {
  ComposedMail c;
  c.account = MailUserEntity{QStringLiteral("sam@zarizo.example"), std::nullopt, MailEntityType::google};
  c.subject = subject;
  c.draftId = QStringLiteral("d-%1").arg(n);
  return MailEntity::fromComposed(c);
}

TEST(ComposeScreenshot, NewReplyColourPickerAndBanner) {
  const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
  if (dir.isEmpty())
    GTEST_SKIP() << "set ZARIZO_SCREENSHOT_DIR to take the pictures";
  QDir().mkpath(dir);
  // The pictures show the window as the app draws it: its style and sheet.
  ThemeContext::install();
  MailEditScreen::Sources saved = MailEditScreen::sources();
  MailEditScreen::sources().signatures = [] {
    return QList<MailSignatureEntity>{{1, QStringLiteral("<b>Sam Park</b><br>Product, Zarizo")}};
  };
  MailEditScreen::sources().defaultSignatures = [] {
    return QMap<QString, int>{{QStringLiteral("sam@zarizo.example"), 1}};
  };
  // Nothing of these windows is kept on disk.
  MailEditScreen::sources().keeper = [] { return std::make_shared<MailDraftKeeper>(KeptDraftStore{}); };
  QWidget window;
  window.setStyleSheet(QStringLiteral("QWidget#screenshotBack{background:#f2f2f7;}"));
  window.setObjectName(QStringLiteral("screenshotBack"));
  window.resize(1200, 800);
  window.move(0, 0);
  MailInputDraftScreen *corner = MailInputDraftScreen::install(&window);
  window.show();
  MailEditScreen *screen = corner->editScreen();
  ASSERT_TRUE(waitUntil([&] { return screen->editor()->isStarted(); }, 30000));
  const auto shoot = [&](const char *name) {
    runFor(800);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1200, 800);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromLatin1(name))));
  };

  MailEditValues fresh;
  Utils::showMailEditScreen(fresh);
  shoot("compose_new.png");
  screen->close(true);

  MailComposeSource mail;
  mail.hostEmail = QStringLiteral("sam@zarizo.example");
  mail.from = MailComposeUser{QStringLiteral("jordan@example.com"), QStringLiteral("Jordan Lee")};
  mail.to = {MailComposeUser{QStringLiteral("sam@zarizo.example"), QStringLiteral("Sam")}};
  mail.subject = QStringLiteral("Q1 budget sign-off");
  mail.date = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
  mail.messageId = QStringLiteral("m1");
  mail.html =
      QStringLiteral("<p>Sam, the Q1 budget needs your sign-off by Friday.</p><p>The travel line went up a "
                     "little.</p><p>Jordan</p><img src=x onerror=alert(1)>");
  Utils::showMailEditScreen(
      Utils::replyMailValues(mail, {QStringLiteral("sam@zarizo.example"), QStringLiteral("Sam")}));
  shoot("compose_reply.png");

  MailEditorToolbar *toolbar = screen->findChild<MailEditorToolbar *>();
  ASSERT_TRUE(toolbar);
  toolbar->button(QStringLiteral("colors"))->onTap();
  shoot("compose_colour_picker.png");
  toolbar->hideMenu();
  screen->close(true);

  // A quote longer than the window: the body scrolls, with its bar.
  QString longQuote;
  for (int p = 1; p <= 60; ++p)
    longQuote +=
        QStringLiteral("<p>Line %1 of the plan, with enough words to fill most of the row.</p>").arg(p);
  mail.html = longQuote;
  Utils::showMailEditScreen(
      Utils::replyMailValues(mail, {QStringLiteral("sam@zarizo.example"), QStringLiteral("Sam")}));
  shoot("compose_long_reply.png");
  screen->close(true);

  MailDraftListController drafts;
  drafts.add(draftNamed(QString(), 1));
  drafts.add(draftNamed(QStringLiteral("Launch checklist"), 2));
  drafts.add(draftNamed(QStringLiteral("Re: Q1 budget sign-off"), 3));
  corner->draftList()->watch(&drafts);
  shoot("compose_banner.png");
  corner->draftList()->watch(nullptr);
  MailInputDraftScreen::uninstall();
  MailEditScreen::sources() = saved;
}

} // namespace
} // namespace zarizo::test
