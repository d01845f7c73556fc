#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace zarizo {

// A file the user picked for an upload.
struct PickedFile {
  QString path;
  QString name;
  qint64 size = 0;
  std::optional<QByteArray> bytes;
  std::optional<QString> identifier;

  bool operator==(const PickedFile &) const = default;
};

namespace Utils {

// The body of an HTTP GET of an http or https address, whatever its status;
// nothing when the request fails before an answer, is cut off, or the
// address is of any other kind (a picture address from a profile must not
// read local files).
QCoro::Task<std::optional<QByteArray>> networkImageToFilePath(QString address);

// The bytes of an application asset ("assets/..."); throws AssetError when
// it is missing.
QCoro::Task<QByteArray> assetImageToFilePath(QString assetPath);

// The picked file with its bytes loaded: the given bytes, else the file's
// bytes read from its path (off the UI thread; a failed read throws with the
// file system's reason). Name, size and path stay; the identifier becomes
// the given one, else the path, else the name. Phones shrink videos before
// an upload; this desktop build sends every file as it is, so nothing is
// compressed here.
QCoro::Task<PickedFile> compressOnlyVideoFileInMobile(PickedFile file);

} // namespace Utils

} // namespace zarizo
