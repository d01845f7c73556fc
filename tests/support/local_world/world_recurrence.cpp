#include "support/local_world/world_recurrence.h"

#include <QTimeZone>

#include <algorithm>

namespace zarizo::test {

namespace {

std::string s(const QString &text) {
  return text.toStdString();
}
QString text(const Json &j, const char *key) {
  return j.is_object() && j.contains(key) && j[key].is_string()
             ? QString::fromStdString(j[key].get<std::string>())
             : QString();
}

enum class Freq { daily, weekly, monthly, yearly };

struct Rule {
  Freq freq = Freq::weekly;
  int interval = 1;
  QList<int> weekdays; // Qt's 1 (Monday) .. 7
  int count = -1;
  QDateTime until; // inclusive; invalid: none
  QList<QDateTime> excluded;
};

// A series never runs on for ever here: ten years of occurrences at most.
constexpr int kMostOccurrences = 4000;

QTimeZone zoneNamed(const QString &name) {
  if (name.isEmpty())
    return QTimeZone::utc();
  QTimeZone zone(name.toUtf8());
  if (zone.isValid())
    return zone;
  // Graph names Windows zones ("W. Europe Standard Time").
  const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name.toUtf8());
  return iana.isEmpty() ? QTimeZone::utc() : QTimeZone(iana);
}

// The starts of the occurrences, in the series' zone, until the window's end.
QList<QDateTime> starts(const QDateTime &first, const Rule &rule, const QDateTime &windowEnd) {
  QList<QDateTime> out;
  const QDateTime horizon = first.addYears(10);
  auto take = [&](const QDateTime &t) {
    // false once the series or the window has ended
    if ((rule.count >= 0 && out.size() >= rule.count) || (rule.until.isValid() && t > rule.until) ||
        (windowEnd.isValid() && t >= windowEnd) || t > horizon || out.size() >= kMostOccurrences)
      return false;
    out << t;
    return true;
  };
  const QTime at = first.time();
  const QTimeZone zone = first.timeZone();
  for (int step = 0;; ++step) {
    const int k = step * std::max(1, rule.interval);
    if (rule.freq == Freq::daily) {
      if (!take(QDateTime(first.date().addDays(k), at, zone)))
        break;
    } else if (rule.freq == Freq::weekly) {
      QList<int> days = rule.weekdays.isEmpty() ? QList<int>{first.date().dayOfWeek()} : rule.weekdays;
      std::sort(days.begin(), days.end());
      const QDate monday = first.date().addDays(1 - first.date().dayOfWeek()).addDays(7LL * k);
      bool more = true;
      for (int d : days) {
        const QDate day = monday.addDays(d - 1);
        if (day < first.date())
          continue;
        if (!(more = take(QDateTime(day, at, zone))))
          break;
      }
      if (!more)
        break;
    } else {
      const QDate day = rule.freq == Freq::monthly ? first.date().addMonths(k) : first.date().addYears(k);
      // A month without the start's day has no occurrence.
      if (day.day() != first.date().day()) {
        if (QDateTime(day, at, zone) > horizon)
          break;
        continue;
      }
      if (!take(QDateTime(day, at, zone)))
        break;
    }
  }
  out.removeIf([&](const QDateTime &t) { return rule.excluded.contains(t); });
  return out;
}

// ---- Google ---------------------------------------------------------------

QDateTime parseRfcTime(const QString &value, const QTimeZone &zone) {
  // 20260105T090000Z, 20260105T090000 (in the series' zone) or 20260105
  if (value.size() == 8)
    return QDateTime(QDate::fromString(value, QStringLiteral("yyyyMMdd")), QTime(0, 0), zone);
  QDateTime t = QDateTime::fromString(value.left(15), QStringLiteral("yyyyMMdd'T'HHmmss"));
  t.setTimeZone(value.endsWith(u'Z') ? QTimeZone::utc() : zone);
  return t;
}

Rule googleRule(const Json &recurrence, const QTimeZone &zone) {
  Rule rule;
  if (!recurrence.is_array())
    return rule;
  for (const Json &line : recurrence) {
    if (!line.is_string())
      continue;
    const QString l = QString::fromStdString(line.get<std::string>());
    if (l.startsWith(QLatin1String("EXDATE"))) {
      for (const QString &v : l.section(u':', 1).split(u',', Qt::SkipEmptyParts))
        rule.excluded << parseRfcTime(v, zone);
      continue;
    }
    if (!l.startsWith(QLatin1String("RRULE:")))
      continue;
    for (const QString &part : l.mid(6).split(u';', Qt::SkipEmptyParts)) {
      const QString key = part.section(u'=', 0, 0);
      const QString value = part.section(u'=', 1);
      if (key == QLatin1String("FREQ"))
        rule.freq = value == QLatin1String("DAILY")     ? Freq::daily
                    : value == QLatin1String("MONTHLY") ? Freq::monthly
                    : value == QLatin1String("YEARLY")  ? Freq::yearly
                                                        : Freq::weekly;
      else if (key == QLatin1String("INTERVAL"))
        rule.interval = std::max(1, value.toInt());
      else if (key == QLatin1String("COUNT"))
        rule.count = value.toInt();
      else if (key == QLatin1String("UNTIL"))
        rule.until = parseRfcTime(value, zone);
      else if (key == QLatin1String("BYDAY")) {
        static const QStringList names{QStringLiteral("MO"), QStringLiteral("TU"), QStringLiteral("WE"),
                                       QStringLiteral("TH"), QStringLiteral("FR"), QStringLiteral("SA"),
                                       QStringLiteral("SU")};
        for (const QString &d : value.split(u',', Qt::SkipEmptyParts))
          if (const qsizetype i = names.indexOf(d.right(2)); i >= 0)
            rule.weekdays << int(i) + 1;
      }
    }
  }
  return rule;
}

// A Google time object's instant ({"dateTime"} or {"date"}).
QDateTime googleTime(const Json &t) {
  if (t.contains("dateTime") && t["dateTime"].is_string())
    return QDateTime::fromString(QString::fromStdString(t["dateTime"].get<std::string>()), Qt::ISODate);
  if (t.contains("date") && t["date"].is_string())
    return QDate::fromString(QString::fromStdString(t["date"].get<std::string>()), Qt::ISODate)
        .startOfDay(QTimeZone::utc());
  return QDateTime();
}

bool inWindow(const QDateTime &start, const QDateTime &end, const OccurrenceWindow &window) {
  return (!window.from.isValid() || end > window.from) && (!window.to.isValid() || start < window.to);
}

} // namespace

QList<Json> googleOccurrences(const Json &master, const QList<Json> &exceptions,
                              const OccurrenceWindow &window, bool showDeleted) {
  QList<Json> out;
  if (!master.is_object() || !master.contains("start") || !master.contains("end"))
    return out;
  const bool allDay = master["start"].contains("date");
  const QTimeZone zone = allDay ? QTimeZone::utc() : zoneNamed(text(master["start"], "timeZone"));
  const QDateTime first = googleTime(master["start"]).toTimeZone(zone);
  const qint64 length = first.secsTo(googleTime(master["end"]));
  if (!first.isValid())
    return out;
  const QString id = text(master, "id");
  for (const QDateTime &t : starts(first, googleRule(master.value("recurrence", Json()), zone), window.to)) {
    const auto exception = std::find_if(exceptions.begin(), exceptions.end(), [&](const Json &e) {
      return e.contains("originalStartTime") && googleTime(e["originalStartTime"]) == t;
    });
    if (exception != exceptions.end()) {
      if (text(*exception, "status") == QLatin1String("cancelled")) {
        if (showDeleted)
          out << *exception;
        continue;
      }
      if (inWindow(googleTime((*exception)["start"]), googleTime((*exception)["end"]), window))
        out << *exception;
      continue;
    }
    const QDateTime end = t.addSecs(length);
    if (!inWindow(t, end, window))
      continue;
    Json instance = master;
    instance.erase("recurrence");
    instance["recurringEventId"] = s(id);
    if (allDay) {
      instance["id"] = s(id + u'_' + t.toString(QStringLiteral("yyyyMMdd")));
      instance["start"] = {{"date", s(t.date().toString(Qt::ISODate))}};
      instance["end"] = {{"date", s(end.date().toString(Qt::ISODate))}};
      instance["originalStartTime"] = instance["start"];
    } else {
      const QString zoneName = text(master["start"], "timeZone");
      instance["id"] = s(id + u'_' + t.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ")));
      instance["start"] = {{"dateTime", s(t.toString(Qt::ISODate))}};
      instance["end"] = {{"dateTime", s(end.toString(Qt::ISODate))}};
      if (!zoneName.isEmpty()) {
        instance["start"]["timeZone"] = s(zoneName);
        instance["end"]["timeZone"] = s(zoneName);
      }
      instance["originalStartTime"] = instance["start"];
    }
    out << instance;
  }
  return out;
}

// ---- Graph ----------------------------------------------------------------

namespace {

// Graph's {"dateTime": "2026-01-05T09:00:00.0000000", "timeZone": "UTC"}.
QDateTime graphTime(const Json &t) {
  if (!t.is_object())
    return QDateTime();
  QDateTime v = QDateTime::fromString(text(t, "dateTime").left(19), Qt::ISODate);
  v.setTimeZone(zoneNamed(text(t, "timeZone")));
  return v;
}
Json graphTimeJson(const QDateTime &t, const QString &zoneName) {
  return {{"dateTime", s(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")))},
          {"timeZone", s(zoneName.isEmpty() ? QStringLiteral("UTC") : zoneName)}};
}

Rule graphRule(const Json &recurrence, const QTimeZone &zone) {
  Rule rule;
  const Json pattern = recurrence.value("pattern", Json::object());
  const Json range = recurrence.value("range", Json::object());
  const QString type = text(pattern, "type");
  rule.freq = type == QLatin1String("daily")            ? Freq::daily
              : type.endsWith(QLatin1String("Monthly")) ? Freq::monthly
              : type.endsWith(QLatin1String("Yearly"))  ? Freq::yearly
                                                        : Freq::weekly;
  rule.interval = std::max(1, pattern.value("interval", 1));
  static const QStringList names{QStringLiteral("monday"),    QStringLiteral("tuesday"),
                                 QStringLiteral("wednesday"), QStringLiteral("thursday"),
                                 QStringLiteral("friday"),    QStringLiteral("saturday"),
                                 QStringLiteral("sunday")};
  if (pattern.contains("daysOfWeek") && pattern["daysOfWeek"].is_array())
    for (const Json &d : pattern["daysOfWeek"])
      if (d.is_string())
        if (const qsizetype i = names.indexOf(QString::fromStdString(d.get<std::string>()).toLower()); i >= 0)
          rule.weekdays << int(i) + 1;
  const QString end = text(range, "type");
  if (end == QLatin1String("numbered"))
    rule.count = range.value("numberOfOccurrences", 0);
  else if (end == QLatin1String("endDate"))
    rule.until = QDateTime(QDate::fromString(text(range, "endDate"), Qt::ISODate), QTime(23, 59, 59), zone);
  return rule;
}

} // namespace

QList<Json> graphOccurrences(const Json &master, const QList<Json> &exceptions,
                             const OccurrenceWindow &window) {
  QList<Json> out;
  if (!master.is_object() || !master.contains("recurrence") || !master["recurrence"].is_object())
    return out;
  const QString zoneName = text(master["start"], "timeZone");
  const QDateTime first = graphTime(master["start"]);
  const qint64 length = first.secsTo(graphTime(master["end"]));
  if (!first.isValid())
    return out;
  const QString id = text(master, "id");
  for (const QDateTime &t : starts(first, graphRule(master["recurrence"], first.timeZone()), window.to)) {
    const auto exception = std::find_if(exceptions.begin(), exceptions.end(), [&](const Json &e) {
      return QDateTime::fromString(text(e, "originalStart"), Qt::ISODate) == t;
    });
    if (exception != exceptions.end()) {
      if (!exception->value("isCancelled", false) &&
          inWindow(graphTime((*exception)["start"]), graphTime((*exception)["end"]), window))
        out << *exception;
      continue;
    }
    const QDateTime end = t.addSecs(length);
    if (!inWindow(t, end, window))
      continue;
    Json occurrence = master;
    occurrence["id"] =
        s(id + QStringLiteral("_occ_") + t.toUTC().toString(QStringLiteral("yyyyMMddTHHmmss")));
    occurrence["type"] = "occurrence";
    occurrence["seriesMasterId"] = s(id);
    occurrence["recurrence"] = nullptr;
    occurrence["start"] = graphTimeJson(t, zoneName);
    occurrence["end"] = graphTimeJson(t.addSecs(length), zoneName);
    occurrence["originalStart"] = s(t.toUTC().toString(Qt::ISODate));
    out << occurrence;
  }
  return out;
}

} // namespace zarizo::test
