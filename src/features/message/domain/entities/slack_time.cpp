#include "features/message/domain/entities/slack_time.h"

#include "config/core/global_notifiers.h"
#include "features/common/sample/sample_state.h"
#include "platform/json/json.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zarizo {

namespace {

// The timestamp scaled by 10^digits (3 or 6), truncated toward zero.
qint64 scaledTs(QStringView ts, int digits) {
  const auto fail = [&]() -> qint64 {
    throw JsonFormatError("\"" + ts.toString().toStdString() + "\" is not a decimal timestamp");
  };
  qsizetype i = 0;
  const bool negative = i < ts.size() && ts[i] == u'-';
  if (negative)
    ++i;
  qint64 whole = 0;
  const qsizetype wholeStart = i;
  constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10'000'000;
  for (; i < ts.size() && ts[i].isDigit() && ts[i].unicode() < 128; ++i) {
    whole = whole * 10 + (ts[i].unicode() - '0');
    if (whole > limit)
      fail();
  }
  if (i == wholeStart)
    fail();
  qint64 fraction = 0;
  int taken = 0;
  if (i < ts.size() && ts[i] == u'.') {
    ++i;
    const qsizetype fracStart = i;
    for (; i < ts.size() && ts[i].isDigit() && ts[i].unicode() < 128; ++i)
      if (taken < digits) {
        fraction = fraction * 10 + (ts[i].unicode() - '0');
        ++taken;
      }
    if (i == fracStart)
      fail();
  }
  if (i != ts.size())
    fail();
  for (; taken < digits; ++taken)
    fraction *= 10;
  qint64 scale = digits == 6 ? 1'000'000 : 1'000;
  const qint64 value = whole * scale + fraction;
  return negative ? -value : value;
}

QDateTime shifted(QDateTime time) {
  if (!isSignedIn())
    time = time.addMSecs(chatDateOffsetFor(time.toMSecsSinceEpoch()).count());
  return time;
}

} // namespace

qint64 slackTsToMicros(QStringView ts) {
  return scaledTs(ts, 6);
}
qint64 slackTsToMillis(QStringView ts) {
  return scaledTs(ts, 3);
}

std::optional<QDateTime> slackTsTime(const std::optional<QString> &ts, bool millisecondsOnly) {
  if (!ts)
    return std::nullopt;
  // QDateTime holds milliseconds; the microsecond form differs from the
  // millisecond one only below that.
  const qint64 ms = millisecondsOnly ? slackTsToMillis(*ts) : slackTsToMicros(*ts) / 1000;
  return shifted(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime));
}

std::optional<QDateTime> slackReadCursorTime(const std::optional<QString> &lastRead) {
  if (!lastRead)
    return std::nullopt;
  const qint64 product = slackTsToMicros(*lastRead);
  const QDateTime asMicros = QDateTime::fromMSecsSinceEpoch(product / 1000, Qt::LocalTime);
  if (asMicros.date().year() != 1970)
    return asMicros;
  return QDateTime::fromMSecsSinceEpoch(product, Qt::LocalTime);
}

QString slackReadCursorText(const QDateTime &cursor) {
  const double value = double(cursor.toMSecsSinceEpoch()) / 1'000'000.0;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos)
    text += ".0";
  return QString::fromStdString(text);
}

} // namespace zarizo
