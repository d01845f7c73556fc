#pragma once

// The confirm popups live with the other popups of the control kit; this
// header keeps older includes working.
#include "features/common/popups/confirm_popups.h"
