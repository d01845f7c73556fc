#include "components/calendar/model/calendar_view_ops.h"

#include "components/calendar/model/calendar_item_source.h"

#include <QHash>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace zarizo {
namespace {

// One formatter per pattern and locale, made on first use (UI thread only).
// The wall-clock value is formatted as if it were UTC, so no zone moves it.
QString formatPattern(WallTime d, const QString &pattern, const QString &locale) {
  static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
  const QString key = locale + QLatin1Char('\x1f') + pattern;
  auto it = cache.find(key);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar *>(pattern.utf16()), pattern.size());
    auto format =
        std::make_shared<icu::SimpleDateFormat>(icuPattern, icu::Locale(locale.toUtf8().constData()), status);
    if (U_FAILURE(status))
      return QString();
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    it = cache.insert(key, format);
  }
  icu::UnicodeString out;
  (*it)->format(static_cast<UDate>(d.secs) * 1000.0, out);
  return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

bool isLetter(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

int CalendarViewOps::getTimeInterval(int m) {
  if (m > 0 && m <= 1440 && 1440 % m == 0)
    return m;
  if (m > 1440)
    return 60;
  for (int candidate = std::max(m + 1, 1); candidate <= 1440; ++candidate)
    if (1440 % candidate == 0)
      return candidate;
  return 60;
}

double CalendarViewOps::getHorizontalLinesCount(int intervalMinutes, CalendarView view) {
  if (view == CalendarView::timelineMonth)
    return 1;
  return 1440.0 / getTimeInterval(intervalMinutes);
}

double CalendarViewOps::getTimeToPosition(std::int64_t seconds, double minuteHeight) {
  if (seconds < 0)
    return 0;
  return static_cast<double>(seconds / 60) * minuteHeight;
}

bool CalendarViewOps::isSameTimeSlot(const OptionalWallTime &a, const OptionalWallTime &b) {
  if (a == b)
    return true;
  if (!a || !b)
    return false;
  return a->minuteNumber() == b->minuteNumber();
}

bool CalendarViewOps::isSameOrAfterDateTime(WallTime bound, WallTime d) {
  return isSameTimeSlot(bound, d) || bound < d;
}

bool CalendarViewOps::isSameOrBeforeDateTime(WallTime bound, WallTime d) {
  return isSameTimeSlot(bound, d) || bound > d;
}

bool CalendarViewOps::isDateTimeWithInDateTimeRange(WallTime start, WallTime end, WallTime d,
                                                    int slotMinutes) {
  if (start > end)
    std::swap(start, end);
  if (isSameOrBeforeDateTime(end, d) && isSameOrAfterDateTime(start, d))
    return true;
  if (start.minute() == 0)
    return false;
  const WallTime slotEnd = d.plusSeconds(slotMinutes * 60LL);
  return isSameOrBeforeDateTime(end, slotEnd) && isSameOrAfterDateTime(start, slotEnd);
}

bool CalendarViewOps::isDateInDateCollection(const std::vector<WallTime> *dates, WallTime d) {
  if (!dates)
    return false;
  for (WallTime date : *dates)
    if (isSameDate(date, d))
      return true;
  return false;
}

bool CalendarViewOps::isDateCollectionEqual(const std::vector<WallTime> *a, const std::vector<WallTime> *b) {
  if (a == b)
    return true;
  if (!a || !b || a->size() != b->size())
    return false;
  for (std::size_t i = 0; i < a->size(); ++i)
    if (!isSameDate((*a)[i], (*b)[i]))
      return false;
  return true;
}

QStringList CalendarViewOps::getListFromString(const QString &pattern) {
  QStringList parts;
  for (qsizetype i = 0; i < pattern.size();) {
    qsizetype j = i + 1;
    while (j < pattern.size() && pattern[j] == pattern[i])
      ++j;
    parts.push_back(pattern.mid(i, j - i));
    i = j;
  }
  return parts;
}

QString CalendarViewOps::getFormattedString(WallTime d, const QString &part, const QString &locale) {
  if (part.isEmpty() || !isLetter(part[0]))
    return part;
  static const QString numeric = QStringLiteral("hHdDycmsSkK");
  const bool plain = numeric.contains(part[0]) || part == QLatin1String("MM") || part == QLatin1String("M");
  return formatPattern(d, part, plain ? QStringLiteral("en") : locale);
}

QString CalendarViewOps::getLocalizedString(WallTime d, const QStringList &parts, const QString &locale) {
  QString out;
  for (const QString &part : parts)
    out += getFormattedString(d, part, locale);
  return out;
}

QString CalendarViewOps::getAppointmentSemanticsText(const CalendarItem &item) {
  static const QString full = QStringLiteral("hh mm a dd/MMMM/yyyy");
  static const QString time = QStringLiteral("hh mm a");
  const QString en = QStringLiteral("en");
  // Spoken aloud, so the parts are words apart: glued together a screen
  // reader reads "Standup09" and "2026to06" as single words.
  if (item.isAllDay)
    return item.subject + QStringLiteral(" All day");
  if (item.isSpanned || wholeDays(getDifference(item.startTime, item.endTime)) > 0)
    return item.subject + QLatin1Char(' ') + formatPattern(item.startTime, full, en) +
           QStringLiteral(" to ") + formatPattern(item.endTime, full, en);
  // The item's own end: a short one is drawn longer than it lasts.
  const WallTime end = std::max(item.startTime, item.endTime.plusSeconds(-item.drawnPastEndSecs));
  return item.subject + QLatin1Char(' ') + formatPattern(item.startTime, time, en) + QStringLiteral(" - ") +
         formatPattern(end, full, en);
}

double CalendarViewOps::getScheduleAppointmentHeight(bool hasMonthSettings,
                                                     std::optional<double> scheduleItemHeight) {
  if (!hasMonthSettings && scheduleItemHeight)
    return *scheduleItemHeight == -1 ? 50 : *scheduleItemHeight;
  return 50;
}

double CalendarViewOps::getScheduleAllDayAppointmentHeight(bool hasMonthSettings,
                                                           std::optional<double> scheduleItemHeight) {
  if (!hasMonthSettings && scheduleItemHeight)
    return *scheduleItemHeight == -1 ? 25 : *scheduleItemHeight;
  return 25;
}

bool CalendarViewOps::isDraggingAppointmentHasDisabledCell(const std::vector<WallTime> &blackoutDates,
                                                           WallTime start, WallTime end, bool isMonthView,
                                                           WallTime minDate, WallTime maxDate,
                                                           int slotMinutes) {
  if (isMonthView) {
    if (!isDateWithInDateRange(minDate, maxDate, start) || !isDateWithInDateRange(minDate, maxDate, end))
      return true;
    for (WallTime b : blackoutDates)
      if (isSameOrAfterDate(b, end) && isSameOrBeforeDate(b, start))
        return true;
    return false;
  }
  return !isDateTimeWithInDateTimeRange(minDate, maxDate, start, slotMinutes) ||
         !isDateTimeWithInDateTimeRange(minDate, maxDate, end, slotMinutes);
}

std::any CalendarViewOps::getAppointmentDetail(const CalendarItem &item) {
  if (!item.hasRule())
    return item.source ? item.source->itemAt(item.sourceIndex) : std::any(item.toCalendarItem());
  Appointment occurrence = item.toCalendarItem();
  // Handed on with its own end: a short occurrence is drawn longer than it
  // lasts, and a tick or an edit keeps the times it is given.
  occurrence.endTime = std::max(occurrence.startTime, occurrence.endTime.plusSeconds(-item.drawnPastEndSecs));
  if (!item.source)
    return occurrence;
  std::any object = item.source->itemFromAppointment(item.sourceIndex, occurrence);
  return object.has_value() ? object : std::any(occurrence);
}

std::vector<std::any> CalendarViewOps::getCustomAppointments(const std::vector<const CalendarItem *> &items) {
  std::vector<std::any> out;
  out.reserve(items.size());
  for (const CalendarItem *item : items)
    out.push_back(getAppointmentDetail(*item));
  return out;
}

void CalendarViewOps::raiseCalendarTapCallback(const CalendarCallbacks &callbacks,
                                               std::optional<WallTime> date,
                                               std::optional<std::vector<std::any>> appointments,
                                               CalendarHitTarget element, QPointF global, QPointF local,
                                               std::optional<QRectF> rect) {
  if (!callbacks.onTap)
    return;
  callbacks.onTap(CalendarTapInfo{std::move(appointments), date, element, global, local, rect});
}

void CalendarViewOps::raiseViewChangedCallback(const CalendarCallbacks &callbacks) {
  if (callbacks.onViewChanged)
    callbacks.onViewChanged(VisibleRangeChange{});
}

void CalendarViewOps::raiseAppointmentResizeStartCallback(const CalendarCallbacks &callbacks,
                                                          std::any appointment) {
  if (callbacks.onAppointmentResizeStart)
    callbacks.onAppointmentResizeStart(ItemResizeStartInfo{std::move(appointment)});
}

void CalendarViewOps::raiseAppointmentResizeEndCallback(const CalendarCallbacks &callbacks,
                                                        std::any appointment, WallTime start, WallTime end) {
  if (callbacks.onAppointmentResizeEnd)
    callbacks.onAppointmentResizeEnd(ItemResizeEndInfo{std::move(appointment), start, end});
}

} // namespace zarizo
