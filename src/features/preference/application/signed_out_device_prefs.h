#pragma once

#include "features/preference/domain/local_pref_entity.h"

#include <functional>

namespace zarizo {

// Where this device keeps its own settings while nobody is signed in: the
// theme mode, the text size, the zoom and the hourly wage of the time-saved
// page (which tells the user it is stored on this device). The application installs one at
// start; without it (tests) nothing signed out outlives the container.
//
// The preference controller lays the kept look over the sample record when
// it is built signed out, and hands every signed-out change of one of these
// fields to save; the sample record's other fields are never written.
struct SignedOutDevicePrefs {
  // The kept fields only (the others unset).
  std::function<LocalPrefEntity()> load;
  std::function<void(const LocalPrefEntity &)> save;
};

void installSignedOutDevicePrefs(SignedOutDevicePrefs prefs);

} // namespace zarizo
