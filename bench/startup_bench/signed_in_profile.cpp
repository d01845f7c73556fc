// Makes the profile of a signed-in user for the start-up benchmark: the
// application's own start-up in a window, driven as a person drives it
// against the world on this machine (zarizo-local-world): signed in by
// e-mail, welcomed, the five accounts connected through the browser on the
// Integrations page, every tab opened with the world answering, and the
// window quit with its own key. The session is then in the app's keyring, the
// accounts in its sealed preferences and every tab's lists in its cache, each
// written by the app's own code; the benchmark starts the release program on
// it.
//
// Run with the environment the benchmark starts the program with (its home,
// its session bus, ZARIZO_ASSET_DIR naming the world's deployment). Exits 0
// once the profile is written; otherwise prints the step that failed and
// exits 1.
#include "app/app_main.h"
#include "app/bootstrap.h"
#include "app/root_container_host.h"
#include "config/core/global_notifiers.h"
#include "config/database/local_db.h"
#include "features/common/api/system_browser_sign_in.h"
#include "shell/settings/settings_widgets.h"
#include "support/browser_stand_in.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace zarizo {
namespace {

// The world's user (tests/support/local_world/README.md).
constexpr char kEmail[] = "world@zarizo.test";
constexpr char kPassword[] = "world-password-1";

class Session {
public:
  explicit Session(QWidget *window) : window_(window) {}

  bool waitFor(const std::function<bool()> &condition, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      if (condition())
        return true;
      QTest::qWait(40);
    }
    return condition();
  }
  // The shown widget of this object name (the topmost), or one whose text
  // is exactly `text`.
  QWidget *shownWhere(const std::function<bool(QWidget *)> &match) const {
    QWidget *found = nullptr;
    for (QWidget *w : window_->findChildren<QWidget *>())
      if (w->isVisible() && !w->visibleRegion().isEmpty() && match(w))
        found = w;
    return found;
  }
  QWidget *byName(const QString &name) const {
    return shownWhere([&](QWidget *w) { return w->objectName() == name; });
  }
  QWidget *byText(const QString &text) const {
    return shownWhere([&](QWidget *w) {
      if (auto *l = qobject_cast<QLabel *>(w))
        return l->text() == text;
      if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text() == text;
      return false;
    });
  }
  int countNamed(const QString &name) const {
    int n = 0;
    for (QWidget *w : window_->findChildren<QWidget *>())
      n += w->isVisible() && !w->visibleRegion().isEmpty() && w->objectName() == name;
    return n;
  }
  bool showsLabelContaining(const QString &part) const {
    return shownWhere([&](QWidget *w) {
             // A label, or a settings row, which draws its own.
             auto *l = qobject_cast<QLabel *>(w);
             return (l && l->text().contains(part)) || SettingsUi::rowLabel(w).contains(part);
           }) != nullptr;
  }

  // Clicks at the widget's centre through the window, as the window system
  // delivers a click.
  void click(QWidget *w) {
    ensureActive();
    const QPoint at = w->mapTo(window_, w->rect().center());
    QTest::mouseMove(window_->windowHandle(), at);
    QTest::qWait(40);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, at);
    QTest::qWait(200);
  }
  // With no window manager on the display, nothing gives the window the
  // keys back once another window took them.
  void ensureActive() {
    if (QApplication::activeWindow() == window_)
      return;
    window_->activateWindow();
    (void)QTest::qWaitForWindowActive(window_, 2000);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    ensureActive();
    QTest::keyClick(window_->windowHandle(), k, modifiers);
    QTest::qWait(120);
  }
  void type(const QString &text) {
    ensureActive();
    for (const QChar c : text) {
      QTest::keyClick(window_->windowHandle(), c.toLatin1());
      QTest::qWait(20);
    }
  }

  // Waits for a widget of this name and clicks it.
  // What slides or fades in is clicked once it has arrived: the widget of
  // that name then, which a screen rebuilt meanwhile may have replaced.
  bool clickNamed(const QString &name, int ms = 20000) {
    QWidget *w = nullptr;
    if (!waitFor([&] { return byName(name) != nullptr; }, ms))
      return false;
    QTest::qWait(300);
    if (!waitFor([&] { return (w = byName(name)) != nullptr; }, ms))
      return false;
    click(w);
    return true;
  }

private:
  QWidget *window_;
};

QWidget *g_window = nullptr;

// The step that failed, and the window as it was then where
// ZARIZO_SCREENSHOT_DIR names a folder.
int fail(const char *step) {
  std::fprintf(stderr, "signed_in_profile: %s\n", step);
  const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
  if (g_window && !dir.isEmpty())
    g_window->grab().save(dir + QStringLiteral("/signed-in-profile-failed.png"));
  return 1;
}

int makeProfile(QWidget *window) {
  g_window = window;
  Session s(window);
  // The sign-in screen, the e-mail form, the world's user.
  if (!s.clickNamed(QStringLiteral("signInEntry"), 60000))
    return fail("the sign-in screen did not show");
  if (!s.clickNamed(QStringLiteral("login_email")))
    return fail("the e-mail sign-in did not open");
  if (!s.clickNamed(QStringLiteral("email")))
    return fail("no e-mail field");
  s.type(QString::fromLatin1(kEmail));
  if (!s.clickNamed(QStringLiteral("password")))
    return fail("no password field");
  s.type(QString::fromLatin1(kPassword));
  if (!s.clickNamed(QStringLiteral("emailColoredButton")))
    return fail("no sign-in button");
  if (!s.waitFor([] { return authStateListenable().value(); }, 30000))
    return fail("the world did not sign the user in");
  if (!s.waitFor([&] { return s.byName(QStringLiteral("authScreen")) == nullptr; }))
    return fail("the sign-in screen stayed");
  // This machine's first start for the account greets it.
  QWidget *started = nullptr;
  if (!s.waitFor([&] { return s.byText(QStringLiteral("Get started")) != nullptr; }))
    return fail("no welcome");
  QTest::qWait(300);
  if (!s.waitFor([&] { return (started = s.byText(QStringLiteral("Get started"))) != nullptr; }))
    return fail("the welcome went away");
  s.click(started);

  // The accounts, connected on the Integrations page through the browser.
  test::BrowserStandIn browser(&SystemBrowserSignIn::deliverCallback);
  s.key(Qt::Key_Comma, Qt::ControlModifier);
  if (!s.clickNamed(QStringLiteral("integration")))
    return fail("the settings did not open on their Integrations page");
  for (const char *button : {"connect_gmail", "connect_outlook_mail", "connect_google_calendar",
                             "connect_outlook_calendar", "connect_slack"}) {
    const QString name = QString::fromLatin1(button);
    const qsizetype handedOver = browser.handedOver.size();
    const qsizetype opened = browser.opened.size();
    const int accounts = s.countNamed(QStringLiteral("integrationAccount"));
    if (!s.clickNamed(name)) {
      std::fprintf(stderr, "signed_in_profile: %s\n", button);
      return fail("no such button");
    }
    // Before a first connection a card explains the permission screen (the
    // home inbox's card has a button of the same name: not that one).
    const auto permissionCard = [&]() -> QWidget * {
      return s.shownWhere([](QWidget *w) {
        if (w->objectName() != QLatin1String("tutorialButton"))
          return false;
        for (QWidget *at = w; at; at = at->parentWidget())
          if (at->objectName() == QLatin1String("InboxListArea"))
            return false;
        return true;
      });
    };
    if (s.waitFor([&] { return permissionCard() != nullptr || browser.opened.size() > opened; }, 10000) &&
        permissionCard()) {
      QTest::qWait(300);
      if (QWidget *card = permissionCard())
        s.click(card);
    }
    if (!s.waitFor([&] { return browser.handedOver.size() > handedOver || !browser.errors.isEmpty(); }) ||
        !browser.errors.isEmpty()) {
      std::fprintf(stderr, "signed_in_profile: %s: %d pages opened; %s\n", button,
                   int(browser.opened.size() - opened), qPrintable(browser.errors.join(u'\n')));
      return fail("the browser did not come back to the app");
    }
    const bool slack = name == QLatin1String("connect_slack");
    // A workspace is listed by its name and the user's e-mail.
    if (!s.waitFor([&] {
          return slack ? s.showsLabelContaining(QStringLiteral("(") + QString::fromLatin1(kEmail))
                       : s.countNamed(QStringLiteral("integrationAccount")) > accounts;
        })) {
      std::fprintf(stderr, "signed_in_profile: %s\n", button);
      return fail("the account was not listed");
    }
  }
  s.key(Qt::Key_Escape);
  if (!s.waitFor([&] { return s.byName(QStringLiteral("integration")) == nullptr; }))
    return fail("the settings stayed open");

  // Every tab opened with the world answering fills its part of the cache;
  // the window ends on the tab a start opens.
  for (TabType tab : {TabType::task, TabType::mail, TabType::messages, TabType::calendar, TabType::home}) {
    QWidget *entry = nullptr;
    if (!s.waitFor(
            [&] { return (entry = s.byName(QStringLiteral("tab_") + TabTypeX::name(tab))) != nullptr; }))
      return fail("a tab's button did not show");
    QWidget *button = entry->findChild<QWidget *>(QStringLiteral("tabButton"));
    s.click(button ? button : entry);
    if (!s.waitFor([&] { return tabNotifier().value() == tab; }))
      return fail("a tab did not open");
    QTest::qWait(5000);
  }

  // Quit with the window's own key; the cache writes still batched go out
  // as the window closes.
  s.key(Qt::Key_W, Qt::ControlModifier);
  if (!s.waitFor([&] { return !window->isVisible(); }))
    return fail("Ctrl+W did not close the window");
  if (!flushCacheBeforeExit())
    return fail("the cache was not written");
  return 0;
}

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("TZ"))
    qputenv("TZ", ":/etc/localtime");
  QApplication app(argc, argv);
  // The program's own names: its data, preferences and keyring items.
  QApplication::setOrganizationName(QStringLiteral("Zarizo"));
  QApplication::setApplicationName(QStringLiteral("Zarizo"));
  QApplication::setQuitOnLastWindowClosed(false);
  if (zarizo::handOverToRunningInstance())
    return zarizo::fail("another start runs on the profile's data");
  int code = 0;
  {
    QWidget window;
    window.resize(1280, 760);
    zarizo::installApplication(&window, &zarizo::bootstrap);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
      return zarizo::fail("the window was not shown");
    code = zarizo::makeProfile(&window);
  }
  zarizo::releaseBeforeExit();
  return code;
}
