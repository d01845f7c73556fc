/*
 * Checks the generated onboarding tasks: their order, times, ids and exact texts, for the sets
 * made before sign-in and after sign-up. The calendar times follow from the day passed in, while
 * the creation times follow from the virtual clock. The signed-out set is also cached per day in
 * process-wide state, which its test resets before and after use.
 */
#include "features/common/sample/onboarding_task_content.h"
#include "support/virtual_clock.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The last code points of a title (its emoji).
QList<char32_t> trailingCodePoints(const QString &text, int count) {
  // Counting in code points keeps an emoji such as 0x1F680 as one entry, where UTF-16 would give
  // two units.
  const QList<uint> all = text.toUcs4();
  QList<char32_t> tail;
  // Clamped at zero, so a text shorter than count is returned whole.
  for (qsizetype i = std::max<qsizetype>(0, all.size() - count); i < all.size(); ++i)
    tail.push_back(char32_t(all[i]));
  return tail;
}

} // namespace

TEST(OnboardingTasks, FiveAllDayTasksOnTheGivenDayNewestFirst) {
  // The clock stands on 4 May and the tasks are for 6 May, so a start time taken from the clock
  // instead of the day would fail.
  test::ScopedVirtualClock clock(QDateTime(QDate(2026, 5, 4), QTime(9, 0)).toMSecsSinceEpoch());
  const QDate day(2026, 5, 6);
  struct Builder {
    const char *what;
    QList<OnboardingTaskContent> tasks;
    std::optional<QString> owner;
  };
  const Builder builders[] = {
      {"before sign-in", beforeLoginTasks(day), std::nullopt},
      {"after sign-up", afterLoginTasks(day, QStringLiteral("user-1")), QStringLiteral("user-1")},
  };
  for (const Builder &b : builders) {
    ASSERT_EQ(b.tasks.size(), 5) << b.what;
    QSet<QString> ids;
    for (int k = 1; k <= 5; ++k) {
      const OnboardingTaskContent &t = b.tasks[k - 1];
      EXPECT_TRUE(t.title.startsWith(QString::number(k) + QStringLiteral(". "))) << b.what << k;
      // Task 1 is made 120 seconds before now and task 5 360 seconds before, so a lower number
      // means a newer task.
      EXPECT_EQ(t.createdAt, clock->now().addSecs(-60 * (k + 1))) << b.what << k;
      EXPECT_EQ(t.updatedAt, t.createdAt);
      EXPECT_EQ(t.startAt, QDateTime(day, QTime(0, 0)));
      EXPECT_EQ(t.endAt, t.startAt.addSecs(86400));
      EXPECT_EQ(t.recurrenceEndAt, t.endAt);
      EXPECT_TRUE(t.isAllDay);
      EXPECT_TRUE(t.doNotApplyDateOffset);
      EXPECT_EQ(t.backgroundColor, 0xFFF44336u);
      EXPECT_EQ(t.ownerId, b.owner);
      EXPECT_EQ(QUuid::fromString(t.id).version(), QUuid::Random) << t.id.toStdString();
      ids.insert(t.id);
    }
    // The set drops duplicates, so a size of 5 proves that the ids differ.
    EXPECT_EQ(ids.size(), 5) << b.what;
  }
}

TEST(OnboardingTasks, TitlesEndInTheirEmojiAndTextsAreExact) {
  const QList<OnboardingTaskContent> before = beforeLoginTasks(QDate(2026, 5, 6));
  const QList<OnboardingTaskContent> after = afterLoginTasks(QDate(2026, 5, 6), QStringLiteral("u"));
  EXPECT_EQ(trailingCodePoints(before[0].title, 2), (QList<char32_t>{U' ', 0x1F680}));
  // The count includes the 0xFE0F entries, which are code points of their own: one space and five
  // more make six here.
  EXPECT_EQ(trailingCodePoints(before[2].title, 6),
            (QList<char32_t>{U' ', 0x2709, 0xFE0F, 0x27A1, 0xFE0F, 0x2705}));
  EXPECT_EQ(trailingCodePoints(after[3].title, 3), (QList<char32_t>{U' ', 0x1F441, 0xFE0F}));
  EXPECT_EQ(before[0].description,
            QStringLiteral("Click the \"See how it works\" button to take a quick tour of Zarizo."));
  EXPECT_EQ(after[4].description, QStringLiteral("Use Create Task in email/chat to make a task instantly."));
  EXPECT_TRUE(after[0].title.startsWith(QStringLiteral("1. Connect Services ")));
}

// The signed-out run has one set of onboarding tasks per day, whoever asks.
TEST(OnboardingTasks, TheSignedOutSetIsMadeOncePerDay) {
  sample_testing::resetOnboardingTasks();
  const QDate day(2026, 5, 4);
  const QList<OnboardingTaskContent> first = signedOutOnboardingTasks(day);
  ASSERT_EQ(first.size(), 5);
  // Ids are random, so equal lists mean that the second call returned the kept set and did not
  // build another.
  EXPECT_EQ(signedOutOnboardingTasks(day), first);
  EXPECT_NE(signedOutOnboardingTasks(day.addDays(1)).front().id, first.front().id);
  EXPECT_EQ(signedOutOnboardingTasks(day.addDays(1)).front().startAt, day.addDays(1).startOfDay());
  sample_testing::resetOnboardingTasks();
  EXPECT_NE(signedOutOnboardingTasks(day).front().id, first.front().id) << "a new run makes a new set";
  sample_testing::resetOnboardingTasks();
}
