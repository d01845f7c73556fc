#pragma once

#include "features/message/domain/entities/state/message_uploading_temp_file_entity.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace zarizo {

// The files waiting to go with the message being written, as tiles above
// the input: a picture, a video mark or a name plate, each with a badge to
// take the file back out (not while it is uploading).
class MessageTemporaryFileList : public QWidget {
  Q_OBJECT
public:
  explicit MessageTemporaryFileList(QWidget *parent = nullptr);
  void setFiles(QList<MessageUploadingTempFileEntity> files);
  std::function<void(const PickedFile &)> onRemove;

  QList<QRect> tileRects() const;
  QRect badgeRect(int index) const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  QList<MessageUploadingTempFileEntity> files_;
};

} // namespace zarizo
