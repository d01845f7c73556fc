/*
 * Draws the files attached to a message as a row of tiles, each with a round badge on its top
 * right corner, and reports a click on a badge through onRemove. setFiles replaces the list; tile
 * and badge positions are not stored but worked out from it on demand, so painting, hit testing
 * and the size hint agree. A click does not change the list here: a tile goes when setFiles is
 * called with a list that lacks it.
 */
#include "features/message/presentation/message_temporary_file_list.h"

#include "config/theme/theme_context.h"
#include "features/message/domain/entities/message_entity.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zarizo {

namespace {

constexpr int kTileGap = 4;
constexpr int kBadge = 18;
constexpr int kTop = kBadge / 2; // room for the badge over the tiles' corner

QSize tileSize(const PickedFile &file) {
  return pickedFileIsImage(file) || pickedFileIsVideo(file) ? QSize(64, 64) : QSize(200, 48);
}

// An unset isSuccess means no outcome yet, so just an explicit false counts as failed.
bool failed(const MessageUploadingTempFileEntity &e) {
  return e.isSuccess.has_value() && !*e.isSuccess;
}

} // namespace

MessageTemporaryFileList::MessageTemporaryFileList(QWidget *parent) : QWidget(parent) {}

void MessageTemporaryFileList::setFiles(QList<MessageUploadingTempFileEntity> files) {
  files_ = std::move(files);
  // The size hint depends on the files, so the layout has to ask for it again; a repaint alone
  // would keep the old size.
  updateGeometry();
  update();
}

QList<QRect> MessageTemporaryFileList::tileRects() const {
  QList<QRect> out;
  int x = 0;
  for (const auto &f : files_) {
    const QSize s = tileSize(f.file);
    out << QRect(QPoint(x, kTop), s);
    x += s.width() + kTileGap;
  }
  return out;
}

// Centred near the tile's top right corner: a first tile of 64 by 64 spans x 0 to 63 from y 9, so
// its badge starts at (54, 0).
QRect MessageTemporaryFileList::badgeRect(int index) const {
  const QRect tile = tileRects().value(index);
  return QRect(tile.right() - kBadge / 2, tile.top() - kBadge / 2, kBadge, kBadge);
}

QSize MessageTemporaryFileList::sizeHint() const {
  if (files_.isEmpty())
    return {0, 0};
  const auto rects = tileRects();
  int h = 0;
  for (const auto &r : rects)
    h = std::max(h, r.bottom() + 1);
  // QRect's right and bottom are the last pixel inside, hence the + 1; the half badge leaves room
  // for the part that sticks out past the last tile.
  return {rects.last().right() + kBadge / 2 + 1, h};
}

void MessageTemporaryFileList::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto rects = tileRects();
  for (int i = 0; i < files_.size(); ++i) {
    const auto &entry = files_[i];
    const QRect r = rects[i];
    QPainterPath clip;
    clip.addRoundedRect(r, 6, 6);
    p.fillPath(clip, ThemeContext::surfaceVariant());
    const bool bad = failed(entry);
    p.setPen(bad ? ThemeContext::error() : ThemeContext::onSurfaceVariant());
    p.setFont(ThemeContext::bodySmall().toFont());
    // Tested before the file's kind, so a failed picture shows the warning sign instead of its
    // preview.
    if (bad) {
      p.drawText(r, Qt::AlignCenter, QStringLiteral("\u26A0"));
    } else if (pickedFileIsImage(entry.file)) {
      QImage image;
      if (entry.file.bytes)
        image.loadFromData(*entry.file.bytes);
      if (!image.isNull()) {
        // The clip is undone before the badge is drawn, which reaches outside the tile and would
        // be cut.
        p.save();
        p.setClipPath(clip);
        // Fills the tile and crops the middle: a 300 by 100 picture becomes 192 by 64, and the
        // part drawn starts at x = (192 - 64) / 2 = 64.
        const QImage cover = image.scaled(r.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(
            r, cover,
            QRect((cover.width() - r.width()) / 2, (cover.height() - r.height()) / 2, r.width(), r.height()));
        p.restore();
      }
    } else if (pickedFileIsVideo(entry.file)) {
      const QRect label(r.left(), r.bottom() - 16, r.width(), 17);
      p.save();
      p.setClipPath(clip);
      p.fillRect(label, QColor(0, 0, 0, 110));
      p.restore();
      p.setPen(Qt::white);
      p.drawText(label, Qt::AlignCenter, QStringLiteral("video"));
    } else {
      p.drawText(r.adjusted(10, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft,
                 p.fontMetrics().elidedText(entry.file.name, Qt::ElideRight, r.width() - 24));
    }
    const QRect badge = badgeRect(i);
    p.setPen(Qt::NoPen);
    p.setBrush(bad ? ThemeContext::error() : ThemeContext::inverseSurface());
    p.drawEllipse(badge);
    p.setPen(QPen(bad ? ThemeContext::onError() : ThemeContext::onInverseSurface(), 1.5, Qt::SolidLine,
                  Qt::RoundCap));
    const QPointF c = QRectF(badge).center();
    if (entry.isUploading) {
      p.setBrush(Qt::NoBrush);
      // Qt counts arcs in sixteenths of a degree, negative being clockwise: three quarters of a
      // circle from twelve o'clock.
      p.drawArc(QRectF(badge).adjusted(4, 4, -4, -4), 90 * 16, -270 * 16);
    } else {
      p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
      p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
    }
  }
}

void MessageTemporaryFileList::mouseReleaseEvent(QMouseEvent *e) {
  for (int i = 0; i < files_.size(); ++i)
    if (badgeRect(i).contains(e->position().toPoint())) {
      // An upload in flight cannot be taken back.
      if (!files_[i].isUploading && onRemove)
        onRemove(files_[i].file);
      // Ends the loop at the badge hit, as onRemove may lead to setFiles replacing the list being
      // walked.
      return;
    }
}

} // namespace zarizo

#include "moc_message_temporary_file_list.cpp"
