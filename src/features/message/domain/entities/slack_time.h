#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo {

// Slack timestamps ("1757159820.000717") are the identity of messages and
// threads, so they are never pushed through a double: the decimal digits are
// read exactly. Both throw JsonFormatError for a text that is not a plain
// decimal number ([-]digits[.digits]).
qint64 slackTsToMicros(QStringView ts); // truncated toward zero
qint64 slackTsToMillis(QStringView ts); // truncated toward zero

// The local time of a message timestamp, shifted by the sample offset while
// nobody is signed in so that the sample conversations look recent.
std::optional<QDateTime> slackTsTime(const std::optional<QString> &ts, bool millisecondsOnly);

// The conversation read cursor: the service writes seconds, copyWith writes
// milliseconds / 1e6; a time that lands in 1970 is the second form.
std::optional<QDateTime> slackReadCursorTime(const std::optional<QString> &lastRead);
QString slackReadCursorText(const QDateTime &cursor);

} // namespace zarizo
