#include "features/time_saved/presentation/time_saved_reactions.h"

#include "features/common/utils/popup_dialog.h"
#include "features/time_saved/application/user_action_switch_action.h"
#include "features/time_saved/presentation/time_saved_button.h"

#include <QPointer>

namespace zarizo {

QWidget *TimeSavedReactions::buildTimeSavedButton(QWidget *parent) {
  return new TimeSavedButton(parent);
}

void TimeSavedReactions::openTimeSavedPopup() {
  PopupOptions o;
  o.size = QSizeF(380, 560);
  o.isFlexibleHeightPopup = true;
  Utils::showPopupDialog(
      [](PopupDialog *popup) -> QWidget * {
        QPointer<PopupDialog> dialog(popup);
        return new TotalSavingPopup([dialog] {
          if (dialog)
            dialog->close();
        });
      },
      o);
}

void TimeSavedReactions::installRecorder() {
  static UserActionSwtichAction recorder;
  ContextSwitchRecorder::install(&recorder);
}

} // namespace zarizo
