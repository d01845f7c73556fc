#pragma once

// What the notification pages decide without widgets.

#include "features/preference/domain/local_pref_entity.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zarizo {

class MailLabelEntity;

// The per-device defaults when nothing is stored.
inline constexpr MailNotificationFilterType kMailFilterDefault = MailNotificationFilterType::all;
inline constexpr MessagNotificationFilterType kDmFilterDefault = MessagNotificationFilterType::all;
inline constexpr MessagNotificationFilterType kChannelFilterDefault = MessagNotificationFilterType::mentions;

// "None", "With labels", "All mails" (the summary on the notification page).
QString mailFilterDescription(MailNotificationFilterType type);
// "None", "With specific labels", "All" (the filter page's options).
QString mailFilterOptionTitle(MailNotificationFilterType type);
// "None", "Mentions", "All".
QString chatFilterOptionTitle(MessagNotificationFilterType type);

// The workspace key of a Slack account: its team id, then its e-mail.
QString workspaceKey(const OAuthEntity &account);

// "None", "Mentions", or the parts that apply joined by ", ".
QString chatNotificationDescription(MessagNotificationFilterType dm, MessagNotificationFilterType channel);

// The labels a mail account may filter on: not on the exclusion list, by
// id (the page) or by provider id (the picker).
std::vector<MailLabelEntity> offeredNotificationLabels(const QList<MailLabelEntity> &labels, bool byRawId);
// "Work,Family": names of the labels whose id is stored, in label order.
QString chosenLabelNames(const std::vector<MailLabelEntity> &offered, const QStringList &storedIds);
// "All mails", or "With labels [Work,Family]".
QString mailNotificationSummary(MailNotificationFilterType type, const QList<MailLabelEntity> &labels,
                                const QStringList &storedIds);
// The stored ids after a tap on the label with rawId: removed when there,
// else appended at the end.
QStringList toggledLabelIds(QStringList stored, const QString &rawId);
// none, withSpecificLables (only when some label is offered), all.
std::vector<MailNotificationFilterType> mailFilterOptions(bool hasLabels);

// The accounts of a connected list; none for an absent one.
inline QList<OAuthEntity> connectedOf(const std::optional<QList<OAuthEntity>> &list) {
  return list.value_or(QList<OAuthEntity>());
}

// The 1-based place of the account among the connected ones ("0" when it is
// not there), as the usage events carry it.
QString accountPosition(const QList<OAuthEntity> &accounts, const OAuthEntity &account, bool byTeam);

} // namespace zarizo
