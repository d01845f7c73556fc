#include "config/theme/app_theme.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

struct RoleCase {
  const char *role;
  QColor ColorScheme::*member;
  QRgb light;
  QRgb dark;
};

const RoleCase kRoles[] = {
    {"primary", &ColorScheme::primary, 0x4DC1F7, 0x40BBED},
    {"onPrimary", &ColorScheme::onPrimary, 0xFFFFFF, 0xFFFFFF},
    {"secondary", &ColorScheme::secondary, 0x5856D6, 0x5E5CE6},
    {"onSecondary", &ColorScheme::onSecondary, 0xFFFFFF, 0xFFFFFF},
    {"error", &ColorScheme::error, 0xF91C4A, 0xF22B54},
    {"onError", &ColorScheme::onError, 0xFFFFFF, 0xFFFFFF},
    {"surface", &ColorScheme::surface, 0xF3F3F5, 0x232325},
    {"onSurface", &ColorScheme::onSurface, 0x000000, 0xFFFFFF},
    {"primaryContainer", &ColorScheme::primaryContainer, 0xCAEEFF, 0xCAEEFF},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 0x11598C, 0x093553},
    {"secondaryContainer", &ColorScheme::secondaryContainer, 0xD8D7FA, 0xD8D7FA},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, 0x1B1B47, 0x16163D},
    {"tertiary", &ColorScheme::tertiary, 0x6A698F, 0x7A79A0},
    {"onTertiary", &ColorScheme::onTertiary, 0xFFFFFF, 0xFFFFFF},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer, 0xD6DAF8, 0xD6DAF8},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, 0x1B1A2C, 0x191825},
    {"errorContainer", &ColorScheme::errorContainer, 0xFFE5EA, 0xFFE5EA},
    {"onErrorContainer", &ColorScheme::onErrorContainer, 0x550918, 0x410B16},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, 0x000000, 0xFFFFFF},
    {"outline", &ColorScheme::outline, 0xEBEBED, 0x2C2C2E},
    {"outlineVariant", &ColorScheme::outlineVariant, 0x2C2C2E, 0xEBEBF0},
    {"shadow", &ColorScheme::shadow, 0x3A3A3C, 0xDBDBE0},
    {"scrim", &ColorScheme::scrim, 0xDBDBDD, 0x3A3A3C},
    {"inverseSurface", &ColorScheme::inverseSurface, 0x636365, 0x8E8E93},
    {"onInverseSurface", &ColorScheme::onInverseSurface, 0x48484A, 0xBDBDC2},
    {"inversePrimary", &ColorScheme::inversePrimary, 0xBDBDC0, 0x48484A},
    {"surfaceTint", &ColorScheme::surfaceTint, 0x8E8E91, 0x636366},
    {"background", &ColorScheme::background, 0xFFFFFF, 0x1E1E1E},
    {"onBackground", &ColorScheme::onBackground, 0x000000, 0xFFFFFF},
    {"surfaceVariant", &ColorScheme::surfaceVariant, 0xDCDCDE, 0x39393A},
};

TEST(AppTheme, ColorRolesOfBothBrightnesses) {
  const ColorScheme light = AppTheme(Brightness::light).getThemeData().colorScheme;
  const ColorScheme dark = AppTheme(Brightness::dark).getThemeData().colorScheme;
  for (const RoleCase &c : kRoles) {
    EXPECT_EQ((light.*c.member).rgba(), 0xFF000000u | c.light) << c.role << " light";
    EXPECT_EQ((dark.*c.member).rgba(), 0xFF000000u | c.dark) << c.role << " dark";
  }
}

struct ScaleCase {
  const char *name;
  TextStyle TextTheme::*member;
  double size;
  int weight;
  double lineHeight;
  bool suit;
};

const ScaleCase kScale[] = {
    {"displayLarge", &TextTheme::displayLarge, 44, 700, 56, true},
    {"displayMedium", &TextTheme::displayMedium, 36, 700, 46, true},
    {"displaySmall", &TextTheme::displaySmall, 30, 700, 38, true},
    {"headlineLarge", &TextTheme::headlineLarge, 28, 700, 36, true},
    {"headlineMedium", &TextTheme::headlineMedium, 24, 700, 30, true},
    {"headlineSmall", &TextTheme::headlineSmall, 22, 700, 28, true},
    {"titleLarge", &TextTheme::titleLarge, 20, 400, 26, false},
    {"titleMedium", &TextTheme::titleMedium, 16, 400, 20, false},
    {"titleSmall", &TextTheme::titleSmall, 14, 400, 18, false},
    {"bodyLarge", &TextTheme::bodyLarge, 12, 400, 14, false},
    {"bodyMedium", &TextTheme::bodyMedium, 11, 400, 14, false},
    {"bodySmall", &TextTheme::bodySmall, 10, 400, 12, false},
    {"labelLarge", &TextTheme::labelLarge, 13, 400, 16, false},
    {"labelMedium", &TextTheme::labelMedium, 11, 400, 14, false},
    {"labelSmall", &TextTheme::labelSmall, 10, 400, 12, false},
};

TEST(AppTheme, TypeScale) {
  const TextTheme theme = AppTheme(Brightness::light).getThemeData().textTheme;
  for (const ScaleCase &c : kScale) {
    const TextStyle &s = theme.*c.member;
    EXPECT_EQ(s.fontSize, c.size) << c.name;
    EXPECT_EQ(s.fontWeight, c.weight) << c.name;
    EXPECT_NEAR(s.lineHeightPx(), c.lineHeight, 1e-9) << c.name;
    EXPECT_EQ(s.fontFamily, c.suit ? QStringLiteral("Suit") : QString()) << c.name;
    EXPECT_EQ(s.letterSpacing, c.suit ? 0.0 : -0.3) << c.name;
  }
}

TEST(AppTheme, ComponentDefaultsFollowTheRoles) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const ThemeData d = AppTheme(b).getThemeData();
    const ColorScheme &c = d.colorScheme;
    EXPECT_EQ(d.scaffoldBackgroundColor, c.background);
    EXPECT_EQ(d.appBarTheme.toolbarHeight, 53);
    EXPECT_EQ(d.appBarTheme.titleSpacing, 20);
    EXPECT_EQ(d.appBarTheme.bottomBorderColor.rgb(), c.onBackground.rgb());
    EXPECT_NEAR(d.appBarTheme.bottomBorderColor.alphaF(), 0.25, 0.01);
    EXPECT_EQ(d.appBarTheme.titleTextStyle.fontFamily, QStringLiteral("Suit"));
    EXPECT_EQ(d.cardTheme.color, c.primaryContainer);
    EXPECT_EQ(d.switchTheme.thumbSelected, c.onPrimary);
    EXPECT_EQ(d.switchTheme.thumbUnselected, c.surfaceTint);
    EXPECT_EQ(d.switchTheme.trackSelected, c.primary);
    EXPECT_EQ(d.switchTheme.trackUnselected, c.inversePrimary);
    EXPECT_EQ(d.dialogTheme.background, c.surfaceVariant);
    EXPECT_EQ(d.menuTheme.background, c.scrim);
    EXPECT_EQ(d.menuTheme.itemMinWidth, 200);
    EXPECT_EQ(d.floatingActionButtonTheme.background, c.secondary);
    EXPECT_NEAR(d.textSelectionTheme.selectionColor.alphaF(), 0.4, 0.01);
    EXPECT_EQ(d.tabBarTheme.labelStyle.fontSize, 14); // the toolkit's, not ours
    const QPalette p = d.palette();
    EXPECT_EQ(p.color(QPalette::Window), c.background);
    EXPECT_EQ(p.color(QPalette::WindowText), c.onBackground);
    EXPECT_EQ(p.color(QPalette::Base), c.surface);
    EXPECT_EQ(p.color(QPalette::ToolTipBase), c.surfaceVariant);
    const QString sheet = d.styleSheet();
    EXPECT_TRUE(sheet.contains(c.primaryContainer.name())) << "drop-down fields";
    EXPECT_TRUE(sheet.contains(QStringLiteral("min-width:200px"))) << "menu items";
    // A rule without a type is tested against every widget polished.
    for (const QString &rule : sheet.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      EXPECT_FALSE(rule.startsWith(QLatin1Char('*')) || rule.contains(QStringLiteral(", *")))
          << rule.toStdString();
  }
}

TEST(TextStyleX, AppFontBoldColorUnderline) {
  TextStyle medium;
  medium.fontWeight = 500;
  medium.letterSpacing = -0.3;
  const TextStyle app = medium.appFont();
  EXPECT_EQ(app.fontFamily, QStringLiteral("Suit"));
  EXPECT_EQ(app.letterSpacing, 0);
  EXPECT_EQ(app.fontWeight, 600);
  TextStyle regular;
  EXPECT_EQ(regular.appFont().fontWeight, 400);
  EXPECT_EQ(app.textBold().fontWeight, 900);
  EXPECT_EQ(regular.textBold().fontWeight, 700);
  EXPECT_EQ(regular.textColor(Qt::red).color, QColor(Qt::red));
  EXPECT_TRUE(regular.textUnderline().underline);
  const QFont font = AppTheme::textTheme().bodyLarge.toFont();
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_EQ(font.weight(), QFont::Normal);
}

class ThemeContextTest : public ::testing::Test {
protected:
  void TearDown() override {
    Utils::setThemeMode(ThemeMode::system);
    ThemeContext::setPlatformBrightnessOverride(std::nullopt);
    ThemeContext::setTextScaler(1.0);
    Utils::setMainContext(nullptr);
  }
};

TEST_F(ThemeContextTest, DarkModeFollowsPlatformOnlyInSystemMode) {
  const struct {
    ThemeMode mode;
    Brightness platform;
    bool dark;
  } cases[] = {
      {ThemeMode::system, Brightness::dark, true},
      {ThemeMode::system, Brightness::light, false},
      {ThemeMode::light, Brightness::dark, false},
      {ThemeMode::dark, Brightness::light, true},
  };
  for (const auto &c : cases) {
    Utils::setThemeMode(c.mode);
    ThemeContext::setPlatformBrightnessOverride(c.platform);
    EXPECT_EQ(ThemeContext::isDarkMode(), c.dark);
    EXPECT_EQ(&ThemeContext::theme(), c.dark ? &Utils::darkTheme() : &Utils::lightTheme());
    EXPECT_EQ(ThemeContext::primary(), ThemeContext::theme().colorScheme.primary);
  }
}

TEST_F(ThemeContextTest, ListenersHearBrightnessChangesOnly) {
  QObject owner;
  int calls = 0;
  ThemeContext::setPlatformBrightnessOverride(Brightness::light);
  ThemeContext::onChanged(&owner, [&] { ++calls; });
  Utils::setThemeMode(ThemeMode::light); // same brightness
  EXPECT_EQ(calls, 0);
  Utils::setThemeMode(ThemeMode::dark);
  EXPECT_EQ(calls, 1);
  ThemeContext::setPlatformBrightnessOverride(Brightness::dark); // mode is not system
  EXPECT_EQ(calls, 1);
}

TEST_F(ThemeContextTest, MetricsComeFromTheMainContextWhileItExists) {
  QWidget root;
  root.resize(1200, 800);
  QWidget popup;
  popup.resize(300, 200);
  EXPECT_EQ(ThemeContext::width(&popup), 300);
  Utils::setMainContext(&root);
  EXPECT_EQ(ThemeContext::width(&popup), 1200);
  EXPECT_EQ(ThemeContext::height(&popup), 800);
  {
    QWidget gone;
    Utils::setMainContext(&gone);
  }
  EXPECT_EQ(Utils::mainContext(), nullptr);
  EXPECT_EQ(ThemeContext::width(&popup), 300);
}

TEST_F(ThemeContextTest, NarrowScaffoldAndTextFieldPadding) {
  EXPECT_TRUE(ThemeContext::isNarrowWidth(900));
  EXPECT_FALSE(ThemeContext::isNarrowWidth(900.5));
  EXPECT_DOUBLE_EQ(ThemeContext::textFieldPadding(16), 16);
  ThemeContext::setTextScaler(1.5);
  EXPECT_DOUBLE_EQ(ThemeContext::textFieldPadding(16), 20);
}

// The text size reaches every style, and screens are told so that they
// take their fonts again.
TEST_F(ThemeContextTest, TextStylesFollowTheTextSizeAndListenersHearOfIt) {
  int heard = 0;
  QObject listener;
  ThemeContext::onChanged(&listener, [&] { ++heard; });
  ThemeContext::setTextScaler(1.5);
  EXPECT_EQ(AppTheme::textTheme().bodyLarge.toFont().pixelSize(), 18);
  EXPECT_TRUE(AppTheme::textTheme().bodyLarge.toCss().contains(QStringLiteral("font-size:18px")));
  EXPECT_EQ(heard, 1);
  ThemeContext::setTextScaler(1.5);
  EXPECT_EQ(heard, 1);
  ThemeContext::setTextScaler(1.0);
  EXPECT_EQ(AppTheme::textTheme().bodyLarge.toFont().pixelSize(), 12);
  EXPECT_EQ(heard, 2);
}

// Rich text takes a style's size only as whole pixels: a fraction would
// leave the text at the document's default size.
TEST_F(ThemeContextTest, RichTextTakesTheStyleSizeAtEveryTextSize) {
  for (const double factor : {0.8, 0.9, 1.0, 1.1, 1.2, 1.37}) {
    ThemeContext::setTextScaler(factor);
    for (const TextStyle &style : {AppTheme::textTheme().titleMedium, AppTheme::textTheme().titleSmall,
                                   AppTheme::textTheme().bodyLarge}) {
      QTextDocument doc;
      doc.setHtml(QStringLiteral("<span style=\"%1\">Sun, Dec 20</span>").arg(style.toCss()));
      QTextCursor cursor(&doc);
      cursor.movePosition(QTextCursor::NextCharacter);
      EXPECT_EQ(cursor.charFormat().font().pixelSize(), style.toFont().pixelSize())
          << "text size " << factor << ", style size " << style.fontSize;
    }
  }
}

TEST_F(ThemeContextTest, InstallAppliesPaletteAndFollowsTheMode) {
  ThemeContext::setPlatformBrightnessOverride(Brightness::light);
  Utils::setThemeMode(ThemeMode::light);
  ThemeContext::install();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Utils::lightTheme().colorScheme.background);
  EXPECT_FALSE(qApp->styleSheet().isEmpty());
  Utils::setThemeMode(ThemeMode::dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Utils::darkTheme().colorScheme.background);
  EXPECT_TRUE(
      QFont::substitutes(QStringLiteral("Suit")).contains(QStringLiteral("Inter"), Qt::CaseInsensitive));
}

TEST(ThemeModeX, StoredNames) {
  for (ThemeMode m : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
    EXPECT_EQ(ThemeModeX::fromName(ThemeModeX::name(m)), m);
  EXPECT_EQ(ThemeModeX::fromName(QStringLiteral("sepia")), std::nullopt);
}

} // namespace
