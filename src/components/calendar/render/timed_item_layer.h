#pragma once

#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/appointment_tile.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

namespace zarizo {

// The appointment layer of one page. The drawn appointments (and the tiles
// built for them) are painted once into a cached image; hovering one only
// draws its outline over that image, without new layout or tiles. A frame
// after new appointments draws only the part in sight into the cache; the
// screen's height either side of it (for scrolling) is added once that
// frame is drawn.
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
    dropCache();
    update();
  }
  // Makes every tile still to be made (painting makes those it draws).
  int tileCount() const {
    auto *self = const_cast<TimedItemLayer *>(this);
    self->ensureTiles();
    for (Tile &t : self->tiles_)
      self->makeTile(t);
    return static_cast<int>(tiles_.size());
  }
  bool contentCached() const { return !cache_.isNull(); }
  // The part of the layer the cached image holds (logical units).
  const QRectF &cachedArea() const { return cacheArea_; }
  // Adds the area a paint left for after its frame to the cache now.
  void completeCache();
  // The layout is about to be replaced in place: nothing more is drawn
  // from it into the cache.
  void dropCacheCompletion() { pendingArea_ = QRectF(); }
  // Gives back the cache (three screens of pixels, megabytes): the next
  // paint draws the part in sight first, as a fresh page does.
  void releaseCache();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  // One appointment's tile, made when it is first drawn.
  struct Tile {
    const ItemPlacement *view = nullptr;
    bool made = false;
    std::unique_ptr<AppointmentTile> tile;
  };
  void buildTiles();
  void ensureTiles();
  void makeTile(Tile &t);
  // The whole layer, in logical units.
  QRectF layerArea() const;
  // The cache holds wanted at the painter's scale.
  bool cacheHolds(const QPainter &painter, const QRectF &wanted) const;
  // Draws area into the cache, which then holds it alone, at ratio device
  // pixels to a logical one.
  // Gives the cache this size in pixels. With keptRows, the top keptRows
  // rows it holds (of the same width) move down by shift rows; the rest of
  // it is undefined. False, and no cache, when the memory is not there.
  bool resizeCache(QSize pixels, qreal ratio, int keptRows = 0, int shift = 0);
  void dropCache();
  void drawCacheAnew(const QRectF &area, qreal ratio);
  // Draws the part of area the cache lacks into a cache holding both.
  void extendCache(const QRectF &area);
  // The cache grows to area keeping the rows it holds (area meets it, and
  // the rows it adds lie on the pixel grid); with the bands' heights.
  bool extendsInPlace(const QRectF &area) const;
  bool alignedExtension(const QRectF &area, int &above, int &below, int &drawnRows) const;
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
  std::vector<Tile> tiles_;
  // The layout's views by day, for the visible heights of the tiles made.
  TimedItemLayout::DayViews dayViews_;
  // Tiles are made when the layer is first painted: a page out of sight
  // (a neighbour, or one a view switch replaces at once) makes none.
  bool tilesStale_ = false;
  QString hoverKey_;
  // The cache's pixels, in a block of the layer's own that cache_ only
  // looks at: grown with realloc, a block of a screen or more is moved in
  // the address space rather than copied, so the rows drawn and the grown
  // image are never held side by side. Declared first: it goes last.
  struct FreeBlock {
    void operator()(uchar *block) const { std::free(block); }
  };
  std::unique_ptr<uchar, FreeBlock> cacheBlock_;
  QImage cache_;
  QRectF cacheArea_;
  // What the cache is to hold once the frame is drawn.
  QRectF pendingArea_;
  bool completionPosted_ = false;
};

} // namespace zarizo
