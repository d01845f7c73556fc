#include "components/calendar/style/calendar_theme_data.h"

#include <QHash>

namespace zarizo {
namespace {

// Every key but the brightness and the display-name style, in one place for
// equality and hash.
auto themeKeys(const ZarizoCalendarThemeData &d) {
  return std::tie(d.backgroundColor, d.headerBackgroundColor, d.headerTextStyle, d.viewHeaderBackgroundColor,
                  d.viewHeaderDayTextStyle, d.viewHeaderDateTextStyle, d.cellBorderColor,
                  d.selectionBorderColor, d.todayHighlightColor, d.todayTextStyle, d.todayBackgroundColor,
                  d.activeDatesBackgroundColor, d.activeDatesTextStyle, d.leadingDatesBackgroundColor,
                  d.leadingDatesTextStyle, d.trailingDatesBackgroundColor, d.trailingDatesTextStyle,
                  d.blackoutDatesTextStyle, d.timeTextStyle, d.timeIndicatorTextStyle, d.allDayPanelColor,
                  d.agendaBackgroundColor, d.agendaDayTextStyle, d.agendaDateTextStyle,
                  d.weekNumberBackgroundColor, d.weekNumberTextStyle);
}

std::size_t hashOf(const OptionalColor &c, std::size_t seed) {
  return c ? qHashMulti(seed, c->rgba64().toArgb32(), c->spec()) : ::qHash(0, seed);
}

std::size_t hashOf(const OptionalTextStyle &s, std::size_t seed) {
  if (!s)
    return ::qHash(1, seed);
  return qHashMulti(seed, s->fontSize, s->fontWeight, s->height, s->fontFamily, s->letterSpacing,
                    s->color ? s->color->rgba() : 0u, s->italic, s->underline, s->lineThrough);
}

} // namespace

bool operator==(const ZarizoCalendarThemeData &a, const ZarizoCalendarThemeData &b) {
  return &a == &b || themeKeys(a) == themeKeys(b);
}

std::size_t qHash(const ZarizoCalendarThemeData &data, std::size_t seed) {
  std::size_t h = seed;
  std::apply([&](const auto &...key) { ((h = hashOf(key, h)), ...); }, themeKeys(data));
  return h;
}

std::size_t qHash(const ComponentThemeData &data, std::size_t seed) {
  return qHashMulti(seed, static_cast<int>(data.brightness), zarizo::qHash(data.calendarThemeData));
}

QColor getTodayHighlightTextColor(const QColor &color, const ZarizoCalendarThemeData &theme) {
  if (color.rgba() == 0 && theme.todayTextStyle && theme.todayTextStyle->color)
    return *theme.todayTextStyle->color;
  return color;
}

} // namespace zarizo
