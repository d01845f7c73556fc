#pragma once

#include "config/theme/app_theme.h"
#include "config/theme/text_style.h"

#include <QColor>

#include <cstddef>
#include <optional>

namespace zarizo {

using OptionalColor = std::optional<QColor>;
using OptionalTextStyle = std::optional<TextStyle>;

// The calendar's colours and text styles. A record built for a brightness
// holds only that brightness; the component fills the other keys from the
// application theme.
struct ZarizoCalendarThemeData {
  Brightness brightness = Brightness::light;
  OptionalColor backgroundColor;
  OptionalColor headerBackgroundColor;
  OptionalTextStyle headerTextStyle;
  OptionalColor viewHeaderBackgroundColor;
  OptionalTextStyle viewHeaderDayTextStyle;
  OptionalTextStyle viewHeaderDateTextStyle;
  OptionalColor cellBorderColor;
  OptionalColor selectionBorderColor;
  OptionalColor todayHighlightColor;
  OptionalTextStyle todayTextStyle;
  OptionalColor todayBackgroundColor;
  OptionalColor activeDatesBackgroundColor;
  OptionalTextStyle activeDatesTextStyle;
  OptionalColor leadingDatesBackgroundColor;
  OptionalTextStyle leadingDatesTextStyle;
  OptionalColor trailingDatesBackgroundColor;
  OptionalTextStyle trailingDatesTextStyle;
  OptionalTextStyle blackoutDatesTextStyle;
  OptionalTextStyle timeTextStyle;
  OptionalTextStyle timeIndicatorTextStyle;
  OptionalColor allDayPanelColor;
  OptionalColor agendaBackgroundColor;
  OptionalTextStyle agendaDayTextStyle;
  OptionalTextStyle agendaDateTextStyle;
  OptionalColor weekNumberBackgroundColor;
  OptionalTextStyle weekNumberTextStyle;
  OptionalTextStyle displayNameTextStyle;

  static ZarizoCalendarThemeData forBrightness(Brightness b) {
    ZarizoCalendarThemeData data;
    data.brightness = b;
    return data;
  }

  // The brightness and the display-name style (grouped views never show)
  // take no part.
  friend bool operator==(const ZarizoCalendarThemeData &a, const ZarizoCalendarThemeData &b);
};
std::size_t qHash(const ZarizoCalendarThemeData &data, std::size_t seed = 0);

// The theme container: a brightness and the calendar's record for it.
struct ComponentThemeData {
  Brightness brightness = Brightness::light;
  ZarizoCalendarThemeData calendarThemeData;

  static ComponentThemeData forBrightness(Brightness b) {
    return ComponentThemeData{b, ZarizoCalendarThemeData::forBrightness(b)};
  }
  static ComponentThemeData light() { return forBrightness(Brightness::light); }
  static ComponentThemeData dark() { return forBrightness(Brightness::dark); }
  friend bool operator==(const ComponentThemeData &, const ComponentThemeData &) = default;
};
std::size_t qHash(const ComponentThemeData &data, std::size_t seed = 0);

// No theme is ever placed above the calendar: the record follows the
// application theme's brightness.
inline ZarizoCalendarThemeData calendarThemeOf(Brightness applicationBrightness) {
  return ComponentThemeData::forBrightness(applicationBrightness).calendarThemeData;
}

// The calendar's theme as the component resolves it from the inherited
// record and the application's colours and body styles: borders, today and
// selection colours fall back to the scheme; every text style starts from
// a body style and takes what the inherited record (and then the
// component's own style) sets; every background is transparent.
struct CalendarThemeInputs {
  ZarizoCalendarThemeData inherited;
  ColorScheme colors;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  // The component's todayTextStyle, the time style of its time-grid
  // settings and the date and day styles of its view-header style.
  std::optional<TextStyle> todayTextStyle, timeTextStyle, viewHeaderDateTextStyle, viewHeaderDayTextStyle;
};
ZarizoCalendarThemeData resolveCalendarTheme(const CalendarThemeInputs &in);

// The colour, or the theme's today text colour when it is fully transparent.
QColor getTodayHighlightTextColor(const QColor &color, const ZarizoCalendarThemeData &theme);

} // namespace zarizo
