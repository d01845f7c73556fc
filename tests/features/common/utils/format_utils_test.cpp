/*
 * Pins down the text helpers with tables of inputs and expected strings: durations, number labels,
 * ordinals, trimming, links, colour names, event ids, repeat rules and dates. The helpers take
 * their input as arguments, apart from the event id, which also reads the clock and so gets a
 * virtual one. Besides ordinary values the tables hold the borders where a format changes and
 * input without a label, which gives an empty string, a zero or an exception depending on the
 * helper.
 */
#include "features/common/utils/date_format.h"
#include "features/common/utils/format_utils.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace zarizo;
using namespace std::chrono_literals;

namespace {

// Labels exist for the listed durations and not for every number of minutes: 75, 0 and -15 give an
// empty string, so callers cannot count on a text.
TEST(Formatting, TimeStringOfPickerDurations) {
  const struct {
    int minutes;
    const char *expected;
  } cases[] = {{15, "15 minutes"},
               {30, "30 minutes"},
               {45, "45 minutes"},
               {60, "1 hour"},
               {90, "1 hour 30 minutes"},
               {120, "2 hours"},
               {75, ""},
               {0, ""},
               {-15, ""}};
  for (const auto &c : cases)
    EXPECT_EQ(Utils::getTimeString(c.minutes), QString::fromLatin1(c.expected)) << c.minutes;
}

// With hours shown the minutes take two digits (1:00:05, not 1:0:05).
TEST(Formatting, DurationClockLabels) {
  // The hours wrap at a full day: 90000 seconds are 25 hours and read 1:00:00, and 86400 read
  // 0:00. Parts of a second are cut off and not rounded, so 5999 ms is 0:05.
  const struct {
    std::chrono::milliseconds duration;
    const char *expected;
  } cases[] = {
      {0s, "0:00"},        {5s, "0:05"},       {59s, "0:59"},      {65s, "1:05"},      {605s, "10:05"},
      {3599s, "59:59"},    {3600s, "1:00:00"}, {3605s, "1:00:05"}, {3665s, "1:01:05"}, {36005s, "10:00:05"},
      {90000s, "1:00:00"}, {86400s, "0:00"},   {5999ms, "0:05"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Utils::durtaionFormatter(c.duration), QString::fromLatin1(c.expected)) << c.duration.count();
}

// Values that round into the next unit take it (1.0M, not 1000.0K).
TEST(Formatting, NumberLabels) {
  // The unit is chosen after rounding to one decimal. 999949 is 999.949 thousand and stays 999.9K,
  // while 999950 would round to 1000.0K and becomes 1.0M. Negative values are not scaled, so -5000
  // stays as it is, and values that are not finite read 0.
  const struct {
    double value;
    const char *expected;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {42, "42"},
      {42.5, "42.5"},
      {42.25, "42.3"},
      {-7, "-7"},
      {-5000, "-5000"},
      {-2.5, "-2.5"},
      {1000, "1.0K"},
      {3400, "3.4K"},
      {999949, "999.9K"},
      {999950, "1.0M"},
      {999999, "1.0M"},
      {1000000, "1.0M"},
      {1500000, "1.5M"},
      {999.96, "1.0K"},
      {999.94, "999.9"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Utils::numberFormatter(c.value), QString::fromLatin1(c.expected)) << c.value;
}

// 11, 12 and 13 take "th" in spite of their last digit, while 21, 22 and 23 follow it again.
TEST(Formatting, OrdinalSuffixOfDays) {
  const struct {
    int day;
    const char *suffix;
  } cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {11, "th"}, {12, "th"},
               {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {30, "th"}, {31, "st"}};
  for (const auto &c : cases)
    EXPECT_EQ(Utils::getOrdinalSuffix(c.day), QString::fromLatin1(c.suffix)) << c.day;
  for (int bad : {0, 32, -1}) {
    try {
      Utils::getOrdinalSuffix(bad);
      // Reached when no exception was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument &error) {
      EXPECT_STREQ(error.what(), "Invalid day of the month");
    }
  }
}

// Unicode spaces count as white space here, the zero-width space and the byte order mark included.
// A mixed run such as a no-break space and a zero-width space becomes one plain space, and runs at
// either end vanish.
TEST(Formatting, TextTrimmer) {
  const struct {
    QString input;
    QString expected;
  } cases[] = {
      {QStringLiteral("  a   b  "), QStringLiteral("a b")},
      {QStringLiteral("a\u00A0\u200Bb"), QStringLiteral("a b")},
      {QStringLiteral("line\n\tnext\r\nlast"), QStringLiteral("line next last")},
      {QStringLiteral("\u3000wide\u2003space\u202F\uFEFF"), QStringLiteral("wide space")},
      {QString(), QString()},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Utils::textTrimmer(c.input), c.expected) << c.input.toStdString();
  EXPECT_EQ(Utils::textTrimmer(std::nullopt), QString());
}

TEST(Formatting, RootDomainOfLinks) {
  EXPECT_EQ(Utils::getRootDomainFromUrl(QStringLiteral("https://www.example.com/path")),
            QStringLiteral("example.com/path"));
  EXPECT_EQ(Utils::getRootDomainFromUrl(QStringLiteral("http://docs.test/a")), QStringLiteral("docs.test/a"));
  EXPECT_EQ(Utils::getRootDomainFromUrl(QStringLiteral("https://a.test/www.b")), QStringLiteral("a.test/b"));
}

TEST(Formatting, TaskColorNames) {
  // The leading # is optional and letter case does not matter. Eight digits with an alpha part in
  // front do not match, even when the last six name a known colour.
  const struct {
    std::optional<QString> hex;
    const char *name;
  } cases[] = {
      {QStringLiteral("#F44336"), "Red"},         {QStringLiteral("ff5722"), "Deep Orange"},
      {QStringLiteral("#FF9800"), "Orange"},      {QStringLiteral("#FFEB3B"), "Yellow"},
      {QStringLiteral("#8BC34A"), "Light Green"}, {QStringLiteral("#4CAF50"), "Green"},
      {QStringLiteral("#009688"), "Teal"},        {QStringLiteral("#03A9F4"), "Light Blue"},
      {QStringLiteral("#3F51B5"), "Indigo"},      {QStringLiteral("#673AB7"), "Deep Purple"},
      {QStringLiteral("#9C27B0"), "Purple"},      {QStringLiteral("#795548"), "Brown"},
      {QStringLiteral("80F44336"), ""},           {QStringLiteral("#123456"), ""},
      {QStringLiteral("not a colour"), ""},       {std::nullopt, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Utils::getColorString(c.hex), QString::fromLatin1(c.name))
        << c.hex.value_or(QString()).toStdString();
}

TEST(Formatting, EventIdsAreTimeThenRandomDigits) {
  test::ScopedVirtualClock clock(1'710'000'000'123);
  // The clock's 13 digits followed by one to five random ones give the lengths of 14 to 18 checked
  // below.
  static const QRegularExpression digits(QStringLiteral("^1710000000123\\d{1,5}$"));
  // The random part varies in value and may vary in length, so one id would prove little.
  for (int i = 0; i < 50; ++i) {
    const QString id = Utils::generateBase32HexStringFromTimestamp();
    EXPECT_TRUE(digits.match(id).hasMatch()) << id.toStdString();
    EXPECT_GE(id.size(), 14);
    EXPECT_LE(id.size(), 18);
  }
}

// A yearly or monthly rule that names no day gets it from the start date: 14 March adds
// BYMONTH=3;BYMONTHDAY=14. An ordinal in BYDAY moves to BYSETPOS, so 2MO becomes
// BYDAY=MO;BYSETPOS=2. Rules that already name their day, and weekly and daily ones, pass
// unchanged. The order of the parts and a missing RRULE: prefix are kept.
TEST(Formatting, GoogleRepeatRules) {
  const QDateTime march14(QDate(2024, 3, 14), QTime(9, 0));
  // The 31st is copied as it stands, though shorter months have no such day.
  const QDateTime the31st(QDate(2024, 1, 31), QTime(9, 0));
  const struct {
    const char *rule;
    QDateTime start;
    const char *expected;
  } cases[] = {
      {"RRULE:FREQ=WEEKLY;BYDAY=MO", march14, "RRULE:FREQ=WEEKLY;BYDAY=MO"},
      {"RRULE:FREQ=YEARLY", march14, "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=14"},
      {"FREQ=YEARLY;BYMONTHDAY=2", march14, "FREQ=YEARLY;BYMONTHDAY=2"},
      {"RRULE:FREQ=MONTHLY", the31st, "RRULE:FREQ=MONTHLY;BYMONTHDAY=31"},
      {"RRULE:FREQ=MONTHLY;BYDAY=2MO", march14, "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=2"},
      {"RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=3", march14, "RRULE:FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;COUNT=3"},
      {"RRULE:FREQ=MONTHLY;BYDAY=TU", march14, "RRULE:FREQ=MONTHLY;BYDAY=TU"},
      {"RRULE:FREQ=MONTHLY;BYDAY=MO,WE", march14, "RRULE:FREQ=MONTHLY;BYDAY=MO,WE"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=5", march14, "RRULE:FREQ=MONTHLY;BYMONTHDAY=5"},
      {"RRULE:BYDAY=1SU;FREQ=MONTHLY", march14, "RRULE:BYDAY=SU;BYSETPOS=1;FREQ=MONTHLY"},
      {"RRULE:FREQ=DAILY", march14, "RRULE:FREQ=DAILY"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Utils::fromGoogleRRule(QString::fromLatin1(c.rule), c.start), QString::fromLatin1(c.expected))
        << c.rule;
}

TEST(Formatting, DatesBySkeleton) {
  const QDateTime t(QDate(2024, 3, 14), QTime(15, 5));
  EXPECT_EQ(Utils::formatDateSkeleton(t, QStringLiteral("yMMMEd")), QStringLiteral("Thu, Mar 14, 2024"));
  EXPECT_EQ(Utils::formatDateSkeleton(t, QStringLiteral("yMMMd")), QStringLiteral("Mar 14, 2024"));
  EXPECT_EQ(Utils::formatDateSkeleton(t, QStringLiteral("MMMMd")), QStringLiteral("March 14"));
  EXPECT_EQ(Utils::formatDateSkeleton(t, QStringLiteral("EEEE")), QStringLiteral("Thursday"));
  // CLDR puts a narrow no-break space before the day period.
  EXPECT_EQ(Utils::formatDateSkeleton(t, QStringLiteral("jm")), QStringLiteral("3:05\u202FPM"));
  EXPECT_EQ(Utils::formatDatePattern(t, QStringLiteral("HH:mm")), QStringLiteral("15:05"));
  // The wall-clock time is written whatever zone the value is in.
  const QDateTime utc(QDate(2024, 3, 14), QTime(23, 30), QTimeZone::utc());
  EXPECT_EQ(Utils::formatDatePattern(utc, QStringLiteral("d HH:mm")), QStringLiteral("14 23:30"));
  // An invalid date gives an empty string.
  EXPECT_EQ(Utils::formatDatePattern(QDateTime(), QStringLiteral("HH:mm")), QString());
}

} // namespace
