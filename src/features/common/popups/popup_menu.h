#pragma once

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "config/theme/app_theme.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// Popup settings of a PopupMenu.
struct PopupMenuOptions {
  // The popup content, made afresh for every opening. Absent: the button's
  // shortcuts as a menu when it has any, else an empty box.
  std::function<QWidget *()> popup;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> borderRadius;
  std::optional<QColor> backgroundColor;
  std::function<void()> beforePopup;
  std::function<void()> onPopup;
  std::function<void()> afterPopup;
  std::optional<bool> enabled;
  // Disabled menus only: a click closes the popup the menu is shown in.
  bool closeOnTapWhenDisabled = false;
  std::optional<QPointF> forceShiftOffset;
  bool hideShadow = false;
  bool noIntrinsicWidth = false;
  std::optional<ZarizoButtonOptions> options;
  // A primary click when the menu does not open on a tap.
  std::function<void()> onTap;
  std::optional<bool> barrierDismissible;
  // A bottom popup that does not fit below the anchor is cut to the room
  // there and scrolls, rather than opening above the anchor.
  bool belowOnly = false;
};

// An anchor (icon, chip, row) that opens an anchored popup next to itself on
// a click, a right click or a long press; disabled, a plain button. The menu
// is its anchor's button itself: a widget around the button would be one
// more to style, lay out and paint, with the button's content one level
// further down, on every screen showing a menu.
class PopupMenu : public ZarizoButton {
  Q_OBJECT
public:
  PopupMenu(QWidget *child, PopupMenuLocation location, const ZarizoButtonStyle &style,
            MenuOpenTrigger actionType, PopupMenuOptions options = {}, QWidget *parent = nullptr);

  // Opens the popup as the anchor's own gesture would, without a pointer
  // position; null when nothing opened.
  ContextMenu *showPopup();
  ZarizoButton *button() const { return const_cast<PopupMenu *>(this); }
  // How the popup is placed and what runs around its opening; null for a
  // disabled menu, which opens none.
  ContextMenuZoneOptions *zoneOptions() { return zoneOptions_ ? &*zoneOptions_ : nullptr; }

  // The one shadow of popups and tooltips: black at 20 %, 4 down, blur 12.
  static const std::vector<BoxShadow> &popupShadow();

private:
  QWidget *makePopup() const;
  ContextMenu *openAt(std::optional<QPointF> globalPosition);
  QPointF toOverlay(const QPointF &global) const;
  PopupMenuOptions options_;
  // The menu is the popup's anchor itself: a zone widget between it and
  // its button would be one more widget (and one more level over the
  // button's content) to style and lay out on every screen showing one.
  std::optional<ContextMenuZoneOptions> zoneOptions_;
};

// A list of choices as popup content: one row per item, the current item
// selected, an optional description. Choosing a row closes the popup first.
class SelectionWidget : public QWidget {
  Q_OBJECT
public:
  struct Item {
    QString title;
    std::optional<QColor> titleColor;
    std::optional<QString> description;
    // Replaces the row's whole content.
    std::function<QWidget *()> child;
    std::optional<double> childHeight;
    std::optional<bool> selectable;
    std::optional<ZarizoButtonOptions> options;
    bool selected = false;
    std::function<void()> onSelect;
  };
  struct Settings {
    std::optional<double> cellHeight;
    // Default 0 left and right, 6 top and bottom.
    std::optional<EdgeInsets> edgePadding;
  };

  SelectionWidget(std::vector<Item> items, Settings settings = {}, QWidget *parent = nullptr);

  const std::vector<ZarizoButton *> &rowButtons() const { return rows_; }

  // The keys of a menu: Up and Down move the highlight (the keyboard focus)
  // over the rows that can be chosen, from the marked choice while no row
  // has it yet; Return or Space on the highlighted row chooses it. True
  // when taken.
  Q_INVOKABLE bool handleMenuKey(int key);

  // The list over items of any type, as the popup menus use it.
  template <typename T> struct Of {
    std::vector<T> items;
    std::function<void(const T &)> onSelect;
    std::optional<T> current;
    std::function<QString(const T &)> getTitle;
    std::function<std::optional<QColor>(const T &)> getTitleColor;
    std::function<QString(const T &)> getDescription;
    std::function<QWidget *(const T &)> getChild;
    std::function<std::optional<double>(const T &)> getChildHeight;
    std::function<std::optional<bool>(const T &)> getChildSelectable;
    std::optional<double> cellHeight;
    std::optional<EdgeInsets> edgePadding;
    std::function<std::optional<ZarizoButtonOptions>(const T &)> options;

    SelectionWidget *build(QWidget *parent = nullptr) const {
      std::vector<Item> rows;
      rows.reserve(items.size());
      for (const T &item : items) {
        Item row;
        if (getTitle)
          row.title = getTitle(item);
        if (getTitleColor)
          row.titleColor = getTitleColor(item);
        if (getDescription)
          row.description = getDescription(item);
        if (getChild)
          row.child = [get = getChild, item] { return get(item); };
        if (getChildHeight)
          row.childHeight = getChildHeight(item);
        if (getChildSelectable)
          row.selectable = getChildSelectable(item);
        if (options)
          row.options = options(item);
        row.selected = current && *current == item;
        if (onSelect)
          row.onSelect = [fn = onSelect, item] { fn(item); };
        rows.push_back(std::move(row));
      }
      return new SelectionWidget(std::move(rows), {cellHeight, edgePadding}, parent);
    }
  };

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  std::vector<ZarizoButton *> rows_;
  std::vector<bool> selectable_;
};

// The framed body popup contents use: rounded 12, clipped, filled with the
// given colour (scrim in dark mode, outline in light mode when absent), an
// optional app bar above the content.
class PopupMenuContainer : public QWidget {
  Q_OBJECT
public:
  PopupMenuContainer(QWidget *child, double horizontalPadding, QWidget *appBar = nullptr,
                     std::optional<QColor> backgroundColor = std::nullopt, QWidget *parent = nullptr);
  QColor fillColor() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  std::optional<QColor> backgroundColor_;
};

namespace ThemeDataX {
// The theme of app bars inside popups: 44 high, small titles without
// spacing, no shadow and no bottom border.
ThemeData popupTheme(const ThemeData &theme);
} // namespace ThemeDataX

} // namespace zarizo
