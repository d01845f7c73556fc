#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/render/appointment_tile.h"
#include "components/calendar/render/month_grid_control.h"
#include "features/calendar/domain/event_entity.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// The colours an event's tiles take from its calendar colour c: the light
// theme darkens pale and greyish colours so texts stay readable; the fill is
// c faint, the accent c (brightened in the dark theme when dark), the text
// c's hue, nearly black in the light theme and nearly white in the dark.
struct EventTileColors {
  QColor base, fill, accent, text;
};
EventTileColors eventTileColors(const QColor &calendarColor, bool dark, bool monthView);
// The light theme's adjustment alone (also the month cells' dots).
QColor lightThemeAdjusted(const QColor &color);

// What a tile shows of one event on one drawn date.
struct EventTileFacts {
  QString title;       // "New Event" when there is none
  QString location;    // empty when none
  QString timeText;    // "All day", "3 PM - 4 PM", ...
  QString startText;   // "3:05 PM"
  QString inlineStart; // "9:30 AM" for the inline start time
  bool allDay = false;
  bool severalDays = false; // different dates, at least a whole day apart
  bool request = false;
  bool declined = false;
  bool maybe = false;
  QString joinLink; // only web links, else empty
  QColor color;
};
EventTileFacts eventTileFacts(const EventEntity &event, const QDate &drawnDate);

// Where a tile is drawn.
struct EventTileContext {
  bool side = false;
  bool wide = false;
  CalendarView view = CalendarView::week;
  bool dark = false;
};

// One appointment's tiles side by side (a full or a compact kind).
class EventTile : public AppointmentTile {
public:
  EventTile(std::vector<EventTileFacts> events, EventTileContext context, double visibleHeight);
  void paint(QPainter &painter, const QRectF &rect) const override;

  bool compact() const;
  // Whether the tile draws nothing but its box: lower than one line.
  bool showsText(const QRectF &rect) const;
  // Lines the main text may take in that rectangle.
  int lineCount(const QRectF &rect) const;
  // The join button's press area of the event at index, in the tile's
  // coordinates; none where the event has no link or the tile no button.
  std::optional<QRectF> joinButtonArea(const QRectF &rect, std::size_t index) const;
  // The event at index's box: equal shares of the width.
  QRectF share(const QRectF &rect, std::size_t index) const;
  const std::vector<EventTileFacts> &events() const { return events_; }
  // The colours painted for an event: box fill (none for a declined event),
  // border (request or declined outside month view), and bar.
  QColor boxColor(const EventTileFacts &event) const;
  std::optional<QColor> borderColor(const EventTileFacts &event) const;
  QColor barColor(const EventTileFacts &event) const;
  double barWidth(const EventTileFacts &event) const;

private:
  void paintFull(QPainter &p, const EventTileFacts &e, const QRectF &r) const;
  void paintCompact(QPainter &p, const EventTileFacts &e, const QRectF &r) const;
  bool inlineStart(const EventTileFacts &e) const;

  std::vector<EventTileFacts> events_;
  EventTileContext context_;
  double visibleHeight_;
};

// The builders the calendars hand to the engine. context is asked at every
// build (the view and layout change); eventsOn gives a day's events for
// the compact cells' dots; shownMonth the month the page shows.
AppointmentTileBuilder eventTileBuilder(std::function<EventTileContext()> context);
MonthCellBuilder eventMonthCellBuilder(std::function<EventTileContext()> context,
                                       std::function<std::vector<QColor>(const QDate &)> dotsOn,
                                       std::function<QDate()> shownMonth);
// "+N" in body-small, inverse-surface.
MoreTileBuilder eventMoreTileBuilder();

} // namespace zarizo
