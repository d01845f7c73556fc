#pragma once

#include "components/controls/feature_tour/guide.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zarizo {

class KeyboardShortcut;

// True while the shell's tour list is on screen (the task calendar reads it).
ValueNotifier<bool> &tourListOpen();

struct GuideTargetOptions {
  std::function<QCoro::Task<void>()> onBeforeGuide;
  std::optional<GuideRadii> targetBorderRadius;
  std::optional<GuideBubbleSide> tooltipPosition;
};

// How screens take part in the tour: the control is wrapped in the tour
// step of the given name while nobody is signed in, with the application's
// look and keys; signed in, or without a step name, it is the bare control.
class GuideTarget : public QWidget {
  Q_OBJECT
public:
  GuideTarget(QWidget *child, std::optional<QString> stepName, GuideTargetOptions options = {},
              QWidget *parent = nullptr);
  ~GuideTarget() override;

  QWidget *child() const { return child_; }
  // The tour place while the control is wrapped, else null.
  Guide *guide() const { return guide_; }

  // The options of the step of that name, as targets are built with them.
  static std::optional<GuideOptions> optionsFor(const QString &stepName,
                                                const GuideTargetOptions &options = {});

  QSize sizeHint() const override;

private:
  void rebuild();

  QPointer<QWidget> child_;
  std::optional<QString> stepName_;
  GuideTargetOptions options_;
  QPointer<Guide> guide_;
  Subscription authSub_;
};

} // namespace zarizo
