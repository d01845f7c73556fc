#pragma once

#include "components/controls/anchored_popup/context_menu_layout.h"
#include "components/controls/overlay_host/overlay_layer.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class OverlayFade;

// Everything showContextMenu needs to open one popup.
struct ContextMenuRequest {
  std::optional<QColor> backgroundColor;
  // The popup content; the popup takes it over.
  QWidget *child = nullptr;
  // The widget the popup is opened from (its window's overlay is used when
  // there is no main context).
  QWidget *context = nullptr;
  bool hideShadow = false;
  bool anchored = false;
  // Top-left of the box, window units.
  QPointF position;
  double borderRadius = 12;
  double width = 320;
  std::optional<double> height;
  std::function<void()> beforePopup;
  std::function<void()> onPopup;
  std::function<void()> afterPopup;
  std::optional<QSizeF> popupParentSize;
  std::optional<PopupMenuLocation> popupMenuLocation;
  std::optional<bool> barrierDismissible;
  bool belowOnly = false;
};

// Set (true) on a popup's content that Tab leaves as it does a field's
// drop-down list (the time lists): from its last control the popup closes
// and the keyboard goes on past its anchor. Every other popup keeps Tab
// among its own controls.
inline constexpr const char *kTabLeavesPopupProperty = "zarizoTabLeavesPopup";

// An open popup: a transparent barrier over the whole window (a click on it
// closes the popup unless told otherwise; a click on the popup it was
// opened from goes on to the control there) and the rounded popup box placed
// by contextMenuInsets. It fades in over 150 ms.
class ContextMenu : public OverlayRoute {
  Q_OBJECT
public:
  ContextMenu(const ContextMenuRequest &request, QWidget *overlay);
  ~ContextMenu() override;

  QWidget *content() const { return content_; }
  QWidget *box() const { return box_; }
  // The control the popup was opened from (its anchor), or null.
  QWidget *openedFrom() const { return openedFrom_; }
  // The open popup of the main overlay opened from a control inside area.
  static ContextMenu *openFromInside(const QWidget *area);
  // A part of area made anew while a popup hangs from one of its controls
  // would take the popup, and the keys being typed into it, with it; made
  // anew under a held mouse button, it would take the pressed control and
  // its click. While either holds, remake waits: it runs once, after the
  // popup has closed and the button is let go, the keys go to the control
  // of the same name in the new part (or stay in area's own popup), and
  // this returns true. Otherwise it returns false and the caller remakes at
  // once.
  static bool remakeAfterClose(QWidget *area, std::function<void()> remake);
  // The box in this widget's coordinates (window units).
  QRectF boxRect() const { return boxRect_; }
  bool barrierDismissible() const { return barrierDismissible_; }
  double opacity() const;
  // The surface colour in use.
  QColor surfaceColor() const;

protected:
  void aboutToClose() override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Tab moves among the popup's own controls and never to the window
  // behind it; see kTabLeavesPopupProperty for the one way out.
  bool focusNextPrevChild(bool next) override;

private:
  void relayout();
  ContextMenuRequest request_;
  // The anchor may go while the popup is still open (its card remade).
  QPointer<QWidget> openedFrom_;
  QWidget *box_ = nullptr;
  QWidget *content_ = nullptr;
  QRectF boxRect_;
  double reportedHeight_ = 0;
  bool barrierDismissible_ = true;
  bool inLayout_ = false;
  std::unique_ptr<OverlayFade> fade_;
  friend class ContextMenuZone;
};

// Settings of the popup a ContextMenuZone opens.
struct ContextMenuZoneOptions {
  MenuOpenTrigger actionType = MenuOpenTrigger::tap;
  // Where the position is taken from, and the placement rule of the popup.
  PopupMenuLocation location = PopupMenuLocation::bottom;
  PopupMenuLocation popupMenuLocation = PopupMenuLocation::bottom;
  double width = 320;
  std::optional<double> height;
  double borderRadius = 12;
  std::optional<QColor> backgroundColor;
  std::optional<bool> hideShadow;
  std::optional<QPointF> anchorShift;
  std::optional<bool> barrierDismissible;
  bool skipIntrinsicWidth = false;
  // See ContextMenuLayoutInput::belowOnly.
  bool belowOnly = false;
  // A primary click when the popup does not open on a tap.
  std::function<void()> onTap;
  std::function<void()> beforePopup;
  std::function<void()> onPopup;
  std::function<void()> afterPopup;
};

// Wraps an anchor and opens a popup next to it on a click, a long press or a
// right click, or when its owner calls showPopup. The popup content is made
// afresh for every opening.
class ContextMenuZone : public QWidget {
  Q_OBJECT
public:
  using PopupBuilder = std::function<QWidget *()>;

  ContextMenuZone(QWidget *child, PopupBuilder popup, ContextMenuZoneOptions options,
                  QWidget *parent = nullptr);

  // Opens the popup; globalPosition (window units) is used by the pointer
  // placements. Returns the popup, or null when nothing opened.
  ContextMenu *showPopup(std::optional<QPointF> globalPosition = std::nullopt);
  // The anchor's size in zoomed units.
  QSizeF getChildSize() const;
  // Positions of the anchored placements (window units) for zoom factor z.
  QPointF getRightAnchorPosition(double z) const;
  QPointF getBottomAnchorPosition(double z) const;

  QWidget *child() const { return child_; }
  const ContextMenuZoneOptions &options() const { return options_; }
  ContextMenuZoneOptions &options() { return options_; }

  static ContextMenu *showContextMenu(ContextMenuRequest request);
  // A zone's popup opened for an anchor that is not a zone (a widget that
  // places and opens its popup itself): placed by the anchor's box as the
  // zone places it by its own, and closed when the anchor goes.
  static ContextMenu *showPopupFor(QWidget *anchor, const PopupBuilder &popup,
                                   const ContextMenuZoneOptions &options,
                                   std::optional<QPointF> globalPosition = std::nullopt);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QPointF anchorOrigin() const;
  QWidget *child_;
  PopupBuilder popup_;
  ContextMenuZoneOptions options_;
  bool pressed_ = false;
  bool longPressFired_ = false;
  quint64 longPressTimer_ = 0;
};

} // namespace zarizo
