/*
 * Shows appointments as an endless-feeling list of week items, built only as far as the viewport
 * reaches. Offset 0 is the anchor: items 0, 1, 2 run down from it and -1, -2 up from it, so
 * offsets above the anchor are negative. Scrolling goes through setOffset, which builds items,
 * holds the offset at the list's ends, reports the date and brings the bar and canvas up to date.
 * Changed measures go through applyMetrics and rebuildAll. Painting, hit testing and accessibility
 * all walk the same items through forVisible, which visits nothing until reset has run with a real
 * size.
 */
#include "components/calendar/view/schedule_list.h"

#include "components/calendar/model/calendar_semantics.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/layer_container.h"
#include "components/calendar/render/text_painter_cache.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace zarizo {
namespace {

// The list's own drawing surface inside the layer container; pointer input
// goes to the list itself.
class ScheduleCanvas : public QWidget {
public:
  explicit ScheduleCanvas(ScheduleList *list) : list_(list) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    beginLogicalPaint(painter);
    list_->paintContent(painter);
  }

private:
  ScheduleList *list_;
};

// In window pixels, whatever the zoom; barLane turns it into logical units.
constexpr int kBarWidth = 10;
// In logical units, as both points of a tap are converted before they are compared.
constexpr double kTapSlop = 6;

} // namespace

ScheduleList::ScheduleList(Clock clock, QWidget *parent)
    : QWidget(parent), clock_(std::move(clock)), layers_(new LayerContainer(this)),
      canvas_(new ScheduleCanvas(this)), bar_(new QScrollBar(Qt::Vertical, this)) {
  setMouseTracking(true);
  layers_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layers_->addLayer(LayerRole::appointments, canvas_, [this] { return accessibleEntries(); });
  installCalendarAccessibility();
  connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
    // syncScrollBar sets the value itself, rounded to a whole number. Without this flag that would
    // come back here and turn an offset of 120.4 into 120.
    if (!syncingBar_)
      setOffset(value);
  });
  // Hover repaints only what listens: the day labels and the rows' lists.
  auto repaintRows = [this](const std::optional<ScheduleHoverInfo> &before,
                            const std::optional<ScheduleHoverInfo> &after) {
    if (before)
      repaintRowsOf(before->hoveringDate);
    // A pointer that moves within one day is covered by the repaint above, so the same rows are
    // not asked for twice.
    if (after && (!before || !isSameDate(before->hoveringDate, after->hoveringDate)))
      repaintRowsOf(after->hoveringDate);
  };
  dateHoverRepaint_ = dateHover_.listen(repaintRows);
  viewHoverRepaint_ = viewHover_.listen(repaintRows);
  weeks_.setRecords(nullptr);
  currentDate_ = clock_().midnight();
  // Gives the weeks an anchor before there is a size; the first resize calls reset with this
  // display date unless another was set meanwhile.
  weeks_.reset(currentDate_);
}

ScheduleList::~ScheduleList() = default;

void ScheduleList::setRecords(std::vector<CalendarItem> *records) {
  // The weeks need the new records first, as rebuildAll measures with them.
  weeks_.setRecords(records);
  rebuildAll();
}

void ScheduleList::setSettings(const ScheduleListSettings &settings) {
  settings_ = settings;
  applyMetrics();
}

void ScheduleList::setFirstDayOfWeek(int firstDayOfWeek) {
  metrics_.firstDayOfWeek = firstDayOfWeek;
  applyMetrics();
}

void ScheduleList::setTimeZone(const QString &zone) {
  metrics_.timeZone = zone;
  applyMetrics();
}

void ScheduleList::setLook(const ScheduleLook &look) {
  look_ = look;
  // None of the metrics come from the look, so the built items stay and a repaint is enough.
  canvas_->update();
}

void ScheduleList::setRtl(bool isRtl) {
  isRtl_ = isRtl;
  // Only the bar changes sides. The content keeps its width, so nothing is measured again, and
  // mirroring happens at paint time.
  syncScrollBar();
  canvas_->update();
}

void ScheduleList::setMobilePlatform(bool mobile) {
  metrics_.isMobilePlatform = mobile;
  applyMetrics();
}

void ScheduleList::setAppointmentBuilder(AppointmentTileBuilder builder) {
  appointmentBuilder_ = std::move(builder);
  // Tiles are made once in built() and kept with the item, so those of the former builder have to
  // go. The records in weeks_ stay, and the items are made again when next visited.
  built_.clear();
  canvas_->update();
}

void ScheduleList::setMonthHeaderBuilder(MonthHeaderBuilder builder) {
  monthHeaderBuilder_ = std::move(builder);
  built_.clear();
  canvas_->update();
}

double ScheduleList::contentWidth() const {
  // A list narrower than the bar gives 0, not a negative width.
  return std::max(logicalWidth(this) - barLane(), 0.0);
}

double ScheduleList::contentLeft() const {
  return isRtl_ ? barLane() : 0;
}

double ScheduleList::barLane() const {
  // At a zoom of 2 the bar's 10 window pixels take 5 logical units from the content.
  return kBarWidth / calendarZoom();
}

// Asks for a repaint of one day's strip only. The strip is cut to the viewport: a row from -20 to
// 80 repaints 0 to 80.
void ScheduleList::repaintRowsOf(WallTime date) {
  if (!filled_)
    return;
  const double w = logicalWidth(this);
  const double h = logicalHeight(this);
  forVisible([&](const Built &b) {
    const double itemTop = b.item.top - offset_;
    for (const ScheduleRow &row : b.item.rows) {
      if ((row.kind != ScheduleRow::Kind::day && row.kind != ScheduleRow::Kind::noEvents) ||
          !isSameDate(row.date, date))
        continue;
      const double top = std::max(itemTop + row.top, 0.0);
      // The day label is painted noEventsHeight tall even in a lower row, so the strip is at least
      // that high.
      const double bottom = std::min(itemTop + row.top + std::max(row.height, metrics_.noEventsHeight()), h);
      if (bottom > top)
        canvas_->update(toWindow(QRectF(0, top, w, bottom - top)).adjusted(-1, -1, 1, 1));
    }
  });
}

// Gathers the measures that come from the settings and the widget's width. They must reach weeks_
// before rebuildAll, which measures every known week with them.
void ScheduleList::applyMetrics() {
  metrics_.itemHeight = settings_.appointmentItemHeight;
  metrics_.dayLabelWidth = settings_.dayLabelSettings.width;
  metrics_.width = contentWidth();
  weeks_.setMetrics(metrics_);
  rebuildAll();
}

void ScheduleList::rebuildAll() {
  built_.clear();
  if (!filled_) {
    canvas_->update();
    return;
  }
  // The same weeks, measured again from the anchor outwards.
  std::vector<WallTime> next = weeks_.nextDates();
  std::vector<WallTime> previous = weeks_.previousDates();
  weeks_.setLists(std::move(next), std::move(previous));
  // Heights may have changed, so the old offset goes through setOffset again to build what is now
  // in view and to be held at the ends.
  setOffset(offset_);
}

// Starts over from a new anchor. Without a size there is no viewport to fill: the dates are kept,
// filled_ stays false, and resizeEvent calls this again with them.
void ScheduleList::reset(WallTime displayDate, std::optional<WallTime> tappedDate) {
  weeks_.reset(displayDate.midnight());
  tappedDate_ = tappedDate;
  built_.clear();
  filled_ = false;
  offset_ = 0;
  if (height() <= 0 || width() <= 0) {
    canvas_->update();
    return;
  }
  metrics_.width = contentWidth();
  weeks_.setMetrics(metrics_);
  const double first = weeks_.fill(tappedDate_, clock_(), logicalHeight(this));
  // Has to be set before setOffset, which otherwise only stores the number and builds nothing.
  filled_ = true;
  setOffset(first);
}

// Returns the week item at an index from the cache, or makes it with its rows' entries and tiles.
// Null means that the list has no item there, which callers take as its end in that direction.
const ScheduleList::Built *ScheduleList::built(int index) {
  if (auto it = built_.find(index); it != built_.end())
    return &it->second;
  auto item = weeks_.item(index, clock_());
  if (!item)
    return nullptr;
  Built b;
  b.item = std::move(*item);
  const bool regularHeight = !CalendarViewOps::isMobileLayoutUI(metrics_.isMobilePlatform, metrics_.width);
  b.rows.resize(b.item.rows.size());
  for (std::size_t r = 0; r < b.item.rows.size(); ++r) {
    // The row is a reference and b is moved at the end, so whatever the entries refer to in
    // row.appointments stays where it is.
    ScheduleRow &row = b.item.rows[r];
    BuiltRow &out = b.rows[r];
    if (row.kind == ScheduleRow::Kind::monthHeader && monthHeaderBuilder_) {
      out.monthHeader = monthHeaderBuilder_(ScheduleMonthLabelInfo{getMonthStartDate(row.date)});
    } else if (row.kind == ScheduleRow::Kind::day) {
      out.entries = ScheduleWeekOps::dayList(row.appointments, metrics_, regularHeight);
      if (appointmentBuilder_) {
        // One tile for each entry, in the same order: paintContent pairs them by index. Without a
        // builder the tiles stay empty and the list draws the entries itself.
        for (const ScheduleListEntry &e : out.entries) {
          AppointmentBuildInfo info;
          info.date = row.date;
          info.bounds = e.rect;
          info.appointments = {CalendarViewOps::getAppointmentDetail(*e.appointment)};
          info.visibleHeight = 1000000;
          out.tiles.push_back(appointmentBuilder_(info));
        }
      }
    }
  }
  // forVisible holds several of these pointers while it builds further items, so built_ must not
  // move its elements on insertion, and a pointer is good only until the cache is cleared.
  return &built_.emplace(index, std::move(b)).first->second;
}

void ScheduleList::setOffset(double o) {
  // An infinite offset would keep the loops below building until the list ends.
  if (!std::isfinite(o))
    return;
  if (!filled_) {
    offset_ = o;
    return;
  }
  const double h = logicalHeight(this);
  // Build what the viewport reaches, from the anchor outwards, and keep the
  // viewport inside the list where it ends.
  bool forwardEnd = false;
  int n = static_cast<int>(weeks_.forwardRecords().size());
  // A record's height runs from the anchor to the far edge of its item. With an offset of 500, a
  // viewport of 600 and records of 400 and 900, 900 is short of 1100, so item 2 is built; if it
  // ends at 1250 the loop stops.
  while (n == 0 || weeks_.forwardRecords().at(n - 1).height < o + h) {
    if (!built(n)) {
      forwardEnd = true;
      break;
    }
    ++n;
  }
  bool backwardEnd = false;
  if (o < 0) {
    int m = static_cast<int>(weeks_.backwardRecords().size());
    // Upwards the heights count as positive distances: at an offset of -300 a last record of 250
    // asks for one more item. With no record yet, m is 0 and the index is -1.
    while (m == 0 || weeks_.backwardRecords().at(m - 1).height < -o) {
      if (!built(-m - 1)) {
        backwardEnd = true;
        break;
      }
      ++m;
    }
  }
  // The bottom is held first and the top second, so the top wins when both ends were reached. For
  // a list from -100 to 200 in a viewport of 600, an offset of -150 becomes -400 and then -100.
  if (forwardEnd && o + h > weeks_.builtBottom())
    o = weeks_.builtBottom() - h;
  if (backwardEnd && o < weeks_.builtTop())
    o = weeks_.builtTop();
  offset_ = o;
  // Scroll tracking walks the records only.
  if (auto report = weeks_.track(offset_)) {
    currentDate_ = report->currentDate;
    if (report->scrolledDate && onScrolled_)
      onScrolled_(*report->scrolledDate);
  }
  // After the building above, as new items may have widened the range the bar covers.
  syncScrollBar();
  canvas_->update();
  // The entries' rectangles depend on the offset, so each scroll makes them stale; the work is
  // spared when no assistive client is active.
  if (QAccessible::isActive())
    refreshAccessibleEntries();
}

void ScheduleList::refreshAccessibleEntries() {
  layers_->updateAccessibleEntries();
}

// The bar spans only what is built so far, and its range grows as scrolling builds more.
void ScheduleList::syncScrollBar() {
  syncingBar_ = true;
  // Rounded outwards so that both ends can be reached: a list from -350.5 to 1200.2 in a viewport
  // of 600 gives a range of -351 to 601.
  const int top = static_cast<int>(std::floor(weeks_.builtTop()));
  const int bottom = static_cast<int>(std::ceil(weeks_.builtBottom() - logicalHeight(this)));
  bar_->setRange(top, std::max(top, bottom));
  bar_->setPageStep(std::max(1, static_cast<int>(logicalHeight(this))));
  bar_->setValue(static_cast<int>(std::lround(offset_)));
  // Widget geometry is in window pixels, so the bar width is used here without the zoom.
  bar_->setGeometry(isRtl_ ? 0 : width() - kBarWidth, 0, kBarWidth, height());
  syncingBar_ = false;
}

// The rectangle is relative to the viewport in logical units and may lie outside it. The item is
// built if need be.
std::optional<QRectF> ScheduleList::itemRect(int index) {
  const Built *b = built(index);
  if (!b)
    return std::nullopt;
  return QRectF(contentLeft(), b->item.top - offset_, contentWidth(), b->item.height);
}

// Visits the items that touch the viewport from top to bottom, building them where the cache lacks
// them. The callback must not clear built_, as the pointers gathered here would dangle.
void ScheduleList::forVisible(const std::function<void(const Built &)> &fn) {
  if (!filled_)
    return;
  const double h = logicalHeight(this);
  std::vector<const Built *> above;
  if (offset_ < 0) {
    for (int k = 0;; ++k) {
      const Built *b = built(-k - 1);
      if (!b || b->item.top + b->item.height <= offset_)
        break;
      // Items between the anchor and the viewport's bottom edge are passed over, not taken as the
      // end. At an offset of -900 with a height of 400, an item from -300 to 0 is skipped and one
      // from -700 to -300 is visited.
      if (b->item.top < offset_ + h)
        above.push_back(b);
    }
  }
  // They were gathered from the anchor upwards, so they are visited in reverse.
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    fn(**it);
  for (int i = 0;; ++i) {
    const Built *b = built(i);
    if (!b || b->item.top >= offset_ + h)
      break;
    if (b->item.top + b->item.height > offset_)
      fn(*b);
  }
}

// For a row of 200 with a label of 50, a viewport top 120 into the row puts the label at 120. At
// 180 it would stick out by 30, so it stops at 150.
double ScheduleList::labelTop(const ScheduleRow &row, double rowTopOffset) const {
  // The label rides down the row while the row's top is above the viewport,
  // and leaves with the row's bottom.
  const double rowHeight = row.height;
  const double labelHeight = metrics_.noEventsHeight();
  double y = std::clamp(offset_ - rowTopOffset, 0.0, std::max(rowHeight, 0.0));
  if (labelHeight + y >= rowHeight)
    y = rowHeight - labelHeight;
  return y;
}

void ScheduleList::paintContent(QPainter &painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  // The rows keep clear of the scroll bar's lane.
  painter.translate(contentLeft(), 0);
  const double w = contentWidth();
  const double L = metrics_.labelWidth();
  const double R = metrics_.noEventsHeight();
  // Read once, so that all labels of one paint agree on the current time.
  const WallTime now = clock_();
  auto &cache = TextPainterCache::instance();
  const QFont subjectFont = [&] {
    TextStyle s;
    s.fontSize = 13 * look_.textScale;
    s.fontWeight = 500;
    return s.toFont();
  }();
  forVisible([&](const Built &b) {
    const double itemTop = b.item.top - offset_;
    for (std::size_t r = 0; r < b.item.rows.size(); ++r) {
      const ScheduleRow &row = b.item.rows[r];
      const BuiltRow &built = b.rows[r];
      const double rowTop = itemTop + row.top;
      switch (row.kind) {
      case ScheduleRow::Kind::monthHeader:
        if (built.monthHeader)
          built.monthHeader->paint(painter, QRectF(0, rowTop, w, 0));
        break;
      case ScheduleRow::Kind::weekHeader: {
        painter.save();
        // The label column is L wide, on the left or, in right-to-left layout, on the right; the
        // rest of the row takes the other side.
        painter.translate(isRtl_ ? 0 : L, rowTop);
        SchedulePainters::paintWeekHeader(painter, QSizeF(w - L, row.height), row.date, row.endDate, isRtl_,
                                          settings_, look_);
        painter.restore();
        break;
      }
      case ScheduleRow::Kind::noEvents: {
        painter.save();
        painter.translate(isRtl_ ? 0 : L, rowTop);
        SchedulePainters::paintNoEvents(painter, QSizeF(w - L, R), isRtl_, settings_, look_);
        painter.restore();
        painter.save();
        painter.translate(isRtl_ ? w - L : 0, rowTop);
        std::optional<QPointF> hover;
        if (dateHover_.value() && isSameDate(dateHover_.value()->hoveringDate, row.date))
          hover = dateHover_.value()->hoveringOffset;
        SchedulePainters::paintDayLabel(painter, QSizeF(L, R), row.date, now, w, metrics_.isMobilePlatform,
                                        isRtl_, hover, settings_, look_);
        painter.restore();
        break;
      }
      case ScheduleRow::Kind::day: {
        const bool hovered = viewHover_.value() && isSameDate(viewHover_.value()->hoveringDate, row.date);
        for (std::size_t e = 0; e < built.entries.size(); ++e) {
          const ScheduleListEntry &entry = built.entries[e];
          QRectF rect = entry.rect.translated(0, rowTop + row.padding);
          // Entry rectangles are measured from the label column, and mirrored here for
          // right-to-left. With w 300, L 50 and an entry from 10 to 200, the left edge is 60, or
          // 250 - 200 = 50 mirrored.
          rect.moveLeft(isRtl_ ? (w - L) - entry.rect.right() : L + entry.rect.left());
          if (rect.bottom() < 0 || rect.top() > logicalHeight(this))
            continue;
          if (e < built.tiles.size() && built.tiles[e]) {
            built.tiles[e]->paint(painter, rect);
          } else {
            const CalendarItem &a = *entry.appointment;
            // A colour of 0 counts as none set and falls back to the highlight colour.
            QColor fill = a.color ? QColor::fromRgba(a.color) : look_.todayHighlightColor;
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(rect, entry.cornerRadius, entry.cornerRadius);
            // One line, with 8 units kept free on either side.
            const auto &t = cache.layout(a.subject, subjectFont, std::max(rect.width() - 16, 0.0), 1);
            painter.setPen(fill.lightnessF() > 0.6 ? Qt::black : Qt::white);
            cache.draw(painter, t,
                       QPointF(isRtl_ ? rect.right() - 8 - t.size.width() : rect.left() + 8,
                               rect.top() + (rect.height() - t.size.height()) / 2));
          }
          if (hovered) {
            const QPointF p = viewHover_.value()->hoveringOffset;
            // The hover point is already in the entries' unmirrored coordinates, counted from the
            // row's top, so only the padding has to come off.
            if (entry.rect.contains(QPointF(p.x(), p.y() - row.padding))) {
              painter.setPen(Qt::NoPen);
              painter.setBrush(look_.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15));
              painter.drawRoundedRect(rect, entry.cornerRadius, entry.cornerRadius);
            }
          }
        }
        const double rowTopOffset = b.item.top + row.top;
        // Worked out in list coordinates, then added to the row's place in the viewport, so the
        // label stays in view while its day scrolls by.
        const double ly = labelTop(row, rowTopOffset);
        painter.save();
        painter.translate(isRtl_ ? w - L : 0, rowTop + ly);
        std::optional<QPointF> hover;
        if (dateHover_.value() && isSameDate(dateHover_.value()->hoveringDate, row.date))
          hover = dateHover_.value()->hoveringOffset;
        SchedulePainters::paintDayLabel(painter, QSizeF(L, R), row.date, now, w, metrics_.isMobilePlatform,
                                        isRtl_, hover, settings_, look_);
        painter.restore();
        break;
      }
      }
    }
  });
}

// Repeats the geometry of paintContent for assistive clients; a change to where rows, labels or
// entries are painted has to be made in both. Month headers get no entry.
std::vector<SemanticsEntry> ScheduleList::accessibleEntries() {
  std::vector<SemanticsEntry> out;
  const double w = contentWidth();
  const double L = metrics_.labelWidth();
  const double R = metrics_.noEventsHeight();
  forVisible([&](const Built &b) {
    const double itemTop = b.item.top - offset_;
    for (std::size_t r = 0; r < b.item.rows.size(); ++r) {
      const ScheduleRow &row = b.item.rows[r];
      const double rowTop = itemTop + row.top;
      const double labelX = isRtl_ ? w - L : 0;
      switch (row.kind) {
      case ScheduleRow::Kind::monthHeader:
        break;
      case ScheduleRow::Kind::weekHeader:
        out.push_back({QRectF(isRtl_ ? 0 : L, rowTop, w - L, row.height),
                       SchedulePainters::weekHeaderAccessibility(row.date, row.endDate)});
        break;
      case ScheduleRow::Kind::noEvents:
        out.push_back({QRectF(labelX, rowTop, L, R), SchedulePainters::dayLabelAccessibility(row.date)});
        out.push_back({QRectF(isRtl_ ? 0 : L, rowTop, w - L, R), QStringLiteral("No events")});
        break;
      case ScheduleRow::Kind::day: {
        const double ly = labelTop(row, b.item.top + row.top);
        out.push_back({QRectF(labelX, rowTop + ly, L, R), SchedulePainters::dayLabelAccessibility(row.date)});
        for (const ScheduleListEntry &e : b.rows[r].entries) {
          QRectF rect = e.rect.translated(0, rowTop + row.padding);
          rect.moveLeft(isRtl_ ? (w - L) - e.rect.right() : L + e.rect.left());
          out.push_back({rect, CalendarViewOps::getAppointmentSemanticsText(*e.appointment)});
        }
        break;
      }
      }
    }
  });
  // paintContent shifts its painter past the bar's lane; here the rectangles are shifted instead.
  for (SemanticsEntry &e : out)
    e.rect.translate(contentLeft(), 0);
  return out;
}

// Finds the row by height alone. A row owns its top edge but not its bottom one, so a point on a
// shared edge belongs to the lower row. The hit points into built_ and must be used before the
// cache is cleared.
std::optional<ScheduleList::Hit> ScheduleList::hitAt(QPointF point) {
  std::optional<Hit> hit;
  forVisible([&](const Built &b) {
    if (hit)
      return;
    const double itemTop = b.item.top - offset_;
    for (std::size_t r = 0; r < b.item.rows.size(); ++r) {
      const ScheduleRow &row = b.item.rows[r];
      const double rowTop = itemTop + row.top;
      if (row.height > 0 && point.y() >= rowTop && point.y() < rowTop + row.height) {
        hit = Hit{&b, r, QPointF(point.x() - contentLeft(), point.y() - rowTop), rowTop};
        return;
      }
    }
  });
  return hit;
}

void ScheduleList::resizeEvent(QResizeEvent *) {
  layers_->setGeometry(rect());
  // The first usable size ends up here and does the filling that reset had to put off.
  if (!filled_) {
    reset(weeks_.displayDate(), tappedDate_);
    return;
  }
  // Another width changes the measures of the rows. Another height only needs setOffset, which
  // builds what a taller viewport reaches and holds the ends.
  if (metrics_.width != contentWidth()) {
    metrics_.width = contentWidth();
    weeks_.setMetrics(metrics_);
    rebuildAll();
  } else {
    setOffset(offset_);
  }
}

// Nothing is drawn here: the canvas in the layer container paints the rows through paintContent.
void ScheduleList::paintEvent(QPaintEvent *) {}

void ScheduleList::wheelEvent(QWheelEvent *event) {
  const QPoint pixels = event->pixelDelta();
  // A plain wheel notch reports 120 and scrolls 40 logical units; pixel deltas are window pixels
  // and are divided by the zoom. The sign turns over because a positive wheel delta means towards
  // the top, where offsets are smaller.
  const double delta = pixels.isNull() ? -event->angleDelta().y() / 3.0 : -pixels.y() / calendarZoom();
  scrollBy(delta);
  event->accept();
}

void ScheduleList::mousePressEvent(QMouseEvent *event) {
  pressAt_ = toLogical(event->position());
  event->accept();
}

void ScheduleList::mouseReleaseEvent(QMouseEvent *event) {
  const QPointF at = toLogical(event->position());
  // From (10, 10) to (13, 14) is a distance of 5 and still a tap; a distance of 6 is not. A
  // release without a press here is none either.
  const bool tap = pressAt_ && QLineF(*pressAt_, at).length() < kTapSlop;
  pressAt_.reset();
  if (!tap)
    return;
  const auto hit = hitAt(at);
  if (!hit)
    return;
  const ScheduleRow &row = hit->built->item.rows[hit->row];
  const double w = contentWidth();
  const double L = metrics_.labelWidth();
  const QPointF p = hit->local;
  const bool labelHit = isRtl_ ? p.x() > w - L : p.x() <= L;
  CalendarCallbacks callbacks;
  callbacks.onTap = onTap_;
  const WallTime date = row.date.midnight();
  // A label with its own tap handler takes the tap; the row hears the rest.
  switch (row.kind) {
  case ScheduleRow::Kind::weekHeader:
    if (settings_.weekLabelSettings.dateCallback)
      settings_.weekLabelSettings.dateCallback(row.date);
    return;
  case ScheduleRow::Kind::monthHeader:
    return;
  case ScheduleRow::Kind::noEvents:
    // The label and the rest of the row have separate handlers. Where the matching one is not set,
    // the general tap is raised with an empty appointment list.
    if (labelHit && settings_.dayLabelSettings.dateCallback) {
      settings_.dayLabelSettings.dateCallback(date);
      return;
    }
    if (!labelHit && settings_.weekLabelSettings.dateCallback) {
      settings_.weekLabelSettings.dateCallback(date);
      return;
    }
    CalendarViewOps::raiseCalendarTapCallback(
        callbacks, date, std::vector<std::any>(),
        labelHit ? CalendarHitTarget::viewHeader : CalendarHitTarget::calendarCell, p, p, std::nullopt);
    return;
  case ScheduleRow::Kind::day: {
    if (labelHit) {
      if (settings_.dayLabelSettings.dateCallback) {
        settings_.dayLabelSettings.dateCallback(date);
        return;
      }
      // A tap on the label stands for the whole day, so all its appointments are reported.
      std::vector<const CalendarItem *> all;
      for (const CalendarItem &a : row.appointments)
        all.push_back(&a);
      CalendarViewOps::raiseCalendarTapCallback(callbacks, date, CalendarViewOps::getCustomAppointments(all),
                                                CalendarHitTarget::viewHeader, p, p, std::nullopt);
      return;
    }
    // The appointment is found from the height within the row. Without an index no tap is raised.
    if (auto index = ScheduleWeekOps::tapIndex(row.appointments, p.y(), metrics_))
      CalendarViewOps::raiseCalendarTapCallback(
          callbacks, date, CalendarViewOps::getCustomAppointments({&row.appointments[*index]}),
          CalendarHitTarget::appointment, p, p, std::nullopt);
    return;
  }
  }
}

void ScheduleList::mouseMoveEvent(QMouseEvent *event) {
  if (metrics_.isMobilePlatform)
    return;
  const QPointF at = toLogical(event->position());
  const auto hit = hitAt(at);
  const double w = contentWidth();
  const double L = metrics_.labelWidth();
  if (!hit) {
    clearHover();
    return;
  }
  const ScheduleRow &row = hit->built->item.rows[hit->row];
  // Only rows that belong to a single day can be hovered; headers clear the hover like empty
  // space.
  if (row.kind != ScheduleRow::Kind::day && row.kind != ScheduleRow::Kind::noEvents) {
    clearHover();
    return;
  }
  const QPointF p = hit->local;
  if (monthAgenda_) {
    const std::optional<WallTime> selected = selectedDate_ ? selectedDate_() : std::nullopt;
    // The agenda's label column is 15 percent of the width, at most 60: a width of 300 gives 45,
    // one of 500 gives 60. The hover here carries the selected date, not the row's.
    const double Lm = selected ? std::min(0.15 * w, 60.0) : 0;
    const bool overLabel = isRtl_ ? p.x() > w - Lm : p.x() < Lm;
    if (overLabel) {
      viewHover_.setValue(std::nullopt);
      dateHover_.setValue(ScheduleHoverInfo{*selected, QPointF(isRtl_ ? w - p.x() : p.x(), p.y())});
      return;
    }
    dateHover_.setValue(std::nullopt);
    if (!selected) {
      viewHover_.setValue(std::nullopt);
      return;
    }
    viewHover_.setValue(ScheduleHoverInfo{*selected, QPointF(isRtl_ ? p.x() : p.x() - Lm, p.y())});
    return;
  }
  const bool overLabel = isRtl_ ? p.x() > w - L : p.x() < L;
  if (overLabel) {
    // The label of a day row may have moved down, so its shift is taken off to get a point within
    // the label itself.
    const double ly = row.kind == ScheduleRow::Kind::day ? labelTop(row, hit->built->item.top + row.top) : 0;
    viewHover_.setValue(std::nullopt);
    dateHover_.setValue(ScheduleHoverInfo{row.date, QPointF(isRtl_ ? p.x() - (w - L) : p.x(), p.y() - ly)});
    return;
  }
  // One hover is emptied before the other is set, so a label and the entries are not highlighted
  // together.
  dateHover_.setValue(std::nullopt);
  // Counted from the label column's edge and mirrored for right-to-left, which is what
  // paintContent compares with the entry rectangles.
  viewHover_.setValue(ScheduleHoverInfo{row.date, QPointF(isRtl_ ? (w - L) - p.x() : p.x() - L, p.y())});
}

void ScheduleList::leaveEvent(QEvent *) {
  clearHover();
}

void ScheduleList::clearHover() {
  // Emptying the values is enough to repaint: the listeners receive the former value and repaint
  // its day.
  dateHover_.setValue(std::nullopt);
  viewHover_.setValue(std::nullopt);
}

} // namespace zarizo

#include "moc_schedule_list.cpp"
