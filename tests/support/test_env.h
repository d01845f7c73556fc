#pragma once

#include <QString>

namespace zarizo::test {

// Path of a file in the source tree (fixtures, assets).
QString sourcePath(const QString &relative);

// A fresh folder under the test run's temporary home.
QString freshDir(const QString &name);

} // namespace zarizo::test
