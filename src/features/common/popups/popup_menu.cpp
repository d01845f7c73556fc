/*
 * Provides a button that opens a popup menu, a list of choices to put in one, and a rounded frame
 * with an optional bar on top. Pointer events on PopupMenu are mapped into overlay coordinates and
 * reach openAt(), which passes makePopup() to ContextMenuZone as the builder of the content. In a
 * SelectionWidget a chosen row first closes the overlay and then runs its action, while the arrow
 * keys move the focus between selectable rows. A last helper derives a flatter theme for popups
 * from a given theme.
 */
#include "features/common/popups/popup_menu.h"

#include "components/controls/button/button_tooltip.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/overlay_host/popup_shadow.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zarizo {
namespace {

constexpr double kMenuDefaultWidth = 320;
constexpr double kMenuDefaultRadius = 12;
constexpr double kShortcutRowHeight = 36;
constexpr double kDefaultRowHeight = 40;

QLabel *menuLabel(const QString &text, const TextStyle &style, QColor color) {
  auto *label = new QLabel(text);
  label->setFont(style.toFont(label->font()));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The automatic content of a menu whose button has shortcuts but no popup:
// one row per shortcut with its title and key caps; pressing a listed
// combination while the menu is open picks its row.
QWidget *shortcutMenu(const std::vector<ZarizoButtonKeyboardShortcut> &shortcuts) {
  std::vector<SelectionWidget::Item> rows;
  for (const ZarizoButtonKeyboardShortcut &shortcut : shortcuts) {
    SelectionWidget::Item row;
    row.title = shortcut.itemTitle;
    row.description = KeyboardShortcutX::keyCapLine(shortcut, false);
    ZarizoButtonOptions options;
    ZarizoButtonKeyboardShortcut rowShortcut;
    // Only the key combination is copied, not the trigger: the row runs the trigger as its
    // onSelect, once the menu has closed.
    rowShortcut.keys = shortcut.keys;
    rowShortcut.subkeys = shortcut.subkeys;
    options.shortcuts = {rowShortcut};
    options.tooltipLocation = ZarizoButtonTooltipLocation::none;
    row.options = options;
    row.onSelect = [trigger = shortcut.onTrigger] {
      if (trigger)
        trigger();
    };
    rows.push_back(std::move(row));
  }
  SelectionWidget::Settings settings;
  settings.cellHeight = kShortcutRowHeight;
  return new SelectionWidget(std::move(rows), settings);
}

} // namespace

const std::vector<BoxShadow> &PopupMenu::popupShadow() {
  static const std::vector<BoxShadow> shadow = [] {
    const PopupShadow &s = PopupShadow::standard();
    BoxShadow b;
    b.color = s.color;
    b.offset = s.offset;
    b.blurRadius = s.blurRadius;
    return std::vector<BoxShadow>{b};
  }();
  return shadow;
}

PopupMenu::PopupMenu(QWidget *child, PopupMenuLocation location, const ZarizoButtonStyle &style,
                     MenuOpenTrigger actionType, PopupMenuOptions options, QWidget *parent)
    : ZarizoButton(style,
                   options.enabled.value_or(true) ? ZarizoButtonAnimationType::scaleAndOpacity
                                                  : ZarizoButtonAnimationType::none,
                   parent),
      options_(std::move(options)) {
  const bool enabled = options_.enabled.value_or(true);
  setChild(child);
  if (options_.options)
    setOptions(options_.options);
  // A disabled button returns before zoneOptions_ is set, and openAt() takes the empty
  // zoneOptions_ as the sign that there is no menu to open.
  if (!enabled) {
    if (options_.closeOnTapWhenDisabled)
      setOnTap([this] { OverlayRoute::maybePopOf(this); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return;
  }
  ContextMenuZoneOptions zoneOptions;
  // The button takes the pointer; the menu only places and opens popups.
  zoneOptions.actionType = MenuOpenTrigger::none;
  zoneOptions.location = location;
  zoneOptions.popupMenuLocation = location;
  zoneOptions.width = options_.width.value_or(kMenuDefaultWidth);
  zoneOptions.height = options_.height;
  zoneOptions.borderRadius = options_.borderRadius.value_or(kMenuDefaultRadius);
  zoneOptions.backgroundColor = options_.backgroundColor;
  zoneOptions.hideShadow = options_.hideShadow;
  zoneOptions.anchorShift = options_.forceShiftOffset;
  zoneOptions.barrierDismissible = options_.barrierDismissible;
  zoneOptions.skipIntrinsicWidth = options_.noIntrinsicWidth;
  zoneOptions.belowOnly = options_.belowOnly;
  zoneOptions.beforePopup = options_.beforePopup;
  zoneOptions.onPopup = options_.onPopup;
  zoneOptions.afterPopup = options_.afterPopup;
  zoneOptions_ = std::move(zoneOptions);
  setSizePolicy(options_.noIntrinsicWidth ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                QSizePolicy::Preferred);

  switch (actionType) {
  case MenuOpenTrigger::secondaryTap:
    setOnSecondaryTapDown([this](const TapDownDetails &d) { openAt(toOverlay(d.globalPosition)); });
    break;
  case MenuOpenTrigger::longPress:
    setOnLongPressStart([this](const LongPressStartDetails &d) { openAt(toOverlay(d.globalPosition)); });
    break;
  case MenuOpenTrigger::tap:
    setOnTapUp([this](const TapUpDetails &d) { openAt(toOverlay(d.globalPosition)); });
    break;
  case MenuOpenTrigger::none:
    break;
  }
  // When a tap opens the menu, the caller's onTap is left out; with the other triggers it stays
  // the button's plain tap action.
  if (actionType != MenuOpenTrigger::tap && options_.onTap)
    setOnTap(options_.onTap);
}

// Gives the position in the coordinates of the overlay above this button, or of the window when
// there is no overlay.
QPointF PopupMenu::toOverlay(const QPointF &global) const {
  if (QWidget *overlay = OverlayLayer::above(const_cast<PopupMenu *>(this)))
    return overlay->mapFromGlobal(global);
  return window()->mapFromGlobal(global);
}

// The caller's builder comes first, then a list made from the button's shortcuts. With neither, a
// 0 by 0 widget serves as empty content instead of null.
QWidget *PopupMenu::makePopup() const {
  if (options_.popup)
    return options_.popup();
  if (options_.options && !options_.options->shortcuts.empty())
    return shortcutMenu(options_.options->shortcuts);
  auto *empty = new QWidget;
  empty->setFixedSize(0, 0);
  return empty;
}

ContextMenu *PopupMenu::showPopup() {
  if (!isVisible())
    return nullptr;
  return openAt(std::nullopt);
}

// The pointer handlers pass a position already mapped by toOverlay(), not a raw screen position;
// showPopup() passes none.
ContextMenu *PopupMenu::openAt(std::optional<QPointF> globalPosition) {
  if (!zoneOptions_)
    return nullptr;
  return ContextMenuZone::showPopupFor(
      this, [this] { return makePopup(); }, *zoneOptions_, globalPosition);
}

SelectionWidget::SelectionWidget(std::vector<Item> items, Settings settings, QWidget *parent)
    : QWidget(parent) {
  const EdgeInsets pad = settings.edgePadding.value_or(EdgeInsets::only(0, 6, 0, 6));
  const double z = appZoomFactor();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(pad.zoomed(z));
  column->setSpacing(0);
  const QColor keyCap = ButtonTooltip::keyCapColor();
  for (Item &item : items) {
    const bool selectable = item.selectable.value_or(true);
    ZarizoButtonStyle style;
    // A cellHeight for the whole list wins over a row's own childHeight, and 40 is the last
    // resort: cellHeight 36 and childHeight 50 give 36.
    style.height = settings.cellHeight ? *settings.cellHeight : item.childHeight.value_or(kDefaultRowHeight);
    style.alignment = Qt::AlignVCenter; // fills the row across
    style.cursor = selectable ? Qt::PointingHandCursor : Qt::ArrowCursor;
    auto *row = new ZarizoButton(
        style, selectable ? ZarizoButtonAnimationType::scaleAndOpacity : ZarizoButtonAnimationType::none,
        this);
    if (item.options)
      row->setOptions(item.options);
    row->setSelected(item.selected);
    if (item.child) {
      row->setChild(item.child());
    } else {
      auto *content = new QWidget;
      auto *line = new QHBoxLayout(content);
      line->setContentsMargins(12, 0, 12, 0);
      line->setSpacing(8);
      const QColor titleColor = item.titleColor.value_or(ThemeContext::outlineVariant());
      QLabel *title = menuLabel(item.title, ThemeContext::bodyLarge(), titleColor);
      // Ignored keeps a long title from widening the menu: it takes the space left beside the
      // description and is cut off there.
      title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      line->addWidget(title, 1);
      if (item.description)
        line->addWidget(menuLabel(*item.description, ThemeContext::labelMedium(), keyCap));
      row->setChild(content);
    }
    if (selectable)
      row->setOnTap([this, onSelect = item.onSelect] {
        // The popup closes before the choice runs.
        OverlayRoute::maybePopOf(this);
        if (onSelect)
          onSelect();
      });
    rows_.push_back(row);
    // rows_ and selectable_ are filled in step; handleMenuKey() uses one index for both.
    selectable_.push_back(selectable);
    column->addWidget(row);
  }
}

void SelectionWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A list of choices opens for the keys: the arrows move in it at once,
  // rather than in whatever had the focus under it.
  if (!rows_.empty())
    setFocus(Qt::PopupFocusReason);
}

// Moves the focus by one selectable row and tells whether the key was used. The start is the
// focused row, else the first selected row that can be chosen. With rows 0 and 2 selectable and 1
// not, Down from 0 tries 1, skips it and lands on 2; Down again runs past the end and stays on 2.
bool SelectionWidget::handleMenuKey(int key) {
  if (key != Qt::Key_Up && key != Qt::Key_Down)
    return false;
  const int n = int(rows_.size());
  const int step = key == Qt::Key_Down ? 1 : -1;
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (rows_[i]->hasFocus())
      at = i;
  // The list opens with its marked choice where the highlight is: the first
  // arrow goes on from it, as from a highlighted row.
  for (int i = 0; i < n && at < 0; ++i)
    if (selectable_[i] && rows_[i]->isSelected())
      at = i;
  int to = -1;
  if (at < 0) {
    // Nothing marked: the first arrow lands on the end it points from.
    for (int i = 0; i < n && to < 0; ++i) {
      // Down counts from the top, Up from the bottom: with 4 rows Up tries 3, 2, 1, 0.
      const int j = key == Qt::Key_Down ? i : n - 1 - i;
      if (selectable_[j])
        to = j;
    }
  } else {
    for (int i = at + step; i >= 0 && i < n && to < 0; i += step)
      if (selectable_[i])
        to = i;
    // At the end the highlight stays, shown on the row it stays on.
    if (to < 0)
      to = at;
  }
  // Reached when no row is selectable; keyPressEvent() then leaves the key to the base class.
  if (to < 0)
    return false;
  // Called even when the row doesn't change, because a row that was only marked as selected may
  // not have the focus yet.
  rows_[to]->setFocus(Qt::TabFocusReason);
  return true;
}

void SelectionWidget::keyPressEvent(QKeyEvent *event) {
  // The keypad flag is masked out because macOS sets it on the arrow keys; with Shift, Ctrl or
  // another modifier the key isn't taken here.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && handleMenuKey(event->key())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

PopupMenuContainer::PopupMenuContainer(QWidget *child, double horizontalPadding, QWidget *appBar,
                                       std::optional<QColor> backgroundColor, QWidget *parent)
    : QWidget(parent), backgroundColor_(backgroundColor) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setSizeConstraint(QLayout::SetMinimumSize);
  if (appBar)
    column->addWidget(appBar);
  auto *body = new QWidget(this);
  auto *bodyLayout = new QVBoxLayout(body);
  const int pad = qRound(horizontalPadding);
  bodyLayout->setContentsMargins(pad, 0, pad, 0);
  if (child)
    bodyLayout->addWidget(child);
  column->addWidget(body);
}

// An explicit colour wins; otherwise the theme is asked at each call, and so at each paint.
QColor PopupMenuContainer::fillColor() const {
  if (backgroundColor_)
    return *backgroundColor_;
  return ThemeContext::isDarkMode() ? ThemeContext::scrim() : ThemeContext::outline();
}

void PopupMenuContainer::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// The background is painted round, but children could still draw over the corners; the mask cuts
// them off. It depends on the size, so it is rebuilt at each resize, and its radius of 12 must
// match the one in paintEvent().
void PopupMenuContainer::resizeEvent(QResizeEvent *) {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

namespace ThemeDataX {
// Works on a copy and leaves the given theme as it is. The bar becomes 44 high and flat: no
// shadow, not even with content scrolled under it, and no border line.
ThemeData popupTheme(const ThemeData &theme) {
  ThemeData copy = theme;
  copy.appBarTheme.toolbarHeight = 44;
  copy.appBarTheme.titleTextStyle = theme.textTheme.titleSmall;
  copy.appBarTheme.titleSpacing = 0;
  copy.appBarTheme.elevation = 0;
  copy.appBarTheme.scrolledUnderElevation = 0;
  copy.appBarTheme.bottomBorderWidth = 0;
  copy.appBarTheme.bottomBorderColor = Qt::transparent;
  return copy;
}
} // namespace ThemeDataX

} // namespace zarizo

#include "moc_popup_menu.cpp"
