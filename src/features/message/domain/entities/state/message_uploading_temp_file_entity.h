#pragma once

#include "features/common/utils/picked_file.h"

#include <QString>

#include <optional>

namespace zarizo {

// One picked file in the upload queue of a conversation or a thread: queued
// (uploading), uploaded (fileId, isSuccess true) or failed (isSuccess false).
struct MessageUploadingTempFileEntity {
  PickedFile file;
  bool isUploading = false;
  std::optional<QString> fileId;
  std::optional<bool> isSuccess;
};

} // namespace zarizo
