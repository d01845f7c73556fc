#pragma once

#include "platform/state/provider_container.h"

#include <functional>
#include <memory>

namespace zarizo {

// Asked later by what may outlive a container (a controller a screen still
// holds) before it reads the container again after a wait: true while the
// container is in use, false once it is disposed, also after it was freed.
// Always false for no container.
inline std::function<bool()> containerLiveness(ProviderContainer *container) {
  if (!container || container->isDisposed())
    return [] { return false; };
  auto live = std::make_shared<bool>(true);
  container->onDispose([live] { *live = false; });
  return [container, live] { return *live && !container->isDisposed(); };
}

} // namespace zarizo
