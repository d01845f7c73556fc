#pragma once

#include <QString>

class QDateTime;

namespace zarizo::Utils {

// The date-time in the best English (United States) pattern for a CLDR
// skeleton ("yMMMEd" gives "Thu, Mar 14, 2024"; "jm" gives "3:05 PM"). The
// wall-clock time of the value is written as it stands.
QString formatDateSkeleton(const QDateTime &time, const QString &skeleton);
// The date-time in an explicit ICU pattern ("HH:mm").
QString formatDatePattern(const QDateTime &time, const QString &pattern);

} // namespace zarizo::Utils
