#pragma once

// What the notification pages read of the mail, chat and calendar features
// and ask of the notification controller. Kept apart from the pages so that
// each feature's headers are read on their own.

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
// For each Slack workspace with loaded channels, its member id in each of
// them, in order.
QMap<QString, QStringList> slackMeIdsByTeam();

// The notification controller's updates; each does nothing while the
// controller does not exist.
QCoro::Task<void> updateShowTaskNotification(bool show);
QCoro::Task<void> updateLinkedCalendarsFromLists();
QCoro::Task<void> updateLinkedMail(bool google);
QCoro::Task<void> updateLinkedSlackTeam(QMap<QString, QStringList> meIdsByTeam);
// What follows a change of the connected accounts: the calendar lists
// loaded again and the device's calendar linking; the mail lists and
// labels; the chat channel lists and the device's Slack linking.
QCoro::Task<void> refreshCalendarsAfterAccountChange();
QCoro::Task<void> refreshMailAfterAccountChange();
QCoro::Task<void> refreshChatAfterAccountChange();
} // namespace settings

} // namespace zarizo
