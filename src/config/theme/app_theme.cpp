/*
 * Builds the colours, text styles and Qt styling of the application for a light or a dark look.
 * getThemeData first fills the colour scheme and the text theme, then derives the settings of the
 * widget kinds mostly from these two. The resulting ThemeData reaches Qt in two ways: palette()
 * fills the colour roles, and styleSheet() writes rules for widget types, some narrowed by a
 * zarizoRole property or an object name. Both only read the ThemeData, so after a change of
 * brightness all three have to be built again.
 */
#include "config/theme/app_theme.h"

#include <QPalette>

namespace zarizo {
namespace {

// fromRgb ignores the top byte and makes the colour opaque, so a literal such as 0x4DC1F7 needs no
// FF in front.
QColor hex(QRgb rgb) {
  return QColor::fromRgb(rgb);
}

// Works on its own copy and replaces the alpha the colour had; opacity runs from 0 to 1.
QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(opacity);
  return color;
}

// Takes the line height in the unit of the size and stores their ratio: 56 over 44 gives about
// 1.27, so the size must not be 0. With suit set the style also goes through appFont().
TextStyle style(double size, int weight, double lineHeight, bool suit) {
  TextStyle s;
  s.fontSize = size;
  s.fontWeight = weight;
  s.height = lineHeight / size;
  s.letterSpacing = -0.3;
  return suit ? s.appFont() : s;
}

// "rgba(r,g,b,a)" with a 0..255 alpha, as the style sheet parser reads it.
QString css(const QColor &c) {
  // Opaque colours take the short form: white gives "#ffffff", while black at opacity 0.38 gives
  // "rgba(0,0,0,97)", as 0.38 * 255 is about 97.
  if (c.alpha() == 255)
    return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString px(double v) {
  return QString::number(v) + QStringLiteral("px");
}

} // namespace

ColorScheme AppTheme::colorSchemeFor(Brightness brightness) {
  ColorScheme s;
  s.brightness = brightness;
  // A brightness other than light takes the second colour of each pair; entries with a single
  // literal are the same in both modes.
  const bool light = brightness == Brightness::light;
  s.primary = hex(light ? 0x4DC1F7 : 0x40BBED);
  s.onPrimary = hex(0xFFFFFF);
  s.secondary = hex(light ? 0x5856D6 : 0x5E5CE6);
  s.onSecondary = hex(0xFFFFFF);
  s.error = hex(light ? 0xF91C4A : 0xF22B54);
  s.onError = hex(0xFFFFFF);
  s.surface = hex(light ? 0xF3F3F5 : 0x232325);
  s.onSurface = hex(light ? 0x000000 : 0xFFFFFF);
  // The container fills are pale in both modes, so the colours meant to lie on them stay dark in
  // both. Text on primaryContainer therefore needs onPrimaryContainer and not onSurface, which
  // turns white in the dark mode.
  s.primaryContainer = hex(0xCAEEFF);
  s.onPrimaryContainer = hex(light ? 0x11598C : 0x093553);
  s.secondaryContainer = hex(0xD8D7FA);
  s.onSecondaryContainer = hex(light ? 0x1B1B47 : 0x16163D);
  s.tertiary = hex(light ? 0x6A698F : 0x7A79A0);
  s.onTertiary = hex(0xFFFFFF);
  s.tertiaryContainer = hex(0xD6DAF8);
  s.onTertiaryContainer = hex(light ? 0x1B1A2C : 0x191825);
  s.errorContainer = hex(0xFFE5EA);
  s.onErrorContainer = hex(light ? 0x550918 : 0x410B16);
  s.onSurfaceVariant = hex(light ? 0x000000 : 0xFFFFFF);
  s.outline = hex(light ? 0xEBEBED : 0x2C2C2E);
  // Runs opposite to outline, dark in the light mode and pale in the dark one, so a translucent
  // layer of it shows up in both.
  s.outlineVariant = hex(light ? 0x2C2C2E : 0xEBEBF0);
  s.shadow = hex(light ? 0x3A3A3C : 0xDBDBE0);
  s.scrim = hex(light ? 0xDBDBDD : 0x3A3A3C);
  s.inverseSurface = hex(light ? 0x636365 : 0x8E8E93);
  s.onInverseSurface = hex(light ? 0x48484A : 0xBDBDC2);
  s.inversePrimary = hex(light ? 0xBDBDC0 : 0x48484A);
  s.surfaceTint = hex(light ? 0x8E8E91 : 0x636366);
  s.background = hex(light ? 0xFFFFFF : 0x1E1E1E);
  s.onBackground = hex(light ? 0x000000 : 0xFFFFFF);
  s.surfaceVariant = hex(light ? 0xDCDCDE : 0x39393A);
  return s;
}

// The arguments of style() are size, weight, line height and whether appFont() applies. Only the
// display and headline styles take it here; titleLarge gets it later, for the app bar alone.
TextTheme AppTheme::textTheme() {
  TextTheme t;
  t.displayLarge = style(44, 700, 56, true);
  t.displayMedium = style(36, 700, 46, true);
  t.displaySmall = style(30, 700, 38, true);
  t.headlineLarge = style(28, 700, 36, true);
  t.headlineMedium = style(24, 700, 30, true);
  t.headlineSmall = style(22, 700, 28, true);
  t.titleLarge = style(20, 400, 26, false);
  t.titleMedium = style(16, 400, 20, false);
  t.titleSmall = style(14, 400, 18, false);
  t.bodyLarge = style(12, 400, 14, false);
  t.bodyMedium = style(11, 400, 14, false);
  t.bodySmall = style(10, 400, 12, false);
  t.labelLarge = style(13, 400, 16, false);
  t.labelMedium = style(11, 400, 14, false);
  t.labelSmall = style(10, 400, 12, false);
  return t;
}

ThemeData AppTheme::getThemeData() const {
  ThemeData d;
  d.brightness = brightness_;
  d.seedColor = hex(0x673AB7);
  d.colorScheme = colorSchemeFor(brightness_);
  d.textTheme = textTheme();
  // These refer into d and are read by the assignments below, so the scheme and the text theme
  // must be filled first.
  const ColorScheme &c = d.colorScheme;
  const TextTheme &t = d.textTheme;

  d.scaffoldBackgroundColor = c.background;

  d.appBarTheme.background = c.background;
  d.appBarTheme.bottomBorderColor = withAlpha(c.onBackground, 0.25);
  d.appBarTheme.titleTextStyle = t.titleLarge.appFont();

  d.listTileTheme.selectedColor = c.primary;
  d.listTileTheme.titleTextStyle = t.bodyLarge;

  d.iconTheme.color = c.onBackground;

  d.iconButtonTheme.foreground = c.onBackground;
  d.iconButtonTheme.overlay = c.scrim;
  d.iconButtonTheme.radius = 8;

  d.outlinedButtonTheme.background = c.surface;
  d.outlinedButtonTheme.foreground = c.onBackground;
  d.outlinedButtonTheme.radius = 12;

  d.elevatedButtonTheme.background = c.surface;
  d.elevatedButtonTheme.foreground = c.onBackground;
  d.elevatedButtonTheme.radius = 8;
  d.elevatedButtonTheme.textStyle = t.bodyMedium;

  d.textButtonTheme.textStyle = t.bodyMedium;

  d.cardTheme.color = c.primaryContainer;

  d.inputDecorationTheme.fillColor = c.surface;
  d.inputDecorationTheme.labelStyle = t.bodySmall;

  d.dropdownMenuTheme.textStyle = t.bodyMedium;
  d.dropdownMenuTheme.menuBackground = c.surfaceVariant;
  d.dropdownMenuTheme.fieldFill = c.primaryContainer;

  d.tabBarTheme.indicatorColor = c.primary;
  d.tabBarTheme.labelColor = c.onSurface;
  // The toolkit's own body style, not the application's smaller one.
  TextStyle baseBodyMedium;
  baseBodyMedium.fontSize = 14;
  // The division must be in floating point; with integers the ratio would come out as 1.
  baseBodyMedium.height = 20.0 / 14.0;
  baseBodyMedium.letterSpacing = 0.25;
  d.tabBarTheme.labelStyle = baseBodyMedium;

  d.chipTheme.background = c.surface;
  d.chipTheme.disabledBackground = c.surface;
  d.chipTheme.selectedColor = c.primary;
  d.chipTheme.labelStyle = t.bodyMedium;

  d.floatingActionButtonTheme.background = c.secondary;
  d.floatingActionButtonTheme.foreground = c.onSecondary;

  d.switchTheme.thumbSelected = c.onPrimary;
  d.switchTheme.thumbUnselected = c.surfaceTint;
  d.switchTheme.trackSelected = c.primary;
  d.switchTheme.trackUnselected = c.inversePrimary;

  d.dialogTheme.background = c.surfaceVariant;
  d.dialogTheme.titleTextStyle = t.titleMedium;
  d.dialogTheme.contentTextStyle = t.bodyMedium;

  d.tooltipTheme.background = c.surfaceVariant;
  d.tooltipTheme.textStyle = t.labelMedium.textColor(c.onSurface);

  d.menuTheme.background = c.scrim;
  d.menuTheme.shadowColor = Qt::black;
  d.menuTheme.itemHoverOverlay = withAlpha(c.outlineVariant, 0.1);

  d.textSelectionTheme.cursorColor = c.primary;
  d.textSelectionTheme.handleColor = c.primary;
  // Translucent, so that selected text can keep onSurface, which both palette() and the sheet's
  // text field rule give it.
  d.textSelectionTheme.selectionColor = withAlpha(c.primary, 0.4);
  return d;
}

QPalette ThemeData::palette() const {
  const ColorScheme &c = colorScheme;
  QPalette p;
  // Writes the Disabled group along with the other two, so that no role set here falls back to a
  // default colour in one of the states.
  auto both = [&p](QPalette::ColorRole role, const QColor &color) {
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    p.setColor(QPalette::Disabled, role, color);
  };
  both(QPalette::Window, c.background);
  both(QPalette::WindowText, c.onBackground);
  both(QPalette::Base, c.surface);
  both(QPalette::AlternateBase, c.outline);
  both(QPalette::Text, c.onSurface);
  both(QPalette::Button, c.surface);
  both(QPalette::ButtonText, c.onBackground);
  both(QPalette::BrightText, c.error);
  both(QPalette::ToolTipBase, c.surfaceVariant);
  both(QPalette::ToolTipText, c.onSurface);
  both(QPalette::PlaceholderText, c.inverseSurface);
  both(QPalette::Highlight, textSelectionTheme.selectionColor);
  both(QPalette::HighlightedText, c.onSurface);
  both(QPalette::Link, c.primary);
  both(QPalette::LinkVisited, c.secondary);
  // The bevel roles follow the grey scale from the window colour outwards.
  both(QPalette::Light, c.background);
  both(QPalette::Midlight, c.outline);
  both(QPalette::Mid, c.scrim);
  both(QPalette::Dark, c.inverseSurface);
  both(QPalette::Shadow, c.shadow);
  // Must come after the calls above, which would otherwise put the full colour back. Only four
  // text roles are dimmed; placeholder text and fills look the same when disabled. The sheet uses
  // the same 0.38 for QPushButton:disabled.
  const QColor dimmed = withAlpha(c.onBackground, 0.38);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
    p.setColor(QPalette::Disabled, role, dimmed);
  return p;
}

// Needs a ThemeData filled the way getThemeData does it: the colours of the elevated, outlined and
// icon buttons and the elevated text style are dereferenced without a test. The order of the rules
// counts, since of two matching rules with equal specificity the later one wins.
QString ThemeData::styleSheet(const QString &downArrowImage) const {
  const ColorScheme &c = colorScheme;
  const TextTheme &t = textTheme;
  // Carries over size, weight and, if set, the family; line height, letter spacing and colour are
  // not written. A style of size 11 and weight 400 without a family gives
  // "font-size:11px;font-weight:400;".
  auto font = [](const TextStyle &s) {
    QString out = QStringLiteral("font-size:%1;font-weight:%2;").arg(px(s.fontSize)).arg(s.fontWeight);
    if (!s.fontFamily.isEmpty())
      out += QStringLiteral("font-family:\"%1\";").arg(s.fontFamily);
    return out;
  };
  QString s;
  s += QStringLiteral("QMainWindow { background:%1; }\n").arg(css(scaffoldBackgroundColor));
  s += QStringLiteral("QDialog { background:%1; }\n").arg(css(dialogTheme.background));
  // No rule here may match any widget by a property alone ("*[...]"): the
  // style sheet tests every rule without a type against every widget the
  // application polishes, each test a lookup of the property by name.

  s += QStringLiteral(
           "QPushButton { background:%1; color:%2; border:none; border-radius:%3; padding:4px 10px; "
           "%4 }\n")
           .arg(css(*elevatedButtonTheme.background), css(*elevatedButtonTheme.foreground),
                px(elevatedButtonTheme.radius), font(*elevatedButtonTheme.textStyle));
  s += QStringLiteral("QPushButton:hover { background:%1; }\n").arg(css(c.outline));
  // Stands after the hover rule because a button pressed with the mouse is usually hovered as
  // well; both rules weigh the same, so the later one decides.
  s += QStringLiteral("QPushButton:pressed { background:%1; }\n").arg(css(c.scrim));
  s += QStringLiteral("QPushButton:disabled { color:%1; }\n").arg(css(withAlpha(c.onBackground, 0.38)));
  // The property makes this outrank the plain QPushButton rule, while what it does not name, such
  // as padding and font, still comes from there. It weighs as much as QPushButton:hover and comes
  // later, so an outlined button keeps its background under the mouse.
  s += QStringLiteral("QPushButton[zarizoRole=\"outlined\"] { background:%1; color:%2; border:1px solid %3; "
                      "border-radius:%4; }\n")
           .arg(css(*outlinedButtonTheme.background), css(*outlinedButtonTheme.foreground), css(c.outline),
                px(outlinedButtonTheme.radius));
  s += QStringLiteral(
           "QPushButton[zarizoRole=\"text\"] { background:transparent; color:%1; padding:2px 6px; }\n")
           .arg(css(c.primary));
  s += QStringLiteral("QPushButton[zarizoRole=\"text\"]:hover { background:%1; }\n").arg(css(c.outline));
  // The radius is half of the 56px minimum, so at that size the button is a circle.
  s += QStringLiteral("QPushButton[zarizoRole=\"fab\"] { background:%1; color:%2; border-radius:28px; "
                      "min-width:56px; min-height:56px; padding:0; }\n")
           .arg(css(floatingActionButtonTheme.background), css(floatingActionButtonTheme.foreground));
  // Names no text colour, so an unchecked chip keeps that of the general QPushButton rule; the
  // checked rule below switches to onPrimary.
  s += QStringLiteral(
           "QPushButton[zarizoRole=\"chip\"] { background:%1; border-radius:%2; padding:3px 10px; %3 }\n")
           .arg(css(chipTheme.background), px(chipTheme.radius), font(chipTheme.labelStyle));
  s += QStringLiteral("QPushButton[zarizoRole=\"chip\"]:checked { background:%1; color:%2; }\n")
           .arg(css(chipTheme.selectedColor), css(c.onPrimary));

  s += QStringLiteral("QToolButton { background:transparent; color:%1; border:none; border-radius:%2; "
                      "padding:2px; }\n")
           .arg(css(*iconButtonTheme.foreground), px(iconButtonTheme.radius));
  s += QStringLiteral("QToolButton:hover, QToolButton:pressed, QToolButton:checked { background:%1; }\n")
           .arg(css(*iconButtonTheme.overlay));

  // %2 occurs twice and one argument fills both, so selected text keeps its normal colour. The two
  // role rules that follow change only what they name: bareText keeps this padding, and chipInput
  // keeps the 10px at its sides.
  s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateTimeEdit { "
                      "background:%1; color:%2; border:none; border-radius:%3; padding:6px 10px; "
                      "selection-background-color:%4; selection-color:%2; }\n")
           .arg(css(inputDecorationTheme.fillColor), css(c.onSurface), px(inputDecorationTheme.radius),
                css(textSelectionTheme.selectionColor));

  // A text field that sits on its card as bare text, without a fill or a
  // frame of its own; one rule here rather than a sheet on each field,
  // which each new field would parse and style through anew.
  s += QStringLiteral("QPlainTextEdit[zarizoRole=\"bareText\"] { background:transparent; border:none; }\n");
  // A tag editor's field: its box is as high as its editor says, and its one
  // line of text is centred in it; the padding above and below would only
  // cut the text off.
  s += QStringLiteral("QLineEdit[zarizoRole=\"chipInput\"] { padding-top:0px; padding-bottom:0px; }\n");

  // With the colours from getThemeData the field is filled with primaryContainer, pale in both
  // modes, hence the text in onPrimaryContainer.
  s += QStringLiteral(
           "QComboBox { background:%1; color:%2; border:none; border-radius:%3; padding:3px 8px; %4 }\n")
           .arg(css(dropdownMenuTheme.fieldFill), css(c.onPrimaryContainer),
                px(dropdownMenuTheme.fieldRadius), font(dropdownMenuTheme.textStyle));
  s += QStringLiteral("QComboBox::drop-down { border:none; width:18px; }\n");
  // Without an image the rule is left out, so url() is never written with an empty path. The path
  // goes in as the caller gives it, without quotes.
  if (!downArrowImage.isEmpty())
    s += QStringLiteral("QComboBox::down-arrow { image:url(%1); width:10px; height:6px; }\n")
             .arg(downArrowImage);
  s += QStringLiteral("QComboBox QAbstractItemView { background:%1; color:%2; border:none; "
                      "selection-background-color:%3; }\n")
           .arg(css(dropdownMenuTheme.menuBackground), css(c.onSurface), css(menuTheme.itemHoverOverlay));

  s += QStringLiteral("QTabWidget::pane { border:none; }\nQTabWidget::tab-bar { alignment:center; }\n");
  // The transparent 2px border holds the room of the selection line, so that selecting a tab
  // changes only a colour and does not shift the text.
  s += QStringLiteral("QTabBar::tab { background:transparent; color:%1; border:none; border-bottom:2px solid "
                      "transparent; padding:6px 12px; %2 }\n")
           .arg(css(tabBarTheme.labelColor), font(tabBarTheme.labelStyle));
  s += QStringLiteral("QTabBar::tab:selected { border-bottom:2px solid %1; }\n")
           .arg(css(tabBarTheme.indicatorColor));

  s += QStringLiteral("QListView::item, QTreeView::item { border-radius:%1; padding:2px 6px; }\n")
           .arg(px(listTileTheme.radius));
  // Fill and text come from one colour, the fill at opacity 0.15: in the light mode
  // "rgba(77,193,247,38)" behind text in "#4dc1f7".
  s += QStringLiteral("QListView::item:selected, QTreeView::item:selected { background:%1; color:%2; }\n")
           .arg(css(withAlpha(listTileTheme.selectedColor, 0.15)), css(listTileTheme.selectedColor));

  s += QStringLiteral("QCheckBox, QRadioButton { spacing:4px; }\n");
  // These rules ask for the switch role, so a plain QCheckBox is not touched by them. They write
  // the track colours only; the thumb colours of switchTheme do not enter the sheet.
  s += QStringLiteral(
           "QCheckBox[zarizoRole=\"switch\"]::indicator:checked { background:%1; border-radius:7px; }\n")
           .arg(css(switchTheme.trackSelected));
  s += QStringLiteral(
           "QCheckBox[zarizoRole=\"switch\"]::indicator:unchecked { background:%1; border-radius:7px; }\n")
           .arg(css(switchTheme.trackUnselected));

  s += QStringLiteral("QMenu { background:%1; color:%2; border:none; border-radius:%3; padding:4px; }\n")
           .arg(css(menuTheme.background), css(c.onSurface), px(menuTheme.radius));
  s += QStringLiteral("QMenu::item { min-width:%1; padding:4px 12px; border-radius:4px; %2 }\n")
           .arg(px(menuTheme.itemMinWidth), font(t.bodyMedium));
  s += QStringLiteral("QMenu::item:selected { background:%1; }\n").arg(css(menuTheme.itemHoverOverlay));
  s += QStringLiteral("QMenu::separator { height:1px; background:%1; margin:4px 0; }\n").arg(css(c.outline));

  s += QStringLiteral(
           "QToolTip { background:%1; color:%2; border:none; border-radius:%3; padding:4px 8px; %4 }\n")
           .arg(css(tooltipTheme.background), css(c.onSurface), px(tooltipTheme.radius),
                font(tooltipTheme.textStyle));

  // The thin thumb of a scrolling pane, for a vertical bar named
  // "thinScrollBar": one rule here rather than a sheet on each bar, under
  // which the bar is styled again on its own.
  s += QStringLiteral(
           "QScrollBar#thinScrollBar:vertical { background:transparent; width:6px; margin:0; }\n"
           "QScrollBar#thinScrollBar::handle:vertical { background:%1; border-radius:3px; "
           "min-height:24px; }\n"
           "QScrollBar#thinScrollBar::add-line:vertical, QScrollBar#thinScrollBar::sub-line:vertical "
           "{ height:0; }\n"
           "QScrollBar#thinScrollBar::add-page:vertical, QScrollBar#thinScrollBar::sub-page:vertical "
           "{ background:none; }\n")
           .arg(c.outlineVariant.name());

  // The stroke width caps the height, so the bar does not grow with the room its layout offers.
  s += QStringLiteral("QProgressBar { background:%1; border:none; border-radius:1px; max-height:%2; "
                      "text-align:center; }\n")
           .arg(css(c.outline), px(progressIndicatorTheme.strokeWidth));
  s += QStringLiteral("QProgressBar::chunk { background:%1; border-radius:1px; }\n").arg(css(c.primary));
  return s;
}

} // namespace zarizo
