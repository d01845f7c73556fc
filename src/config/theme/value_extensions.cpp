/*
 * Converts colours, times and text to and from the plain forms the interface shows, and names the
 * platform. The functions are independent and keep no state; the one parser, for hex colours,
 * answers nothing for bad input instead of a fallback colour.
 */
#include "config/theme/value_extensions.h"

#include <QSysInfo>

namespace zarizo {

namespace ColorX {
QString toHex(const QColor &color) {
  return color.name(QColor::HexRgb).toLower();
}

std::optional<QColor> fromHex(const QString &text) {
  QString digits = text;
  // Opaque alpha goes in front before the hash is removed: "#4dc1f7" has 7 characters, becomes
  // "ff#4dc1f7", then "ff4dc1f7". Seven bare digits become nine and fail the length check.
  if (digits.size() == 6 || digits.size() == 7)
    digits.prepend(QStringLiteral("ff"));
  const qsizetype hash = digits.indexOf(QLatin1Char('#'));
  if (hash >= 0)
    digits.remove(hash, 1);
  if (digits.isEmpty() || digits.size() > 8)
    return std::nullopt;
  // toUInt alone would also take a sign or a "0x" prefix, so the characters are checked first.
  for (QChar c : digits) {
    const char16_t u = c.unicode();
    const bool hexDigit = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hexDigit)
      return std::nullopt;
  }
  bool ok = false;
  const uint value = digits.toUInt(&ok, 16);
  if (!ok)
    return std::nullopt;
  return QColor::fromRgba(value);
}
} // namespace ColorX

namespace DateTimeX {
QString timeString(const QDateTime &time) {
  const QTime t = time.time();
  const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  const QString suffix = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
  if (t.minute() == 0)
    return QStringLiteral("%1 %2").arg(hour12).arg(suffix);
  return QStringLiteral("%1:%2 %3").arg(hour12).arg(t.minute(), 2, 10, QLatin1Char('0')).arg(suffix);
}

QDateTime roundUp(const QDateTime &time, qint64 stepMs) {
  const qint64 m = time.toMSecsSinceEpoch();
  // The second modulo keeps rest in 0..stepMs-1 before 1970 too: m = -1 with step 1000 gives 999,
  // so the result is 0. stepMs must not be zero.
  const qint64 rest = ((m % stepMs) + stepMs) % stepMs;
  return QDateTime::fromMSecsSinceEpoch(m + stepMs - rest);
}
} // namespace DateTimeX

namespace StringX {
QString capitalize(const QString &text) {
  if (text.isEmpty())
    return text;
  return text.left(1).toUpper() + text.mid(1).toLower();
}
} // namespace StringX

namespace PlatformX {
// This build runs on Linux desktops; the name says so rather than claiming
// another system.
QString name() {
  return QStringLiteral("linux");
}
QString version() {
  return QSysInfo::productVersion();
}
} // namespace PlatformX

} // namespace zarizo
