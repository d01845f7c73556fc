/*
 * Turns a chosen period into what the time-saved chart and its texts show: labels, a bar width,
 * the start of each bucket and the number of days covered. The functions keep no state and take
 * the current day from the caller. Bucket starts are built oldest first, by day, by week or by
 * month. For the total period the bucket size follows the account's age, and getBarChartWidth uses
 * the same age limits as getSeparatorInDays, so the two must change together.
 */
#include "features/time_saved/domain/time_saved_view_type.h"

namespace zarizo {

namespace {

QDateTime monthStart(int year, int month) {
  // A month outside 1..12 carries into the neighbouring year.
  const int zeroBased = year * 12 + (month - 1);
  // Integer division rounds toward zero, so a negative month index is shifted by 11 first to round
  // down. For year 2025 and month -1 the index is 24298, which gives year 2024 and month 11.
  const int y = zeroBased >= 0 ? zeroBased / 12 : (zeroBased - 11) / 12;
  const int m = zeroBased - y * 12 + 1;
  return QDate(y, m, 1).startOfDay();
}

// Both ends are included; a last day before the first gives an empty list.
std::vector<QDateTime> dailyFrom(const QDate &first, const QDate &last) {
  std::vector<QDateTime> out;
  for (QDate d = first; d <= last; d = d.addDays(1))
    out.push_back(d.startOfDay());
  return out;
}

std::vector<QDateTime> monthly(int fromYear, int fromMonth, const QDate &today) {
  std::vector<QDateTime> out;
  // Counts both end months: November 2024 to February 2025 is 12 + 2 - 11 + 1 = 4. The loop then
  // runs past month 12 and leaves the carry to monthStart.
  const int count = (today.year() - fromYear) * 12 + today.month() - fromMonth + 1;
  for (int i = 0; i < count; ++i)
    out.push_back(monthStart(fromYear, fromMonth + i));
  return out;
}

} // namespace

QString TimeSavedViewTypeX::getTitle(TimeSavedViewType type) {
  switch (type) {
  case TimeSavedViewType::last7days:
    return QStringLiteral("Last 7 days");
  case TimeSavedViewType::last14days:
    return QStringLiteral("Last 14 days");
  case TimeSavedViewType::last28days:
    return QStringLiteral("Last 28 days");
  case TimeSavedViewType::last12weeks:
    return QStringLiteral("Last 12 weeks");
  case TimeSavedViewType::last12months:
    return QStringLiteral("Last 12 months");
  case TimeSavedViewType::thisWeek:
    return QStringLiteral("This Week");
  case TimeSavedViewType::thisMonth:
    return QStringLiteral("This Month");
  case TimeSavedViewType::thisYear:
    return QStringLiteral("This Year");
  case TimeSavedViewType::total:
    return QStringLiteral("Total");
  }
  return {};
}

QString TimeSavedViewTypeX::getTooltipMessage(TimeSavedViewType type) {
  QString prefix;
  switch (type) {
  case TimeSavedViewType::thisWeek:
  case TimeSavedViewType::thisMonth:
  case TimeSavedViewType::total:
    prefix = QStringLiteral("Saved in");
    break;
  // "This Year" reads without "in"; the default branch serves the "Last N" titles, which need "in
  // the".
  case TimeSavedViewType::thisYear:
    prefix = QStringLiteral("Saved");
    break;
  default:
    prefix = QStringLiteral("Saved in the");
  }
  return prefix + QLatin1Char(' ') + getTitle(type).toLower();
}

double TimeSavedViewTypeX::getBarChartWidth(TimeSavedViewType type, const QDate &signUp, const QDate &today) {
  switch (type) {
  case TimeSavedViewType::last7days:
  case TimeSavedViewType::thisWeek:
    return 24;
  case TimeSavedViewType::last14days:
    return 16;
  case TimeSavedViewType::last28days:
  case TimeSavedViewType::thisMonth:
    return 10;
  case TimeSavedViewType::last12weeks:
  case TimeSavedViewType::last12months:
  case TimeSavedViewType::thisYear:
    return 20;
  case TimeSavedViewType::total: {
    const qint64 age = signUp.daysTo(today);
    // Up to 6 days of age the buckets are days, up to 83 they are weeks, and beyond that months.
    return age <= 6 ? 24 : (age <= 83 ? 10 : 20);
  }
  }
  return 20;
}

std::vector<QDateTime> TimeSavedViewTypeX::getSeparatorInDays(TimeSavedViewType type, const QDate &signUp,
                                                              const QDate &today) {
  // The "last N" periods are the N whole days before today; the last
  // bucket, yesterday's, runs up to now and so holds today too.
  const auto lastDays = [&](int n) { return dailyFrom(today.addDays(-n), today.addDays(-1)); };
  switch (type) {
  case TimeSavedViewType::last7days:
    return lastDays(7);
  case TimeSavedViewType::last14days:
    return lastDays(14);
  case TimeSavedViewType::last28days:
    return lastDays(28);
  case TimeSavedViewType::last12weeks: {
    // Twelve weeks, the last one starting a week before today.
    std::vector<QDateTime> out;
    // Counts down so that the oldest start, 84 days back, comes first and the one 7 days back
    // comes last.
    for (int i = 12; i >= 1; --i)
      out.push_back(today.addDays(-7 * i).startOfDay());
    return out;
  }
  case TimeSavedViewType::last12months: {
    std::vector<QDateTime> out;
    // The running month is the last bucket. In March 2025 the first step asks for month 3 - 11 =
    // -8, which monthStart turns into April 2024.
    for (int i = 11; i >= 0; --i)
      out.push_back(monthStart(today.year(), today.month() - i));
    return out;
  }
  case TimeSavedViewType::thisWeek:
    // Qt numbers Monday as 1, so the week starts on Monday: a Wednesday goes back 2 days and gives
    // three buckets.
    return dailyFrom(today.addDays(-(today.dayOfWeek() - 1)), today);
  case TimeSavedViewType::thisMonth:
    return dailyFrom(QDate(today.year(), today.month(), 1), today);
  case TimeSavedViewType::thisYear:
    return monthly(today.year(), 1, today);
  case TimeSavedViewType::total: {
    if (signUp > today)
      return {};
    const qint64 days = signUp.daysTo(today);
    if (days <= 6)
      return dailyFrom(signUp, today);
    if (days <= 83) {
      std::vector<QDateTime> out;
      // Adding 1 counts the sign-up day itself and adding 6 rounds up to a started week: 7 days of
      // age gives 14 / 7 = 2 buckets, and 83 gives 90 / 7 = 12. Weeks run from the sign-up day,
      // not from Monday.
      const qint64 buckets = (days + 1 + 6) / 7;
      for (qint64 i = 0; i < buckets; ++i)
        out.push_back(signUp.addDays(7 * i).startOfDay());
      return out;
    }
    // The first bucket opens on the first of the sign-up month, so it can start before the sign-up
    // itself.
    return monthly(signUp.year(), signUp.month(), today);
  }
  }
  return {};
}

int TimeSavedViewTypeX::getDays(TimeSavedViewType type, const std::optional<QDateTime> &from,
                                const QDateTime &now) {
  const QDate today = now.date();
  switch (type) {
  case TimeSavedViewType::last7days:
    return 7;
  case TimeSavedViewType::last14days:
    return 14;
  case TimeSavedViewType::last28days:
    return 28;
  case TimeSavedViewType::last12weeks:
    return 84;
  case TimeSavedViewType::last12months:
    return 365;
  case TimeSavedViewType::thisWeek:
    return today.dayOfWeek();
  case TimeSavedViewType::thisMonth:
    return today.day();
  case TimeSavedViewType::thisYear:
    return today.dayOfYear();
  case TimeSavedViewType::total:
    // Both ends count: a sign-up yesterday gives 2, and one today or a missing one gives 1.
    return int((from ? from->date() : today).daysTo(today)) + 1;
  }
  return 1;
}

// The hours and money texts go in as given, so the caller formats them. The tail differs by
// period: "this week", "in total", "in the last 7 days".
QString TimeSavedViewTypeX::getShareText(TimeSavedViewType type, const QString &hours, const QString &money) {
  QString tail;
  switch (type) {
  case TimeSavedViewType::thisWeek:
  case TimeSavedViewType::thisMonth:
  case TimeSavedViewType::thisYear:
    tail = getTitle(type).toLower();
    break;
  case TimeSavedViewType::total:
    tail = QStringLiteral("in ") + getTitle(type).toLower();
    break;
  default:
    tail = QStringLiteral("in the ") + getTitle(type).toLower();
  }
  return QStringLiteral("Zarizo helped you save ") + hours + QStringLiteral(" hours and $") + money +
         QLatin1Char(' ') + tail;
}

} // namespace zarizo
