#pragma once

#include "features/common/task_domain/task_entity.h"

#include <QDateTime>

#include <optional>

namespace zarizo {

// How a task write is made and counted: what the task was before, the slot
// it was dropped on, whether a toast tells of it.
struct TaskUpsertOptions {
  std::optional<TaskEntity> originalTask;
  std::optional<QDateTime> selectedStartDate;
  std::optional<QDateTime> selectedEndDate;
  bool showToast = false;
  // An editor that is already gone offers to send the same task again when
  // the write is refused, so what the user typed is not lost.
  bool offerRetry = false;
  std::optional<bool> isChannel;
  std::optional<bool> isLinkedWithMails;
  std::optional<bool> isLinkedWithMessages;
  std::optional<bool> isRepeat;
  std::optional<QDateTime> startDate;
};

} // namespace zarizo
