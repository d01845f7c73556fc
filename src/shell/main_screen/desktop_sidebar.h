#pragma once

#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace zarizo {

class IconView;
class QuickLinkList;
class ZarizoButton;

// Whether the side bar shows icons only: a window at most 900 wide, or the
// per-device choice of always collapsed.
bool sidebarCollapsed(int windowWidth, bool alwaysCollapsed);

// One tab of the side bar: its icon (and title while wide), selected while
// it is the current tab, Ctrl with its position digit (1 to 6) as shortcut,
// and a dot while the tab's unread count is above zero.
class DesktopTabItem : public QWidget {
  Q_OBJECT
public:
  DesktopTabItem(TabType tab, QList<TabType> tabs, QWidget *parent = nullptr);
  ~DesktopTabItem() override;

  TabType tab() const { return tab_; }
  ZarizoButton *button() const { return button_; }
  bool isSelected() const;
  bool dotShown() const { return dotShown_; }
  void setCollapsed(bool collapsed);
  // Reads the unread count again.
  void refreshDot(bool hideUnreadIndicator);
  // The Ctrl+digit action: closes popups, then shows this tab.
  bool triggerShortcut();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuild();
  TabType tab_;
  QList<TabType> tabs_;
  bool collapsed_ = false;
  bool dotShown_ = false;
  QWidget *target_ = nullptr;
  ZarizoButton *button_ = nullptr;
  IconView *icon_ = nullptr;
  QLabel *title_ = nullptr;
  Subscription tabSub_;
};

// Set by the account check while a connected account has to be reconnected;
// the account button carries a warning dot meanwhile.
ValueNotifier<bool> &accountReconnectNeeded();

// The initials the account button shows for a name: the first letters of
// its first two words, upper-cased; empty for no name.
QString avatarInitials(const QString &name);

// The account button at the foot of the side bar: "Sign In" while signed
// out; signed in, the user's initials opening the account menu.
class ScaffoldAvatar : public QWidget {
  Q_OBJECT
public:
  explicit ScaffoldAvatar(QWidget *parent = nullptr);
  ~ScaffoldAvatar() override;
  ZarizoButton *button() const { return button_; }
  void setCollapsed(bool collapsed);
  bool reconnectDotShown() const { return dot_ && dot_->isVisibleTo(this); }

  struct MenuEntry {
    QString title;
    QString keys;
    std::function<void()> action;
  };
  // The entries of the account menu that have something to open.
  static QList<MenuEntry> menuEntries();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuild();
  void placeDot();
  bool collapsed_ = false;
  ZarizoButton *button_ = nullptr;
  QWidget *menu_ = nullptr;
  QWidget *dot_ = nullptr;
  Subscription reconnectSub_;
};

// The column at the left of the shell: the tab buttons, then (signed in)
// the quick links, then the account button.
class DesktopSidebar : public QWidget {
  Q_OBJECT
public:
  explicit DesktopSidebar(QList<TabType> tabs, QWidget *parent = nullptr);

  static constexpr int kWideWidth = 72;
  static constexpr int kCollapsedWidth = 48;

  const QList<DesktopTabItem *> &items() const { return items_; }
  DesktopTabItem *item(TabType tab) const;
  // Replaces the tab buttons; the quick links and the account button stay.
  void setTabs(QList<TabType> tabs);
  ScaffoldAvatar *avatar() const { return avatar_; }
  bool isCollapsed() const { return collapsed_; }
  void setCollapsed(bool collapsed);
  // The quick-link list between the tabs and the account button (signed
  // in only); the side bar takes ownership.
  void setQuickLinks(QuickLinkList *links);
  QuickLinkList *quickLinks() const { return quickLinks_; }
  void refreshDots(bool hideUnreadIndicator);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void applyMetrics();
  void addItems();
  QList<TabType> tabs_;
  QVBoxLayout *column_;
  QList<DesktopTabItem *> items_;
  QuickLinkList *quickLinks_ = nullptr;
  ScaffoldAvatar *avatar_;
  bool collapsed_ = false;
  int stretchIndex_ = 0;
};

} // namespace zarizo
