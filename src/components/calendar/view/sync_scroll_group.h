#pragma once

#include "components/controls/clock_animation/clock_animation.h"
#include "platform/state/notifier.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QScrollBar;
class QWidget;

namespace zarizo {

// Makes the vertical scroll bars of the time ruler and of the pager's three
// pages share one offset: whatever moves one member (wheel, drag, a jump, an
// animation) moves the others to the same pixel in the same event, and while
// the user pages the neighbours are already where the current page is.
class SyncScrollGroup : public QObject {
  Q_OBJECT
public:
  explicit SyncScrollGroup(QObject *parent = nullptr);
  ~SyncScrollGroup() override;

  // Joins a member; it moves to the group's offset at once (and again once
  // its range first allows it). A press or touch on pressTarget stops the
  // group's animation. A member leaves when it is destroyed.
  void addMember(QScrollBar *bar, QWidget *pressTarget = nullptr);
  void removeMember(QScrollBar *bar);
  std::vector<QScrollBar *> members() const;

  // The first member's offset; none without members.
  std::optional<int> offset() const;
  // Moves every member; values outside a member's range clamp there.
  void jumpTo(int offset);
  // Scrolls every member together along the curve on the process clock.
  void animateTo(int offset, int durationMs, const QEasingCurve &curve);
  void stop();
  bool isAnimating() const;

  // Told once per change of the shared offset.
  ValueNotifier<std::optional<int>> &offsetNotifier() { return offsetNotifier_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void follow(QScrollBar *source, int value);
  void announce();

  struct Member {
    QPointer<QScrollBar> bar;
    QPointer<QWidget> pressTarget;
  };
  std::vector<Member> members_;
  bool spreading_ = false;
  std::optional<int> wanted_; // the offset members should show
  std::unique_ptr<ClockAnimation> animation_;
  int animationFrom_ = 0;
  int animationTo_ = 0;
  ValueNotifier<std::optional<int>> offsetNotifier_;
};

// The vertical position as a share of the scrollable extent (0 at the top,
// 1 at the bottom). None when nothing can scroll; a non-finite share is
// ignored on writing, so a view with no extent never takes an infinite
// offset.
std::optional<double> scrollRatio(const QScrollBar &bar);
void setScrollRatio(QScrollBar &bar, double ratio);

} // namespace zarizo
