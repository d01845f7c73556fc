// Display times in a calendar zone other than the device's.
#include "calendar_test_support.h"
#include "components/calendar/model/calendar_model_report.h"
#include "components/calendar/model/calendar_time_zone.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

using namespace zarizo;
using zarizo::test::at;
using zarizo::test::DeviceTimeZone;

namespace {

struct ZoneCase {
  const char *name;
  const char *device;
  WallTime value;
  const char *from;
  const char *to;
  WallTime expected;
};

TEST(CalendarTimeZoneTest, ConversionTable) {
  const std::vector<ZoneCase> cases = {
      {"no calendar zone", "Europe/Berlin", at(2025, 3, 5, 10), "", "", at(2025, 3, 5, 10)},
      {"equal zones", "Europe/Berlin", at(2025, 3, 5, 10), "Asia/Seoul", "Asia/Seoul", at(2025, 3, 5, 10)},
      {"Windows name, device at UTC+1", "Africa/Lagos", at(2025, 3, 5, 10), "", "Tokyo Standard Time",
       at(2025, 3, 5, 18)},
      {"dateline, device at UTC+9", "Asia/Tokyo", at(2025, 3, 1, 1), "", "Dateline Standard Time",
       at(2025, 2, 28, 4)},
      // Across a month end the shift is the offset difference, not field by field.
      {"dateline back across a month end", "Asia/Tokyo", at(2025, 2, 28, 20), "Dateline Standard Time", "",
       at(2025, 3, 1, 17)},
      // UTC-7 all year since Mexico dropped summer time; Chihuahua is at UTC-6.
      {"Mexican mountain time", "Africa/Lagos", at(2025, 7, 1, 10), "", "Mountain Standard Time (Mexico)",
       at(2025, 7, 1, 2)},
      {"tz database name", "Africa/Lagos", at(2025, 3, 5, 10), "", "Asia/Seoul", at(2025, 3, 5, 18)},
      // Back from the calendar zone with the device offset of the value's own
      // date (summer time in July), not today's.
      {"back in summer", "Europe/Berlin", at(2025, 7, 1, 18), "Asia/Tokyo", "", at(2025, 7, 1, 11)},
      {"back in winter", "Europe/Berlin", at(2025, 1, 10, 18), "Asia/Tokyo", "", at(2025, 1, 10, 10)},
      {"New York to device across its own change", "Europe/Berlin", at(2025, 3, 10, 9),
       "Eastern Standard Time", "", at(2025, 3, 10, 14)},
      {"into New York on the day after its change", "Europe/Berlin", at(2025, 3, 10, 14), "",
       "America/New_York", at(2025, 3, 10, 9)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTimeZone device(c.device);
    EXPECT_EQ(test::text(convertTimeToAppointmentTimeZone(c.value, QString::fromLatin1(c.from),
                                                          QString::fromLatin1(c.to))),
              test::text(c.expected));
  }
}

TEST(CalendarTimeZoneTest, UnknownZoneShowsDeviceTimeAndIsReportedOnce) {
  DeviceTimeZone device("Europe/Berlin");
  resetCalendarModelReports();
  QStringList reports;
  const auto previous = setCalendarModelReporter([&](const QString &m) { reports << m; });
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(convertTimeToAppointmentTimeZone(at(2025, 3, 5, 10), QString(), QStringLiteral("Mars/Olympus")),
              at(2025, 3, 5, 10));
  setCalendarModelReporter(previous);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains(QStringLiteral("Mars/Olympus")));
}

TEST(CalendarTimeZoneTest, DeviceZoneFollowsAChangeWhileRunning) {
  DeviceTimeZone device("Africa/Lagos");
  EXPECT_EQ(convertTimeToAppointmentTimeZone(at(2025, 3, 5, 10), QString(), QStringLiteral("Asia/Tokyo")),
            at(2025, 3, 5, 18));
  // No refresh: the next conversion sees the new zone by itself.
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(convertTimeToAppointmentTimeZone(at(2025, 3, 5, 10), QString(), QStringLiteral("Asia/Tokyo")),
            at(2025, 3, 5, 10));
  EXPECT_EQ(DeviceZone::zone().id(), QByteArray("Asia/Tokyo"));
}

TEST(CalendarTimeZoneTest, WallClockOfInstantsAndLocalTimes) {
  DeviceTimeZone device("Europe/Berlin");
  // 2025-03-30 01:30 UTC is 03:30 CEST, after the spring change.
  const qint64 instant = QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch();
  EXPECT_EQ(DeviceZone::wallClockAt(instant), at(2025, 3, 30, 3, 30));
  EXPECT_EQ(DeviceZone::wallClock(QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC)),
            at(2025, 3, 30, 3, 30));
  EXPECT_EQ(DeviceZone::instantOf(at(2025, 3, 30, 3, 30)), instant);
  EXPECT_EQ(DeviceZone::wallClock(DeviceZone::toDateTime(at(2025, 7, 1, 12))), at(2025, 7, 1, 12));
}

// The remembered offset span must end at each change of the zone, forwards
// and backwards in time.
TEST(CalendarTimeZoneTest, WallClockReadingsAcrossChanges) {
  DeviceTimeZone device("Europe/Berlin");
  const QTimeZone berlin("Europe/Berlin");
  std::vector<qint64> instants;
  for (const QDate day : {QDate(2025, 3, 29), QDate(2025, 10, 25)})
    for (int step = 0; step < 3 * 72; ++step)
      instants.push_back(QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() + step * 20LL * 60 * 1000);
  std::vector<qint64> backwards(instants.rbegin(), instants.rend());
  for (const auto *list : {&instants, &backwards})
    for (qint64 ms : *list) {
      const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, berlin);
      const QDate d = expected.date();
      const QTime t = expected.time();
      ASSERT_EQ(DeviceZone::wallClockAt(ms),
                WallTime::fromFields(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()))
          << ms;
    }
}

// Offsets of a zone at noon UTC of every day of 2015-2030.
std::vector<int> dailyOffsets(const QTimeZone &zone) {
  std::vector<int> out;
  for (QDate d(2015, 1, 1); d.year() <= 2030; d = d.addDays(1))
    out.push_back(zone.offsetFromUtc(QDateTime(d, QTime(12, 0), Qt::UTC)));
  return out;
}

// Rows CLDR changed after older copies of windowsZones.xml were published,
// with the tz version the change came with: a file made for an earlier tz
// version is read as holding the newer zone for these names.
struct LaterCldrRow {
  const char *windowsName;
  const char *zone;
  const char *sinceTzVersion;
};
const LaterCldrRow laterCldrRows[] = {
    {"Mountain Standard Time (Mexico)", "America/Mazatlan", "2022f"},
};

// Every row of the Windows table against CLDR's windowsZones.xml, read when
// the test runs: the name is in CLDR and the zone is CLDR's territory-001
// zone or keeps the same offsets every day of 2015-2030.
TEST(CalendarTimeZoneTest, WindowsTableAgreesWithCldr) {
  QFile file(QStringLiteral("/usr/share/unicode/cldr/common/supplemental/windowsZones.xml"));
  if (!file.open(QIODevice::ReadOnly))
    GTEST_SKIP() << "unicode-cldr-core is not installed";
  std::map<QString, QString> golden;
  QString tzVersion;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("mapTimezones"))
      tzVersion = xml.attributes().value(QLatin1String("typeVersion")).toString();
    if (xml.isStartElement() && xml.name() == QLatin1String("mapZone") &&
        xml.attributes().value(QLatin1String("territory")) == QLatin1String("001"))
      golden[xml.attributes().value(QLatin1String("other")).toString()] =
          xml.attributes().value(QLatin1String("type")).toString();
  }
  // tz versions ("2021a", "2022f") sort as text.
  for (const LaterCldrRow &row : laterCldrRows)
    if (tzVersion < QLatin1String(row.sinceTzVersion))
      golden[QString::fromLatin1(row.windowsName)] = QString::fromLatin1(row.zone);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(windowsZoneTable().size(), 103u);
  for (const WindowsZoneMapping &row : windowsZoneTable()) {
    const QString name = QString::fromLatin1(row.windowsName);
    SCOPED_TRACE(row.windowsName);
    const auto it = golden.find(name);
    ASSERT_NE(it, golden.end()) << "not a CLDR Windows zone";
    const QTimeZone ours = calendarZoneNamed(name);
    ASSERT_TRUE(ours.isValid()) << row.ianaId << " is not in the system's tzdata";
    if (it->second == QLatin1String(row.ianaId))
      continue;
    const QTimeZone theirs(it->second.toUtf8());
    ASSERT_TRUE(theirs.isValid()) << it->second.toStdString();
    EXPECT_EQ(dailyOffsets(ours), dailyOffsets(theirs)) << row.ianaId << " vs " << it->second.toStdString();
  }
}

} // namespace
