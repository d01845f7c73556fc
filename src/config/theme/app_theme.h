#pragma once

#include "config/theme/text_style.h"

#include <QColor>
#include <QString>

class QPalette;

namespace zarizo {

enum class Brightness { light, dark };

// Every colour role of the application's scheme. Several roles carry a grey
// scale rather than their usual meaning (shadow, scrim, inverseSurface,
// onInverseSurface, inversePrimary, surfaceTint); screens read them by name.
struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
  QColor primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer, errorContainer, onErrorContainer;
  QColor onSurfaceVariant, outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface;
  QColor inversePrimary, surfaceTint, background, onBackground, surfaceVariant;

  bool operator==(const ColorScheme &) const = default;
};

struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

// Component defaults. Plain values; the style sheet and the application's own
// painted controls read them.
struct AppBarThemeData {
  QColor background;
  double elevation = 0;
  double scrolledUnderElevation = 0;
  double bottomBorderWidth = 0.5;
  QColor bottomBorderColor;
  bool centerTitle = false;
  double titleSpacing = 20;
  double toolbarHeight = 53;
  TextStyle titleTextStyle;
};

struct ListTileThemeData {
  bool dense = true;
  double radius = 6;
  QColor selectedColor;
  TextStyle titleTextStyle;
  double horizontalTitleGap = 8;
  double minLeadingWidth = 0;
  double minVerticalPadding = 0;
  int verticalDensity = -4;
  bool clickCursor = true;
};

struct IconThemeData {
  double size = 24;
  QColor color;
};

struct ButtonThemeData {
  std::optional<QColor> background;
  std::optional<QColor> foreground;
  std::optional<QColor> overlay; // hover and press
  double radius = 0;
  double elevation = 0;
  std::optional<TextStyle> textStyle;
  bool compact = true;
  bool shrinkTapTarget = true;
};

struct CardThemeData {
  QColor color;
  double elevation = 0;
  double margin = 0;
  double radius = 12;
  bool clipContent = true;
};

struct InputThemeData {
  bool filled = true;
  QColor fillColor;
  double radius = 12;
  bool visibleBorder = false;
  TextStyle labelStyle;
};

struct DropdownMenuThemeData {
  TextStyle textStyle;
  QColor menuBackground;
  bool fieldDense = true;
  QColor fieldFill;
  double fieldRadius = 8;
};

struct TabBarThemeData {
  QColor indicatorColor;
  bool indicatorAsWideAsLabel = true;
  bool divider = false;
  QColor labelColor;
  TextStyle labelStyle;
  bool hoverOverlay = false;
  bool centered = true;
};

struct ChipThemeData {
  QColor background, disabledBackground, selectedColor;
  double elevation = 0;
  bool shadows = false;
  double radius = 12;
  TextStyle labelStyle;
};

struct FloatingActionButtonThemeData {
  QColor background, foreground;
  bool fullyRounded = true;
  double iconSize = 24;
};

struct SwitchThemeData {
  QColor thumbSelected, thumbUnselected, trackSelected, trackUnselected;
};

struct DialogThemeData {
  QColor background;
  bool surfaceTint = false;
  double radius = 12;
  TextStyle titleTextStyle, contentTextStyle;
};

struct TooltipThemeData {
  QColor background;
  double radius = 4;
  TextStyle textStyle;
  double verticalOffset = 16;
};

struct MenuThemeData {
  QColor background;
  QColor shadowColor;
  double radius = 6;
  bool compact = true;
  double itemMinWidth = 200;
  QColor itemHoverOverlay;
};

struct TextSelectionThemeData {
  QColor cursorColor, handleColor, selectionColor;
};

struct ProgressIndicatorThemeData {
  double strokeWidth = 2;
  bool roundedTrackCorners = true;
};

// A complete theme for one brightness. Immutable once built.
struct ThemeData {
  Brightness brightness = Brightness::light;
  QColor seedColor;
  ColorScheme colorScheme;
  TextTheme textTheme;
  QColor scaffoldBackgroundColor;
  AppBarThemeData appBarTheme;
  ListTileThemeData listTileTheme;
  IconThemeData iconTheme;
  ButtonThemeData iconButtonTheme, outlinedButtonTheme, elevatedButtonTheme, textButtonTheme;
  CardThemeData cardTheme;
  InputThemeData inputDecorationTheme;
  DropdownMenuThemeData dropdownMenuTheme;
  TabBarThemeData tabBarTheme;
  ChipThemeData chipTheme;
  FloatingActionButtonThemeData floatingActionButtonTheme;
  SwitchThemeData switchTheme;
  bool compactToggles = true; // checkbox and radio
  DialogThemeData dialogTheme;
  TooltipThemeData tooltipTheme;
  MenuThemeData menuTheme;
  TextSelectionThemeData textSelectionTheme;
  ProgressIndicatorThemeData progressIndicatorTheme;

  // The palette that plain Qt widgets paint with.
  QPalette palette() const;
  // The application style sheet of the component defaults. Widgets opt into
  // the non-standard roles with the dynamic property "zarizoRole" (push
  // buttons "outlined", "text", "fab", "chip"; check boxes "switch"; plain
  // text edits "bareText"). downArrowImage is the file of the drop-down
  // chevron, when there is one.
  QString styleSheet(const QString &downArrowImage = {}) const;
};

class AppTheme {
public:
  explicit AppTheme(Brightness brightness) : brightness_(brightness) {}
  Brightness brightness() const { return brightness_; }
  ThemeData getThemeData() const;

  static ColorScheme colorSchemeFor(Brightness brightness);
  static TextTheme textTheme();

private:
  Brightness brightness_;
};

} // namespace zarizo
