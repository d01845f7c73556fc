#include "shell/main_screen/auth_wrapper.h"

#include "config/core/global_notifiers.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/common/analytics/log_event.h"
#include "features/common/utils/popup_dialog.h"
#include "features/message/application/message_list_controller.h"
#include "features/notification/application/notification_tap.h"

#include <QPointer>
#include <QTimer>

namespace zarizo {

namespace {
QPointer<PopupDialog> g_authPopup;
}

AuthWrapper::AuthWrapper(MainScreenBuilder mainScreen, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("auth"));
  // Every return to the signed-out state starts with fresh shared state.
  tabNotifier().setValue(TabType::home);
  // A notification tapped by the user who just left must not open their
  // item in the signed-out window.
  pendingNotificationPayload().setValue(std::nullopt);
  // Names looked up and load flags of the user who left go with them.
  resetChatSession();
  main_ = mainScreen(this);
  main_->setObjectName(QStringLiteral("no_auth"));
}

AuthWrapper::~AuthWrapper() {
  // The sign-in popup belongs to the signed-out page.
  if (g_authPopup && !g_authPopup->isClosed())
    g_authPopup->dismiss();
}

void AuthWrapper::resizeEvent(QResizeEvent *) {
  main_->setGeometry(rect());
}

PopupDialog *showAuthScreenPopup() {
  if (g_authPopup && !g_authPopup->isClosed())
    return g_authPopup;
  logAnalyticsEvent(QStringLiteral("onboarding_sign_in"));
  PopupOptions options;
  options.size = QSizeF(480, 600);
  g_authPopup = Utils::showPopupDialog([](PopupDialog *popup) { return new AuthScreen(popup); }, options);
  return g_authPopup;
}

} // namespace zarizo

#include "moc_auth_wrapper.cpp"
