#include "features/common/shell_hooks/main_screen_reactions.h"

namespace zarizo {

namespace {
MainScreenReactions g_noReactions;
MainScreenReactions *g_reactions = nullptr;
ContextSwitchRecorder g_noRecorder;
ContextSwitchRecorder *g_recorder = nullptr;
} // namespace

MainScreenReactions &MainScreenReactions::current() {
  return g_reactions ? *g_reactions : g_noReactions;
}

void MainScreenReactions::install(MainScreenReactions *reactions) {
  g_reactions = reactions;
}

ContextSwitchRecorder &ContextSwitchRecorder::current() {
  return g_recorder ? *g_recorder : g_noRecorder;
}

void ContextSwitchRecorder::install(ContextSwitchRecorder *recorder) {
  g_recorder = recorder;
}

} // namespace zarizo
