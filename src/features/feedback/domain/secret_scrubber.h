#pragma once

#include <QString>
#include <QStringList>

namespace zarizo {

// Removes what must never leave the machine in a report or a log line:
// bearer credentials, JWT-shaped texts, the values of token, password, key
// and secret fields (JSON, query or "name: value" forms), and every literal
// text in knownSecrets (the live session's tokens, for instance).
QString scrubSecrets(const QString &text, const QStringList &knownSecrets = {});

} // namespace zarizo
