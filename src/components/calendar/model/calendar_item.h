#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/wall_time.h"

#include <QRectF>
#include <QString>

#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class CalendarItemSource;
struct RecurrenceRule;

using ExceptionDates = std::shared_ptr<const std::vector<WallTime>>;
const ExceptionDates &noExceptionDates();

// The public record of one appointment, handed to the application for an
// occurrence of a series. Colours are ARGB.
struct Appointment {
  WallTime startTime;
  WallTime endTime;
  bool isAllDay = false;
  QString subject;
  quint32 color = 0;
  QString recurrenceRule; // empty: none
  ExceptionDates recurrenceExceptionDates = noExceptionDates();
  QString recurrenceId; // empty: not a changed occurrence
  QString id;
  ItemSeriesRole appointmentType = ItemSeriesRole::normal;

  // A changed occurrence carries no rule of its own.
  Appointment(WallTime start, WallTime end, bool allDay, QString subject, quint32 color = 0,
              QString rule = {}, ExceptionDates exceptions = noExceptionDates(), QString recurrenceId = {},
              QString id = {});

  // The exception list compares by identity: the application hands the same
  // list back when nothing changed.
  friend bool operator==(const Appointment &a, const Appointment &b);
};

// What the tie order of appointments that start together reads of the
// application object behind them.
struct ItemTieKeys {
  enum class Kind { plain, event, task };
  Kind kind = Kind::plain;
  QString calendarId;
  QString eventId;
  // Tasks only.
  bool hasLinkedEvent = false;
  int status = 0; // declaration order: none, done, cancelled
  std::optional<qint64> updatedMs;
  std::optional<qint64> createdMs;
  bool taskAllDay = false;
};

// The engine's record of one appointment, one per data-source item, plus
// copies for occurrences and day pieces.
struct CalendarItem {
  WallTime startTime;
  WallTime endTime;
  bool isAllDay = false;
  QString subject;
  quint32 color = 0;
  QString recurrenceRule;
  ExceptionDates recurrenceExceptionDates = noExceptionDates();
  QString recurrenceId;
  QString id;
  // The application object: its source and position there, or none for an
  // engine record made from a plain appointment.
  const CalendarItemSource *source = nullptr;
  int sourceIndex = -1;
  ItemTieKeys tie;
  bool cancelled = false;

  WallTime actualStartTime;
  WallTime actualEndTime;
  bool isSpanned = false;
  std::optional<WallTime> exactStartTime;
  std::optional<WallTime> exactEndTime;
  // How far the drawn end lies past the item's own end (a short item is
  // drawn longer); its occurrences keep it.
  std::int64_t drawnPastEndSecs = 0;

  // The rule read once per series (shared by its occurrences).
  mutable std::shared_ptr<const RecurrenceRule> parsedRule;
  mutable bool ruleRejected = false;

  bool hasRule() const { return !recurrenceRule.isEmpty(); }
  WallTime exactStart() const { return exactStartTime.value_or(actualStartTime); }
  WallTime exactEnd() const { return exactEndTime.value_or(actualEndTime); }

  Appointment toCalendarItem() const;

  // Times compare to the minute; exception dates by day.
  friend bool operator==(const CalendarItem &a, const CalendarItem &b);
};
std::size_t qHash(const CalendarItem &item, std::size_t seed = 0);

// One drawn appointment of a layout, reused from one pass to the next.
struct ItemPlacement {
  bool reusable = true;
  int startIndex = -1;
  int endIndex = -1;
  CalendarItem *appointment = nullptr;
  int position = -1;
  int maxPositions = -1;
  bool isSpanned = false;
  std::optional<QRectF> rect;
  double cornerRadius = 0;
};

// What the appointment builder of a screen is given.
struct AppointmentBuildInfo {
  WallTime date;
  QRectF bounds;
  std::vector<std::any> appointments;
  double visibleHeight = 1000000;
};

} // namespace zarizo
