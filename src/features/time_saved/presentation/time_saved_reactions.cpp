/*
 * Connects the time-saved feature to the hooks of the main window: it creates the title bar
 * button, opens the congratulation popup and installs the switch recorder. The popup first tries
 * to open as a menu under the button and becomes a dialog when there is no visible button or no
 * menu comes up.
 */
#include "features/time_saved/presentation/time_saved_reactions.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/popup_dialog.h"
#include "features/time_saved/application/user_action_switch_action.h"
#include "features/time_saved/presentation/time_saved_button.h"

#include <QPointer>

namespace zarizo {

QWidget *TimeSavedReactions::buildTimeSavedButton(QWidget *parent) {
  return new TimeSavedButton(parent);
}

void TimeSavedReactions::openTimeSavedPopup() {
  // Under the title bar's button (its left, 2 below it) when it shows.
  if (auto *button = qobject_cast<TimeSavedButton *>(Constants::timeSavedButtonKey().currentWidget()))
    if (const std::optional<QRect> rect = button->getRect()) {
      // The close callback is built before the menu exists, so both share this slot, which is
      // filled once the menu is shown.
      auto menu = std::make_shared<QPointer<ContextMenu>>();
      ContextMenuRequest request;
      request.child = new TotalSavingPopup([menu] {
        if (*menu)
          (*menu)->dismiss();
      });
      request.context = button;
      // QRect::bottom() is top + height - 1, hence the + 1 before the gap of 2: top 10 and height
      // 32 give 44.
      request.position =
          QPointF(button->window()->mapFromGlobal(QPoint(rect->left(), rect->bottom() + 1 + 2)));
      request.width = 380;
      request.borderRadius = 8;
      request.barrierDismissible = true;
      *menu = ContextMenuZone::showContextMenu(std::move(request));
      if (*menu)
        return;
    }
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
