#pragma once

#include <QString>

namespace zarizo {

class PreferencesStore;

// This install's device identifier: a random id made on first use and kept
// in the preferences, standing in for a system GUID that Linux does not give
// applications.
QString deviceIdentifier(PreferencesStore &store);

} // namespace zarizo
