/*
 * Turns the repeat rule of a series into the wall-clock starts that touch a range of days. The
 * public expand functions share expandStarts and differ in whether passing the limit is reported
 * or handed back to the caller. expandStarts gets its rule from ruleOf, which reads the text on
 * first use and stores the outcome, good or bad, in the series record even though that is const.
 * Later calls reuse that outcome, so the rule text has to stay unchanged once it has been read.
 */
#include "components/calendar/model/display_repeats.h"

#include "components/calendar/model/calendar_model_report.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/recurrence/recurrence_expansion.h"
#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/rule_text_codec.h"

#include <QRegularExpression>

namespace zarizo {
namespace {

// The rule text may come with or without its "RRULE:" name, and may be the
// first of several recurrence lines.
std::string ruleLine(const QString &text) {
  // Taking the first line and trimming it also removes the carriage return left by a CRLF ending.
  QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (!line.startsWith(QLatin1String("RRULE"), Qt::CaseInsensitive))
    line.prepend(QLatin1String("RRULE:"));
  return line.toStdString();
}

// An UNTIL written as a date ends the series with that whole day.
void widenDateUntil(const QString &text, RecurrenceRule &rule) {
  // The lookahead leaves date-times alone: "UNTIL=20240131" matches, while
  // "UNTIL=20240131T120000Z" keeps the exact moment it names.
  static const QRegularExpression dateUntil(QStringLiteral("UNTIL=(\\d{8})(?![\\dT])"),
                                            QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = dateUntil.match(text);
  if (!m.hasMatch() || !rule.until)
    return;
  const QString digits = m.captured(1);
  // For "20240131" the three cuts give 2024, 01 and 31, and the result is the end of that day on
  // the wall clock.
  const WallTime end =
      WallTime::fromFields(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt())
          .endOfDay();
  // The rule holds its end as an instant, so the wall-clock time goes through the device's zone
  // first.
  rule.until = QDateTime::fromMSecsSinceEpoch(DeviceZone::instantOf(end), Qt::UTC);
}

const RecurrenceRule *ruleOf(const CalendarItem &series) {
  // A rejected rule returns null here, since parsedRule was never filled. The returned pointer
  // belongs to the record and lasts as long as its parsedRule.
  if (series.parsedRule || series.ruleRejected)
    return series.parsedRule.get();
  RecurrenceRule rule;
  RuleReadError error;
  if (!RuleTextReader().tryRead(ruleLine(series.recurrenceRule), rule, error)) {
    // Remembering the failure stops the next call from reading and reporting the same text again.
    series.ruleRejected = true;
    reportCalendarModelOnce(
        QStringLiteral("calendar: repeat rule \"%1\" does not read (%2); showing its first "
                       "occurrence only")
            .arg(series.recurrenceRule, QString::fromStdString(error.message)));
    return nullptr;
  }
  widenDateUntil(series.recurrenceRule, rule);
  series.parsedRule = std::make_shared<const RecurrenceRule>(std::move(rule));
  return series.parsedRule.get();
}

std::vector<WallTime> expandStarts(const CalendarItem &series, WallTime firstStart, std::int64_t lengthSecs,
                                   WallTime rangeStart, WallTime rangeLimit, bool report,
                                   bool &reachedLimit) {
  // Set before the early returns, so the caller's flag has a value on every path.
  reachedLimit = false;
  std::vector<WallTime> starts;
  if (series.recurrenceRule.isEmpty())
    return starts;
  const WallTime from = rangeStart.midnight();
  const WallTime limit = rangeLimit.endOfDay();
  // No occurrence comes before the first one, so a series starting after the range has nothing to
  // give.
  if (firstStart > limit)
    return starts;
  // Compares days, not times. A start at 23:00 lasting 7200 seconds ends at 01:00 and so touches a
  // range that begins on the next day.
  const auto touches = [&](WallTime d) {
    return d.dayNumber() <= limit.dayNumber() && d.plusSeconds(lengthSecs).dayNumber() >= from.dayNumber();
  };
  const RecurrenceRule *rule = ruleOf(series);
  if (!rule) {
    if (touches(firstStart))
      starts.push_back(firstStart);
    return starts;
  }
  ExpansionBounds bounds;
  // Steps back by one length to catch occurrences already running at the range start. A negative
  // length counts as 0, as it would otherwise move the bound forward past starts inside the range.
  bounds.after = from.plusSeconds(-std::max<std::int64_t>(lengthSecs, 0)).toCivil();
  bounds.includeAfter = true;
  bounds.before = limit.toCivil();
  bounds.includeBefore = true;
  RecurrenceExpansion expansion(*rule, firstStart.toCivil(), bounds);
  CivilDateTime next;
  while (expansion.next(next)) {
    const WallTime d = WallTime::fromCivil(next);
    // With a negative length the bounds can admit a start whose end falls on a day before the
    // range; such a start is dropped here.
    if (!touches(d))
      continue;
    // Tested before adding, so exactly kMaxOccurrencesPerRange starts still count as complete; one
    // more touching start sets the flag.
    if (static_cast<int>(starts.size()) >= kMaxOccurrencesPerRange) {
      reachedLimit = true;
      if (report)
        reportCalendarModelOnce(
            QStringLiteral("calendar: repeat rule \"%1\" has more occurrences in view than are shown")
                .arg(series.recurrenceRule));
      break;
    }
    starts.push_back(d);
  }
  return starts;
}

} // namespace

void readRepeatRule(const CalendarItem &series) {
  if (series.hasRule())
    ruleOf(series);
}

std::vector<WallTime> expandRepeatStarts(const CalendarItem &series, WallTime firstStart,
                                         std::int64_t lengthSecs, WallTime rangeStart, WallTime rangeLimit) {
  bool reachedLimit = false;
  return expandStarts(series, firstStart, lengthSecs, rangeStart, rangeLimit, true, reachedLimit);
}

std::vector<WallTime> expandRepeatStartsAhead(const CalendarItem &series, WallTime firstStart,
                                              std::int64_t lengthSecs, WallTime rangeStart,
                                              WallTime rangeLimit, bool &reachedLimit) {
  return expandStarts(series, firstStart, lengthSecs, rangeStart, rangeLimit, false, reachedLimit);
}

} // namespace zarizo
