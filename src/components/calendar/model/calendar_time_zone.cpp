#include "components/calendar/model/calendar_time_zone.h"

#include "components/calendar/model/calendar_model_report.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTime>

#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace zarizo {
namespace {

// The offset of the device zone between two of its transitions: start times
// come in runs that share one, so most readings need no look-up at all.
struct OffsetSpan {
  qint64 from = 1;
  qint64 to = 0; // empty
  int offset = 0;
};

struct DeviceZoneState {
  QTimeZone zone;
  OffsetSpan span;
  QByteArray tzEnv;
  bool tzEnvSet = false;
  QByteArray localtimeTarget;
  QElapsedTimer sinceLinkCheck;
  bool resolved = false;
};

DeviceZoneState &state() {
  static DeviceZoneState s;
  return s;
}

QByteArray readLocaltimeLink() {
  char buffer[512];
  const ssize_t n = ::readlink("/etc/localtime", buffer, sizeof(buffer));
  return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
}

QTimeZone resolveDeviceZone(const char *tz) {
  if (tz && *tz) {
    QByteArray id(tz[0] == ':' ? tz + 1 : tz);
    // "TZ=/usr/share/zoneinfo/Europe/Paris" names the zone by its file.
    const int at = id.indexOf("zoneinfo/");
    if (at >= 0)
      id = id.mid(at + 9);
    QTimeZone named(id);
    if (named.isValid())
      return named;
  }
  QTimeZone system = QTimeZone::systemTimeZone();
  return system.isValid() ? system : QTimeZone::utc();
}

// Cheap enough for every call: TZ is compared on each one, the link at most
// once a second.
void follow() {
  DeviceZoneState &s = state();
  const char *tz = std::getenv("TZ");
  bool changed = !s.resolved || (tz != nullptr) != s.tzEnvSet || (tz && s.tzEnv != tz);
  if (!changed && !s.tzEnvSet && s.sinceLinkCheck.elapsed() > 1000) {
    s.sinceLinkCheck.restart();
    changed = readLocaltimeLink() != s.localtimeTarget;
  }
  if (!changed)
    return;
  s.tzEnvSet = tz != nullptr;
  s.tzEnv = tz ? QByteArray(tz) : QByteArray();
  s.localtimeTarget = readLocaltimeLink();
  s.sinceLinkCheck.start();
  s.zone = resolveDeviceZone(tz);
  s.span = OffsetSpan{};
  s.resolved = true;
}

WallTime wallClockIn(const QTimeZone &zone, qint64 utcMsecs) {
  const qint64 utcSecs = civil::floorDiv(utcMsecs, 1000);
  const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utcSecs, Qt::UTC));
  return WallTime{utcSecs + offset};
}

qint64 instantIn(const QTimeZone &zone, WallTime value) {
  const civil::Ymd d = value.ymd();
  const int sod = value.secondOfDay();
  const QDateTime dt(QDate(static_cast<int>(d.year), d.month, d.day),
                     QTime(sod / 3600, sod / 60 % 60, sod % 60), zone);
  if (dt.isValid())
    return dt.toMSecsSinceEpoch();
  // Only a zone that cannot place the date at all gets here.
  return (value.secs - zone.standardTimeOffset(QDateTime::fromSecsSinceEpoch(value.secs, Qt::UTC))) * 1000;
}

} // namespace

const QTimeZone &DeviceZone::zone() {
  follow();
  return state().zone;
}

void DeviceZone::refresh() {
  state().resolved = false;
  follow();
}

WallTime DeviceZone::wallClockAt(qint64 utcMsecs) {
  const QTimeZone &z = zone();
  OffsetSpan &span = state().span;
  const qint64 utcSecs = civil::floorDiv(utcMsecs, 1000);
  if (utcSecs >= span.from && utcSecs < span.to)
    return WallTime{utcSecs + span.offset};
  const QDateTime at = QDateTime::fromSecsSinceEpoch(utcSecs, Qt::UTC);
  const int offset = z.offsetFromUtc(at);
  // The span of this offset: from the transition at or before the instant
  // (a second after the one before it) to the next one.
  const QTimeZone::OffsetData previous = z.previousTransition(at.addSecs(1));
  const QTimeZone::OffsetData next = z.nextTransition(at);
  span.from =
      previous.atUtc.isValid() ? previous.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  span.to = next.atUtc.isValid() ? next.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
  span.offset = offset;
  if (!(utcSecs >= span.from && utcSecs < span.to))
    span = OffsetSpan{};
  return WallTime{utcSecs + offset};
}

WallTime DeviceZone::wallClock(const QDateTime &value) {
  if (value.timeSpec() == Qt::LocalTime) {
    const QDate d = value.date();
    const QTime t = value.time();
    return WallTime::fromFields(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
  }
  return wallClockAt(value.toMSecsSinceEpoch());
}

qint64 DeviceZone::instantOf(WallTime value) {
  return instantIn(zone(), value);
}

QDateTime DeviceZone::toDateTime(WallTime value) {
  const civil::Ymd d = value.ymd();
  const int sod = value.secondOfDay();
  return QDateTime(QDate(static_cast<int>(d.year), d.month, d.day),
                   QTime(sod / 3600, sod / 60 % 60, sod % 60), zone());
}

QByteArray windowsZoneToIana(const QString &name) {
  static const QHash<QString, QByteArray> byName = [] {
    QHash<QString, QByteArray> map;
    for (const WindowsZoneMapping &row : windowsZoneTable())
      map.insert(QString::fromLatin1(row.windowsName), QByteArray(row.ianaId));
    return map;
  }();
  const auto it = byName.constFind(name);
  return it != byName.constEnd() ? *it : name.toUtf8();
}

QTimeZone calendarZoneNamed(const QString &name) {
  // Zones are asked for by name on every pass; QTimeZone reads its file once
  // per name here.
  static QHash<QString, QTimeZone> cache;
  const auto it = cache.constFind(name);
  if (it != cache.constEnd())
    return *it;
  QTimeZone zone(windowsZoneToIana(name));
  cache.insert(name, zone);
  return zone;
}

WallTime convertTimeToAppointmentTimeZone(WallTime value, const QString &fromZone, const QString &toZone) {
  if (fromZone == toZone)
    return value;
  const auto known = [](const QString &name) {
    const QTimeZone zone = calendarZoneNamed(name);
    if (!zone.isValid())
      reportCalendarModelOnce(
          QStringLiteral("calendar: unknown time zone \"%1\", showing device time").arg(name));
    return zone;
  };
  if (!fromZone.isEmpty()) {
    const QTimeZone zone = known(fromZone);
    if (zone.isValid())
      value = DeviceZone::wallClockAt(instantIn(zone, value));
  }
  if (!toZone.isEmpty()) {
    const QTimeZone zone = known(toZone);
    if (zone.isValid())
      value = wallClockIn(zone, DeviceZone::instantOf(value));
  }
  return value;
}

} // namespace zarizo

namespace zarizo {

std::optional<WallTime> secondaryZoneTime(WallTime label, const QString &calendarZone,
                                          const QString &secondaryZone) {
  if (calendarZone.isEmpty() || secondaryZone.isEmpty())
    return std::nullopt;
  const QTimeZone calendar = calendarZoneNamed(calendarZone);
  const QTimeZone secondary = calendarZoneNamed(secondaryZone);
  if (!calendar.isValid() || !secondary.isValid())
    return std::nullopt;
  const QDateTime instant = QDateTime::fromMSecsSinceEpoch(DeviceZone::instantOf(label), Qt::UTC);
  const int difference = (calendar.offsetFromUtc(instant) - secondary.offsetFromUtc(instant)) / 60;
  return label.plusSeconds(-difference * 60LL);
}

} // namespace zarizo
