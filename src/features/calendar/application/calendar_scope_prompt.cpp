#include "features/calendar/application/calendar_scope_prompt.h"

#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/utils/popup_dialog.h"

#include <QCoro/QCoroSignal>

#include <memory>

namespace zarizo {

QCoro::Task<std::optional<RecurringEventEditType>> askRecurringEventScope() {
  auto choice = std::make_shared<std::optional<RecurringEventEditType>>();
  PopupDialog *popup =
      Utils::showRecurrenceEditConfirmPopup(false, [choice](RecurringEventEditType type) { *choice = type; });
  if (!popup)
    co_return std::nullopt;
  if (!popup->isClosed()) {
    auto closing = qCoro(popup, &OverlayRoute::finished);
    co_await std::move(closing);
  }
  co_return std::optional<RecurringEventEditType>(*choice);
}

void closeRoutesAboveFirstRoute() {
  QWidget *main = Utils::mainContext();
  if (!main)
    return;
  for (OverlayRoute *route : main->findChildren<OverlayRoute *>())
    if (!route->isClosed())
      route->dismiss();
}

} // namespace zarizo
