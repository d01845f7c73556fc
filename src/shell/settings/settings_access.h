#pragma once

// How the settings pages reach the device preferences: the controller when
// it exists, its record, and a write that is dropped while it is gone.

#include "config/core/providers.h"
#include "features/preference/application/local_pref_controller.h"

#include <memory>
#include <optional>

namespace zarizo::settings {

inline std::shared_ptr<LocalPrefController> prefController() {
  ProviderContainer *c = currentContainer();
  return c ? c->readIfExists(localPrefControllerProvider) : nullptr;
}

// The published record, or null while it loads or without a controller.
inline const LocalPrefEntity *pref() {
  auto p = prefController();
  return p ? p->current() : nullptr;
}

inline std::optional<LocalPrefEntity> prefCopy() {
  const LocalPrefEntity *p = pref();
  return p ? std::optional<LocalPrefEntity>(*p) : std::nullopt;
}

// A per-device change; dropped while the controller does not exist.
void setPref(LocalPrefEntity change, LocalPrefRemoveFlags flags = {});

} // namespace zarizo::settings
