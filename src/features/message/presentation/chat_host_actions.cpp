#include "features/message/presentation/chat_host_actions.h"

#include "components/controls/brand_logo/brand_logo.h"
#include "config/core/providers.h"
#include "features/common/analytics/log_event.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/external_launch.h"
#include "features/message/presentation/chat_icon_button.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"

#include <QBoxLayout>
#include <QToolButton>

namespace zarizo {

namespace {
constexpr char32_t kRemoveGlyph = 59594;
constexpr char32_t kRestoreGlyph = 59500;
constexpr char32_t kOpenInTabGlyph = 59440;
} // namespace

ChatPayload linkedMessagePayload(const LinkedMessageEntity &message, bool isHome) {
  ChatPayload payload{{QStringLiteral("type"), QStringLiteral("slack")},
                      {QStringLiteral("channelId"), message.channelId},
                      {QStringLiteral("messageId"), message.messageId},
                      {QStringLiteral("threadId"), message.threadId}};
  if (isHome)
    payload.insert(QStringLiteral("isHome"), QStringLiteral("true"));
  return payload;
}

void openLinkedMessageInChatTab(const LinkedMessageEntity &message) {
  const ChatPayload payload = linkedMessagePayload(message, false);
  pendingNotificationPayload().setValue(payload);
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
      LocalPrefEntity given;
      given.notificationPayload = payload;
      auto t = [](std::shared_ptr<LocalPrefController> prefs, LocalPrefEntity given) -> QCoro::Task<void> {
        co_await prefs->set(given);
      }(prefs, given);
      Q_UNUSED(t);
    }
}

void openLinkedMessageInSlack(const LinkedMessageEntity &message) {
  Utils::launchUrlExternal(message.link);
  ContextSwitchRecorder::current().onOpenExternalMessageLink(message.teamId);
}

void addChatHostButtons(QBoxLayout *row, QWidget *parent, TabType tab, const ChatHostOptions &host,
                        std::function<void()> onClose, const ChatHostButtonEvents &events) {
  if (tab == TabType::messages)
    return;
  if (host.onRemoveFromInbox) {
    auto *remove = new IconButton(host.inboxItemDeleted ? kRestoreGlyph : kRemoveGlyph,
                                  QStringLiteral("Remove from inbox (Ctrl ⌫)"), parent);
    remove->setObjectName(QStringLiteral("RemoveFromInbox"));
    QObject::connect(remove, &QAbstractButton::clicked, parent, [run = host.onRemoveFromInbox] { run(); });
    row->addWidget(remove);
  }
  if (host.sheetMode)
    return;
  const auto linked = host.linkedMessage;
  auto *toTab = new IconButton(kOpenInTabGlyph, QStringLiteral("Open in chat tab"), parent);
  toTab->setObjectName(QStringLiteral("OpenInChatTab"));
  QObject::connect(toTab, &QAbstractButton::clicked, parent, [linked, onClose, events] {
    if (!linked)
      return;
    if (!events.goTab.isEmpty())
      logAnalyticsEvent(events.goTab);
    openLinkedMessageInChatTab(*linked);
    if (onClose)
      onClose();
  });
  row->addWidget(toTab);
  auto *slack = new QToolButton(parent);
  slack->setObjectName(QStringLiteral("OpenInSlack"));
  slack->setAutoRaise(true);
  slack->setToolTip(QStringLiteral("Open in Slack"));
  slack->setIcon(QIcon(
      BrandLogo::pixmap(QStringLiteral("assets/logos/logo_slack.png"), 20, parent->devicePixelRatioF())));
  slack->setIconSize(QSize(20, 20));
  slack->setFixedSize(28, 28);
  QObject::connect(slack, &QToolButton::clicked, parent, [linked, events] {
    if (!linked)
      return;
    openLinkedMessageInSlack(*linked);
    if (!events.slackApp.isEmpty())
      logAnalyticsEvent(events.slackApp);
  });
  row->addWidget(slack);
}

} // namespace zarizo
