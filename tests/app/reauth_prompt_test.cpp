// The main screen's account health check as the window runs it: the first
// frame and every return to the front look at the connected accounts, and a
// broken one is named in one re-authorization popup, 3 s later, once per
// main screen.
#include "app/app_reactions.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "shell/main_screen/shell_popups.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

OAuthEntity account(const char *email, OAuthType type, bool broken) {
  OAuthEntity a;
  a.email = QString::fromLatin1(email);
  a.type = type;
  if (broken)
    a.needReAuth = true;
  return a;
}

class ReauthPromptTest : public ::testing::Test {
protected:
  void SetUp() override {
    authStateListenable().setValue(false);
    ThemeContext::install();
    Popups::install();
    window_.resize(1280, 720);
    Utils::setMainContext(&window_);
    window_.show();
    container_ = std::make_unique<ProviderContainer>();
    keep_ = container_->listen(localPrefControllerProvider, [](const AsyncValue<LocalPrefEntity> &,
                                                               const AsyncValue<LocalPrefEntity> &) {});
    setCurrentContainer(container_.get());
  }
  void TearDown() override {
    reactions_.onMainScreenDisposed();
    for (OAuthNeedReauthPopup *p : popups())
      closePopup(p);
    setCurrentContainer(nullptr);
    keep_.cancel();
    container_.reset();
    Utils::setMainContext(nullptr);
  }
  static void closePopup(QWidget *inside) {
    for (QWidget *w = inside; w; w = w->parentWidget())
      if (auto *dialog = qobject_cast<PopupDialog *>(w)) {
        dialog->dismiss();
        break;
      }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QList<OAuthNeedReauthPopup *> popups() const {
    QList<OAuthNeedReauthPopup *> out;
    for (QWidget *w : QApplication::allWidgets())
      if (auto *p = qobject_cast<OAuthNeedReauthPopup *>(w); p && p->isVisible())
        out << p;
    return out;
  }
  void run(qint64 ms) {
    clock_->advance(ms);
    QCoreApplication::processEvents();
  }

  test::ScopedVirtualClock clock_;
  QWidget window_;
  std::unique_ptr<ProviderContainer> container_;
  Subscription keep_;
  AppReactions reactions_;
};

TEST_F(ReauthPromptTest, TheFirstBrokenAccountIsAskedForOnceHoweverOftenTheWindowReturns) {
  LocalPrefEntity pref;
  pref.calendarOAuths = QList<OAuthEntity>{account("cal@example.com", OAuthType::google, true)};
  pref.messengerOAuths = QList<OAuthEntity>{account("chat@example.com", OAuthType::slack, true)};
  container_->read(localPrefControllerProvider)->updateState(pref);

  reactions_.onFirstFrame();
  run(2999);
  EXPECT_TRUE(popups().isEmpty());
  run(1);
  ASSERT_EQ(popups().size(), 1);
  QStringList texts;
  for (QLabel *label : popups().front()->findChildren<QLabel *>())
    texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Slack account disconnected"))) << texts.join(u'|').toStdString();

  // Back in front twice, the popup still up or closed: no second one.
  reactions_.onForegroundChanged(true, false);
  run(3000);
  closePopup(popups().front());
  reactions_.onForegroundChanged(true, false);
  run(3000);
  EXPECT_TRUE(popups().isEmpty());

  // A new main screen may ask again.
  reactions_.onMainScreenDisposed();
  reactions_.onFirstFrame();
  run(3000);
  EXPECT_EQ(popups().size(), 1);
}

} // namespace
