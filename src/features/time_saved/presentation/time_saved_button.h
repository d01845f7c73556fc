#pragma once

#include <QPointer>

#include "platform/async/clock.h"

#include "features/time_saved/application/time_saved_controllers.h"

#include <QEasingCurve>
#include <QWidget>

class QLabel;

namespace zarizo {

class ZarizoButton;

// The four tracks of the switch animation at progress t (0..1): slides in
// units of 20 px (down is positive) and opacities. Each third of the run
// has its own Bézier curve.
struct TransitionFrame {
  double textSlide = 0;
  double textOpacity = 1;
  double imageSlide = -1;
  double imageOpacity = 0;
};
TransitionFrame transitionFrameAt(double t);

// "Saved $…" in the title bar: the money saved in the current period, a
// short animation with the logos of the two contexts on every switch, and
// the time-saved page on a tap. While shown it keeps the period's list
// alive, records the last actions of the user's other devices and opens the
// congratulation popup when the total passes a milestone.
class TimeSavedButton : public QWidget {
  Q_OBJECT
public:
  static constexpr int animationMs = 1200;

  explicit TimeSavedButton(QWidget *parent = nullptr);
  ~TimeSavedButton() override;

  const QString &moneyText() const { return moneyText_; }
  QString tooltipText() const;
  bool isAnimating() const { return animationStart_.has_value(); }
  TransitionFrame frame() const { return frame_; }
  std::optional<QRect> getRect() const;
  std::optional<QPoint> getOffset() const;
  void updateMoneyString();
  void onTap();
  // Starts the switch animation from 0 (nothing when it already runs).
  void startAnimation();
  int repaintCount() const { return repaints_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void bindPeriod();
  void tick();
  void onLastAction(const std::optional<UserActionEntity> &previous,
                    const std::optional<UserActionEntity> &next);
  void onTotalChanged(double previousHours, double nextHours);
  // Where its popups open: under the button, 2 apart (window units).
  QPointF popupPosition() const;
  void showTutorialIfDue(int appSwitchingCount);

  ZarizoButton *button_ = nullptr;
  // The total last seen (stored, so a threshold passed before a restart is
  // not celebrated again); absent until the first total.
  std::optional<double> previousTotalSaved_;
  Clock::TimerId storeTotalTimer_ = 0;
  QPointer<QWidget> tutorial_;
  QWidget *face_ = nullptr;
  QString moneyText_ = QStringLiteral("0");
  std::optional<qint64> animationStart_;
  TransitionFrame frame_;
  std::optional<QString> prevImage_, nextImage_;
  int repaints_ = 0;
  Subscription periodSub_, listSub_, hoursSub_, prefsSub_, lastSub_, totalSub_, totalHoursSub_,
      transitionSub_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  friend class TimeSavedButtonFace;
};

// "Congrats 🎉🎉 $… saved so far." with the card of the whole time and a
// confetti burst after its first frame.
class TotalSavingPopup : public QWidget {
  Q_OBJECT
public:
  explicit TotalSavingPopup(std::function<void()> onClose = {}, QWidget *parent = nullptr);
  QString titleText() const;
  class ConfettiOverlay *confetti() const {
    return confetti_;
  }

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::function<void()> onClose_;
  QLabel *title_ = nullptr;
  class ConfettiOverlay *confetti_ = nullptr;
  bool fired_ = false;
  Subscription listSub_;
};

// The money text of `hours` at `wage`: Utils::numberFormatter.
QString timeSavedMoneyText(double hours, double wage);

} // namespace zarizo
