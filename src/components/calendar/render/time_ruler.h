#pragma once

#include "components/calendar/model/calendar_date_ops.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

// The hour labels of a page ("1PM"), with the same moment in a second zone
// under each in the day-type views, or a band of labels in a timeline.
class TimeRuler : public QWidget {
  Q_OBJECT
public:
  explicit TimeRuler(QWidget *parent = nullptr);

  void setRuler(WallTime firstDate, double slotCount, double slotSize, int slotMinutes, bool timeline,
                bool isRtl);
  void setZones(const QString &calendarZone, const QString &secondaryZone);
  void setColors(const QColor &primary, const QColor &secondary);
  // "1PM": the fixed label pattern, whatever the settings' time format.
  static QString labelText(WallTime t);
  // The labels this ruler draws, in order, as primary and secondary text.
  std::vector<std::pair<QString, QString>> labels() const;
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;
  void moveEvent(QMoveEvent *event) override;

private:
  WallTime first_;
  double slotCount_ = 24;
  double slotSize_ = 40;
  int slotMinutes_ = 60;
  bool timeline_ = false;
  bool isRtl_ = false;
  QString calendarZone_;
  QString secondaryZone_;
  QColor primary_ = QColor(0x31, 0x30, 0x33);
  QColor secondary_ = QColor(0x31, 0x30, 0x33, 153);
};

// The "now" mark: a dot and a line across today's column (a line down
// today's part of a timeline), in the error colour.
class CurrentTimeIndicator : public QWidget {
  Q_OBJECT
public:
  using Clock = std::function<WallTime()>;
  explicit CurrentTimeIndicator(QWidget *parent = nullptr);

  void setPage(std::vector<WallTime> visibleDates, double slotSize, int slotMinutes, bool timeline,
               bool isRtl);
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setColor(const QColor &color) { color_ = color; }
  // Repaints for the present minute (the caller's minute tick).
  void tick() { update(); }
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::vector<WallTime> dates_;
  double slotSize_ = 40;
  int slotMinutes_ = 60;
  bool timeline_ = false;
  bool isRtl_ = false;
  Clock clock_;
  QColor color_ = QColor(0xBA, 0x1A, 0x1A);
};

} // namespace zarizo
