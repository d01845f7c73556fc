#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <stdexcept>

namespace zarizo {

class AssetError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The application's read-only assets ("assets/config/config.json",
// "assets/mock/..."). The folder is ZARIZO_ASSET_DIR when set, else the
// "assets" folder beside the program or in its share folder, else the source
// tree's. A text is kept after its first load.
class AssetBundle {
public:
  static AssetBundle &instance();

  // path is relative to the project root and starts with "assets/".
  QByteArray loadBytes(const QString &path);
  QString filePath(const QString &path) const;
  QString root() const { return root_; }

  void setRoot(const QString &root);
  void clearCache() { cache_.clear(); }

private:
  AssetBundle();
  QString root_;
  QHash<QString, QByteArray> cache_;
};

} // namespace zarizo
