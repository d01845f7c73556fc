#pragma once

// What the notification pages read of the mail, chat and calendar features
// and ask of the notification controller. Kept apart from the pages so that
// each feature's headers are read on their own.

#include "features/preference/domain/o_auth_entity.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace zarizo {

class MailLabelEntity;

namespace settings {
// The labels of one mail account (empty while none are loaded).
QList<MailLabelEntity> mailLabelsOf(const QString &email);
// Calls changed whenever the mail labels change.
Subscription listenMailLabels(std::function<void()> changed);
// The same while the labels' controller exists (the mail screens keep it);
// nothing otherwise, so that watching loads no labels of its own.
Subscription listenMailLabelsIfLoaded(std::function<void()> changed);
// For each Slack workspace with loaded channels, its member id in each of
// them, in order.
QMap<QString, QStringList> slackMeIdsByTeam();

// The notification controller's updates; each does nothing while the
// controller does not exist.
QCoro::Task<void> updateShowTaskNotification(bool show);
QCoro::Task<void> updateLinkedCalendarsFromLists();
QCoro::Task<void> updateLinkedMail(bool google);
QCoro::Task<void> updateLinkedSlackTeam(QMap<QString, QStringList> meIdsByTeam);
// Starts importing the contacts of the provider's accounts, without waiting.
void fetchContacts(OAuthType type);
// What follows a change of the connected accounts: the calendar lists
// loaded again, the device's calendar linking, then both calendar views'
// events; the mail lists and the inbox together, then the labels; the chat
// channel lists (loaded after a connection, the account's workspace dropped
// after a disconnection), then the inbox and the device's Slack linking
// together. Each step reaches only the controllers that exist. The chat
// connection answers whether the channel lists came.
QCoro::Task<void> refreshCalendarsAfterAccountChange();
QCoro::Task<void> refreshMailAfterAccountChange();
QCoro::Task<bool> refreshChatAfterConnect();
QCoro::Task<void> refreshChatAfterDisconnect(OAuthEntity account);
QCoro::Task<void> refreshInboxAndSlackLinking(QMap<QString, QStringList> meIdsByTeam);
} // namespace settings

} // namespace zarizo
