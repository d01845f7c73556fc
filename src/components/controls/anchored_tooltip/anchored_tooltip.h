#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

namespace zarizo {

class OverlayFade;

enum class AnchoredTooltipDirection { top, bottom, left, right, pointer, belowPointer };
enum class AnchoredTooltipTriggerMode { tap, longPress, doubleTap, hover };
enum class AnchoredTooltipDismissMode { tapAnyWhere, tapInside, tapOutside, hover };

// Shows and hides one tooltip.
class AnchoredTooltipController : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  bool isShown() const { return shown_; }
  void show();
  void dismiss();
  void toggle();

Q_SIGNALS:
  void changed(bool shown);

private:
  bool shown_ = false;
};

// Inputs of a bubble's placement beside its target, all in window units.
struct TooltipPlacementInput {
  QRectF target;
  QSizeF bubble;
  QSizeF window;
  double paddingTop = 0;
  double paddingBottom = 0;
  AnchoredTooltipDirection direction = AnchoredTooltipDirection::top;
  // The edges the bubble keeps from the window (their totals are used).
  QMarginsF screenMargin;
  QSizeF indicatorSize = QSizeF(1, 1);
  double gap = 6;
  // Vertical for top and bottom placements, horizontal otherwise.
  Qt::Orientation axis = Qt::Vertical;
};

// The bubble's top-left: on the requested side (or the side facing the
// window's middle), shifted along the target's edge to keep its margin.
QPointF anchoredTooltipPosition(const TooltipPlacementInput &in);
// For the pointer direction: beside and above the pointer, never closer
// than 6 to the window's top-left.
QPointF anchoredTooltipPointerPosition(const QPointF &pointer, const QSizeF &bubble);
// For the below-pointer direction: under the pointer's arrow and a little
// right of it, as desktop tooltips are, within the target's width when the
// bubble fits it (nothing beside the target is covered), 6 inside the
// window, and above the pointer where there is no room below.
QPointF anchoredTooltipBelowPointerPosition(const QPointF &pointer, const QSizeF &bubble,
                                            const QRectF &target, const QSizeF &window);

// Shows a small message bubble next to its target in the main overlay,
// fading in and out over 300 ms. The bubble never takes a click.
class AnchoredTooltip : public QWidget {
  Q_OBJECT
public:
  struct Options {
    QSizeF indicatorSize = QSizeF(1, 1);
    double gap = 6;
    QMargins bubblePadding = QMargins(8, 6, 8, 6);
    double bubbleRadius = 4;
    // The bubble's fill; the theme's inverse surface when absent.
    std::optional<QColor> bubbleColor;
    QMarginsF screenMargin = QMarginsF(6, 16, 6, 16);
    Qt::Orientation axis = Qt::Vertical;
    AnchoredTooltipTriggerMode triggerMode = AnchoredTooltipTriggerMode::hover;
    AnchoredTooltipDismissMode dismissMode = AnchoredTooltipDismissMode::hover;
    AnchoredTooltipDirection direction = AnchoredTooltipDirection::top;
  };

  // message is the bubble's content (taken over). Without a controller the
  // tooltip makes and owns one; a given controller stays its owner's and is
  // never deleted here.
  AnchoredTooltip(QWidget *message, QWidget *child, Options options,
                  AnchoredTooltipController *controller = nullptr, QWidget *parent = nullptr);
  ~AnchoredTooltip() override;

  AnchoredTooltipController *controller() const { return controller_; }
  void setOptions(const Options &options) { options_ = options; }
  const Options &options() const { return options_; }
  // The bubble on screen (null when none), and its fade.
  QWidget *bubble() const { return entry_; }
  double opacity() const;
  bool isFading() const;
  // The pointer for the pointer direction, in global (screen) coordinates;
  // hover events over the target update it too.
  void setPointerGlobal(const QPointF &global);

  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void showBubble();
  void dismissBubble();
  void place();
  void handleMouse(QEvent *event);
  QWidget *child_;
  QPointer<QWidget> message_;
  Options options_;
  QPointer<AnchoredTooltipController> controller_;
  bool ownsController_ = false;
  QPointer<QWidget> entry_;
  std::unique_ptr<OverlayFade> fade_;
  QPointF pointer_;
  quint64 longPressTimer_ = 0;
  bool appFilterInstalled_ = false;
  // The target's ancestors, watched while a bubble is up so that it moves
  // with them.
  QList<QPointer<QWidget>> ancestors_;
  void watchAncestors(bool on);
};

} // namespace zarizo
