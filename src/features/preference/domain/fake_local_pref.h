#pragma once

#include "features/preference/domain/local_pref_entity.h"

namespace zarizo {

// The placeholder preferences: the two sample mail/calendar accounts (Google
// and Microsoft) in both lists, the sample user's two Slack workspaces, and
// the two chat and mail tours marked done. No account carries a credential.
// Made at the first read; the sample reset forgets it.
const LocalPrefEntity &fakeLocalPref();

} // namespace zarizo
