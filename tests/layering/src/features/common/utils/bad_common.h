#pragma once
#include "features/auth/domain/user_entity.h"
#include "features/common/domain/record_json.h"
