#include "features/common/utils/date_format.h"

#include <QDateTime>
#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace zarizo::Utils {
namespace {

icu::UnicodeString toIcu(const QString &text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()),
                            static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text) {
  return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The wall-clock fields of the value as an ICU instant in GMT, so that the
// formatter (set to GMT) writes exactly those fields whatever the zone.
UDate wallClock(const QDateTime &time) {
  const QDateTime asUtc(time.date(), time.time(), QTimeZone::utc());
  return static_cast<UDate>(asUtc.toMSecsSinceEpoch());
}

// Patterns found for skeletons; looking one up is slow and they never change.
QString patternForSkeleton(const QString &skeleton) {
  static QHash<QString, QString> cache;
  auto it = cache.constFind(skeleton);
  if (it != cache.constEnd())
    return *it;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale("en", "US"), status));
  QString pattern = skeleton;
  if (U_SUCCESS(status)) {
    const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
    if (U_SUCCESS(status))
      pattern = fromIcu(best);
  }
  cache.insert(skeleton, pattern);
  return pattern;
}

// The formatter of a pattern, made once on each thread that formats with
// it (a formatter is no object to share between threads): making one loads
// the locale's names and a calendar, many times the cost of a format. Null
// for a pattern ICU does not take.
const icu::SimpleDateFormat *formatterFor(const QString &pattern) {
  thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> kept;
  if (const auto it = kept.constFind(pattern); it != kept.constEnd())
    return it->get();
  if (kept.size() >= 64)
    kept.clear();
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale("en", "US"), status);
  if (U_FAILURE(status))
    format.reset();
  else
    format->adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
  kept.insert(pattern, format);
  return format.get();
}

} // namespace

QString formatDatePattern(const QDateTime &time, const QString &pattern) {
  if (!time.isValid())
    return {};
  const icu::SimpleDateFormat *format = formatterFor(pattern);
  if (!format)
    return {};
  icu::UnicodeString out;
  format->format(wallClock(time), out);
  return fromIcu(out);
}

QString formatDateSkeleton(const QDateTime &time, const QString &skeleton) {
  return formatDatePattern(time, patternForSkeleton(skeleton));
}

} // namespace zarizo::Utils
