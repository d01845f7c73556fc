#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zarizo {

// The content of one onboarding task, in the task record's terms; the task
// feature turns it into its TaskEntity.
struct OnboardingTaskContent {
  QString id; // a fresh UUID v4
  QString title;
  QString description;
  QDateTime createdAt;
  QDateTime updatedAt;
  QDateTime startAt;         // local midnight of the given day
  QDateTime endAt;           // startAt plus 86400 seconds
  QDateTime recurrenceEndAt; // the same as endAt
  bool isAllDay = true;
  quint32 backgroundColor = 0xFFF44336; // ARGB, opaque material red
  // Onboarding tasks are never moved by the sample date shift.
  bool doNotApplyDateOffset = true;
  // Set for the tasks stored for a new account; their status is open.
  std::optional<QString> ownerId;

  bool operator==(const OnboardingTaskContent &) const = default;
};

// The five tasks of the signed-out calendar, on `date`. Task k (1 to 5) was
// made k + 1 minutes ago by the process clock.
QList<OnboardingTaskContent> beforeLoginTasks(const QDate &date);
// The signed-out run's onboarding tasks on `date`: made by beforeLoginTasks
// at the first ask for that day and the same (ids included) at every later
// one, so the home calendar and the task tab show one set.
QList<OnboardingTaskContent> signedOutOnboardingTasks(const QDate &date);
// The five tasks stored for a new account, on `date`, owned by ownerId.
QList<OnboardingTaskContent> afterLoginTasks(const QDate &date, const QString &ownerId);

namespace sample_testing {
// Forgets the signed-out run's onboarding tasks (tests).
void resetOnboardingTasks();
} // namespace sample_testing

} // namespace zarizo
