#pragma once

#include "config/theme/text_style.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QKeyEvent;
class QScrollArea;
class QVBoxLayout;

namespace zarizo {

// One entry of a side bar; an entry with children is a group.
struct SidePaneItem {
  std::optional<QString> title;
  std::optional<QString> expandedTitle; // shown while the group is open
  QString route;
  std::optional<int> badgeCount;
  std::vector<SidePaneItem> children;
  std::optional<bool> compact;
  std::optional<QColor> color;
  std::optional<double> groupTileHeight;
  std::optional<double> tileHeight;

  bool isGroup() const { return !children.empty(); }
  QString label() const { return title.value_or(route); }
  // The text shown: a compact entry always shows its label; another shows
  // its expanded title while its group is open.
  QString shownTitle(bool open) const {
    return !compact.value_or(false) && open ? expandedTitle.value_or(label()) : label();
  }
  // The count pill's text, none below 1.
  std::optional<QString> badgeText() const {
    return badgeCount.value_or(0) >= 1 ? std::optional<QString>(QString::number(*badgeCount)) : std::nullopt;
  }
};

struct SidePaneOptions {
  std::vector<SidePaneItem> items;
  QString selectedRoute;
  std::function<void(const SidePaneItem &)> onSelected;
  double width = 180;
  TextStyle textStyle;
  TextStyle subtitleStyle;
  QColor backgroundColor;
  QColor selectedColor;
  QColor hoverColor;
  QColor borderColor;
  QWidget *header = nullptr;
  // Whether the side bar's keys are live now (its tab is the current one,
  // say). Unset: live while the side bar is visible in the active window.
  std::function<bool()> keysLive;
};

class SidePaneEntryTile;

// The navigation list of a side bar: entries, groups that open, one
// selected route, count badges, and Alt + arrow keys to move the selection.
class SidePane : public QWidget {
  Q_OBJECT
public:
  explicit SidePane(SidePaneOptions options, QWidget *parent = nullptr);
  ~SidePane() override;

  // The owner's new selection (a rebuild with another selectedRoute).
  void setSelectedRoute(const QString &route);
  void setItems(std::vector<SidePaneItem> items);
  const QString &currentRoute() const { return route_; }
  const SidePaneOptions &options() const { return options_; }

  void selectRoute(const SidePaneItem &item);
  // The leaf entries in display order (groups replaced by their children).
  static std::vector<SidePaneItem> expandAll(const std::vector<SidePaneItem> &items);

  // The keyboard rule: with exactly two keys held (Escape not counted), Alt
  // and an arrow move the selection. True when the key was used.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);

  bool isGroupOpen(const QString &route) const;
  // A click on a group's header: opens or closes it.
  void toggleGroup(const QString &route);
  // The tile of a route, for tests and screenshots.
  QWidget *tileFor(const QString &route) const;
  QSize sizeHint() const override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class SidePaneEntryTile;
  friend class SidePaneTileButton;
  // The entry rows shown, in order.
  QList<QWidget *> entryRows() const;
  // The one entry the Tab key reaches: the focused one, else the selected
  // one, else the first.
  void setTabStop(QWidget *row);
  void pickTabStop();
  void focusNeighbour(QWidget *from, int step);
  void focusRoute(const QString &route);
  void rebuild();
  void refresh();
  void openGroupsOf(const QString &route);
  bool keysLive() const;

  SidePaneOptions options_;
  QString route_;
  std::map<QString, bool> open_;
  std::vector<SidePaneEntryTile *> tiles_;
  QVBoxLayout *list_ = nullptr;
  QWidget *listHost_ = nullptr;
  QScrollArea *scroll_ = nullptr;
};

} // namespace zarizo
