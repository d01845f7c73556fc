#include "platform/host/package_info.h"

namespace zarizo {

PackageInfo PackageInfo::current() {
  return PackageInfo{QStringLiteral("Zarizo"), QStringLiteral("com.zazevavi.kestrin"),
                     QStringLiteral(ZARIZO_VERSION), QStringLiteral(ZARIZO_BUILD_NUMBER)};
}

} // namespace zarizo
