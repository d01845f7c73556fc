#pragma once

#include "features/preference/domain/local_pref_types.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

namespace TimeSavedViewTypeX {

QString getTitle(TimeSavedViewType type);
// "Saved in the last 7 days", "Saved in this week", "Saved this year", …
QString getTooltipMessage(TimeSavedViewType type);
// The trend's bar width; `total` by the account's age on `today`.
double getBarChartWidth(TimeSavedViewType type, const QDate &signUp, const QDate &today);

// The starts of the period's buckets, each a local midnight or month start;
// the last bucket runs up to now. Steps are calendar days, so a week with a
// daylight-saving change keeps every start at midnight. The "last N" periods
// start N days (or weeks) before today; their last bucket takes today in. `signUp` is only read by `total`; a
// sign-up after today gives no buckets.
std::vector<QDateTime> getSeparatorInDays(TimeSavedViewType type, const QDate &signUp, const QDate &today);

// The days the period covers; `from` (the sign-up time) only for `total`.
int getDays(TimeSavedViewType type, const std::optional<QDateTime> &from, const QDateTime &now);

// "Zarizo helped you save 3.5 hours and $175 in the last 7 days".
QString getShareText(TimeSavedViewType type, const QString &hours, const QString &money);

} // namespace TimeSavedViewTypeX

} // namespace zarizo
