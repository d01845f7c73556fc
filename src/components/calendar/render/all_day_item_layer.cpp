/*
 * Draws the bars of an all-day panel and manages the count buttons that stand over them. The
 * layout handed in supplies the bar rectangles and the hidden counts per column; the layer keeps
 * only a pointer to it. From that layout it derives two things: tiles made by an optional builder,
 * which replace the plain bars, and child buttons, which are reconciled with the counts whenever
 * the layout, expand state, colours or size change. Painting then walks the same placements, using
 * a tile where one exists and otherwise drawing fill, text, marks and hover outline in that order.
 */
#include "components/calendar/render/all_day_item_layer.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/calendar_marks.h"
#include "components/calendar/render/text_painter_cache.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/controls/button/zarizo_button.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace zarizo {

AllDayItemLayer::AllDayItemLayer(QWidget *parent) : QWidget(parent) {
  installCalendarAccessibility();
}

// The layout is not owned and is read again on each paint and resize, so it must stay alive until
// another one, or null, is set. The column count is kept at 1 or more because placeButtons divides
// by it.
void AllDayItemLayer::setAppointments(const AllDayItemLayout *layout, int columnCount, bool isRtl,
                                      bool isExpanded) {
  layout_ = layout;
  columns_ = std::max(columnCount, 1);
  isRtl_ = isRtl;
  isExpanded_ = isExpanded;
  placeButtons();
  buildTiles();
  update();
}

void AllDayItemLayer::setTileBuilder(AppointmentTileBuilder builder) {
  builder_ = std::move(builder);
  buildTiles();
  update();
}

// Tiles are keyed by the address of their placement, so they are dropped before anything else:
// keys from an earlier layout must not be matched against a new one. Without a builder or a layout
// the map stays empty and the plain bars are painted.
void AllDayItemLayer::buildTiles() {
  tiles_.clear();
  if (!builder_ || !layout_)
    return;
  for (const ItemPlacement *v : layout_->views()) {
    if (!v->appointment || !v->rect || v->rect->isEmpty())
      continue;
    AppointmentBuildInfo info;
    // The appointment's own start day is the fallback; a valid column index replaces it with the
    // day of the column where the bar begins, which differs when the appointment started before
    // the page.
    info.date = v->appointment->actualStartTime.midnight();
    if (v->startIndex >= 0 && v->startIndex < static_cast<int>(visibleDates_.size()))
      info.date = visibleDates_[static_cast<std::size_t>(v->startIndex)];
    info.bounds = *v->rect;
    info.appointments = {CalendarViewOps::getAppointmentDetail(*v->appointment)};
    info.visibleHeight = v->rect->height();
    tiles_.emplace(v, builder_(info));
  }
}

void AllDayItemLayer::setExpandState(bool isExpandable, bool isExpanding) {
  if (isExpandable_ == isExpandable && isExpanding_ == isExpanding)
    return;
  isExpandable_ = isExpandable;
  isExpanding_ = isExpanding;
  placeButtons();
}

void AllDayItemLayer::setVisibleDates(std::vector<WallTime> dates, CalendarView view) {
  // The page gives its dates before its new layout; the tiles follow the
  // layout.
  visibleDates_ = std::move(dates);
  view_ = view;
  update();
}

void AllDayItemLayer::setHoverKey(const QString &key) {
  if (key == hoverKey_)
    return;
  hoverKey_ = key;
  update();
}

// A button takes its colours only when it is created, so the existing ones are discarded and
// placeButtons makes new ones.
void AllDayItemLayer::setCountColors(const QColor &background, const QColor &text) {
  countBackground_ = background;
  countText_ = text;
  for (auto &[column, button] : buttons_) {
    button->hide();
    button->deleteLater();
  }
  buttons_.clear();
  placeButtons();
}

void AllDayItemLayer::resizeEvent(QResizeEvent *) {
  placeButtons();
}

// Reconciles the buttons with the current counts: columns without a count lose their button, the
// others keep theirs and get new text and geometry. While the panel is not expandable or is in
// motion the counts are taken as empty, which removes them all.
void AllDayItemLayer::placeButtons() {
  std::map<int, int> counts =
      layout_ && isExpandable_ && !isExpanding_ ? layout_->moreCounts() : std::map<int, int>();
  for (auto it = buttons_.begin(); it != buttons_.end();) {
    if (!counts.count(it->first)) {
      // Hidden at once: the deletion waits for the event loop, and a stale
      // count must not show in the frame in between.
      it->second->hide();
      // Deferred deletion also matters when a tap leads back here: the button whose handler is
      // still running must outlive that call.
      it->second->deleteLater();
      it = buttons_.erase(it);
    } else {
      ++it;
    }
  }
  const double c = logicalWidth(this) / static_cast<double>(columns_);
  for (const auto &[column, count] : counts) {
    // A reference into the map: a missing column is inserted as null, and assigning the new button
    // below stores it there.
    ZarizoButton *&button = buttons_[column];
    if (!button) {
      ZarizoButtonStyle style;
      style.borderRadius = CornerRadii::circular(4);
      style.backgroundColor = countBackground_;
      button = new ZarizoButton(style, ZarizoButtonAnimationType::opacity, this);
      auto *label = new QLabel;
      label->setAlignment(Qt::AlignCenter);
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, countText_);
      label->setPalette(palette);
      button->setChild(label);
      // isExpanded_ is read at the time of the tap, so a reused button reports the current state
      // and not the one at its creation.
      button->setOnTap([this] {
        if (onToggleExpand_)
          onToggleExpand_(isExpanded_);
      });
    }
    if (auto *label = button->findChild<QLabel *>())
      label->setText(QLatin1Char('+') + QString::number(count));
    // The count stands in the last row that fits, over the hidden bars.
    const int visual = isRtl_ ? columns_ - 1 - column : column;
    // Rows are 21 high, with 20 for the button. A height of 63 fits 3 rows and puts it at 42; a
    // panel lower than one row still counts as one, at 0.
    const int fitting = std::max(1, static_cast<int>(logicalHeight(this) / 21));
    button->setGeometry(toWindow(QRectF(std::floor(visual * c), (fitting - 1) * 21, std::floor(c), 20)));
    button->show();
  }
}

void AllDayItemLayer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void AllDayItemLayer::paintLayer(QPainter &painter) {
  if (!layout_)
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font;
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  for (const ItemPlacement *v : layout_->views()) {
    if (!v->appointment || !v->rect || v->rect->isEmpty())
      continue;
    const QRectF r = *v->rect;
    const QColor fill = QColor::fromRgba(v->appointment->color);
    // A tile stands for the whole bar, so text, marks and hover outline are skipped for it. A
    // builder that returned null for a placement leaves the plain bar.
    if (const auto tile = tiles_.find(v); tile != tiles_.end() && tile->second) {
      painter.save();
      tile->second->paint(painter, r);
      painter.restore();
      continue;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, 2, 2);
    // Mark slots: repeat, and the arrows of a bar that runs on past the
    // page at one end or both.
    const CalendarItem &a = *v->appointment;
    // The mark shrinks with small bars: in one 8 wide and 20 high it is 8, and its slot 12.
    const double mark = std::min({12.0, r.width(), r.height()});
    const double slot = 4 + mark;
    // Both the appointment that holds the rule and one that merely carries a recurrence id get the
    // mark.
    const double repeat = a.hasRule() || !a.recurrenceId.isEmpty() ? slot : 0;
    double forward = 0;
    double backward = 0;
    if (!visibleDates_.empty() && AppointmentOps::canAddSpanIcon(visibleDates_, a, view_)) {
      const WallTime from = visibleDates_.front().midnight();
      const WallTime to = visibleDates_.back().endOfDay();
      if (AppointmentOps::canAddForwardSpanIcon(a.exactStart(), a.exactEnd(), from, to))
        forward = slot;
      else if (AppointmentOps::canAddBackwardSpanIcon(a.exactStart(), a.exactEnd(), from, to))
        backward = slot;
      else
        forward = backward = slot;
    }
    // The text gets what the slots leave over: a bar 100 wide with a repeat and a forward slot of
    // 16 each leaves 66. The floor of 0 covers bars narrower than their slots.
    const auto &text = TextPainterCache::instance().layout(
        a.subject, font, std::max(r.width() - (repeat + forward + backward) - 2, 0.0), 1);
    {
      // A line taller than the bar (an emoji's font is) is centred and
      // clipped to the bar rather than left out.
      painter.save();
      painter.setClipRect(r, Qt::IntersectClip);
      painter.setPen(Qt::white);
      const double y = r.top() + (r.height() - text.size.height()) / 2;
      TextPainterCache::instance().draw(
          painter, text,
          QPointF(isRtl_ ? r.right() - text.size.width() - backward - 1 : r.left() + backward + 1, y));
      painter.restore();
      paintMarks(painter, *v, r.left(), r.right(), mark, forward, backward, repeat);
    }
    // Drawn last, so the outline lies over the text and the mark patches.
    if (!hoverKey_.isEmpty() && TimedItemLayer::hoverKeyOf(*v->appointment) == hoverKey_) {
      QColor outline = fill;
      outline.setAlphaF(0.3f);
      painter.setPen(QPen(outline, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(
          QRectF(QPointF(r.left() + 2, r.top() + 1), QPointF(r.right() - 3, r.bottom() - 1)), 2, 2);
    }
  }
  painter.restore();
}

// Runs after the text and first covers each slot with the bar's own colour, so that text reaching
// into a slot does not show behind the glyph.
void AllDayItemLayer::paintMarks(QPainter &painter, const ItemPlacement &v, double left, double right,
                                 double markSize, double forwardSlot, double backwardSlot,
                                 double repeatSlot) {
  const QRectF r = *v.rect;
  const QColor fill = QColor::fromRgba(v.appointment->color);
  const QFont arrows = spanArrowFont(markSize * 2);
  const QFontMetricsF metrics(arrows);
  const auto patch = [&](double from, double to) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(from, r.top()), QPointF(to, r.bottom())), 2, 2);
  };
  // An arrow points forward in time: right in a left-to-right page.
  const auto arrow = [&](double slotLeft, double slotWidth, bool pointsRight) {
    const QString glyph = pointsRight ? QStringLiteral("»") : QStringLiteral("«");
    const double w = metrics.horizontalAdvance(glyph);
    const double top =
        AppointmentOps::getYPositionForSpanIcon(metrics.height(), markSize * 2, r.top(), r.height());
    painter.setFont(arrows);
    painter.setPen(Qt::white);
    // drawText places the baseline, so the ascent is added to the glyph's top.
    painter.drawText(QPointF(slotLeft + std::max((slotWidth - w) / 2, 0.0), top + metrics.ascent()), glyph);
  };
  if (backwardSlot > 0) {
    const double from = isRtl_ ? right - backwardSlot : left;
    patch(from, from + backwardSlot);
    arrow(from, backwardSlot, isRtl_);
  }
  if (repeatSlot > 0) {
    // The repeat mark sits just inside the forward slot. For a bar from 0 to 100 with slots of 16,
    // the arrow takes 84 to 100 and the repeat mark 68 to 84; right to left they take 0 to 16 and
    // 16 to 32.
    const double from = isRtl_ ? left + forwardSlot : right - repeatSlot - forwardSlot;
    patch(from, from + repeatSlot);
    const QRectF glyph(from + (repeatSlot - markSize) / 2, r.top() + (r.height() - markSize) / 2, markSize,
                       markSize);
    repeatMarkIcon(v.appointment->hasRule()).draw(painter, glyph, Qt::white);
  }
  if (forwardSlot > 0) {
    const double from = isRtl_ ? left : right - forwardSlot;
    patch(from, from + forwardSlot);
    arrow(from, forwardSlot, !isRtl_);
  }
}

} // namespace zarizo

#include "moc_all_day_item_layer.cpp"
