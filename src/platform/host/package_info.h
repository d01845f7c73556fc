#pragma once

#include <QString>

namespace zarizo {

struct PackageInfo {
  QString appName;
  QString packageName;
  QString version;
  QString buildNumber;
  bool operator==(const PackageInfo &) const = default;

  static PackageInfo current();
};

} // namespace zarizo
