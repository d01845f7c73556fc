#include "features/common/sample/onboarding_task_content.h"

#include "platform/async/clock.h"

#include <QUuid>

#include <map>
#include <mutex>

namespace zarizo {

namespace {

struct OnboardingText {
  const char *title; // UTF-8, ends in its emoji
  const char *description;
};

const OnboardingText beforeLoginTexts[5] = {
    {"1. Start the Tour \U0001F680", "Click the \"See how it works\" button to take a quick tour of Zarizo."},
    {"2. Explore the Tabs \U0001F5C2\uFE0F",
     "Check out the Home, Calendar, Inbox, and Settings tabs to get familiar with the layout."},
    {"3. Create a Task from the Inbox \u2709\uFE0F\u27A1\uFE0F\u2705",
     "Easily create a task by dragging and dropping directly from the Inbox."},
    {"4. Open Quick View \U0001F441\uFE0F", "Open your new task in Quick View to review details and reply."},
    {"5. Sign In \U0001F511", "Sign in to start using Zarizo and unlock all features."},
};

const OnboardingText afterLoginTexts[5] = {
    {"1. Connect Services \U0001F517", "Link email, Slack, and more to bring everything into Inbox."},
    {"2. Revisit Tabs \U0001F5C2\uFE0F", "If you skipped earlier, check each tab now."},
    {"3. Schedule AI \U0001F916", "Drag an AI suggestion onto your calendar."},
    {"4. Reply in Quick View \U0001F441\uFE0F", "Reply and manage checklists right inside Quick View."},
    {"5. Create from Message \u2709\uFE0F\u27A1\uFE0F\u2705",
     "Use Create Task in email/chat to make a task instantly."},
};

QList<OnboardingTaskContent> onboardingTasks(const OnboardingText (&texts)[5], const QDate &date,
                                             const std::optional<QString> &ownerId) {
  const QDateTime now = Clock::instance().now();
  const QDateTime start = date.startOfDay();
  QList<OnboardingTaskContent> tasks;
  for (int k = 1; k <= 5; ++k) {
    OnboardingTaskContent task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.title = QString::fromUtf8(texts[k - 1].title);
    task.description = QString::fromUtf8(texts[k - 1].description);
    task.createdAt = now.addSecs(-60LL * (k + 1));
    task.updatedAt = task.createdAt;
    task.startAt = start;
    task.endAt = start.addSecs(86400);
    task.recurrenceEndAt = task.endAt;
    task.ownerId = ownerId;
    tasks.push_back(task);
  }
  return tasks;
}

} // namespace

QList<OnboardingTaskContent> beforeLoginTasks(const QDate &date) {
  return onboardingTasks(beforeLoginTexts, date, std::nullopt);
}

namespace {
struct OnboardingSlots {
  std::mutex mutex;
  std::map<QDate, QList<OnboardingTaskContent>> byDay;
};
OnboardingSlots &onboardingSlots() {
  static OnboardingSlots slots;
  return slots;
}
} // namespace

QList<OnboardingTaskContent> signedOutOnboardingTasks(const QDate &date) {
  OnboardingSlots &slots = onboardingSlots();
  std::lock_guard lock(slots.mutex);
  auto it = slots.byDay.find(date);
  if (it == slots.byDay.end())
    it = slots.byDay.emplace(date, beforeLoginTasks(date)).first;
  return it->second;
}

void sample_testing::resetOnboardingTasks() {
  OnboardingSlots &slots = onboardingSlots();
  std::lock_guard lock(slots.mutex);
  slots.byDay.clear();
}

QList<OnboardingTaskContent> afterLoginTasks(const QDate &date, const QString &ownerId) {
  return onboardingTasks(afterLoginTexts, date, ownerId);
}

} // namespace zarizo
