// Equality and defaults of the calendar's theme and settings records.
#include "components/calendar/style/calendar_settings.h"
#include "components/calendar/style/calendar_theme_data.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(CalendarThemeTest, BrightnessAndDisplayNameTakeNoPart) {
  const ZarizoCalendarThemeData dark = calendarThemeOf(Brightness::dark);
  EXPECT_EQ(dark.brightness, Brightness::dark);
  EXPECT_FALSE(dark.cellBorderColor.has_value());
  EXPECT_FALSE(dark.timeTextStyle.has_value());
  ZarizoCalendarThemeData light = calendarThemeOf(Brightness::light);
  EXPECT_EQ(light, dark);
  // Equal records must hash alike, so a field left out of the comparison has to be left out of
  // qHash as well. Code that compares records does not notice a change of brightness or
  // displayNameTextStyle alone.
  EXPECT_EQ(qHash(light), qHash(dark));
  light.displayNameTextStyle = TextStyle{.fontSize = 30};
  EXPECT_EQ(light, dark);
  EXPECT_EQ(qHash(light), qHash(dark));
  light.cellBorderColor = QColor(Qt::red);
  EXPECT_NE(light, dark);
  ZarizoCalendarThemeData styled = dark;
  styled.todayTextStyle = TextStyle{.fontSize = 12};
  EXPECT_NE(styled, dark);
  EXPECT_EQ(ComponentThemeData::dark(), ComponentThemeData::dark());
  EXPECT_NE(ComponentThemeData::dark(), ComponentThemeData::light());
}

TEST(CalendarThemeTest, TodayHighlightFallsBackOnTransparent) {
  ZarizoCalendarThemeData theme;
  theme.todayTextStyle = TextStyle{.color = QColor(Qt::blue)};
  // An alpha of 0 counts as no highlight colour, and the text takes the colour of the theme's
  // todayTextStyle instead. An opaque colour wins over the theme.
  EXPECT_EQ(getTodayHighlightTextColor(QColor(0, 0, 0, 0), theme), QColor(Qt::blue));
  EXPECT_EQ(getTodayHighlightTextColor(QColor(Qt::red), theme), QColor(Qt::red));
}

TEST(CalendarThemeTest, ResolvedFromTheSchemeTheInheritedRecordAndTheComponent) {
  // The sources get values that can be told apart, so a result shows where it came from. For text
  // styles the component's own comes first, then the inherited record, and the scheme and base
  // styles fill in what is missing.
  CalendarThemeInputs in;
  in.colors.onSurface = QColor(10, 20, 30);
  in.colors.primary = QColor(100, 50, 200);
  in.colors.onPrimary = Qt::white;
  in.bodySmall.fontFamily = QStringLiteral("Small");
  in.bodyMedium.fontFamily = QStringLiteral("Medium");
  in.inherited.allDayPanelColor = QColor(Qt::red);
  in.inherited.cellBorderColor = QColor(Qt::green);
  // Styles merge field by field: the size of 12 survives, and the missing colour is filled in from
  // onSurface at 54 %.
  in.inherited.timeTextStyle = TextStyle{.fontSize = 12}; // no colour of its own
  in.todayTextStyle = TextStyle{.fontSize = 20, .color = QColor(Qt::yellow)};
  in.viewHeaderDayTextStyle = TextStyle{.fontSize = 9, .color = QColor(Qt::cyan)};
  const ZarizoCalendarThemeData t = resolveCalendarTheme(in);
  EXPECT_EQ(t.cellBorderColor, QColor(Qt::green));
  EXPECT_EQ(t.todayHighlightColor, in.colors.primary);
  EXPECT_EQ(t.selectionBorderColor, in.colors.primary);
  EXPECT_EQ(t.allDayPanelColor, QColor(Qt::transparent)); // backgrounds always clear
  EXPECT_EQ(t.todayTextStyle->color, QColor(Qt::yellow)); // the component's style wins
  EXPECT_EQ(t.todayTextStyle->fontSize, 20);
  EXPECT_EQ(t.timeTextStyle->fontSize, 12);
  QColor faded = in.colors.onSurface;
  faded.setAlphaF(0.54f);
  EXPECT_EQ(t.timeTextStyle->color, faded); // the colour under it stays
  EXPECT_EQ(t.viewHeaderDayTextStyle->fontSize, 9);
  // No input gives a style for the date, so 15 is the resolver's own default, and the family comes
  // from bodyMedium.
  EXPECT_EQ(t.viewHeaderDateTextStyle->fontSize, 15);
  EXPECT_EQ(t.viewHeaderDateTextStyle->fontFamily, QStringLiteral("Medium"));
  EXPECT_EQ(t.timeIndicatorTextStyle->color, in.colors.primary);
  EXPECT_FALSE(t.agendaDateTextStyle);
  // Without an inherited border: on-surface at 16 %.
  CalendarThemeInputs bare;
  bare.colors.onSurface = QColor(10, 20, 30);
  QColor border = bare.colors.onSurface;
  border.setAlphaF(0.16f);
  EXPECT_EQ(resolveCalendarTheme(bare).cellBorderColor, border);
}

TEST(CalendarSettingsTest, DefaultsAndEquality) {
  const TimeGridSettings defaults;
  EXPECT_EQ(defaults.timeIntervalMinutes, 60);
  EXPECT_EQ(defaults.timeIntervalHeight, 40);
  EXPECT_EQ(defaults.dayFormat, QStringLiteral("EE"));
  TimeGridSettings ruler = defaults;
  ruler.timeRulerSize = 52;
  EXPECT_NE(ruler, defaults);
  TimeGridSettings unread = defaults;
  // This field takes no part in the comparison, so changing it alone leaves two settings equal,
  // whereas the ruler size above makes them differ.
  unread.visibleResourceCount = 3;
  EXPECT_EQ(unread, defaults);

  ScheduleMonthLabelSettings a;
  ScheduleMonthLabelSettings b;
  // The callback is left out of the comparison too: a record with one equals a record without, and
  // b differs from a only once its height changes.
  b.dateCallback = [](WallTime) {};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.backgroundColor, QColor(0x11, 0xB2, 0xC7));
  b.height = 4;
  EXPECT_NE(a, b);

  const ItemDragSettings drag;
  EXPECT_TRUE(drag.allowNavigation);
  EXPECT_EQ(drag.indicatorTimeFormat, QStringLiteral("h:mm a"));
  EXPECT_EQ(drag.autoNavigateDelayMs, 1000);
  EXPECT_EQ(ScheduleListSettings().appointmentItemHeight, 46);
  EXPECT_EQ(MonthGridSettings().numberOfWeeksInView, 6);
}

} // namespace
} // namespace zarizo
