#pragma once

#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/appointment_tile.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace zarizo {

// The appointment layer of one page. The drawn appointments (and the tiles
// built for them) are painted once into a cached image; hovering one only
// draws its outline over that image, without new layout or tiles.
class TimedItemLayer : public QWidget {
  Q_OBJECT
public:
  explicit TimedItemLayer(QWidget *parent = nullptr);

  // The drawn appointments changed: tiles are built again (when a builder
  // is set) and the cached image is redrawn on the next paint.
  void setAppointments(const TimedItemLayout *layout, CalendarView view, std::vector<WallTime> visibleDates,
                       bool isRtl);
  void setTileBuilder(AppointmentTileBuilder builder);
  void setMoreTileBuilder(MoreTileBuilder builder);
  // "id_start" of the hovered occurrence, or empty.
  void setHoverKey(const QString &key);
  const QString &hoverKey() const { return hoverKey_; }

  static QString hoverKeyOf(const CalendarItem &item);
  const TimedItemLayout *layout() const { return layout_; }
  std::optional<LayerHit> hitTest(QPointF point) const {
    return layout_ ? layout_->hitTest(point) : std::nullopt;
  }

  // Paints the layer at its size (what paintEvent does); benches and tests
  // paint into an image with it.
  void paintLayer(QPainter &painter);
  // The same, drawing only what reaches into area into the cache, unless the
  // cache already holds wanted.
  void paintLayer(QPainter &painter, const QRectF &wanted, const QRectF &area);
  // Draws the appointments again on the next paint (a theme change).
  void invalidateContent() {
    cache_ = QImage();
    update();
  }
  int tileCount() const {
    const_cast<TimedItemLayer *>(this)->ensureTiles();
    return static_cast<int>(tiles_.size());
  }
  bool contentCached() const { return !cache_.isNull(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void buildTiles();
  void ensureTiles();
  void paintContent(QPainter &painter, const QRectF &area);
  void paintDefault(QPainter &painter, const ItemPlacement &view);
  void paintTimeline(QPainter &painter, const ItemPlacement &view);
  void paintMonth(QPainter &painter, const ItemPlacement &view);
  void paintHover(QPainter &painter);

  const TimedItemLayout *layout_ = nullptr;
  CalendarView view_ = CalendarView::week;
  std::vector<WallTime> visibleDates_;
  bool isRtl_ = false;
  AppointmentTileBuilder builder_;
  MoreTileBuilder moreBuilder_;
  std::vector<std::pair<QRectF, std::unique_ptr<AppointmentTile>>> moreTiles_;
  std::vector<std::pair<const ItemPlacement *, std::unique_ptr<AppointmentTile>>> tiles_;
  // Tiles are made when the layer is first painted: a page out of sight
  // (a neighbour, or one a view switch replaces at once) makes none.
  bool tilesStale_ = false;
  QString hoverKey_;
  QImage cache_;
  QRectF cacheArea_;
};

} // namespace zarizo
