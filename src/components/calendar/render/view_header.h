#pragma once

#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/render/layer_container.h"
#include "config/theme/text_style.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// `top` composed over `bottom` (both with their own alpha).
QColor blendWithAlpha(const QColor &top, const QColor &bottom);

struct ViewHeaderLook {
  TextStyle dayStyle = withSize(12, 500);
  TextStyle dateStyle = withSize(22, 400);

  static TextStyle withSize(double fontSize, int fontWeight) {
    TextStyle style;
    style.fontSize = fontSize;
    style.fontWeight = fontWeight;
    return style;
  }
  QColor todayHighlightColor = QColor(0x67, 0x50, 0xA4);
  // The theme's style for today's date; a fully transparent highlight
  // colour falls back to its colour.
  std::optional<TextStyle> todayTextStyle;
  QColor primary = QColor(0x67, 0x50, 0xA4);
  QColor tertiary = QColor(0x7D, 0x52, 0x60);
  bool dark = false;
  bool weekendShadingOff = false;
  // The all-day band's "+N" counts: the page's fill under them (they stand
  // over hidden bars) and the theme's inverse-surface text.
  QColor countFill = Qt::white;
  QColor countText = QColor(0x63, 0x63, 0x65);
};

// The day names and dates above the columns of a day-type page ("14 MON"),
// with today's bar, or the seven day names of a month page.
class ViewHeader : public QWidget, public AccessibleEntrySource {
  Q_OBJECT
public:
  // What it shows changed: a screen reader reads its entries anew.
  void updateAccessibleEntries() { invalidateAccessibleEntries(this); }
  using Clock = std::function<WallTime()>;
  explicit ViewHeader(QWidget *parent = nullptr);

  void setHeader(CalendarView view, std::vector<WallTime> visibleDates, bool isRtl, const QString &dayFormat,
                 const ViewHeaderLook &look);
  void setDateRange(WallTime minDate, WallTime maxDate);
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setHoverPosition(std::optional<QPointF> position);
  // The day name as shown ("MON"; one letter for "EE").
  static QString dayName(WallTime date, const QString &dayFormat);
  // The text of a day-type column at that width: "14 MON", "14 M" or "14".
  static QString dateText(WallTime date, const QString &dayFormat, double columnWidth);
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CalendarView view_ = CalendarView::week;
  std::vector<WallTime> dates_;
  bool isRtl_ = false;
  QString dayFormat_ = QStringLiteral("E");
  ViewHeaderLook look_;
  WallTime minDate_ = calendarMinDate();
  WallTime maxDate_ = calendarMaxDate();
  Clock clock_;
  std::optional<QPointF> hover_;
};

// Tints behind the columns of a day-type page: today in the primary colour,
// weekends in the tertiary one, today on a weekend both composed.
class TodayHighlightLayer : public QWidget {
  Q_OBJECT
public:
  using Clock = std::function<WallTime()>;
  explicit TodayHighlightLayer(QWidget *parent = nullptr);
  void setDates(std::vector<WallTime> visibleDates, bool isRtl, const ViewHeaderLook &look);
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::vector<WallTime> dates_;
  bool isRtl_ = false;
  ViewHeaderLook look_;
  Clock clock_;
};

} // namespace zarizo
