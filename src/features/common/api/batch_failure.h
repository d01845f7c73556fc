#pragma once

#include "platform/json/json.h"
#include "platform/result/failure.h"

#include <QString>

namespace zarizo {

// The failure of one inner answer of a batch: unauthorized for 401 (the
// grant rule reads the kind), a bad request for every other error status.
// The provider's own error message is kept when the body has one.
Failure batchPartFailure(int status, const Json &body);

} // namespace zarizo
