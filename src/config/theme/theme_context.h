#pragma once

#include "config/theme/app_theme.h"

#include <QSize>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace zarizo {

enum class ThemeMode { system, light, dark };

namespace ThemeModeX {
// "system", "light", "dark" (the stored names).
QString name(ThemeMode mode);
std::optional<ThemeMode> fromName(const QString &name);
} // namespace ThemeModeX

// Application-wide UI state read by every screen. Main thread only.
namespace Utils {
ThemeMode themeMode();
// Re-applies the palette and style sheet when the effective brightness
// changes (after ThemeContext::install).
void setThemeMode(ThemeMode mode);
const ThemeData &lightTheme();
const ThemeData &darkTheme();

// The main window's content: the root that window metrics are read from and
// over which popups and toasts are laid. Null until the application sets it,
// and again once that widget is destroyed.
QWidget *mainContext();
void setMainContext(QWidget *widget);
} // namespace Utils

// Which theme, colour, text style and window size apply, from anywhere. The
// theme never depends on where the question is asked; window metrics come
// from the main context while it exists, else from the widget passed in.
class ThemeContext {
public:
  // Installs the application font substitutes, the palette and the style
  // sheet on the running QApplication, and keeps them following the theme
  // mode and the desktop's dark preference.
  static void install();
  static bool isInstalled();
  // Calls fn (on context's thread) whenever the effective theme or the text
  // size changes.
  static void onChanged(QObject *context, std::function<void()> fn);

  // The desktop's preference as last seen. Tests pin it with the override.
  static Brightness platformBrightness();
  static void setPlatformBrightnessOverride(std::optional<Brightness> brightness);

  static bool isDarkMode();
  static Brightness brightness() { return isDarkMode() ? Brightness::dark : Brightness::light; }
  static const ThemeData &theme();
  static const ColorScheme &colorScheme() { return theme().colorScheme; }
  static const TextTheme &textTheme() { return theme().textTheme; }
  static const AppBarThemeData &appBarTheme() { return theme().appBarTheme; }

  static QColor primary() { return colorScheme().primary; }
  static QColor onPrimary() { return colorScheme().onPrimary; }
  static QColor inversePrimary() { return colorScheme().inversePrimary; }
  static QColor secondary() { return colorScheme().secondary; }
  static QColor onSecondary() { return colorScheme().onSecondary; }
  static QColor secondaryContainer() { return colorScheme().secondaryContainer; }
  static QColor tertiary() { return colorScheme().tertiary; }
  static QColor onTertiary() { return colorScheme().onTertiary; }
  static QColor tertiaryContainer() { return colorScheme().tertiaryContainer; }
  static QColor error() { return colorScheme().error; }
  static QColor onError() { return colorScheme().onError; }
  static QColor surface() { return colorScheme().surface; }
  static QColor onSurface() { return colorScheme().onSurface; }
  static QColor surfaceVariant() { return colorScheme().surfaceVariant; }
  static QColor onSurfaceVariant() { return colorScheme().onSurfaceVariant; }
  static QColor inverseSurface() { return colorScheme().inverseSurface; }
  static QColor onInverseSurface() { return colorScheme().onInverseSurface; }
  static QColor surfaceTint() { return colorScheme().surfaceTint; }
  static QColor background() { return colorScheme().background; }
  static QColor onBackground() { return colorScheme().onBackground; }
  static QColor outline() { return colorScheme().outline; }
  static QColor outlineVariant() { return colorScheme().outlineVariant; }
  static QColor scrim() { return colorScheme().scrim; }
  static QColor shadow() { return colorScheme().shadow; }

  static const TextStyle &displayMedium() { return textTheme().displayMedium; }
  static const TextStyle &headlineMedium() { return textTheme().headlineMedium; }
  static const TextStyle &headlineSmall() { return textTheme().headlineSmall; }
  static const TextStyle &titleLarge() { return textTheme().titleLarge; }
  static const TextStyle &titleMedium() { return textTheme().titleMedium; }
  static const TextStyle &titleSmall() { return textTheme().titleSmall; }
  static const TextStyle &bodyLarge() { return textTheme().bodyLarge; }
  static const TextStyle &bodyMedium() { return textTheme().bodyMedium; }
  static const TextStyle &bodySmall() { return textTheme().bodySmall; }
  static const TextStyle &labelLarge() { return textTheme().labelLarge; }
  static const TextStyle &labelMedium() { return textTheme().labelMedium; }
  static const TextStyle &labelSmall() { return textTheme().labelSmall; }

  // The main context while it exists, else from.
  static QWidget *context(QWidget *from = nullptr);
  // Size of the context widget (the main window's content).
  static QSize size(QWidget *from = nullptr);
  static int width(QWidget *from = nullptr) { return size(from).width(); }
  static int height(QWidget *from = nullptr) { return size(from).height(); }
  static double devicePixelRatio(QWidget *from = nullptr);
  // Size of the top-level window that holds the context.
  static QSize screenSize(QWidget *from = nullptr);
  // How much larger than nominal the user wants text (1 = as designed);
  // every text style's font follows it.
  static double textScaler();
  static void setTextScaler(double factor);
  // The window zoom as it reaches type: text styles grow by it on top of
  // the text size (set by the application root's zoom).
  static double typeZoom();
  static void setTypeZoom(double factor);
  // What a text style's nominal size is multiplied by.
  static double fontScale() { return textScaler() * typeZoom(); }
  static bool isNarrowScaffold(QWidget *from = nullptr) { return isNarrowWidth(width(from)); }
  static bool isNarrowWidth(double width) { return width <= 900; }
  // A text-field padding that grows half as fast as the text does.
  static double textFieldPadding(double x) { return textFieldPadding(x, textScaler()); }
  static double textFieldPadding(double x, double textScale) { return x - (x - x * textScale) / 2; }

  // Re-applies palette and style sheet now (after a change of the inputs).
  static void apply();
};

// A colour a widget keeps to draw with later: a role of the theme, read at
// each use so that it follows a change of theme, or a fixed colour.
class ThemedColor {
public:
  using Role = QColor (*)();
  ThemedColor(Role role) : role_(role) {}
  ThemedColor(const QColor &fixed) : fixed_(fixed) {}
  ThemedColor(Qt::GlobalColor fixed) : fixed_(fixed) {}
  QColor color() const { return role_ ? role_() : fixed_; }

private:
  Role role_ = nullptr;
  QColor fixed_;
};

} // namespace zarizo
