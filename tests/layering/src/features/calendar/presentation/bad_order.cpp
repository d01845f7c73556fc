#include "features/calendar/presentation/bad_order.h"
#include "features/task/application/task_action.h"
#include "platform/state/notifier.h"
#include "shell/main_screen/main_screen.h"
