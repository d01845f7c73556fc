#pragma once

// A new user's first session: the whole application in a real window on a
// real display server, signed out on the sample data, driven only by what a
// person does. Clicks go to the window at a point, as the window system
// delivers them (the widget under the pointer is Qt's own choice); keys go to
// the widget that has the keyboard focus. The virtual clock runs alongside,
// so sample data, debounces and animations arrive as they would.
#include "app/app_main.h"
#include "app/container_switcher.h"
#include "app/example_app.h"
#include "app/root_container_host.h"
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/utils/popup_dialog.h"
#include "features/task/application/task_controller_base.h"
#include "shell/settings/settings_widgets.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace zarizo::test {

class JourneyWorld : public AuthWorld {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
        << "runs in a real window: run it under xvfb-run, as scripts/test does";
    AuthWorld::SetUp();
    beforeWindow();
    // A new user: the signed-out changes an earlier journey in this process
    // made to the sample tasks are not this user's.
    signedOutTaskChanges().clear();
    // The sample mails, conversations, inbox and time-saved figures are read
    // from the source tree's assets.
    QFile::link(sourcePath(QStringLiteral("assets/mock")),
                AssetBundle::instance().root() + QStringLiteral("/mock"));
    AssetBundle::instance().clearCache();
    ThemeContext::install();
    ThemeContext::setPlatformBrightnessOverride(Brightness::light);
    openWindow();
  }
  // The application's window on a new container, as a start makes it.
  void openWindow() {
    container_ = std::make_shared<ProviderContainer>();
    openedOn_ = container_;
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    window_ = std::make_unique<QWidget>();
    window_->resize(1280, 760);
    // The application's own start in this window, on the signed-out
    // container made here; every change of the signed-in flag then builds
    // a new container, as in the app.
    root_ = installApplication(window_.get(), [c = container_] { return containerMadeAlready(c); });
    if (atFirstFrame_)
      root_->setFirstFrameHook(std::exchange(atFirstFrame_, nullptr));
    QObject::connect(root_->switcher(), &ContainerSwitcher::currentChanged, root_,
                     [this] { followContainer(); });
    app_ = root_->app();
    ASSERT_NE(app_, nullptr);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Another test's window may be in front on the same display for a
    // moment: the keys go to this window's own focus widget either way.
    ensureActive();
    settle(200);
  }
  void TearDown() override {
    if (!window_)
      return;
    closeWindow();
    ThemeContext::setPlatformBrightnessOverride(std::nullopt);
    AuthWorld::TearDown();
  }
  // The window and its container gone, as when the program ends.
  void closeWindow() {
    tabNotifier().setValue(TabType::home);
    Utils::setMainContext(nullptr);
    keepAuth_.cancel();
    // The root's switcher disposes its containers with it.
    window_.reset();
    drainEvents();
    setCurrentContainer(nullptr);
    container_->dispose();
  }

  // Where a journey points the application somewhere else before its window opens.
  virtual void beforeWindow() {}

  static QCoro::Task<std::shared_ptr<ProviderContainer>>
  containerMadeAlready(std::shared_ptr<ProviderContainer> c) {
    co_return c;
  }
  // The journey's hold on the container the window shows.
  void followContainer() {
    std::shared_ptr<ProviderContainer> next = root_->switcher()->current();
    if (!next || next == container_)
      return;
    keepAuth_.cancel();
    container_ = next;
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  }

  QWindow *handle() const { return window_->windowHandle(); }

  // Lets the virtual clock's timers run alongside the real events.
  void settle(int ms = 60) {
    for (int i = 0; i < ms / 20; ++i) {
      clock_->advance(20);
      QTest::qWait(20);
    }
    drainEvents();
  }
  bool waitFor(const std::function<bool()> &condition, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 40) {
      if (condition())
        return true;
      settle(40);
    }
    return condition();
  }

  // ---- finding what is on screen -----------------------------------------

  // The text a person reads on a widget: a label's, a button's, a field's.
  static QString shownText(const QWidget *w) {
    if (auto *l = qobject_cast<const QLabel *>(w))
      return l->text();
    if (const QString row = SettingsUi::rowLabel(w); !row.isEmpty())
      return row;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
      return b->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
      return e->text();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(w))
      return p->toPlainText();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
      return t->toPlainText();
    return {};
  }
  // Whether a person can see it: shown, inside the window, not clipped away.
  bool seen(const QWidget *w) const {
    return w && w->isVisible() && w->window() == window_.get() && !w->visibleRegion().isEmpty();
  }
  // The shown widgets of type T (deepest last) that pass `match`.
  template <class T = QWidget> QList<T *> shown(const std::function<bool(T *)> &match = {}) const {
    QList<T *> out;
    for (T *w : window_->findChildren<T *>())
      if (seen(w) && (!match || match(w)))
        out << w;
    return out;
  }
  // The shown widget whose text is exactly `text` (the last, which is the
  // topmost when a popup repeats a text of the page below).
  template <class T = QWidget> T *byText(const QString &text) const {
    const QList<T *> found = shown<T>([&](T *w) { return shownText(w) == text; });
    return found.isEmpty() ? nullptr : found.back();
  }
  // The shown widget of this object name.
  template <class T = QWidget> T *byName(const QString &name) const {
    const QList<T *> found = shown<T>([&](T *w) { return w->objectName() == name; });
    return found.isEmpty() ? nullptr : found.back();
  }
  // The shown widget whose tooltip (an icon button's name) starts with
  // `tip`.
  template <class T = QWidget> T *byTip(const QString &tip) const {
    const QList<T *> found = shown<T>([&](T *w) { return w->toolTip().startsWith(tip); });
    return found.isEmpty() ? nullptr : found.back();
  }
  // Whether a text is shown anywhere in the window.
  bool showsText(const QString &text) const { return byText(text) != nullptr; }
  bool showsTextContaining(const QString &part) const {
    return !shown<QWidget>([&](QWidget *w) { return shownText(w).contains(part); }).isEmpty();
  }

  // ---- pointer -----------------------------------------------------------

  QPoint centreOf(const QWidget *w) const { return w->mapTo(window_.get(), w->rect().center()); }
  // Moves the pointer there first, so hover and the widget under the
  // pointer are what a person's click would see.
  void click(QPoint at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    ensureActive();
    pointer_ = at;
    QTest::mouseMove(handle(), at);
    settle(40);
    QTest::mouseClick(handle(), button, modifiers, at);
    settle(200);
  }
  void click(const QWidget *widget, Qt::KeyboardModifiers modifiers = {}) {
    ASSERT_NE(widget, nullptr);
    // What slides in (a toast) is clicked once it has arrived; a screen that
    // redraws meanwhile may take the widget away.
    QPointer<const QWidget> w(widget);
    waitFor([&] { return !w || window_->rect().contains(centreOf(w)); }, 3000);
    settle(200);
    ASSERT_TRUE(w) << "the widget went away before the click";
    click(centreOf(w), modifiers);
  }
  void doubleClick(const QWidget *w) {
    ASSERT_NE(w, nullptr);
    pointer_ = centreOf(w);
    QTest::mouseMove(handle(), pointer_);
    settle(40);
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, pointer_);
    settle(200);
  }
  void hover(const QWidget *w) {
    pointer_ = centreOf(w);
    QTest::mouseMove(handle(), pointer_);
    settle(100);
  }
  // The deepest widget at the point the pointer was last taken to.
  QWidget *underPointer() const { return window_->childAt(pointer_); }
  // Whether the widget under the pointer is, or lies inside, a widget of
  // this object name.
  bool isUnderPointer(const QString &name) const {
    for (QWidget *at = underPointer(); at; at = at->parentWidget())
      if (at->objectName() == name)
        return true;
    return false;
  }
  // Whether `w` is, or holds, the widget under the pointer.
  bool isUnderPointer(const QWidget *w) const {
    QWidget *at = underPointer();
    return w && at && (at == w || w->isAncestorOf(at));
  }

  // ---- keyboard ----------------------------------------------------------

  // A person types into the window in front. Under a bare X server with no
  // window manager, the web views' own native windows can take the
  // activation away; the window manager would give it back on the click.
  void ensureActive() {
    if (QApplication::activeWindow() == window_.get())
      return;
    window_->activateWindow();
    (void)QTest::qWaitForWindowActive(window_.get(), 2000);
  }
  // The widget the window gives the keys to (the window itself when none):
  // the window's own focus widget, which holds even while another window
  // on the same display is in front for a moment.
  QWidget *focused() const {
    QWidget *f = window_->focusWidget();
    return f ? f : window_.get();
  }
  // Keys go to the window, as the window system sends them: each press and
  // release reaches whatever has the focus at that moment (a key that closes
  // the focused field sends its release, and the modifier's, to the next).
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    ensureActive();
    QTest::keyClick(handle(), k, modifiers);
    settle(120);
  }
  // One letter at a time to whatever has the focus then: a screen that
  // rebuilds while the user types must not take the next letters away.
  void type(const QString &text) {
    ensureActive();
    for (const QChar c : text) {
      QTest::keyClick(handle(), c.toLatin1());
      settle(40);
    }
    settle(80);
  }

  // A native menu runs its own event loop inside the click that opens it:
  // `act` gets the menu once it shows (keys sent to it are a person's keys
  // in the open menu).
  static QMenu *shownMenu() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
        return m;
    return nullptr;
  }
  void whenMenuShows(std::function<void(QMenu *)> act) {
    auto *poll = new QTimer(window_.get());
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, act] {
      if (QMenu *m = shownMenu(); m || ++*tries > 100) {
        poll->stop();
        poll->deleteLater();
        if (m) {
          QTest::qWait(100);
          act(m);
        }
      }
    });
    poll->start(50);
  }

  // ---- ending a journey --------------------------------------------------

  // Saves the window as `<name>.png` when ZARIZO_SCREENSHOT_DIR is set. The
  // window draws itself (popups are its children): another test's window on
  // the same display never shows through.
  void screenshot(const QString &name) {
    settle(300);
    const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
    if (dir.isEmpty())
      return;
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/journey-") + name + QStringLiteral(".png");
    EXPECT_TRUE(window_->grab().save(path)) << path.toStdString();
  }

  // Opens a tab through its side-bar button.
  void openTab(TabType tab) {
    QWidget *entry = byName(QStringLiteral("tab_") + TabTypeX::name(tab));
    ASSERT_NE(entry, nullptr) << TabTypeX::name(tab).toStdString();
    QWidget *button = entry->findChild<QWidget *>(QStringLiteral("tabButton"));
    click(button ? button : entry);
    ASSERT_TRUE(waitFor([&] { return tabNotifier().value() == tab; })) << TabTypeX::name(tab).toStdString();
    settle(300);
  }

  // The calendar tab, once its events are drawn.
  CalendarScreen *openCalendar() {
    openTab(TabType::calendar);
    CalendarScreen *screen = nullptr;
    EXPECT_TRUE(waitFor(
        [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
        8000));
    return screen;
  }

  // A listing of the shown widgets that carry a text or a name: what a
  // failed expectation prints, so the screen can be read from the log.
  std::string describe() const {
    QString out;
    if (QWidget *f = window_->focusWidget())
      out += QStringLiteral("focus: %1 '%2' in %3 '%4'%5\n")
                 .arg(QString::fromLatin1(f->metaObject()->className()), f->objectName(),
                      f->parentWidget() ? QString::fromLatin1(f->parentWidget()->metaObject()->className())
                                        : QString(),
                      f->parentWidget() ? f->parentWidget()->objectName() : QString(),
                      f->isVisible() ? QString() : QStringLiteral(" (hidden)"));
    for (QWidget *w : shown<QWidget>()) {
      QString text = shownText(w);
      if (text.isEmpty() && !w->toolTip().isEmpty())
        text = QStringLiteral("tip:") + w->toolTip();
      if (text.isEmpty() && w->objectName().isEmpty())
        continue;
      const QRect r(w->mapTo(window_.get(), QPoint()), w->size());
      out += QStringLiteral("%1 '%2' \"%3\" %4,%5 %6x%7%8\n")
                 .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                      text.left(60).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                 .arg(r.x())
                 .arg(r.y())
                 .arg(r.width())
                 .arg(r.height())
                 .arg(w->hasFocus() ? QStringLiteral(" [focus]") : QString());
    }
    return out.toStdString();
  }

  std::shared_ptr<ProviderContainer> container_;
  // The container the window was opened on: a kept session moves the window
  // off it, while the window is still being shown.
  std::weak_ptr<ProviderContainer> openedOn_;
  Subscription keepAuth_;
  std::unique_ptr<QWidget> window_;
  RootContainerHost *root_ = nullptr;
  // Run once the next window opened has painted its first frame of the
  // application (the splash gone).
  std::function<void()> atFirstFrame_;
  ExampleApp *app_ = nullptr;
  QPoint pointer_;
};

// One journey per tab of a new user, signed out on the sample data: open
// the tab, move by keyboard, create, edit, undo, leave every popup with
// Escape, search and leave search. Each journey ends with a picture of the
// screen (kept when ZARIZO_SCREENSHOT_DIR is set) and the things a person
// would see on it.
class Journey : public JourneyWorld {};

} // namespace zarizo::test
