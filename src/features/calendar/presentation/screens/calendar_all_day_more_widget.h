#pragma once

#include "config/core/tab_type.h"
#include "features/calendar/domain/event_entity.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <vector>

namespace zarizo {

class ZarizoButton;

// The overflow list's order: all-day events first, then by start time of
// day; at the same time, by event id within one calendar, else by calendar
// id.
std::vector<EventEntity> sortedForOverflow(std::vector<EventEntity> events);

// The popup that lists every item of one day when its all-day area or month
// cell has too many to show: the day as a title, one small tile per event
// (a tap opens the event's popup), and "Go to Day View".
class CalendarAllDayMoreWidget : public QWidget {
  Q_OBJECT
public:
  CalendarAllDayMoreWidget(TabType tab, std::vector<EventEntity> events, QDate day,
                           std::function<void(const QDate &)> onGoToDayView, QWidget *parent = nullptr);

  const std::vector<EventEntity> &shownEvents() const { return events_; }
  QString titleText() const;
  ZarizoButton *goToDayViewButton() const { return goToDay_; }
  const std::vector<ZarizoButton *> &tiles() const { return tiles_; }

private:
  void openEvent(const EventEntity &event, QPointF globalPosition);

  TabType tab_;
  std::vector<EventEntity> events_;
  QDate day_;
  std::function<void(const QDate &)> onGoToDayView_;
  QString title_;
  ZarizoButton *goToDay_ = nullptr;
  std::vector<ZarizoButton *> tiles_;
};

} // namespace zarizo
