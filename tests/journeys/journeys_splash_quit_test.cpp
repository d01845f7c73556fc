// The platform's Quit keys end the program at every moment of its start: on
// the splash, while the start waits on a keyring that does not answer, and
// once the shell and its menu bar are there.
#include "journey_world.h"

#include "platform/keyring/keyring.h"
#include "shell/main_screen/shell_menu_bar.h"
#include "support/scripted_keychain.h"

#include <QAction>
#include <QKeySequence>
#include <QSignalSpy>

namespace zarizo::test {
namespace {

class SplashQuitJourney : public JourneyWorld {
protected:
  // The program's own event loop, the Quit keys pressed on the window once
  // it runs: whether the application quit on them. The loop is given a
  // generous bound so that keys that are lost fail the journey instead of
  // holding it.
  bool quitsOnQuitKeys() {
    ensureActive();
    bool lost = false;
    QTimer::singleShot(0, window_.get(), [this] { QTest::keySequence(handle(), QKeySequence::Quit); });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
      lost = true;
      QCoreApplication::exit(1);
    });
    bound.start(20000);
    const int code = QApplication::exec();
    return !lost && code == 0;
  }
  // A start whose first container waits on the keyring's answer for the
  // stored session.
  static QCoro::Task<std::shared_ptr<ProviderContainer>>
  afterTheKeyring(std::shared_ptr<Keyring> keyring, std::shared_ptr<ProviderContainer> c) {
    try {
      co_await keyring->read(QStringLiteral("sb-session"));
    } catch (const KeyringError &) {
    }
    co_return c;
  }
};

TEST_F(SplashQuitJourney, TheQuitKeysQuitWhileTheSplashWaitsOnAKeyringThatDoesNotAnswer) {
  // The journey's first start is over; the next one finds a keyring that
  // never answers its read.
  closeWindow();
  auto keychain = std::make_shared<ScriptedKeychain>();
  keychain->script = {std::nullopt};
  auto keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-test"), freshDir(QStringLiteral("splash-keyring")),
                                Keyring::Backend::Automatic, 600000, keychain);
  container_ = std::make_shared<ProviderContainer>();
  window_ = std::make_unique<QWidget>();
  window_->resize(1280, 760);
  root_ =
      installApplication(window_.get(), [keyring, c = container_] { return afterTheKeyring(keyring, c); });
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  settle(200);
  ASSERT_TRUE(root_->showsSplash());
  ASSERT_EQ(keychain->reads(), 1);

  EXPECT_TRUE(quitsOnQuitKeys());
  // It quit from the splash: the application never opened.
  EXPECT_TRUE(root_->showsSplash());
}

TEST_F(SplashQuitJourney, OnceTheShellShowsTheQuitKeysAreTheMenuBarsQuit) {
  ASSERT_TRUE(waitFor([&] { return !root_->showsSplash(); }, 10000));
  const QList<ShellMenuBar *> bars = shown<ShellMenuBar>();
  ASSERT_EQ(bars.size(), 1);
  QSignalSpy quitFromMenu(bars.front()->quitAction(), &QAction::triggered);

  EXPECT_TRUE(quitsOnQuitKeys());
  EXPECT_EQ(quitFromMenu.count(), 1);
}

} // namespace
} // namespace zarizo::test
