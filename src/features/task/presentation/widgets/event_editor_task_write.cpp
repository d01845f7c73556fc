#include "features/calendar/presentation/event_editor/event_editor_state.h"
#include "features/task/application/task_action.h"

// The task linked to an event is written the way every task is, through the
// task actions.

namespace zarizo {

namespace {

const bool linkedTaskWriteInstalled = [] {
  EventEditorEnv::installDefaultTaskWrite(&TaskAction::upsertTask);
  return true;
}();

} // namespace

} // namespace zarizo
