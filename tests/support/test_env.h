#pragma once

#include <QString>

namespace zarizo::test {

// Path of a file in the source tree (fixtures, assets).
QString sourcePath(const QString &relative);

// Path of a file in the build tree.
QString buildPath(const QString &relative);

// Where review pictures of `area` go: <build>/ui-screens/<area>.
QString screenDir(const QString &area);

// A fresh folder under the test run's temporary home.
QString freshDir(const QString &name);

} // namespace zarizo::test
