/*
 * Puts toasts over the main context from a ready model or a fixed rate-limit notice, and turns
 * styled spans into the HTML text of a toast message.
 */
#include "features/common/utils/toast_service.h"

#include "config/theme/theme_context.h"
#include "l10n/app_localizations.h"

namespace zarizo {

namespace RateLimitTypeX {
QString getTitle() {
  return zarizo::tr().slack_rate_limit_title();
}
} // namespace RateLimitTypeX

namespace Utils {
void showToast(const ToastModel &model) {
  QWidget *context = mainContext();
  if (!context)
    return;
  // The builder receives the toast's own index, so the item's close callback hides that toast and
  // no other. A model without stayMs stays for the standard time.
  ToastService::showWidgetToast(
      context,
      [model](int index) { return new ToastItem(model, [index] { ToastService::hideToast(index); }); },
      model.stayMs.value_or(ToastService::standardStayMs));
}

void showRateLimitedToast() {
  showToast(ToastModel::text(RateLimitTypeX::getTitle()));
}

QString toastMessage(const InlineSpans &spans) {
  return spansToHtml(spans, ThemeContext::bodyLarge().textColor(ThemeContext::onSurface()));
}
} // namespace Utils

} // namespace zarizo
