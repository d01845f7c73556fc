#pragma once

#include "components/controls/keyboard/key_registry.h"
#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QStackedWidget;

namespace zarizo {

class DesktopSidebar;
class DesktopTitleBar;
class GuideHost;
class KeyboardShortcut;

// Closes every popup, menu and dialog over the main window.
void popToFirstRoute();

// The tab a tour step belongs to, or none when the step moves no tab.
std::optional<TabType> tabOfGuideStep(const QString &stepId);
// The step id of a tour place key: the step that points at it, or none.
std::optional<QString> guideStepIdOfKey(const QString &placeKey);

// The frame of the main window: the title bar across the top, the side bar
// down the left and, in the rest, the current tab's page. Pages are made
// the first time their tab shows and kept. It owns the window keys and,
// while nobody is signed in, the guided tour, moving between tabs as the
// tour walks.
class DesktopScaffold : public QWidget {
  Q_OBJECT
public:
  explicit DesktopScaffold(QList<TabType> tabs, QWidget *parent = nullptr);
  ~DesktopScaffold() override;

  const QList<TabType> &tabs() const { return tabs_; }
  DesktopTitleBar *titleBar() const { return titleBar_; }
  DesktopSidebar *sidebar() const { return sidebar_; }
  QStackedWidget *pages() const { return pages_; }
  // Signed out only.
  GuideHost *guideHost() const { return guideHost_; }
  // The page of a tab once it has shown; null before, or for a tab not in
  // the list.
  QWidget *pageOf(TabType tab) const;
  // Shows a new list of tabs in place: a tab that stays keeps its page as
  // it is, a tab shown again gets back the page it had, and a hidden tab's
  // page waits, out of reach, in case it comes back.
  void setTabs(QList<TabType> tabs);
  // The tab whose page shows.
  std::optional<TabType> shownTab() const;

  // The window-wide key handler; true when the key is handled.
  bool onKeyDown(const KeyEvent &event);
  void scaleUp();
  void scaleDown();
  void scaleZero();

  // Reads the per-device choices again (collapsed side bar, unread dots).
  void refreshFromPreferences();
  // Reads every tab's unread count again.
  void refreshDots();
  // While the keyboard rests nowhere a reader can read (the window's own
  // resting place, a page that went), it goes to the shown page's main
  // list, or else its first control.
  void restKeyboardOnShownPage();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void addSlot(TabType tab);
  void onTabChanged();
  void onGuideOnChanged();
  void skipStepWithoutPlace(int index, const QString &key, int attempt);
  void stepZoom(int direction);
  bool alwaysCollapsed() const;
  QList<TabType> tabs_;
  DesktopTitleBar *titleBar_;
  DesktopSidebar *sidebar_;
  QStackedWidget *pages_;
  QWidget *column_;
  GuideHost *guideHost_ = nullptr;
  // The tab the user was on when the running tour began.
  std::optional<TabType> tourStartTab_;
  KeyboardShortcut *keys_;
  // Every tab's page holder made so far, hidden tabs' among them.
  std::map<TabType, QWidget *> slots_;
  std::map<TabType, QPointer<QWidget>> built_;
  Subscription tabSub_;
  Subscription guideSub_;
  Subscription unreadSub_;
  bool signedIn_;
};

} // namespace zarizo
