#pragma once

#include "components/calendar/render/view_header.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace zarizo {

// Where the sticky day labels of a timeline day or week header start (the
// running x before the 6-pixel inset), one entry per date; dates scrolled
// past get none. A label stays at the viewport's left edge while its day
// scrolls by and slides back so it never crosses its day's end. groupWidths
// holds, per date, date width + 12 + day-name width.
std::vector<std::optional<double>> timelineStickyLabelStarts(double width, double scrollOffset,
                                                             const std::vector<double> &groupWidths);

// The date header of the timeline views: sticky day labels over the day
// and week timelines, a centred label per day column with separators over
// the timeline month.
class TimelineHeader : public QWidget {
  Q_OBJECT
public:
  using Clock = std::function<WallTime()>;
  explicit TimelineHeader(QWidget *parent = nullptr);

  void setHeader(std::vector<WallTime> visibleDates, bool isRtl, const QString &dayFormat,
                 const ViewHeaderLook &look, const QColor &borderColor);
  void setDateRange(WallTime minDate, WallTime maxDate);
  void setClock(Clock clock) { clock_ = std::move(clock); }
  // The timeline's horizontal offset; the header repaints to follow it.
  void setScrollOffset(double offset);
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::vector<WallTime> dates_;
  bool isRtl_ = false;
  QString dayFormat_ = QStringLiteral("EE");
  ViewHeaderLook look_;
  QColor border_ = QColor(0xE0, 0xE0, 0xE0);
  WallTime minDate_ = calendarMinDate();
  WallTime maxDate_ = calendarMaxDate();
  double scroll_ = 0;
  Clock clock_;
};

} // namespace zarizo
