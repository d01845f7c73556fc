#pragma once

#include "components/calendar/model/wall_time.h"
#include "components/calendar/style/calendar_settings.h"
#include "config/theme/text_style.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace zarizo {

// Colours and styles of the schedule list's own texts.
struct ScheduleLook {
  bool dark = false;
  QColor onSurface = QColor(0x1C, 0x1B, 0x1F);
  // Week header ranges; the on-surface colour when unset.
  std::optional<QColor> inverseSurface;
  QColor todayHighlightColor = QColor(0x67, 0x50, 0xA4);
  // The today style's colour for the number (on-primary by default).
  std::optional<TextStyle> todayTextStyle;
  QString locale = QStringLiteral("en");
  double textScale = 1;
};

struct SchedulePainters {
  // The week header's two parts: the start's short month name, then two
  // spaces and the day range ("Mar", "  02 - 08"; across months the end
  // gets a leading space: "Feb", "  28 -  06").
  static std::pair<QString, QString> weekHeaderParts(WallTime start, WallTime end);
  static QString weekHeaderAccessibility(WallTime start, WallTime end);
  static QString dayLabelAccessibility(WallTime date);

  static void paintWeekHeader(QPainter &painter, const QSizeF &size, WallTime start, WallTime end, bool isRtl,
                              const ScheduleListSettings &settings, const ScheduleLook &look);
  static void paintNoEvents(QPainter &painter, const QSizeF &size, bool isRtl,
                            const ScheduleListSettings &settings, const ScheduleLook &look);
  // The day label of a row: the number (with today's mark) and, where it
  // fits, the month and weekday. listWidth decides the mobile layout; hover
  // is the pointer in the label's coordinates while it is over this date.
  static void paintDayLabel(QPainter &painter, const QSizeF &size, WallTime date, WallTime now,
                            double listWidth, bool isMobilePlatform, bool isRtl, std::optional<QPointF> hover,
                            const ScheduleListSettings &settings, const ScheduleLook &look);
};

} // namespace zarizo
