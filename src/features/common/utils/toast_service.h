#pragma once

#include "components/controls/text_span/text_span.h"
#include "components/controls/toast/toast_service.h"

namespace zarizo {

namespace RateLimitTypeX {
QString getTitle();
}

namespace Utils {
// The application's one entry for toasts: a ToastItem over the main
// context, closed by its buttons through ToastService::hideToast; nothing
// when there is no main context.
void showToast(const ToastModel &model);
void showRateLimitedToast();
// A toast message from styled spans (over the card's large body text).
QString toastMessage(const InlineSpans &spans);
} // namespace Utils

} // namespace zarizo
