#include "features/inbox/presentation/inbox_item_texts.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zarizo {
namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(13, 0), Qt::LocalTime);

struct DayCase {
  const char *name;
  int days;
  const char *word;
};

class DayWordTest : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayWordTest, ByCalendarDays) {
  EXPECT_EQ(inbox_texts::dayWord(kNow.date().addDays(GetParam().days), kNow.date()),
            QString::fromUtf8(GetParam().word));
}

INSTANTIATE_TEST_SUITE_P(Inbox, DayWordTest,
                         ::testing::Values(DayCase{"today", 0, "Today"}, DayCase{"yesterday", -1, "Yest."},
                                           DayCase{"tomorrow", 1, "Tomorrow"},
                                           DayCase{"two_days_ago", -2, "Mar 2"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(InboxTexts, RelativeDatesGoByCalendarDayAcrossAShortDay) {
  // 00:30 the next day is "Tomorrow" even when less than 24 hours away.
  const QDateTime lateNow(QDate(2026, 3, 4), QTime(23, 50), Qt::LocalTime);
  EXPECT_EQ(inbox_texts::dateString(QDateTime(QDate(2026, 3, 5), QTime(0, 30), Qt::LocalTime), lateNow),
            QStringLiteral("Tomorrow"));
  EXPECT_EQ(inbox_texts::dateString(QDateTime(QDate(2026, 3, 3), QTime(23, 59), Qt::LocalTime), kNow),
            QStringLiteral("Yesterday"));
  EXPECT_EQ(inbox_texts::dateString(kNow, kNow, true), QStringLiteral("Today"));
  EXPECT_EQ(inbox_texts::dateString(QDateTime(QDate(2025, 3, 5), QTime(9, 0)), kNow),
            QStringLiteral("Mar 5, 2025"));
  EXPECT_EQ(inbox_texts::weekday(QDate(2026, 3, 2)), QStringLiteral("MON"));
}

TEST(InboxTexts, RelativeDatesCountCalendarDaysOnDaylightSavingDays) {
  const QByteArray before = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  tzset();
  const auto local = [](int month, int day, int h, int m) {
    return QDateTime(QDate(2026, month, day), QTime(h, m), Qt::LocalTime);
  };
  const struct {
    QDateTime when, now;
    const char *text;
  } cases[] = {
      // After the 23-hour day: 23 h 20 min back is yesterday.
      {local(3, 29, 1, 10), local(3, 30, 0, 30), "Yesterday"},
      // After the 25-hour day: 25 h 20 min back is still yesterday.
      {local(10, 25, 0, 10), local(10, 26, 0, 30), "Yesterday"},
      // Late on the 25-hour day: 45 minutes on is tomorrow.
      {local(10, 26, 0, 15), local(10, 25, 23, 30), "Tomorrow"},
      // Early on the 23-hour day: 22 hours on is still today.
      {local(3, 29, 23, 0), local(3, 29, 0, 10), "Today"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(inbox_texts::dateString(c.when, c.now, true), QString::fromLatin1(c.text))
        << c.when.toString(Qt::ISODate).toStdString();
  EXPECT_EQ(inbox_texts::dayWord(QDate(2026, 3, 29), QDate(2026, 3, 30)), QStringLiteral("Yest."));
  EXPECT_EQ(inbox_texts::dayWord(QDate(2026, 10, 26), QDate(2026, 10, 25)), QStringLiteral("Tomorrow"));
  if (before.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", before);
  tzset();
}

struct TagCase {
  const char *name;
  std::optional<QDateTime> target;
  std::optional<int> duration;
  bool asap;
  bool dateOnly;
  const char *text;
};

class DateTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(DateTagTest, Reads) {
  InboxSuggestionEntity s;
  s.target_date = GetParam().target;
  s.duration = GetParam().duration;
  s.is_asap = GetParam().asap;
  s.is_date_only = GetParam().dateOnly;
  EXPECT_EQ(inbox_texts::dateTag(s, kNow), QString::fromUtf8(GetParam().text));
}

const QDateTime kTomorrow3(QDate(2026, 3, 5), QTime(15, 0), Qt::LocalTime);

INSTANTIATE_TEST_SUITE_P(Inbox, DateTagTest,
                         ::testing::Values(TagCase{"asap", inboxAsapDate(), 30, true, false, "ASAP"},
                                           TagCase{"date_only", kTomorrow3, std::nullopt, false, true,
                                                   "Tomorrow"},
                                           TagCase{"on_the_hour_with_slot", kTomorrow3, 30, false, false,
                                                   "Tomorrow, 3 PM, 30 min slot"},
                                           TagCase{"minutes_no_slot", kTomorrow3.addSecs(15 * 60),
                                                   std::nullopt, false, false, "Tomorrow, 3:15 PM"},
                                           TagCase{"no_date", std::nullopt, 30, false, false, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(InboxTexts, TimeRangeShowsOneTextWhenBothReadTheSame) {
  const QDateTime a(QDate(2026, 3, 4), QTime(10, 50), Qt::LocalTime);
  EXPECT_EQ(inbox_texts::timeRange(a, a, false, kNow), QStringLiteral("10:50 AM"));
  EXPECT_EQ(inbox_texts::timeRange(a, a.addSecs(1200), false, kNow),
            QStringLiteral("10:50 AM \u2013 11:10 AM"));
  EXPECT_EQ(inbox_texts::timeRange(a.addDays(-1), a.addDays(-1), true, kNow), QStringLiteral("Yesterday"));
}

struct ExcerptCase {
  const char *name;
  const char *description;
  std::optional<QString> body;
  const char *before;
  const char *excerpt;
  const char *after;
};

class ExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptTest, CutsThirtyCharactersEitherSide) {
  const auto ex = inbox_texts::reasonExcerpt(QString::fromUtf8(GetParam().description), GetParam().body);
  EXPECT_EQ(ex.before, QString::fromUtf8(GetParam().before));
  EXPECT_EQ(ex.excerpt, QString::fromUtf8(GetParam().excerpt));
  EXPECT_EQ(ex.after, QString::fromUtf8(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(
    Inbox, ExcerptTest,
    ::testing::Values(
        ExcerptCase{"absent", "Pay the invoice", std::nullopt, "", "", ""},
        ExcerptCase{"not_found", "Pay the invoice", QStringLiteral("sign"), "", "", ""},
        ExcerptCase{"short_sides", "Please sign today.", QStringLiteral("sign"), "Please ", "sign",
                    " today."},
        // Between the first and the last occurrence nothing is kept.
        ExcerptCase{"twice", "a sign b sign c", QStringLiteral("sign"), "a ", "sign", " c"},
        ExcerptCase{"long_sides",
                    "0123456789012345678901234567890123456789 KEY abcdefghijabcdefghijabcdefghijabcdefghij",
                    QStringLiteral("KEY"), "...12345678901234567890123456789 ", "KEY",
                    " abcdefghijabcdefghijabcdefghi..."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InboxTexts, LengthsAndAuthors) {
  EXPECT_EQ(inbox_texts::lengthText(24 * 60 + 65), QStringLiteral("1d 1h 5m"));
  EXPECT_EQ(inbox_texts::lengthText(30), QStringLiteral("30m"));
  EXPECT_EQ(inbox_texts::lengthText(0), QString());
  InboxEntity channel;
  LinkedMessageEntity m;
  m.userName = QStringLiteral("Bob");
  m.isDm = false;
  channel.linkedMessage = m;
  channel.title = QStringLiteral("one  \n\n\t\ntwo");
  EXPECT_EQ(inbox_texts::authorPrefix(channel), QStringLiteral("Bob  "));
  EXPECT_EQ(inbox_texts::titleText(channel), QStringLiteral("one\ntwo"));
  channel.linkedMessage->isDm = true;
  EXPECT_TRUE(inbox_texts::authorPrefix(channel).isEmpty());
}

TEST(InboxTexts, TriageSlots) {
  const QDateTime at(QDate(2026, 3, 4), QTime(13, 7), Qt::LocalTime);
  const QDateTime target(QDate(2026, 3, 5), QTime(15, 0), Qt::LocalTime);
  struct Case {
    const char *name;
    std::optional<QDateTime> target;
    bool asap, dateOnly, fromDateTag;
    std::optional<int> duration, userDefault;
    QDateTime start, end;
  };
  const std::vector<Case> cases = {
      {"target with duration", target, false, false, false, 30, 45, target, target.addSecs(30 * 60)},
      {"user default", target, false, false, true, std::nullopt, 45, target, target.addSecs(45 * 60)},
      {"sixty without either", target, false, false, false, std::nullopt, std::nullopt, target,
       target.addSecs(3600)},
      {"date only: all-day, ends at its start", target, false, true, false, 30, std::nullopt, target, target},
      {"asap without a date: next quarter", std::nullopt, true, false, false, 15, std::nullopt,
       QDateTime(at.date(), QTime(13, 15), Qt::LocalTime),
       QDateTime(at.date(), QTime(13, 30), Qt::LocalTime)},
      {"no date: today at midnight", std::nullopt, false, false, false, 60, std::nullopt,
       at.date().startOfDay(), at.date().startOfDay().addSecs(3600)},
  };
  for (const Case &c : cases) {
    InboxSuggestionEntity s;
    s.target_date = c.target;
    s.is_asap = c.asap;
    s.is_date_only = c.dateOnly;
    s.duration = c.duration;
    const inbox_texts::Slot slot = inbox_texts::suggestedSlot(s, c.fromDateTag, at, c.userDefault);
    EXPECT_EQ(slot.start, c.start) << c.name;
    EXPECT_EQ(slot.end, c.end) << c.name;
    EXPECT_EQ(slot.isAllDay, c.dateOnly) << c.name;
  }
}

TEST(InboxTexts, LinkedTaskTimes) {
  const QDateTime start(QDate(2026, 3, 5), QTime(14, 0), Qt::LocalTime);
  EXPECT_EQ(inbox_texts::linkedTaskTimeText(start, start.addSecs((25 * 60 + 5) * 60), false, kNow),
            QStringLiteral("Mar 5, 2:00 PM, 1d 1h 5m"));
  EXPECT_EQ(inbox_texts::linkedTaskTimeText(start, start, false, kNow), QStringLiteral("Mar 5, 2:00 PM"));
  EXPECT_EQ(inbox_texts::linkedTaskTimeText(start.date().startOfDay(), start.date().addDays(1).startOfDay(),
                                            true, kNow),
            QStringLiteral("Mar 5, 1d"));
  const QDateTime other(QDate(2025, 12, 30), QTime(9, 30), Qt::LocalTime);
  EXPECT_EQ(inbox_texts::linkedTaskTimeText(other, other.addSecs(90 * 60), false, kNow),
            QStringLiteral("2025 Dec 30, 9:30 AM, 1h 30m"));
}

} // namespace
} // namespace zarizo
