#pragma once

#include "platform/state/notifier.h"

#include <QtGlobal>

namespace zarizo {

// The application's current zoom factor z: the stored device pixel ratio
// over the window's own. Screens are laid out in logical units; a logical
// unit covers z window pixels. The application root sets it whenever it
// recomputes the zoom; controls that convert units read it here (the
// feature layer cannot reach the root).
double appZoomFactor();
void setAppZoomFactor(double z);
// Notified after every change, so that controls re-apply their metrics.
ValueNotifier<double> &appZoomNotifier();

// logical units → window pixels at the current zoom.
inline double zoomed(double logical) {
  return logical * appZoomFactor();
}
inline int zoomedPx(double logical) {
  return qRound(logical * appZoomFactor());
}

} // namespace zarizo
