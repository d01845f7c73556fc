#include "config/theme/theme_context.h"

#include "config/theme/system_color_scheme.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>

#include <vector>

namespace zarizo {
namespace {

struct ThemeListener {
  QPointer<QObject> context;
  std::function<void()> fn;
};

struct ThemeState {
  ThemeMode mode = ThemeMode::system;
  QPointer<QWidget> mainContext;
  std::optional<Brightness> platformOverride;
  std::optional<Brightness> lastBrightness;
  bool installed = false;
  double textScale = 1.0;
  double typeZoom = 1.0;
  std::vector<ThemeListener> listeners;
  std::size_t livingAtLastPrune = 0;
};

ThemeState &themeState() {
  static ThemeState state;
  return state;
}

// Style sheets take images from files only, so the chevron of drop-down
// fields is drawn once per colour into a folder that lives with the process.
QString downArrowFile(const QColor &color) {
  static QTemporaryDir dir;
  if (!dir.isValid())
    return {};
  const QString path = dir.filePath(QStringLiteral("down-arrow-%1.png").arg(color.name().mid(1)));
  if (QFileInfo::exists(path))
    return path;
  QImage image(20, 12, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 2.4);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  const QPointF chevron[] = {{3, 3}, {10, 9}, {17, 3}};
  p.drawPolyline(chevron, 3);
  p.end();
  return image.save(path) ? path : QString();
}

void applyToApplication() {
  auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  if (!app)
    return;
  const ThemeData &theme = ThemeContext::theme();
  QApplication::setPalette(theme.palette());
  app->setStyleSheet(theme.styleSheet(downArrowFile(theme.colorScheme.onPrimaryContainer)));
}

void notifyListeners() {
  ThemeState &s = themeState();
  // A listener may add or drop listeners: walk a copy.
  std::vector<ThemeListener> listeners = s.listeners;
  for (const ThemeListener &l : listeners)
    if (l.context)
      l.fn();
  std::erase_if(s.listeners, [](const ThemeListener &l) { return !l.context; });
}

// Re-applies and tells listeners when the effective brightness moved.
void refresh() {
  ThemeState &s = themeState();
  const Brightness now = ThemeContext::brightness();
  if (s.lastBrightness == now)
    return;
  s.lastBrightness = now;
  if (s.installed)
    applyToApplication();
  notifyListeners();
}

} // namespace

namespace ThemeModeX {
QString name(ThemeMode mode) {
  switch (mode) {
  case ThemeMode::system:
    return QStringLiteral("system");
  case ThemeMode::light:
    return QStringLiteral("light");
  case ThemeMode::dark:
    return QStringLiteral("dark");
  }
  return {};
}

std::optional<ThemeMode> fromName(const QString &text) {
  for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
    if (name(mode) == text)
      return mode;
  return std::nullopt;
}
} // namespace ThemeModeX

namespace Utils {
ThemeMode themeMode() {
  return themeState().mode;
}

void setThemeMode(ThemeMode mode) {
  themeState().mode = mode;
  refresh();
}

const ThemeData &lightTheme() {
  static const ThemeData theme = AppTheme(Brightness::light).getThemeData();
  return theme;
}

const ThemeData &darkTheme() {
  static const ThemeData theme = AppTheme(Brightness::dark).getThemeData();
  return theme;
}

QWidget *mainContext() {
  return themeState().mainContext.data();
}
void setMainContext(QWidget *widget) {
  themeState().mainContext = widget;
}
} // namespace Utils

void ThemeContext::install() {
  ThemeState &s = themeState();
  if (s.installed)
    return;
  // The display face has no Debian package; Inter is its closest free
  // relative. Emoji come from Noto.
  QFont::insertSubstitutions(
      QString::fromLatin1(kAppFontFamily),
      {QStringLiteral("Inter"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Color Emoji")});
  SystemColorScheme &system = SystemColorScheme::instance();
  system.start();
  QObject::connect(&system, &SystemColorScheme::changed, &system, [] { refresh(); });
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  s.installed = true;
  s.lastBrightness = brightness();
  applyToApplication();
}

bool ThemeContext::isInstalled() {
  return themeState().installed;
}

void ThemeContext::onChanged(QObject *context, std::function<void()> fn) {
  ThemeState &s = themeState();
  // Widgets that come and go with every selection (pages, rows) register
  // too: those gone are dropped whenever the list has doubled since, so it
  // stays as long as the living ones however rarely the theme moves.
  if (s.listeners.size() >= 2 * s.livingAtLastPrune + 64) {
    std::erase_if(s.listeners, [](const ThemeListener &l) { return !l.context; });
    s.livingAtLastPrune = s.listeners.size();
  }
  s.listeners.push_back({context, std::move(fn)});
}

void ThemeContext::apply() {
  themeState().lastBrightness = brightness();
  if (themeState().installed)
    applyToApplication();
}

Brightness ThemeContext::platformBrightness() {
  const ThemeState &s = themeState();
  if (s.platformOverride)
    return *s.platformOverride;
  return SystemColorScheme::instance().current();
}

void ThemeContext::setPlatformBrightnessOverride(std::optional<Brightness> brightness) {
  themeState().platformOverride = brightness;
  refresh();
}

bool ThemeContext::isDarkMode() {
  switch (themeState().mode) {
  case ThemeMode::dark:
    return true;
  case ThemeMode::light:
    return false;
  case ThemeMode::system:
    return platformBrightness() == Brightness::dark;
  }
  return false;
}

const ThemeData &ThemeContext::theme() {
  return isDarkMode() ? Utils::darkTheme() : Utils::lightTheme();
}

QWidget *ThemeContext::context(QWidget *from) {
  QWidget *main = Utils::mainContext();
  return main ? main : from;
}

QSize ThemeContext::size(QWidget *from) {
  QWidget *widget = context(from);
  return widget ? widget->size() : QSize();
}

double ThemeContext::devicePixelRatio(QWidget *from) {
  QWidget *widget = context(from);
  return widget ? widget->devicePixelRatioF() : 1.0;
}

QSize ThemeContext::screenSize(QWidget *from) {
  QWidget *widget = context(from);
  return widget ? widget->window()->size() : QSize();
}

double ThemeContext::typeZoom() {
  return themeState().typeZoom;
}
void ThemeContext::setTypeZoom(double factor) {
  if (!(factor > 0))
    factor = 1;
  if (themeState().typeZoom == factor)
    return;
  themeState().typeZoom = factor;
  notifyListeners();
}

double ThemeContext::textScaler() {
  return themeState().textScale;
}
void ThemeContext::setTextScaler(double factor) {
  if (!(factor > 0))
    factor = 1;
  if (themeState().textScale == factor)
    return;
  themeState().textScale = factor;
  // Screens take their fonts from the text styles again.
  notifyListeners();
}

} // namespace zarizo
