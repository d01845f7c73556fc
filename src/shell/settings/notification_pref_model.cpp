#include "shell/settings/notification_pref_model.h"

#include "features/mail/domain/mail_label_entity.h"

namespace zarizo {

QString mailFilterDescription(MailNotificationFilterType type) {
  switch (type) {
  case MailNotificationFilterType::none:
    return QStringLiteral("None");
  case MailNotificationFilterType::withSpecificLables:
    return QStringLiteral("With labels");
  case MailNotificationFilterType::all:
    return QStringLiteral("All mails");
  }
  return QString();
}

QString mailFilterOptionTitle(MailNotificationFilterType type) {
  switch (type) {
  case MailNotificationFilterType::none:
    return QStringLiteral("None");
  case MailNotificationFilterType::withSpecificLables:
    return QStringLiteral("With specific labels");
  case MailNotificationFilterType::all:
    return QStringLiteral("All");
  }
  return QString();
}

QString chatFilterOptionTitle(MessagNotificationFilterType type) {
  switch (type) {
  case MessagNotificationFilterType::none:
    return QStringLiteral("None");
  case MessagNotificationFilterType::mentions:
    return QStringLiteral("Mentions");
  case MessagNotificationFilterType::all:
    return QStringLiteral("All");
  }
  return QString();
}

QString workspaceKey(const OAuthEntity &account) {
  return account.teamId().value_or(QString()) + account.email;
}

QString chatNotificationDescription(MessagNotificationFilterType dm, MessagNotificationFilterType channel) {
  using F = MessagNotificationFilterType;
  if (dm == F::none && channel == F::none)
    return QStringLiteral("None");
  if (dm == F::mentions && channel == F::mentions)
    return QStringLiteral("Mentions");
  QStringList parts;
  if (dm == F::mentions)
    parts << QStringLiteral("Mentions from direct messages");
  if (dm == F::all)
    parts << QStringLiteral("Direct messages");
  if (channel == F::mentions)
    parts << QStringLiteral("Mentions from channels");
  if (channel == F::all)
    parts << QStringLiteral("Channels");
  return parts.join(QStringLiteral(", "));
}

std::vector<MailLabelEntity> offeredNotificationLabels(const QList<MailLabelEntity> &labels, bool byRawId) {
  const QStringList &excluded = mailPrefExcludeLabelIds();
  std::vector<MailLabelEntity> out;
  for (const MailLabelEntity &label : labels) {
    const std::optional<QString> key = byRawId ? label.rawId() : label.id();
    if (key && excluded.contains(*key))
      continue;
    out.push_back(label);
  }
  return out;
}

QString chosenLabelNames(const std::vector<MailLabelEntity> &offered, const QStringList &storedIds) {
  QStringList names;
  for (const MailLabelEntity &label : offered)
    if (label.id() && storedIds.contains(*label.id()))
      names << label.name().value_or(QString());
  return names.join(QLatin1Char(','));
}

QString mailNotificationSummary(MailNotificationFilterType type, const QList<MailLabelEntity> &labels,
                                const QStringList &storedIds) {
  QString text = mailFilterDescription(type);
  if (type == MailNotificationFilterType::withSpecificLables)
    text += QStringLiteral(" [") + chosenLabelNames(offeredNotificationLabels(labels, false), storedIds) +
            QLatin1Char(']');
  return text;
}

QStringList toggledLabelIds(QStringList stored, const QString &rawId) {
  if (stored.contains(rawId))
    stored.removeAll(rawId);
  else
    stored.append(rawId);
  return stored;
}

std::vector<MailNotificationFilterType> mailFilterOptions(bool hasLabels) {
  using M = MailNotificationFilterType;
  if (hasLabels)
    return {M::none, M::withSpecificLables, M::all};
  return {M::none, M::all};
}

QString accountPosition(const QList<OAuthEntity> &accounts, const OAuthEntity &account, bool byTeam) {
  for (int i = 0; i < accounts.size(); ++i) {
    const bool same = byTeam ? accounts[i].teamId() == account.teamId() : accounts[i].email == account.email;
    if (same)
      return QString::number(i + 1);
  }
  return QStringLiteral("0");
}

} // namespace zarizo
