#include "components/controls/calendar_date_picker/picker_localizations.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace zarizo {
namespace {

icu::UnicodeString toIcuText(const QString &text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()),
                            static_cast<int32_t>(text.size()));
}

QString fromIcuText(const icu::UnicodeString &text) {
  return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The locale's best pattern for the month-and-year skeleton, looked up once
// per locale (the generator is slow to build).
QString monthYearPattern(const QLocale &locale) {
  static QHash<QString, QString> cache;
  const QString key = locale.bcp47Name();
  if (auto it = cache.constFind(key); it != cache.constEnd())
    return *it;
  QString pattern = QStringLiteral("MMMM y");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale(key.toLatin1().constData()), status));
  if (U_SUCCESS(status)) {
    const icu::UnicodeString best = generator->getBestPattern(toIcuText(QStringLiteral("yMMMM")), status);
    if (U_SUCCESS(status))
      pattern = fromIcuText(best);
  }
  cache.insert(key, pattern);
  return pattern;
}

} // namespace

PickerLocalizations::PickerLocalizations(const QLocale &locale) : locale_(locale) {
  locale_.setNumberOptions(QLocale::OmitGroupSeparator);
}

QString PickerLocalizations::formatMonthYear(const QDate &date) const {
  if (!date.isValid())
    return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(toIcuText(monthYearPattern(locale_)),
                               icu::Locale(locale_.bcp47Name().toLatin1().constData()), status);
  if (U_FAILURE(status))
    return locale_.toString(date, QStringLiteral("MMMM yyyy"));
  format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
  const QDateTime noon(date, QTime(12, 0), QTimeZone::utc());
  icu::UnicodeString out;
  format.format(static_cast<UDate>(noon.toMSecsSinceEpoch()), out);
  return fromIcuText(out);
}

QString PickerLocalizations::formatYear(const QDate &date) const {
  return formatDecimal(date.year());
}

QString PickerLocalizations::formatFullDate(const QDate &date) const {
  return locale_.toString(date, QLocale::LongFormat);
}

QStringList PickerLocalizations::narrowWeekdays() const {
  QStringList names;
  // Qt counts Monday = 1 … Sunday = 7.
  names << locale_.standaloneDayName(7, QLocale::NarrowFormat);
  for (int d = 1; d <= 6; ++d)
    names << locale_.standaloneDayName(d, QLocale::NarrowFormat);
  return names;
}

int PickerLocalizations::firstDayOfWeekIndex() const {
  return int(locale_.firstDayOfWeek()) % 7;
}

QString PickerLocalizations::formatDecimal(int n) const {
  return locale_.toString(n);
}

QString PickerLocalizations::anteMeridiemAbbreviation() const {
  return locale_.amText();
}

QString PickerLocalizations::postMeridiemAbbreviation() const {
  return locale_.pmText();
}

} // namespace zarizo
