#pragma once

#include "components/controls/feature_tour/guide_bubble.h"
#include "platform/async/clock.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

class GuideHost;
class GuideOverlay;

// What one highlighted place shows when its step is active.
struct GuideOptions {
  QString key;
  // Further places (by key) whose pictures the step shows lit.
  QStringList linkedKeys;
  QString title;
  QString description;
  GuideRadii targetBorderRadius;
  QColor overlayColor = Qt::black;
  // Two layers of this opacity darken everything outside the hole.
  double overlayOpacity = 0.5;
  // The theme's on-background and background colours when absent.
  std::optional<QColor> bubbleColor;
  std::optional<QColor> textColor;
  int movingAnimationMs = 1000;
  std::optional<GuideBubbleSide> tooltipPosition;
  // Awaited before the target decides whether it is the active step.
  std::function<QCoro::Task<void>()> onBeforeGuide;
  // After the close button has ended the tour.
  std::function<void()> onClose;
};

// Where a target is, in window coordinates.
class GuideTargetGeometry {
public:
  explicit GuideTargetGeometry(QWidget *target) : target_(target) {}
  double getCenter() const;
  double getTop() const;
  double getBottom() const;
  double getHeight() const { return getBottom() - getTop(); }
  double getHeightContainer() const;

private:
  QPointer<QWidget> target_;
};

// One place the tour can highlight. While its key is the host's active
// one it lays a darkening with a hole over the window, with pictures of the
// linked places, a bubble with the step's text and a close button. A click
// anywhere but on the bubble, a picture or the close button, or Space,
// completes the step; the close button or Escape ends the tour.
class Guide : public QWidget {
  Q_OBJECT
public:
  Guide(QWidget *child, GuideOptions options, QWidget *parent = nullptr);
  ~Guide() override;

  const GuideOptions &options() const { return options_; }
  const QString &key() const { return options_.key; }
  QWidget *child() const { return child_; }
  bool isShowing() const { return showing_; }
  // Cleared when a step inside a popup completes; then only the child is
  // shown until the target is asked again.
  bool isTourEnabled() const { return enabled_; }
  // The overlay entry while the step shows, else null.
  GuideOverlay *overlayEntry() const { return entry_; }

  // Asks the host again whether this is the active step (after the
  // before-show hook).
  void evaluate();
  // Completes the step when it is showing.
  void next();
  // Space completes and Escape ends the tour, only while this step shows
  // and no text field has the keyboard. Returns whether the key was taken.
  bool handleKeyDown(int qtKey);

  // Whether a text input has the keyboard; replaceable so the application
  // can use its own rule.
  static void setTextInputProbe(std::function<bool()> probe);
  static bool textInputHasFocus();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

Q_SIGNALS:
  // The step began or stopped showing here.
  void showingChanged(bool showing);

protected:
  void showEvent(QShowEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void apply(bool showing);
  void syncEntry();
  void scheduleRebuild();
  void rebuildEntry();
  void watchWindow();

  QWidget *child_;
  GuideOptions options_;
  bool showing_ = false;
  bool enabled_ = true;
  bool evaluatedOnce_ = false;
  bool rebuildPending_ = false;
  // Where the place was, in window coordinates, when its layer was last laid
  // out.
  QRect placedAt_;
  quint64 evaluation_ = 0;
  QPointer<GuideHost> host_;
  QPointer<QWidget> watchedWindow_;
  QPointer<GuideOverlay> entry_;
};

// The full-window layer of one step.
class GuideOverlay : public QWidget {
  Q_OBJECT
public:
  struct Copy {
    QRectF rect;
    QPixmap picture;
  };

  explicit GuideOverlay(const GuideOptions &options, QWidget *parent = nullptr);
  ~GuideOverlay() override;

  void setOnNext(std::function<void()> fn) { onNext_ = std::move(fn); }
  void setOnClose(std::function<void()> fn) { onClose_ = std::move(fn); }
  // The step's own keys (Space, Escape), asked before any other part of the
  // window sees them; true when the step took the key.
  void setOnKey(std::function<bool(int)> fn) { onKey_ = std::move(fn); }
  // Called on every frame of the bubble while the step shows.
  void setOnTick(std::function<void()> fn) { onTick_ = std::move(fn); }
  // The target's rectangle in overlay coordinates, and the pictures of the
  // linked places.
  void place(const QRectF &target, std::vector<Copy> copies);
  // Where the window's content begins (below the title bar): the bubble and
  // the close button stay below it. Taken at the next place().
  void setTopInset(double inset) { topInset_ = inset; }
  double topInset() const { return topInset_; }

  const QRectF &target() const { return target_; }
  const std::vector<Copy> &copies() const { return copies_; }
  const GuideBubbleLayout &bubble() const { return bubble_; }
  // The bubble's rectangle and its body, at rest (without the bounce).
  QRectF bubbleRect() const;
  // How far the bounce moves the bubble from rest, up (negative) and down,
  // in pixels.
  double bounceReachUp() const;
  double bounceReachDown() const;
  QRectF bodyRect() const;
  QRectF closeButtonRect() const;

  static constexpr double closeButtonSize = 42;

  // Pictures of the places bound to keys, each at two image pixels per
  // logical pixel, placed in overlay's coordinates; empty when any key has
  // no place on screen.
  static std::vector<Copy> captureLinked(const QStringList &keys, QWidget *overlay);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void layoutBubble();
  void keepAbovePopups();
  double bounceOffset() const;

  GuideOptions options_;
  QRectF target_;
  double topInset_ = 0;
  std::vector<Copy> copies_;
  GuideBubbleLayout bubble_;
  double bodyHeight_ = 0;
  double titleHeight_ = 0;
  bool closePressed_ = false;
  qint64 startedMs_ = 0;
  PeriodicTimer ticker_;
  std::function<void()> onNext_;
  std::function<void()> onClose_;
  std::function<bool(int)> onKey_;
  std::function<void()> onTick_;
};

} // namespace zarizo
