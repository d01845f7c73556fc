#pragma once

#include "support/fake_backend/fake_backend.h"

namespace zarizo::test {

// The time-saved side of the backend: the tables "user_action_switches"
// and "user_last_actions" (one row per user), both owner-checked, and the
// procedure "getactioncountfordaterange", which counts the caller's stored
// switches from "start_date" (inclusive) to "end_date" (exclusive) by pair of
// contexts, with their low-focus seconds. Any "uid" argument is ignored: it
// answers for the session's user only.
void installTimeSavedBackend(FakeBackend &fake);

} // namespace zarizo::test
