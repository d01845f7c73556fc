/*
 * Holds the zoom in one notifier built on first use; non-positive factors become 1.0 on both write
 * and read.
 */
#include "components/controls/zoom/zoom_factor.h"

namespace zarizo {

ValueNotifier<double> &appZoomNotifier() {
  static ValueNotifier<double> notifier(1.0);
  return notifier;
}

double appZoomFactor() {
  const double z = appZoomNotifier().value();
  return z > 0 ? z : 1.0;
}

void setAppZoomFactor(double z) {
  appZoomNotifier().setValue(z > 0 ? z : 1.0);
}

} // namespace zarizo
