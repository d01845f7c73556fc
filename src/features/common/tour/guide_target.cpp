#include "features/common/tour/guide_target.h"

#include "components/controls/keyboard/keyboard_shortcut.h"
#include "config/core/global_notifiers.h"
#include "features/common/sample/sample_state.h"
#include "features/common/tour/guide_step_entity.h"

#include <QVBoxLayout>

namespace zarizo {

ValueNotifier<bool> &tourListOpen() {
  static ValueNotifier<bool> open(false);
  return open;
}

GuideTarget::GuideTarget(QWidget *child, std::optional<QString> stepName, GuideTargetOptions options,
                         QWidget *parent)
    : QWidget(parent), child_(child), stepName_(std::move(stepName)), options_(std::move(options)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The tour's keys follow the application's text-field rule.
  Guide::setTextInputProbe([] { return KeyboardShortcut::textInputHasFocus(); });
  rebuild();
  authSub_ = authStateListenable().listen([this](const bool &, const bool &) { rebuild(); });
}

GuideTarget::~GuideTarget() = default;

QSize GuideTarget::sizeHint() const {
  return child_ ? child_->sizeHint() : QWidget::sizeHint();
}

std::optional<GuideOptions> GuideTarget::optionsFor(const QString &stepName,
                                                    const GuideTargetOptions &options) {
  const auto step = findGuideEntity(getGuideEntities(), stepName);
  if (!step)
    return std::nullopt;
  GuideOptions o;
  o.key = step->key;
  o.linkedKeys = step->linkedKeys.value_or(QStringList{});
  o.title = step->title;
  o.description = step->description;
  o.targetBorderRadius = options.targetBorderRadius.value_or(GuideRadii::all(12));
  o.overlayColor = Qt::black;
  o.overlayOpacity = 0.5;
  // Bubble and text colours are left to the overlay, which reads the
  // theme's on-background and background when it paints, so a theme change
  // during a step shows at once.
  o.bubbleColor.reset();
  o.textColor.reset();
  o.movingAnimationMs = 1000;
  o.tooltipPosition = options.tooltipPosition;
  o.onBeforeGuide = options.onBeforeGuide;
  // The close button ends the tour for the shell too; Escape only ends it.
  o.onClose = [] { isGuideOn().setValue(std::nullopt); };
  return o;
}

void GuideTarget::rebuild() {
  if (!child_)
    return;
  const std::optional<GuideOptions> options =
      stepName_ && !isSignedIn() ? optionsFor(*stepName_, options_) : std::nullopt;
  if (!options) {
    if (guide_) {
      // Signed in: the bare control, exactly.
      child_->setParent(this);
      layout()->addWidget(child_);
      child_->show();
      delete guide_.data();
    } else if (child_->parentWidget() != this) {
      layout()->addWidget(child_);
    }
    return;
  }
  if (guide_)
    return;
  auto *guide = new Guide(child_, *options, this);
  guide_ = guide;
  layout()->addWidget(guide);
  KeyboardShortcutOptions keys;
  // Space and Escape belong to the tour while its step shows, also in a
  // text field that kept the focus behind the step (the step covers it: a
  // space typed there would be one the user never sees); with no step on
  // screen the keys go where they always go.
  keys.onKeyDown = [g = QPointer<Guide>(guide)](const KeyEvent &event) {
    return g && g->handleKeyDown(event.qtKey);
  };
  keys.bypassTextField = true;
  keys.bypassMailEditScreen = true;
  // A step may point into a popup the tour opened over its page.
  keys.bypassPopupAbove = true;
  auto *scope = new KeyboardShortcut(guide, keys);
  // The step's keys come before those of the page it points at: that page
  // is often built for the step (a tab opened by the tour) and its own key
  // scopes, newer than this one, would take Space and Escape first.
  connect(guide, &Guide::showingChanged, scope, [scope](bool showing) {
    if (showing)
      scope->updateKeyboard();
  });
}

} // namespace zarizo

#include "moc_guide_target.cpp"
