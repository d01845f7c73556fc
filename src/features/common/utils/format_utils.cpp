/*
 * Turns durations, numbers, days, colours and links into short display texts, tidies free text,
 * makes timestamp-based strings and adapts recurrence rules. The functions stand alone and keep no
 * changing state of their own; words shown to the user come from the current localization.
 */
#include "features/common/utils/format_utils.h"

#include "config/theme/value_extensions.h"
#include "l10n/app_localizations.h"
#include "platform/async/clock.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace zarizo::Utils {
namespace {

QString oneDecimal(double value) {
  return QString::number(value, 'f', 1);
}

} // namespace

// Only 15, 30, 45, 60, 90 and 120 minutes have a text; any other value gives an empty string.
QString getTimeString(int minutes) {
  const AppLocalizations &t = zarizo::tr();
  const QString minuteWord = t.duration_minutes().toLower();
  switch (minutes) {
  case 15:
  case 30:
  case 45:
    return QString::number(minutes) + QLatin1Char(' ') + minuteWord;
  case 60:
    return QStringLiteral("1 ") + t.duration_hour().toLower();
  case 90:
    return QStringLiteral("1 ") + t.duration_hour().toLower() + QStringLiteral(" 30 ") + minuteWord;
  case 120:
    return QStringLiteral("2 ") + t.duration_hours().toLower();
  default:
    return {};
  }
}

QString durtaionFormatter(std::chrono::milliseconds duration) {
  // The cast cuts fractions towards zero, and the wrap below then brings the count into 0 to
  // 86399. So -1500 ms becomes -1 s and shows as "23:59:59", and 25 hours show as "1:00:00".
  const qint64 wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  // Days are dropped the way a clock face drops them, also for negative input.
  const qint64 seconds = ((wholeSeconds % 86400) + 86400) % 86400;
  const qint64 hours = seconds / 3600;
  const qint64 minutes = (seconds % 3600) / 60;
  const qint64 secs = seconds % 60;
  const QString ss = QStringLiteral("%1").arg(secs, 2, 10, QLatin1Char('0'));
  if (hours != 0)
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(ss);
  // Under an hour the hour is left out and the minutes are not padded: 65 seconds give "1:05".
  return QStringLiteral("%1:%2").arg(minutes).arg(ss);
}

QString numberFormatter(double value) {
  if (!std::isfinite(value))
    return QStringLiteral("0");
  // Rounding to one decimal can reach the next unit. 999,960 gives "1000.0" thousands and is
  // therefore written as "1.0M"; in the same way 999.96 becomes "1.0K" at the end.
  const QString thousandLimit = QStringLiteral("1000.0");
  if (value >= 1'000'000)
    return oneDecimal(value / 1'000'000) + QLatin1Char('M');
  if (value >= 1'000) {
    const QString k = oneDecimal(value / 1'000);
    return k == thousandLimit ? oneDecimal(value / 1'000'000) + QLatin1Char('M') : k + QLatin1Char('K');
  }
  // Whole numbers are written without a decimal. Negative values also land here and are not
  // shortened, so -5000 stays "-5000"; the size limit keeps the cast within the range of qint64.
  if (value == std::trunc(value))
    return std::fabs(value) < 9e15 ? QString::number(static_cast<qint64>(value))
                                   : QString::number(value, 'f', 0);
  const QString plain = oneDecimal(value);
  return plain == thousandLimit ? oneDecimal(value / 1'000) + QLatin1Char('K') : plain;
}

QString getOrdinalSuffix(int day) {
  if (day < 1 || day > 31)
    throw std::invalid_argument("Invalid day of the month");
  // This has to come before the last-digit test, which would give 11, 12 and 13 the endings of 1,
  // 2 and 3.
  if (day >= 11 && day <= 13)
    return QStringLiteral("th");
  switch (day % 10) {
  case 1:
    return QStringLiteral("st");
  case 2:
    return QStringLiteral("nd");
  case 3:
    return QStringLiteral("rd");
  default:
    return QStringLiteral("th");
  }
}

QString textTrimmer(const std::optional<QString> &text) {
  if (!text)
    return {};
  // A run of any of these spaces, zero-width characters included, becomes one plain space, and
  // trimmed() then removes those at the ends.
  static const QRegularExpression spaces(
      QStringLiteral("[\\x{200B}-\\x{200D}\\x{FEFF}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{202F}\\x{205F}"
                     "\\x{3000}\\s]+"),
      QRegularExpression::UseUnicodePropertiesOption);
  QString out = *text;
  out.replace(spaces, QStringLiteral(" "));
  return out.trimmed();
}

QString getRootDomainFromUrl(const QString &url) {
  QString out = url;
  out.replace(QStringLiteral("https://"), QString());
  out.replace(QStringLiteral("http://"), QString());
  out.replace(QStringLiteral("www."), QString());
  return out;
}

QString getColorString(const std::optional<QString> &colorHex) {
  if (!colorHex)
    return {};
  const std::optional<QColor> color = ColorX::fromHex(*colorHex);
  if (!color)
    return {};
  const AppLocalizations &t = zarizo::tr();
  // The table holds member pointers, so only the matching name is translated. The match is exact
  // and includes alpha; a colour outside the table gives an empty string.
  const struct {
    QRgb rgb;
    QString (AppLocalizations::*name)() const;
  } names[] = {
      {0xFFF44336, &AppLocalizations::task_color_red},
      {0xFFFF5722, &AppLocalizations::task_color_deep_orange},
      {0xFFFF9800, &AppLocalizations::task_color_orange},
      {0xFFFFEB3B, &AppLocalizations::task_color_yellow},
      {0xFF8BC34A, &AppLocalizations::task_color_light_green},
      {0xFF4CAF50, &AppLocalizations::task_color_green},
      {0xFF009688, &AppLocalizations::task_color_teal},
      {0xFF03A9F4, &AppLocalizations::task_color_light_blue},
      {0xFF3F51B5, &AppLocalizations::task_color_indigo},
      {0xFF673AB7, &AppLocalizations::task_color_deep_purple},
      {0xFF9C27B0, &AppLocalizations::task_color_purple},
      {0xFF795548, &AppLocalizations::task_color_brown},
  };
  for (const auto &entry : names)
    if (color->rgba() == entry.rgb)
      return (t.*entry.name)();
  return {};
}

// The result is decimal digits: the time in milliseconds, then a random number from 0 to 99998.
// That number is not padded, so the length varies.
QString generateBase32HexStringFromTimestamp() {
  return QString::number(Clock::instance().nowMs()) +
         QString::number(QRandomGenerator::global()->bounded(99999));
}

// Spells out what a monthly or yearly rule leaves to its start date. For a start on 14 March,
// "FREQ=MONTHLY" gains ";BYMONTHDAY=14" and "FREQ=YEARLY" gains ";BYMONTH=3;BYMONTHDAY=14". Other
// frequencies, and yearly rules that already name a day, come back unchanged.
QString fromGoogleRRule(const QString &rule, const QDateTime &start) {
  const QString day = QString::number(start.date().day());
  const bool hasByDay = rule.contains(QStringLiteral("BYDAY"));
  const bool hasByMonthDay = rule.contains(QStringLiteral("BYMONTHDAY"));
  if (rule.contains(QStringLiteral("FREQ=MONTHLY"))) {
    if (!hasByDay && !hasByMonthDay)
      return rule + QStringLiteral(";BYMONTHDAY=") + day;
    static const QRegularExpression weekday(QStringLiteral("^(-?\\d+)?([A-Z]+)$"));
    const QString prefix = QStringLiteral("RRULE:");
    QStringList parts = rule.split(QLatin1Char(';'));
    for (QString &part : parts) {
      // "RRULE:" may be attached to a part; it is set aside to compare the name and put back
      // afterwards.
      const bool prefixed = part.startsWith(prefix);
      const QString body = prefixed ? part.mid(prefix.size()) : part;
      const qsizetype eq = body.indexOf(QLatin1Char('='));
      if (eq < 0 || body.left(eq) != QLatin1String("BYDAY"))
        continue;
      const QRegularExpressionMatch m = weekday.match(body.mid(eq + 1));
      if (!m.hasMatch())
        continue; // lists of weekdays pass through as they are
      // The number moves from the weekday into its own part: "BYDAY=2TU" becomes
      // "BYDAY=TU;BYSETPOS=2" and "BYDAY=-1FR" becomes "BYDAY=FR;BYSETPOS=-1". A weekday without a
      // number gets no BYSETPOS.
      QString rewritten = QStringLiteral("BYDAY=") + m.captured(2);
      if (m.hasCaptured(1) && !m.captured(1).isEmpty())
        rewritten += QStringLiteral(";BYSETPOS=") + m.captured(1);
      part = prefixed ? prefix + rewritten : rewritten;
    }
    return parts.join(QLatin1Char(';'));
  }
  if (rule.contains(QStringLiteral("FREQ=YEARLY")) && !hasByDay && !hasByMonthDay)
    return rule + QStringLiteral(";BYMONTH=") + QString::number(start.date().month()) +
           QStringLiteral(";BYMONTHDAY=") + day;
  return rule;
}

} // namespace zarizo::Utils
