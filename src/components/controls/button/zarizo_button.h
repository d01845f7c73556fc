#pragma once

#include "components/controls/button/box_decoration.h"
#include "components/controls/button/two_finger_drag_tracker.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/text_span/text_span.h"
#include "config/core/tab_type.h"
#include "config/theme/text_style.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;

namespace zarizo {

class ClockAnimation;
class ExtendGestureAreaDetector;

// The press feedback of a button.
//  scale: shrinks while pressed; hover fill; hand cursor.
//  opacity: fades while pressed; no hover fill; arrow cursor.
//  scaleAndOpacity: both (the usual one); hover fill; hand cursor.
//  none: no feedback, no hover fill, arrow cursor, never a tooltip.
enum class ZarizoButtonAnimationType { scale, opacity, scaleAndOpacity, none };

// Where the hover tooltip opens; pointer = at the mouse; none = no tooltip.
// belowPointer: where desktop tooltips show, under the pointer's arrow,
// kept within the button's width (a list row's tip covers no pane beside).
enum class ZarizoButtonTooltipLocation { top, bottom, right, left, pointer, belowPointer, none };

enum class PointerKind { mouse, touch };

struct TapDownDetails {
  QPointF globalPosition;
  QPointF localPosition;
  PointerKind kind = PointerKind::mouse;
};
using TapUpDetails = TapDownDetails;
struct LongPressStartDetails {
  QPointF globalPosition;
  QPointF localPosition;
};

// The look of a button. Sizes are logical units (multiplied by the app zoom).
struct ZarizoButtonStyle {
  std::optional<EdgeInsets> padding;
  // Outer spacing: not clickable, outside the tooltip target.
  std::optional<EdgeInsets> margin;
  // How far beyond its box the button still takes clicks, inside an
  // ExtendGestureAreaDetector.
  std::optional<EdgeInsets> clickMargin;
  // With clickMargin: a button nested inside this one gets the click too.
  std::optional<bool> transparentHitTest;
  // Fill while highlighted; default outline-variant at alpha 0.05.
  std::optional<QColor> hoverColor;
  std::optional<QColor> backgroundColor;
  // Fill while selected; default inner fill outline-variant at alpha 0.12.
  std::optional<QColor> selectedColor;
  // Absent: animated from 0 at rest to 6 fully pressed.
  std::optional<CornerRadii> borderRadius;
  std::optional<CornerRadii> selectedBorderRadius;
  std::optional<double> width, height;
  // Alignment of the content; default centre.
  std::optional<Qt::Alignment> alignment;
  // One side used for all four.
  std::optional<BorderSide> border;
  std::vector<BoxShadow> boxShadow;
  // Clip the content to the outer shape (default: no clipping).
  std::optional<bool> clip;
  std::optional<SizeConstraints> constraints;
  // Absent: hand for scale and scaleAndOpacity, arrow for the others.
  std::optional<Qt::CursorShape> cursor;
};

// Tooltip and shortcuts of a button.
struct ZarizoButtonOptions {
  std::vector<ZarizoButtonKeyboardShortcut> shortcuts;
  std::optional<ZarizoButtonTooltipLocation> tooltipLocation; // absent = bottom
  // The tab in which the shortcuts are live.
  std::optional<TabType> tabType;
  bool bypassTextField = false;
  bool bypassMailEditScreen = false;
  // Replaces the shortcut lines of the tooltip; empty suppresses them.
  std::optional<QString> customShortcutTooltip;
  // The tooltip's first line; span wins over message.
  std::optional<QString> message;
  std::optional<InlineSpans> span;
  // Show titles and the custom text as given, not in sentence case.
  bool doNotConvertCase = false;
  // Fire onTapUp once right after the button is first shown.
  bool autoTriggerOnTapUpAtInit = false;
};

// What a button's drawn label shows beside its text: an icon, or (without
// one) a square rounded by 3 filled with the colour; `size` pixels wide and
// high, `spacing` from the text.
struct LabelMark {
  std::optional<ControlIcon> icon;
  ThemedColor color{QColor()};
  int size = 0;
  int spacing = 0;
};

// The one pressable control of the application: press animation, hover and
// selected fills, disabled look, cursor, hover tooltip with its shortcuts,
// a key scope that fires it from its shortcuts, an optional widened click
// area and programmatic firing.
//
// The widget is the outer box with its margin; the button's own box (where
// it takes clicks and hover) is surface(), the button itself when the style
// has no margin. Content is either a child widget or a builder called with
// the highlight flag (rebuilt when it flips).
class ZarizoButton : public QWidget {
  Q_OBJECT
public:
  using Builder = std::function<QWidget *(bool highlighted, QWidget *parent)>;

  ZarizoButton(const ZarizoButtonStyle &style, ZarizoButtonAnimationType animation,
               QWidget *parent = nullptr);
  ~ZarizoButton() override;

  // Content. The button takes ownership. Builder wins when it returns a
  // widget; with neither the button is an empty zero-size box.
  void setChild(QWidget *child);
  QWidget *child() const { return child_; }
  // Content the button draws itself, in place of a child widget: one icon
  // at a logical size, placed as the style's alignment places a child (a
  // colour given as a theme role follows a change of theme).
  void setIcon(ControlIcon icon, double logicalSize, ThemedColor color);
  // Content the button draws itself, in place of a label: one line of plain
  // text in the style's font with a mark before and after it, where a row
  // of the mark, a label of the text at most maxTextWidth wide and the mark
  // would stand, measured and drawn as that row's label, placed as the
  // style's alignment places a child. Faded to half while the button is
  // disabled; colours given as theme roles follow a change of theme.
  void setLabel(const QString &text, const TextStyle &style, ThemedColor color,
                std::optional<LabelMark> leading = std::nullopt,
                std::optional<LabelMark> trailing = std::nullopt, int maxTextWidth = QWIDGETSIZE_MAX);
  // A new text for the drawn label, measured again.
  void setLabelText(const QString &text);
  // The drawn label's text (what the button reads out), empty without one.
  QString drawnText() const { return label_ ? label_->text : QString(); }
  void setBuilder(Builder builder);
  // The widget shown now (from the builder or the child), or null.
  QWidget *content() const;

  void setOnTap(std::function<void()> fn) {
    onTap_ = std::move(fn);
    refreshCursor();
  }
  void setOnTapDown(std::function<void(const TapDownDetails &)> fn) { onTapDown_ = std::move(fn); }
  void setOnTapUp(std::function<void(const TapUpDetails &)> fn) {
    onTapUp_ = std::move(fn);
    refreshCursor();
  }
  void setOnTapCancel(std::function<void()> fn) { onTapCancel_ = std::move(fn); }
  void setOnLongPress(std::function<void()> fn) {
    onLongPress_ = std::move(fn);
    refreshCursor();
  }
  void setOnLongPressStart(std::function<void(const LongPressStartDetails &)> fn) {
    onLongPressStart_ = std::move(fn);
  }
  // Secondary (right) button down; works even when disabled.
  void setOnSecondaryTapDown(std::function<void(const TapDownDetails &)> fn) {
    onSecondaryTapDown_ = std::move(fn);
  }
  void setOnEnter(std::function<void(const QPointF &globalPosition)> fn) { onEnter_ = std::move(fn); }
  void setOnHover(std::function<void(bool)> fn) { onHover_ = std::move(fn); }
  void setOnFocusChange(std::function<void(bool)> fn) { onFocusChange_ = std::move(fn); }
  // Two-finger drag selection over lists (the gesture controller calls
  // onTwoFingerMove / clearTwoFingerData).
  void setOnTwoFingerDragSelect(std::function<void()> fn) { onTwoFingerDragSelect_ = std::move(fn); }
  void setOnTwoFingerDragDisselect(std::function<void()> fn) { onTwoFingerDragDisselect_ = std::move(fn); }

  void setStyle(const ZarizoButtonStyle &style);
  // Only the cursor of the style changes: nothing is measured or made again.
  void setCursorShape(Qt::CursorShape shape);
  // Only the fill changes (animated fills call this every frame).
  void setBackgroundColor(std::optional<QColor> color);
  const ZarizoButtonStyle &buttonStyle() const { return style_; }
  ZarizoButtonAnimationType animationType() const { return animation_; }
  void setOptions(std::optional<ZarizoButtonOptions> options);
  const std::optional<ZarizoButtonOptions> &options() const { return options_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  // Not QWidget::setEnabled: a disabled button still takes secondary clicks
  // and keeps its cursor.
  void setButtonEnabled(bool enabled);
  bool isButtonEnabled() const { return enabled_; }
  // The identifier by which a multi-finger gesture controller addresses it.
  void setId(const QString &id) { id_ = id; }
  QString id() const { return id_; }

  // Fires onTap, nothing else (no animation, no enabled check).
  void onTap();
  // The shortcut matcher; returns whether the key was handled.
  bool onKeyDown(const KeyEvent &event, bool repeat);
  // Run the press animation forward / backward when ids holds this id.
  void startAnimation(const QStringList &ids);
  void endAnimation(const QStringList &ids);
  void onTwoFingerMove(const QPointF &globalPosition, const QPointF &delta);
  void clearTwoFingerData();

  // State, for tests and for screens that look at it.
  bool isHighlighted() const { return highlighted_; }
  bool isNotActionable() const { return !onTap_ && !onTapUp_ && !onLongPress_; }
  bool scaleAnimationEnabled() const;
  bool opacityAnimationEnabled() const;
  // Press controller value, 0 at rest to 1 pressed (before the curve).
  double pressValue() const;
  bool isPressAnimating() const;
  // Current scale, opacity and corner radius (logical) of the press feedback.
  double currentScale() const;
  double currentOpacity() const;
  double currentBorderRadius() const;
  // Whether the hover fill is painted now, and its colour.
  bool hoverFillShown() const;
  QColor hoverFillColor() const;
  QColor outerFillColor() const;
  std::optional<QColor> selectedFillColor() const;
  Qt::CursorShape effectiveCursor() const;
  // The button's own box (inside the margin): the button itself when its
  // style has none.
  QWidget *surface() const;
  // That box in the button's coordinates.
  QRectF boxGeometry() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  KeyboardShortcut *keyScope() const { return scope_; }
  // Tooltip text as rich text, empty when the button shows no tooltip.
  QString tooltipRichText() const;
  QString tooltipPlainText() const;
  bool showsTooltip() const;

  // A shared shadow for floating buttons.
  static const std::vector<BoxShadow> &fabShadow();

  // The four press handlers (what a pointer does); public so that the
  // widened click area and tests can drive them.
  void handleTapDown(const TapDownDetails &details);
  void handleTapUp(const TapUpDetails &details);
  void handleTapCancel();
  void handleLongPress();
  void handleSecondaryTapDown(const TapDownDetails &details);
  void handleEnter(const QPointF &globalPosition);
  void handleExit();

Q_SIGNALS:
  void highlightChanged(bool highlighted);

protected:
  void showEvent(QShowEvent *event) override;
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  friend class ButtonSurface;
  void placeBox();
  void paintBox(QWidget *box);
  void pointerPress(QMouseEvent *event);
  void pointerRelease(QMouseEvent *event, const QRect &box);
  void applyMetrics();
  void rebuildContent();
  void setHighlighted(bool on);
  void refreshCursor();
  void refreshPressEffect();
  void onPressTick();
  void scheduleSpringBack();
  void registerClickArea();

  ZarizoButtonStyle style_;
  ZarizoButtonAnimationType animation_;
  std::optional<ZarizoButtonOptions> options_;
  bool selected_ = false;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool shownOnce_ = false;
  QString id_;
  QPointer<QWidget> child_;
  QPointer<QWidget> built_;
  struct DrawnIcon {
    ControlIcon icon;
    double size = 0;
    ThemedColor color;
  };
  std::optional<DrawnIcon> icon_;
  class ButtonIconRoom *iconRoom_ = nullptr;
  void paintIcon(QPainter &painter);
  struct DrawnLabel {
    QString text;
    QFont font;
    ThemedColor color{QColor()};
    std::optional<LabelMark> leading, trailing;
    int maxTextWidth = QWIDGETSIZE_MAX;
    // As the label of the text would have them: its contents margins hold
    // the marks.
    QMargins contents;
    QSize minimumSize, maximumSize;
    QSize hint, minimumHint;
  };
  friend class ButtonLabelRoom;
  std::optional<DrawnLabel> label_;
  class ButtonLabelRoom *labelRoom_ = nullptr;
  void measureLabel();
  void paintLabel(QPainter &painter);
  Builder builder_;

  std::function<void()> onTap_, onTapCancel_, onLongPress_;
  std::function<void(const TapDownDetails &)> onTapDown_, onTapUp_, onSecondaryTapDown_;
  std::function<void(const LongPressStartDetails &)> onLongPressStart_;
  std::function<void(const QPointF &)> onEnter_;
  std::function<void(bool)> onHover_, onFocusChange_;
  std::function<void()> onTwoFingerDragSelect_, onTwoFingerDragDisselect_;

  // The box: a ButtonSurface inside the margin, or the button itself.
  QWidget *surface_ = nullptr;
  QBoxLayout *boxLayout_ = nullptr;
  QWidget *contentHost_ = nullptr;
  class PressEffect *effect_ = nullptr;
  std::unique_ptr<ClockAnimation> press_;
  KeyboardShortcut *scope_ = nullptr;
  Subscription zoomSub_;
  quint64 springBackTimer_ = 0;
  quint64 longPressTimer_ = 0;
  quint64 autoTapTimer_ = 0;
  // A primary press is down on the box; consumed once a long press took it.
  bool pressing_ = false;
  bool pressConsumed_ = false;
  bool tooltipShown_ = false;

  // Two-finger tracking.
  TwoFingerDragTracker twoFinger_;
};

// Text-case conversion used for shortcut titles: the first letter upper
// case, later words lower case unless they are written all in capitals
// (acronyms such as "AI" stay).
QString toSentenceCase(const QString &text);

} // namespace zarizo
