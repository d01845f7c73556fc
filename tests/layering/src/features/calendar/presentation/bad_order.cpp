#include "features/calendar/presentation/bad_order.h"
#include "features/common/utils/bad_common.h"
#include "features/task/application/task_action.h"
#include "shell/main_screen/main_screen.h"
