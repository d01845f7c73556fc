#pragma once

#include <QString>
#include <QStringList>

namespace zarizo {

// Removes what must never leave the machine in a report or a log line:
// bearer credentials, JWT-shaped texts, Google (ya29., 1//) and Slack
// (xoxp-, xoxb-, xoxc-, xoxd-) tokens, "sk-" keys, OAuth codes in
// addresses, the values of token, password, key and secret fields (JSON,
// query or "name: value" forms), and every literal text in knownSecrets (the
// live session's and connected accounts' tokens, for instance).
QString scrubSecrets(const QString &text, const QStringList &knownSecrets = {});

} // namespace zarizo
