#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo::SlackApiRules {

using Headers = QList<QPair<QByteArray, QByteArray>>;

Headers jsonHeader();       // "Content-Type" = "application/json"
Headers urlEncodedHeader(); // "Content-Type" = "application/x-www-form-urlencoded"
// The user scopes the Slack app asks for, in order.
QStringList scopes();

// "cant_delete_message" / "cant_update_message" on an answer that is not ok:
// the user lacks the right for the action, which deserves a toast.
bool isPermissionError(bool ok, const std::optional<QString> &errorCode);

} // namespace zarizo::SlackApiRules
