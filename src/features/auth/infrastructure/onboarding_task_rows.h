#pragma once

#include "features/common/sample/onboarding_task_content.h"
#include "platform/json/json.h"

namespace zarizo {

// The "tasks" row of an onboarding task in the backend form: the task
// record's twenty keys in their order, title and description encrypted,
// dates in UTC with milliseconds, the colour as "#rrggbb". Throws
// CryptoError when no encryption passphrase is configured.
Json onboardingTaskRow(const OnboardingTaskContent &task);
Json onboardingTaskRows(const QList<OnboardingTaskContent> &tasks);

} // namespace zarizo
