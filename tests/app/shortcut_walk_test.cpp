// The signed-out main window as a new user walks it: every tab, the
// settings window and the popups the screens open. On each, no two live
// QAction/QShortcut owners claim one key sequence in one window context
// (Qt then fires neither and logs "Ambiguous shortcut overload"), and no
// shortcut is bound to Super: the Command keys are Ctrl here.
#include "app/example_app.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/core/router.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/mail_compose.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/desktop_title_bar.h"
#include "shell/settings/preference_screen.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// One claim of a key sequence: a shortcut or an action, with the widgets
// it is live on.
struct KeyOwner {
  QString name;
  QKeyCombination keys;
  Qt::ShortcutContext context = Qt::WindowShortcut;
  QList<QWidget *> widgets;
};

QString describe(const QObject *o) {
  QString out = QString::fromLatin1(o->metaObject()->className());
  if (!o->objectName().isEmpty())
    out += QLatin1Char('#') + o->objectName();
  if (const auto *a = qobject_cast<const QAction *>(o); a && !a->text().isEmpty())
    out += QStringLiteral(" \"") + a->text() + QLatin1Char('"');
  for (const QObject *p = o->parent(); p; p = p->parent())
    if (!p->objectName().isEmpty()) {
      out += QStringLiteral(" in ") + p->objectName();
      break;
    }
  return out;
}

// The shown widgets an action's shortcut is live on: a menu's action is live
// where the menu hangs (its menu action's widgets), as Qt's shortcut map
// sees it.
void liveWidgetsOf(const QAction *action, QList<QWidget *> &out, int depth = 0) {
  if (depth > 8)
    return;
  for (QObject *o : action->associatedObjects()) {
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
      continue;
    if (auto *menu = qobject_cast<QMenu *>(w)) {
      if (menu->isVisible())
        out << menu;
      liveWidgetsOf(menu->menuAction(), out, depth + 1);
    } else if (w->isVisible()) {
      out << w;
    }
  }
}

std::vector<KeyOwner> ownersIn(QWidget *window) {
  std::vector<KeyOwner> owners;
  for (QShortcut *s : window->findChildren<QShortcut *>()) {
    auto *parent = qobject_cast<QWidget *>(s->parent());
    if (!s->isEnabled() || !parent || !parent->isVisible())
      continue;
    for (const QKeySequence &seq : s->keys())
      if (!seq.isEmpty())
        owners.push_back({describe(s), seq[0], s->context(), {parent}});
  }
  QSet<QAction *> actions;
  for (QAction *a : window->findChildren<QAction *>())
    actions.insert(a);
  for (QWidget *w : window->findChildren<QWidget *>())
    for (QAction *a : w->actions())
      actions.insert(a);
  for (QAction *a : actions) {
    if (!a->isEnabled() || a->shortcuts().isEmpty())
      continue;
    QList<QWidget *> live;
    liveWidgetsOf(a, live);
    live.removeIf([window](QWidget *w) { return w->window() != window && w != window; });
    if (live.isEmpty())
      continue;
    for (const QKeySequence &seq : a->shortcuts())
      if (!seq.isEmpty())
        owners.push_back({describe(a), seq[0], a->shortcutContext(), live});
  }
  return owners;
}

// Whether some focus in the window makes both claims live at once.
bool overlap(const KeyOwner &a, const KeyOwner &b) {
  const auto wide = [](Qt::ShortcutContext c) {
    return c == Qt::WindowShortcut || c == Qt::ApplicationShortcut;
  };
  if (wide(a.context) || wide(b.context))
    return true;
  for (QWidget *x : a.widgets)
    for (QWidget *y : b.widgets) {
      if (x == y)
        return true;
      if (a.context == Qt::WidgetWithChildrenShortcut && x->isAncestorOf(y))
        return true;
      if (b.context == Qt::WidgetWithChildrenShortcut && y->isAncestorOf(x))
        return true;
    }
  return false;
}

// Every fault of the shown windows, one line each.
QStringList keyFaults() {
  QStringList faults;
  for (QWidget *window : QApplication::topLevelWidgets()) {
    if (!window->isVisible())
      continue;
    const std::vector<KeyOwner> owners = ownersIn(window);
    for (std::size_t i = 0; i < owners.size(); ++i) {
      if (owners[i].keys.keyboardModifiers() & Qt::MetaModifier)
        faults << QStringLiteral("Super key: %1 (%2)")
                      .arg(owners[i].name, QKeySequence(owners[i].keys).toString());
      for (std::size_t j = i + 1; j < owners.size(); ++j)
        if (owners[i].keys == owners[j].keys && overlap(owners[i], owners[j]))
          faults << QStringLiteral("ambiguous %1: %2 and %3")
                        .arg(QKeySequence(owners[i].keys).toString(), owners[i].name, owners[j].name);
    }
    // The application's own buttons: Super is the one modifier group that
    // never stands for Command.
    for (ZarizoButton *b : window->findChildren<ZarizoButton *>()) {
      if (!b->options())
        continue;
      for (const ZarizoButtonKeyboardShortcut &s : b->options()->shortcuts) {
        QList<LogicalKeyList> combos{s.keys};
        combos += s.subkeys;
        for (const LogicalKeyList &c : combos)
          if (std::any_of(c.begin(), c.end(), LogicalKeyboardKeyX::isControl))
            faults << QStringLiteral("Super key: button %1 \"%2\" (%3)")
                          .arg(b->objectName(), s.title, KeyboardShortcutX::capsLine(c));
      }
    }
  }
  faults.removeDuplicates();
  return faults;
}

class SignedOutWindowKeys : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    ThemeContext::install();
    Popups::install();
    container_ = std::make_shared<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    window_ = std::make_unique<QWidget>();
    window_->resize(1280, 720);
    app_ = new ExampleApp(window_.get());
    app_->setGeometry(window_->rect());
    Utils::setMainContext(app_);
    app_->setContainer(container_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::setActiveWindow(window_.get());
    settle();
  }
  void TearDown() override {
    if (GuideHost *host = GuideHost::of())
      host->dismiss();
    isGuideOn().setValue(std::nullopt);
    popToFirstRoute();
    settle();
    tabNotifier().setValue(TabType::home);
    Utils::setMainContext(nullptr);
    window_.reset();
    KeyRegistry::instance().clearHeldKeys();
    setCurrentContainer(nullptr);
    keepAuth_.cancel();
    container_->dispose();
    AuthWorld::TearDown();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock_->advance(200);
      drainEvents();
    }
  }
  // The key goes to whatever has the focus, as the platform sends it.
  void press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(), key);
  }

  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  std::unique_ptr<QWidget> window_;
  ExampleApp *app_ = nullptr;
};

TEST_F(SignedOutWindowKeys, NoScreenHasAnAmbiguousShortcutOrASuperKey) {
  const auto check = [](const QString &screen) {
    const QStringList faults = keyFaults();
    EXPECT_TRUE(faults.isEmpty()) << screen.toStdString() << ":\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
  };
  for (const TabType tab : LocalPrefEntity{}.prefDesktopTabValuesV2()) {
    tabNotifier().setValue(tab);
    settle();
    check(QStringLiteral("tab ") + TabTypeX::name(tab));
  }

  tabNotifier().setValue(TabType::home);
  settle();
  {
    // The task popup, over an existing task and for a new one.
    for (const bool existing : {true, false}) {
      const QDateTime start(QDate(2025, 12, 8), QTime(9, 0));
      TaskSimpleCreateParams p;
      p.tabType = TabType::home;
      p.selectedDate = start;
      if (existing) {
        TaskEntity t;
        t.id = QStringLiteral("walk-task");
        t.storedTitle = QStringLiteral("Walk");
        t.storedStartAt = start;
        t.storedEndAt = start.addSecs(3600);
        p.task = t;
        p.calendarTaskEditSourceType = CalendarTaskEditSourceType::editOriginal;
      }
      auto *popup = new TaskSimpleCreateWidget(p);
      ContextMenuRequest request;
      request.child = popup;
      request.context = app_;
      request.position = QPointF(300, 120);
      request.width = 300;
      ASSERT_NE(ContextMenuZone::showContextMenu(request), nullptr);
      settle();
      check(existing ? QStringLiteral("task popup") : QStringLiteral("new task popup"));
      popup->state().isCancelled = true;
      popToFirstRoute();
      settle();
    }
  }
  {
    // The event popup and the create popup with its Event / Task switch.
    EventEditorParams p;
    const QDateTime start(QDate(2025, 12, 8), QTime(10, 0));
    p.proposedStart = start;
    p.proposedEnd = start.addSecs(3600);
    p.selectedDate = start;
    p.tabType = TabType::home;
    auto *popup = new CalenderSimpleCreateWidget(p, EventEditorEnv::fromContainer());
    ContextMenuRequest request;
    request.child = popup;
    request.context = app_;
    request.position = QPointF(300, 120);
    request.width = 320;
    ASSERT_NE(ContextMenuZone::showContextMenu(request), nullptr);
    settle();
    check(QStringLiteral("event popup"));
    popup->state().isDiscarded = true;
    popToFirstRoute();
    settle();
  }
  {
    MailEditValues v;
    Utils::showMailEditScreen(v);
    settle();
    check(QStringLiteral("compose"));
    popToFirstRoute();
    settle();
  }
  if (DesktopTitleBar *bar = window_->findChild<DesktopTitleBar *>(); bar && bar->tourListMenu()) {
    bar->tourListMenu()->showPopup();
    settle();
    check(QStringLiteral("tour list"));
    popToFirstRoute();
    settle();
  }
  {
    PopupDialog *settings = openPreferenceScreen();
    ASSERT_NE(settings, nullptr);
    settle();
    check(QStringLiteral("settings"));
    popToFirstRoute();
    settle();
  }
}

TEST_F(SignedOutWindowKeys, TheTaskTabStepOfTheTourTakesSpaceAndEscape) {
  DesktopTitleBar::startTour();
  settle();
  // Space walks the steps up to the task tab's.
  // A step whose place is not on screen is passed over after a short real
  // wait, so each press waits for the tour to move on.
  for (int i = 0; i < 20 && isGuideOn().value() != QStringLiteral("taskTabGuideKey"); ++i) {
    const auto before = isGuideOn().value();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(), Qt::Key_Space);
    settle();
    (void)QTest::qWaitFor([&] { return isGuideOn().value() != before; }, 4000);
  }
  ASSERT_EQ(isGuideOn().value(), QStringLiteral("taskTabGuideKey"))
      << isGuideOn().value().value_or(QStringLiteral("no step")).toStdString();
  settle();
  ASSERT_EQ(tabNotifier().value(), TabType::task);
  GuideHost *host = GuideHost::of();
  ASSERT_NE(host, nullptr);
  const int step = host->activeIndex().value_or(-1);
  press(Qt::Key_Space);
  settle();
  EXPECT_EQ(host->activeIndex().value_or(-1), step + 1) << "Space did not complete the step";
  press(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(host->isRunning()) << "Escape did not end the tour";
}

} // namespace
} // namespace zarizo::test
