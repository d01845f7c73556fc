#include "components/calendar/render/timed_item_layer.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/calendar_marks.h"
#include "components/calendar/render/text_painter_cache.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace zarizo {
namespace {

QFont appointmentFont() {
  QFont font;
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  return font;
}

QColor colorOf(quint32 argb) {
  return QColor::fromRgba(argb);
}

qreal cacheRatio(const QPainter &painter) {
  const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  return deviceRatio * std::max(painter.worldTransform().m11(), 0.01);
}

} // namespace

TimedItemLayer::TimedItemLayer(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QString TimedItemLayer::hoverKeyOf(const CalendarItem &item) {
  return item.id + QLatin1Char('_') + QString::fromStdString(item.startTime.toCivil().toString());
}

void TimedItemLayer::setAppointments(const TimedItemLayout *layout, CalendarView view,
                                     std::vector<WallTime> visibleDates, bool isRtl) {
  layout_ = layout;
  view_ = view;
  visibleDates_ = std::move(visibleDates);
  isRtl_ = isRtl;
  buildTiles();
  dropCache();
  update();
}

void TimedItemLayer::setTileBuilder(AppointmentTileBuilder builder) {
  builder_ = std::move(builder);
  buildTiles();
  dropCache();
  update();
}

void TimedItemLayer::setHoverKey(const QString &key) {
  if (key == hoverKey_)
    return;
  hoverKey_ = key;
  update();
}

void TimedItemLayer::setMoreTileBuilder(MoreTileBuilder builder) {
  moreBuilder_ = std::move(builder);
  buildTiles();
  dropCache();
  update();
}

void TimedItemLayer::buildTiles() {
  // The old tiles point into the layout being replaced.
  tiles_.clear();
  dayViews_.clear();
  moreTiles_.clear();
  tilesStale_ = true;
}

void TimedItemLayer::ensureTiles() {
  if (!tilesStale_)
    return;
  tilesStale_ = false;
  if (moreBuilder_ && layout_ && !visibleDates_.empty()) {
    for (const auto &[cell, region] : layout_->moreRegions()) {
      const WallTime day = addDays(visibleDates_.front(), cell);
      std::vector<AppointmentBuildInfo> infos;
      std::vector<const CalendarItem *> seen;
      for (const ItemPlacement *v : layout_->views()) {
        const CalendarItem *a = v->appointment;
        if (!a || a->startTime > day.plusDays(1) || a->endTime < day)
          continue;
        if (std::find_if(seen.begin(), seen.end(), [&](const CalendarItem *s) {
              return s->id == a->id && s->source == a->source && s->sourceIndex == a->sourceIndex;
            }) != seen.end())
          continue;
        seen.push_back(a);
        AppointmentBuildInfo info;
        info.date = day;
        info.bounds = QRectF(0, 0, 10, 10);
        info.appointments = {CalendarViewOps::getAppointmentDetail(*a)};
        infos.push_back(std::move(info));
      }
      const auto cellViews = layout_->cellViews().find(cell);
      int hidden = 0;
      if (cellViews != layout_->cellViews().end())
        hidden = static_cast<int>(std::count_if(cellViews->second.begin(), cellViews->second.end(),
                                                [](const ItemPlacement *bar) { return !bar->rect; }));
      moreTiles_.emplace_back(region, moreBuilder_(day, infos, hidden));
    }
  }
  if (!builder_ || !layout_)
    return;
  // A day's 24 hours hold far more tiles than the part in sight: each is
  // made (and its visible height found) when it is first drawn.
  dayViews_ = layout_->viewsByDay();
  for (const ItemPlacement *v : layout_->views()) {
    if (!v->appointment || !v->rect)
      continue;
    Tile t;
    t.view = v;
    tiles_.push_back(std::move(t));
  }
}

void TimedItemLayer::makeTile(Tile &t) {
  if (t.made)
    return;
  t.made = true;
  const ItemPlacement *v = t.view;
  AppointmentBuildInfo info;
  info.date = v->appointment->actualStartTime.midnight();
  if (v->startIndex >= 0 && v->startIndex < static_cast<int>(visibleDates_.size()))
    info.date = visibleDates_[static_cast<std::size_t>(v->startIndex)];
  else if (!visibleDates_.empty() && info.date < visibleDates_.front())
    info.date = visibleDates_.front();
  // A box wider than the layer reaches the builder with no width.
  info.bounds =
      QRectF(v->rect->topLeft(),
             QSizeF(v->rect->width() > logicalWidth(this) ? 0 : v->rect->width(), v->rect->height()));
  info.appointments = {CalendarViewOps::getAppointmentDetail(*v->appointment)};
  info.visibleHeight = TimedItemLayout::visibleHeightAmong(*v, dayViews_);
  t.tile = builder_(info);
}

void TimedItemLayer::resizeEvent(QResizeEvent *) {
  dropCache();
}

void TimedItemLayer::releaseCache() {
  dropCache();
  cacheArea_ = QRectF();
  pendingArea_ = QRectF();
}

namespace {

// The event that adds the rest of the wanted area to the cache once the
// frame that drew the part in sight is drawn.
const QEvent::Type kCompleteCache = static_cast<QEvent::Type>(QEvent::registerEventType());

// A length in device pixels that is whole (the cache's parts meet on the
// pixel grid only then).
bool wholePixels(double logical, double ratio, int &pixels) {
  const double device = logical * ratio;
  pixels = static_cast<int>(std::lround(device));
  return std::abs(device - pixels) < 1e-6;
}

} // namespace

bool TimedItemLayer::event(QEvent *event) {
  if (event->type() != kCompleteCache)
    return QWidget::event(event);
  completionPosted_ = false;
  completeCache();
  return true;
}

void TimedItemLayer::completeCache() {
  const QRectF area = pendingArea_;
  pendingArea_ = QRectF();
  if (cache_.isNull() || area.isEmpty())
    return;
  extendCache(area);
}

void TimedItemLayer::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  // A day's 24 hours are far taller than the scroll area over them: only
  // the part in sight (and a screen's height either side, for scrolling) is
  // drawn into the cache. A cache drawn anew holds the part in sight first;
  // the rest is added once the frame is drawn.
  const double z = calendarZoom();
  const auto logical = [z](const QRect &r) {
    return QRectF(r.x() / z, r.y() / z, r.width() / z, r.height() / z);
  };
  const QRectF wanted = logical(event->rect());
  const QRectF visible = logical(visibleRegion().boundingRect());
  const QRectF area = visible.adjusted(0, -visible.height(), 0, visible.height()).united(wanted);
  // Hours scrolled into sight beside the part the cache holds (a view
  // switch back to a kept page moves them a little) are added to it: only
  // the rows it lacks are drawn.
  // The cache grows no taller than a screen's height more than it is made
  // to hold.
  const QRectF inSight = visible.united(wanted);
  const bool extended =
      !cacheHolds(painter, wanted) && !cache_.isNull() && cache_.devicePixelRatio() == cacheRatio(painter) &&
      inSight.united(cacheArea_).height() <= area.height() + visible.height() && extendsInPlace(inSight);
  if (extended)
    extendCache(inSight);
  if (cacheHolds(painter, wanted)) {
    paintLayer(painter, wanted, area);
    if (!extended)
      return;
  } else {
    paintLayer(painter, wanted, inSight);
  }
  if (cacheArea_.contains(area.intersected(layerArea())))
    return;
  pendingArea_ = area;
  if (!completionPosted_) {
    completionPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kCompleteCache), Qt::LowEventPriority);
  }
}

void TimedItemLayer::paintLayer(QPainter &painter) {
  paintLayer(painter, layerArea(), layerArea());
}

QRectF TimedItemLayer::layerArea() const {
  return QRectF(0, 0, logicalWidth(this), logicalHeight(this));
}

bool TimedItemLayer::cacheHolds(const QPainter &painter, const QRectF &wanted) const {
  return !cache_.isNull() && cache_.devicePixelRatio() == cacheRatio(painter) &&
         cacheArea_.contains(wanted.intersected(layerArea()));
}

void TimedItemLayer::paintLayer(QPainter &painter, const QRectF &wanted, const QRectF &area) {
  ensureTiles();
  // The cache holds device pixels of the painter's scale (zoom included), so
  // the content stays crisp at any zoom.
  if (!cacheHolds(painter, wanted)) {
    pendingArea_ = QRectF();
    drawCacheAnew(area.intersected(layerArea()), cacheRatio(painter));
  }
  painter.drawImage(cacheArea_.topLeft(), cache_);
  paintHover(painter);
}

void TimedItemLayer::drawCacheAnew(const QRectF &area, qreal ratio) {
  cacheArea_ = area;
  const QSize pixels = QSize(static_cast<int>(std::ceil(area.width() * ratio)),
                             static_cast<int>(std::ceil(area.height() * ratio)))
                           .expandedTo(QSize(1, 1));
  // The same size again (a new layout of the same page) paints into the
  // buffer there is: a new one of a few megabytes is mapped and faulted in
  // page by page.
  if (cache_.size() != pixels && !resizeCache(pixels, ratio))
    return;
  cache_.setDevicePixelRatio(ratio);
  cache_.fill(Qt::transparent);
  QPainter content(&cache_);
  content.setRenderHint(QPainter::Antialiasing);
  content.translate(-cacheArea_.topLeft());
  content.setClipRect(cacheArea_);
  paintContent(content, cacheArea_);
}

bool TimedItemLayer::alignedExtension(const QRectF &area, int &above, int &below, int &drawnRows) const {
  const qreal ratio = cache_.devicePixelRatio();
  return area.left() == cacheArea_.left() && area.right() == cacheArea_.right() &&
         wholePixels(cacheArea_.top() - area.top(), ratio, above) &&
         wholePixels(area.bottom() - cacheArea_.bottom(), ratio, below) &&
         wholePixels(cacheArea_.height(), ratio, drawnRows) && cache_.height() == drawnRows;
}

bool TimedItemLayer::extendsInPlace(const QRectF &wantedArea) const {
  const QRectF wanted = wantedArea.intersected(layerArea());
  // Only a cache that meets the area keeps its rows: one apart would be
  // drawn whole again along with the hours between.
  if (!wanted.intersects(cacheArea_))
    return false;
  int above = 0, below = 0, drawnRows = 0;
  return alignedExtension(wanted.united(cacheArea_), above, below, drawnRows);
}

void TimedItemLayer::extendCache(const QRectF &wantedArea) {
  const QRectF area = wantedArea.intersected(layerArea()).united(cacheArea_);
  if (cacheArea_.contains(area))
    return;
  const qreal ratio = cache_.devicePixelRatio();
  // The drawn part is kept pixel for pixel and only the bands above and
  // below it are drawn, when their edges lie on the pixel grid; otherwise
  // the whole area is drawn anew.
  int above = 0, below = 0, drawnRows = 0;
  const bool aligned = alignedExtension(area, above, below, drawnRows);
  if (!aligned) {
    drawCacheAnew(area, ratio);
    return;
  }
  const QRectF drawn = cacheArea_;
  if (!resizeCache(QSize(cache_.width(), above + drawnRows + below), ratio, drawnRows, above))
    return;
  // The drawn rows are kept; only the bands start transparent.
  const auto bytes = static_cast<std::size_t>(cache_.bytesPerLine());
  if (above > 0)
    std::memset(cache_.scanLine(0), 0, bytes * static_cast<std::size_t>(above));
  if (below > 0)
    std::memset(cache_.scanLine(above + drawnRows), 0, bytes * static_cast<std::size_t>(below));
  cacheArea_ = QRectF(drawn.left(), drawn.top() - above / ratio, drawn.width(),
                      drawn.height() + (above + below) / ratio);
  QPainter content(&cache_);
  content.setRenderHint(QPainter::Antialiasing);
  content.translate(-cacheArea_.topLeft());
  const QRectF bands[] = {QRectF(drawn.left(), cacheArea_.top(), drawn.width(), above / ratio),
                          QRectF(drawn.left(), drawn.bottom(), drawn.width(), below / ratio)};
  for (const QRectF &band : bands) {
    if (band.height() <= 0)
      continue;
    content.setClipRect(band);
    paintContent(content, band);
  }
}

bool TimedItemLayer::resizeCache(QSize pixels, qreal ratio, int keptRows, int shift) {
  const auto line = static_cast<std::size_t>(pixels.width()) * 4;
  // Let go of the image first: it is the block's only other user.
  cache_ = QImage();
  auto *block =
      static_cast<uchar *>(std::realloc(cacheBlock_.get(), line * static_cast<std::size_t>(pixels.height())));
  if (!block) {
    dropCache();
    return false;
  }
  (void)cacheBlock_.release();
  cacheBlock_.reset(block);
  if (keptRows > 0 && shift > 0)
    std::memmove(block + line * static_cast<std::size_t>(shift), block,
                 line * static_cast<std::size_t>(keptRows));
  cache_ = QImage(block, pixels.width(), pixels.height(), static_cast<qsizetype>(line),
                  QImage::Format_ARGB32_Premultiplied);
  cache_.setDevicePixelRatio(ratio);
  return true;
}

void TimedItemLayer::dropCache() {
  cache_ = QImage();
  cacheBlock_.reset();
}

void TimedItemLayer::paintContent(QPainter &painter, const QRectF &area) {
  // What lies outside the area would be clipped away after all the work.
  const QRectF reach = area.adjusted(-2, -2, 2, 2);
  if (!layout_)
    return;
  for (const auto &[region, tile] : moreTiles_)
    if (tile && region.intersects(reach))
      tile->paint(painter, region);
  if (!tiles_.empty()) {
    for (Tile &t : tiles_) {
      if (!t.view->rect->intersects(reach))
        continue;
      makeTile(t);
      if (t.tile)
        t.tile->paint(painter, *t.view->rect);
    }
    return;
  }
  for (const ItemPlacement *v : layout_->views()) {
    if (v->reusable || !v->appointment || !v->rect || !v->rect->intersects(reach))
      continue;
    if (view_ == CalendarView::month)
      paintMonth(painter, *v);
    else if (isTimelineView(view_))
      paintTimeline(painter, *v);
    else if (view_ != CalendarView::schedule)
      paintDefault(painter, *v);
  }
}

void TimedItemLayer::paintMonth(QPainter &painter, const ItemPlacement &v) {
  const CalendarItem &a = *v.appointment;
  const QRectF rect = *v.rect;
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  const QColor fill = colorOf(a.color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, v.cornerRadius, v.cornerRadius);
  // Relative luminance (WCAG): dark text on light fills.
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double luminance =
      0.2126 * channel(fill.redF()) + 0.7152 * channel(fill.greenF()) + 0.0722 * channel(fill.blueF());
  const auto &text =
      TextPainterCache::instance().layout(a.subject, appointmentFont(), std::max(rect.width() - 16, 0.0), 1);
  painter.setPen(luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white));
  TextPainterCache::instance().draw(
      painter, text, QPointF(rect.left() + 8, rect.top() + (rect.height() - text.size.height()) / 2));
}

void TimedItemLayer::paintTimeline(QPainter &painter, const ItemPlacement &v) {
  const CalendarItem &a = *v.appointment;
  const QRectF rect = *v.rect;
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  const QColor fill = colorOf(a.color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, v.cornerRadius, v.cornerRadius);
  const QFont font = appointmentFont();
  const double line = QFontMetricsF(font).height();
  const int maxLines = std::max(1, static_cast<int>(std::floor((rect.height() - 4) / line)));
  const bool spans = !visibleDates_.empty() && AppointmentOps::canAddSpanIcon(visibleDates_, a, view_);
  const QString title = view_ == CalendarView::timelineDay && spans
                            ? AppointmentOps::getSpanAppointmentText(a, visibleDates_.front())
                            : a.subject;
  const auto &text =
      TextPainterCache::instance().layout(title, font, std::max(rect.width() - 4, 0.0), maxLines);
  painter.setPen(Qt::white);
  TextPainterCache::instance().draw(
      painter, text,
      QPointF(isRtl_ ? rect.right() - text.size.width() - 2 : rect.left() + 2, rect.top() + 2));
  const double mark = std::min({12.0, rect.width(), rect.height()});
  if (spans) {
    const WallTime from = visibleDates_.front().midnight();
    const WallTime to = visibleDates_.back().endOfDay();
    const bool forward = AppointmentOps::canAddForwardSpanIcon(a.exactStart(), a.exactEnd(), from, to);
    const bool backward =
        !forward && AppointmentOps::canAddBackwardSpanIcon(a.exactStart(), a.exactEnd(), from, to);
    const QFont arrows = spanArrowFont(mark * 2);
    const auto drawMark = [&](bool atEnd, bool pointsForward) {
      const QString glyph = pointsForward != isRtl_ ? QStringLiteral("»") : QStringLiteral("«");
      const double w = QFontMetricsF(arrows).horizontalAdvance(glyph);
      const bool right = atEnd != isRtl_;
      const double x = right ? rect.right() - w - 2 : rect.left() + 2;
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(QRectF(QPointF(right ? x : rect.left(), rect.top() + 1),
                                     QPointF(right ? rect.right() : rect.left() + 2 + w, rect.bottom())),
                              v.cornerRadius, v.cornerRadius);
      painter.setFont(arrows);
      painter.setPen(Qt::white);
      painter.drawText(QPointF(x, rect.top() + 2 + QFontMetricsF(arrows).ascent() - mark), glyph);
    };
    if (forward || !backward)
      drawMark(true, true);
    if (backward || !forward)
      drawMark(false, false);
  }
  if (a.hasRule() || !a.recurrenceId.isEmpty()) {
    const double inset = logicalWidth(this) <= 767 ? 1 : 2;
    const QRectF glyph(isRtl_ ? rect.left() + inset : rect.right() - mark - inset, rect.bottom() - 2 - mark,
                       mark, mark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(glyph.adjusted(-inset, 0, inset, 2), v.cornerRadius, v.cornerRadius);
    repeatMarkIcon(a.hasRule()).draw(painter, glyph, Qt::white);
  }
}

void TimedItemLayer::paintDefault(QPainter &painter, const ItemPlacement &v) {
  const CalendarItem &a = *v.appointment;
  const QRectF rect = *v.rect;
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  const QColor fill = colorOf(a.color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, v.cornerRadius, v.cornerRadius);

  const QFont font = appointmentFont();
  const double line = QFontMetricsF(font).height();
  const int maxLines = std::max(1, static_cast<int>(std::floor((rect.height() - 3) / line)));
  const auto &text =
      TextPainterCache::instance().layout(a.subject, font, std::max(rect.width() - 3, 0.0), maxLines);
  painter.setPen(Qt::white);
  const double x = isRtl_ ? rect.right() - 3 - text.size.width() : rect.left() + 3;
  TextPainterCache::instance().draw(painter, text, QPointF(x, rect.top() + 3));

  const double mark = std::min({12.0, rect.width(), rect.height()});
  if (!visibleDates_.empty() && isDayColumnView(view_) &&
      AppointmentOps::canAddSpanIcon(visibleDates_, a, view_)) {
    const bool forward = CalendarViewOps::isSameTimeSlot(a.exactStart(), a.actualStartTime) &&
                         !CalendarViewOps::isSameTimeSlot(a.exactEnd(), a.actualEndTime);
    const QFont arrows = spanArrowFont(mark * 2);
    const double w =
        QFontMetricsF(arrows).horizontalAdvance(forward ? QStringLiteral("»") : QStringLiteral("«"));
    const QRectF patch = forward ? QRectF(rect.left(), rect.bottom() - w, rect.width(), w)
                                 : QRectF(rect.left(), rect.top(), rect.width(), w);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(patch, v.cornerRadius, v.cornerRadius);
    painter.save();
    painter.translate(rect.left() + (rect.width() - mark) / 2,
                      forward ? rect.bottom() - mark - 2 : rect.top() + 2);
    painter.rotate(90);
    painter.setFont(arrows);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(0, 0), forward ? QStringLiteral("»") : QStringLiteral("«"));
    painter.restore();
  }
  if (a.hasRule() || !a.recurrenceId.isEmpty()) {
    const double inset = logicalWidth(this) <= 767 ? 1 : 2;
    const QRectF patch =
        isRtl_ ? QRectF(rect.left(), rect.bottom() - 2 - mark, mark + inset, mark + 2)
               : QRectF(rect.right() - mark - inset, rect.bottom() - 2 - mark, mark + inset, mark + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(patch, v.cornerRadius, v.cornerRadius);
    const QRectF glyph(isRtl_ ? rect.left() + inset : rect.right() - mark - inset, rect.bottom() - 2 - mark,
                       mark, mark);
    repeatMarkIcon(a.hasRule()).draw(painter, glyph, Qt::white);
  }
}

void TimedItemLayer::paintHover(QPainter &painter) {
  // Month boxes get no outline of their own.
  if (hoverKey_.isEmpty() || !layout_ || (view_ == CalendarView::month && tiles_.empty()))
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const ItemPlacement *v : layout_->views()) {
    if (!v->appointment || !v->rect || v->rect->width() <= 0 || v->rect->height() <= 0)
      continue;
    if (hoverKeyOf(*v->appointment) != hoverKey_)
      continue;
    QColor outline = colorOf(v->appointment->color);
    outline.setAlphaF(0.3f);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF r = *v->rect;
    painter.drawRoundedRect(
        QRectF(QPointF(r.left() + 2, r.top() + 1), QPointF(r.right() - 3, r.bottom() - 1)), 2, 2);
  }
  painter.restore();
}

} // namespace zarizo

#include "moc_timed_item_layer.cpp"
