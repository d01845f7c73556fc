/*
 * Compares and hashes calendar themes, and resolves a theme to the values that are painted.
 * Equality and hash both go through themeKeys, so they cannot disagree about which fields count.
 * resolveCalendarTheme builds a default text style from the colour scheme and base text styles,
 * then puts the inherited theme's style over it and, for some texts, the caller's own style over
 * that. getTodayHighlightTextColor picks the colour for today's date from a highlight colour and a
 * theme.
 */
#include "components/calendar/style/calendar_theme_data.h"

#include <QHash>

namespace zarizo {
namespace {

// Every key but the brightness and the display-name style, in one place for
// equality and hash.
auto themeKeys(const ZarizoCalendarThemeData &d) {
  // A tuple of references into d, so it must not outlive the record. A new field belongs here, and
  // its type needs a hashOf overload, because qHash calls one for each key.
  return std::tie(d.backgroundColor, d.headerBackgroundColor, d.headerTextStyle, d.viewHeaderBackgroundColor,
                  d.viewHeaderDayTextStyle, d.viewHeaderDateTextStyle, d.cellBorderColor,
                  d.selectionBorderColor, d.todayHighlightColor, d.todayTextStyle, d.todayBackgroundColor,
                  d.activeDatesBackgroundColor, d.activeDatesTextStyle, d.leadingDatesBackgroundColor,
                  d.leadingDatesTextStyle, d.trailingDatesBackgroundColor, d.trailingDatesTextStyle,
                  d.blackoutDatesTextStyle, d.timeTextStyle, d.timeIndicatorTextStyle, d.allDayPanelColor,
                  d.agendaBackgroundColor, d.agendaDayTextStyle, d.agendaDateTextStyle,
                  d.weekNumberBackgroundColor, d.weekNumberTextStyle);
}

// Hashes the colour at 8 bits per channel. Colours that differ by less may share a hash, which is
// harmless since == still tells them apart.
std::size_t hashOf(const OptionalColor &c, std::size_t seed) {
  return c ? qHashMulti(seed, c->rgba64().toArgb32(), c->spec()) : ::qHash(0, seed);
}

// An unset style hashes 1 where an unset colour hashes 0, so the two kinds of empty key feed
// different values. Inside a set style, a missing colour hashes like a transparent black one; only
// == separates them.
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
  // Each key's hash becomes the seed for the next, so position matters: the same colour in two
  // different fields gives different results.
  std::apply([&](const auto &...key) { ((h = hashOf(key, h)), ...); }, themeKeys(data));
  return h;
}

std::size_t qHash(const ComponentThemeData &data, std::size_t seed) {
  // The calendar record's hash leaves out brightness, so this record's own brightness is mixed in
  // here.
  return qHashMulti(seed, static_cast<int>(data.brightness), zarizo::qHash(data.calendarThemeData));
}

namespace {

QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// Without a weight, the base style's own weight stays.
TextStyle styled(TextStyle base, const QColor &color, double size, std::optional<int> weight = std::nullopt) {
  base.color = color;
  base.fontSize = size;
  if (weight)
    base.fontWeight = *weight;
  return base;
}

// What the other style sets wins; a style without a colour keeps the one
// under it.
TextStyle over(const TextStyle &base, const std::optional<TextStyle> &other) {
  if (!other)
    return base;
  // The style is taken whole, not merged field by field. A style that sets only a colour still
  // replaces the base's size of 13 with its own fontSize, whatever that holds; colour alone falls
  // back.
  TextStyle out = *other;
  if (!out.color)
    out.color = base.color;
  return out;
}

} // namespace

// Later layers win: scheme defaults, then in.inherited, then the styles given directly in the
// inputs.
ZarizoCalendarThemeData resolveCalendarTheme(const CalendarThemeInputs &in) {
  const ZarizoCalendarThemeData &t = in.inherited;
  const ColorScheme &c = in.colors;
  ZarizoCalendarThemeData out;
  out.brightness = t.brightness;
  out.cellBorderColor = t.cellBorderColor.value_or(withOpacity(c.onSurface, 0.16));
  out.todayHighlightColor = t.todayHighlightColor.value_or(c.primary);
  out.selectionBorderColor = t.selectionBorderColor.value_or(c.primary);
  out.weekNumberBackgroundColor = t.weekNumberBackgroundColor.value_or(withOpacity(c.onSurface, 0.04));
  out.headerTextStyle =
      over(styled(in.bodyLarge, withOpacity(c.onSurface, 0.87), 18, 400), t.headerTextStyle);
  out.activeDatesTextStyle =
      over(styled(in.bodyMedium, withOpacity(c.onSurface, 0.87), 13), t.activeDatesTextStyle);
  out.leadingDatesTextStyle =
      over(styled(in.bodyMedium, withOpacity(c.onSurface, 0.54), 13), t.leadingDatesTextStyle);
  out.trailingDatesTextStyle =
      over(styled(in.bodyMedium, withOpacity(c.onSurface, 0.54), 13), t.trailingDatesTextStyle);
  // The inner call runs first, so a direct style without a colour takes the inherited one, and
  // c.onPrimary shows only if neither sets a colour.
  out.todayTextStyle =
      over(over(styled(in.bodyMedium, c.onPrimary, 13), t.todayTextStyle), in.todayTextStyle);
  out.timeTextStyle = over(
      over(styled(in.bodySmall, withOpacity(c.onSurface, 0.54), 10, 500), t.timeTextStyle), in.timeTextStyle);
  out.viewHeaderDateTextStyle =
      over(over(styled(in.bodyMedium, withOpacity(c.onSurface, 0.87), 15), t.viewHeaderDateTextStyle),
           in.viewHeaderDateTextStyle);
  out.viewHeaderDayTextStyle =
      over(over(styled(in.bodySmall, withOpacity(c.onSurface, 0.87), 11), t.viewHeaderDayTextStyle),
           in.viewHeaderDayTextStyle);
  out.displayNameTextStyle = over(styled(in.bodySmall, c.onSurface, 10, 500), t.displayNameTextStyle);
  out.weekNumberTextStyle =
      over(styled(in.bodyMedium, withOpacity(c.onSurface, 0.87), 13), t.weekNumberTextStyle);
  out.timeIndicatorTextStyle = over(styled(in.bodySmall, c.primary, 10, 500), t.timeIndicatorTextStyle);
  // Every background is clear whatever the inherited record says.
  const QColor clear(Qt::transparent);
  // These are set to a transparent colour rather than left empty, so a reader finds a value in
  // them. weekNumberBackgroundColor is not in this chain and keeps what was resolved above.
  out.backgroundColor = out.headerBackgroundColor = out.viewHeaderBackgroundColor =
      out.agendaBackgroundColor = out.allDayPanelColor = out.activeDatesBackgroundColor =
          out.leadingDatesBackgroundColor = out.trailingDatesBackgroundColor = out.todayBackgroundColor =
              clear;
  // No agenda or blackout styles.
  out.agendaDayTextStyle.reset();
  out.agendaDateTextStyle.reset();
  out.blackoutDatesTextStyle.reset();
  return out;
}

QColor getTodayHighlightTextColor(const QColor &color, const ZarizoCalendarThemeData &theme) {
  // rgba() is 0 only when red, green, blue and alpha are all 0, as in Qt::transparent; a
  // transparent white does not match. Without a today style that has a colour, the clear colour is
  // returned as it is.
  if (color.rgba() == 0 && theme.todayTextStyle && theme.todayTextStyle->color)
    return *theme.todayTextStyle->color;
  return color;
}

} // namespace zarizo
