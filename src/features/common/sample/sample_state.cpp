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
                                     qint64 (*compute)()) {
  auto &slots = sampleSlots();
  std::lock_guard lock(slots.mutex);
  auto &value = slots.*slot;
  if (!value)
    value = std::chrono::milliseconds(compute());
  return *value;
}

} // namespace

std::chrono::milliseconds dateOffset() {
  return lazyOffset(&SampleSlots::dateOffset, [] {
    const QDate today = Clock::instance().now().date();
    return today.startOfDay().toMSecsSinceEpoch() - localMs(2025, 9, 13, 6, 0);
  });
}

std::chrono::milliseconds mailDateOffset() {
  return lazyOffset(&SampleSlots::mailDateOffset,
                    [] { return Clock::instance().nowMs() - localMs(2025, 9, 9, 13, 55); });
}

qint64 mailStampedSinceMs() {
  const qint64 fixedAt = localMs(2025, 9, 9, 13, 55) + mailDateOffset().count();
  // A mail's Date header has whole seconds: one sent in the second the
  // shift was fixed reads as that second.
  return fixedAt - fixedAt % 1000;
}

std::chrono::milliseconds chatDateOffset() {
  return lazyOffset(&SampleSlots::chatDateOffset,
                    [] { return Clock::instance().nowMs() - localMs(2025, 9, 11, 3, 0); });
}

std::chrono::milliseconds chatDateOffsetFor(qint64 storedMs) {
  const std::chrono::milliseconds offset = chatDateOffset();
  // The moment the shift was fixed: the sample anchor moved by the shift.
  const qint64 fixedAt = localMs(2025, 9, 11, 3, 0) + offset.count();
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
  }
  for (const std::function<void()> &reset : sampleResets())
    reset();
  resetOnboardingTasks();
}

void sample_testing::addSampleReset(std::function<void()> reset) {
  sampleResets().push_back(std::move(reset));
}

} // namespace zarizo
