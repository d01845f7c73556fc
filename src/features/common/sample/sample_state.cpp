#include "features/common/sample/sample_state.h"

#include "features/common/sample/onboarding_task_content.h"

#include "platform/async/clock.h"

#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <mutex>
#include <vector>

namespace zarizo {

namespace {

struct SampleSlots {
  std::mutex mutex;
  std::optional<std::chrono::milliseconds> dateOffset;
  std::optional<std::chrono::milliseconds> mailDateOffset;
  std::optional<std::chrono::milliseconds> chatDateOffset;
  // The clock reading at which each of the mail and chat shifts was fixed:
  // a time stored from then on was stamped in this run.
  qint64 mailFixedAtMs = 0;
  qint64 chatFixedAtMs = 0;
};

SampleSlots &sampleSlots() {
  static SampleSlots slots;
  return slots;
}

std::vector<std::function<void()>> &sampleResets() {
  static std::vector<std::function<void()>> resets;
  return resets;
}

qint64 localMs(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

std::chrono::milliseconds lazyOffset(std::optional<std::chrono::milliseconds> SampleSlots::*slot,
                                     qint64 (*compute)(), qint64 SampleSlots::*fixedAt = nullptr) {
  auto &slots = sampleSlots();
  std::lock_guard lock(slots.mutex);
  auto &value = slots.*slot;
  if (!value) {
    value = std::chrono::milliseconds(compute());
    if (fixedAt)
      slots.*fixedAt = Clock::instance().nowMs();
  }
  return *value;
}

// Every shift hangs off the start of today, so a restart on the same day
// shows every sample record at the same time, and a "tomorrow" in a message
// names the same day as the slot the triage suggests for it.
qint64 sinceTodaysMidnight(qint64 sampleMs) {
  return Clock::instance().now().date().startOfDay().toMSecsSinceEpoch() - sampleMs;
}

} // namespace

std::chrono::milliseconds dateOffset() {
  return lazyOffset(&SampleSlots::dateOffset, [] { return sinceTodaysMidnight(localMs(2025, 9, 13, 6, 0)); });
}

std::chrono::milliseconds mailDateOffset() {
  return lazyOffset(
      &SampleSlots::mailDateOffset, [] { return sinceTodaysMidnight(localMs(2025, 9, 9, 6, 0)); },
      &SampleSlots::mailFixedAtMs);
}

qint64 mailStampedSinceMs() {
  mailDateOffset();
  qint64 fixedAt = 0;
  {
    auto &slots = sampleSlots();
    std::lock_guard lock(slots.mutex);
    fixedAt = slots.mailFixedAtMs;
  }
  // A mail's Date header has whole seconds: one sent in the second the
  // shift was fixed reads as that second.
  return fixedAt - fixedAt % 1000;
}

std::chrono::milliseconds chatDateOffset() {
  return lazyOffset(
      &SampleSlots::chatDateOffset, [] { return sinceTodaysMidnight(localMs(2025, 9, 10, 12, 0)); },
      &SampleSlots::chatFixedAtMs);
}

std::chrono::milliseconds chatDateOffsetFor(qint64 storedMs) {
  const std::chrono::milliseconds offset = chatDateOffset();
  qint64 fixedAt = 0;
  {
    auto &slots = sampleSlots();
    std::lock_guard lock(slots.mutex);
    fixedAt = slots.chatFixedAtMs;
  }
  return storedMs < fixedAt ? offset : std::chrono::milliseconds(0);
}

ValueNotifier<std::optional<QString>> &isGuideOn() {
  static ValueNotifier<std::optional<QString>> notifier;
  return notifier;
}

ValueNotifier<bool> &Constants::isBetaBuildNotifier() {
  static ValueNotifier<bool> notifier(false);
  return notifier;
}

void GlobalWidgetKey::bind(QWidget *widget) {
  widget_ = widget;
}

void GlobalWidgetKey::unbind(const QWidget *widget) {
  if (widget_ == widget)
    widget_ = nullptr;
}

QWidget *GlobalWidgetKey::currentWidget() const {
  return widget_.data();
}

GlobalWidgetKey &Constants::timeSavedButtonKey() {
  static GlobalWidgetKey key(QStringLiteral("timeSavedButtonKey"));
  return key;
}

const std::array<double, 15> &Constants::moneySavedMilestones() {
  static const std::array<double, 15> amounts{10,    50,    100,   500,   1000,  5000,  10000, 15000,
                                              20000, 25000, 30000, 35000, 40000, 45000, 50000};
  return amounts;
}

void sample_testing::resetSampleState() {
  {
    auto &slots = sampleSlots();
    std::lock_guard lock(slots.mutex);
    slots.dateOffset.reset();
    slots.mailDateOffset.reset();
    slots.chatDateOffset.reset();
    slots.mailFixedAtMs = 0;
    slots.chatFixedAtMs = 0;
  }
  for (const std::function<void()> &reset : sampleResets())
    reset();
  resetOnboardingTasks();
}

void sample_testing::addSampleReset(std::function<void()> reset) {
  sampleResets().push_back(std::move(reset));
}

} // namespace zarizo
