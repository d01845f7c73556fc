#include "shell/main_screen/desktop_reset_button.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "shell/main_screen/shell_icons.h"

#include <QNetworkInformation>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace zarizo {

namespace {
const QList<TabType> loadTabs{TabType::home,     TabType::messages, TabType::mail,
                              TabType::calendar, TabType::task,     TabType::inbox};

ControlIcon offlineIcon() {
  return {59522, [](QPainter &p, const QRectF &r, const QColor &c) {
            const ControlIcon base = ShellIcons::refresh();
            base.paint(p, r, c);
            QPen pen(c, std::max(1.0, r.width() / 9.0));
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(r.topLeft() + QPointF(r.width() * 0.15, r.height() * 0.15),
                       r.bottomRight() - QPointF(r.width() * 0.15, r.height() * 0.15));
          }};
}
} // namespace

ValueNotifier<bool> &shellConnectedNotifier() {
  static ValueNotifier<bool> connected(true);
  return connected;
}

void watchSystemConnectivity() {
  static bool started = false;
  if (started)
    return;
  started = true;
  if (!QNetworkInformation::loadDefaultBackend())
    return;
  QNetworkInformation *info = QNetworkInformation::instance();
  const auto apply = [info] {
    // Unknown counts as online: the button must not claim an outage it
    // cannot see.
    shellConnectedNotifier().setValue(info->reachability() !=
                                      QNetworkInformation::Reachability::Disconnected);
  };
  QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, apply);
  apply();
}

DesktopResetButton::DesktopResetButton(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("desktopResetButton"));
  ZarizoButtonStyle style;
  style.width = 28;
  style.height = 28;
  style.borderRadius = CornerRadii::circular(6);
  style.cursor = Qt::PointingHandCursor;
  button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
  ZarizoButtonOptions options;
  ZarizoButtonKeyboardShortcut shortcut;
  shortcut.title = QStringLiteral("Refresh");
  shortcut.keys = {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QLatin1Char('r'))};
  options.shortcuts.push_back(shortcut);
  options.message = QStringLiteral("Refresh");
  button_->setOptions(options);
  button_->setOnTap([this] { reload(); });
  setFixedSize(button_->sizeHint());

  flashTimer_ = new QTimer(this);
  flashTimer_->setSingleShot(true);
  connect(flashTimer_, &QTimer::timeout, this, [this] {
    flashing_ = false;
    rebuild();
  });

  subs_.push_back(tabNotifier().listen([this](const TabType &, const TabType &) { rebuild(); }));
  for (TabType tab : loadTabs)
    subs_.push_back(TabScreens::loading(tab).listen([this](const bool &, const bool &) { rebuild(); }));
  subs_.push_back(shellConnectedNotifier().listen([this](const bool &, const bool &) { rebuild(); }));
  ThemeContext::onChanged(this, [this] { rebuild(); });
  rebuild();
}

DesktopResetButton::~DesktopResetButton() {
  for (Subscription &sub : subs_)
    sub.cancel();
}

QCoro::Task<void> DesktopResetButton::reload() {
  QPointer<DesktopResetButton> self(this);
  const TabType clicked = tabNotifier().value();
  logAnalyticsEvent(QStringLiteral("refresh"), Json{{"tab", TabTypeX::name(clicked).toStdString()}});
  co_await TabScreens::reload(clicked);
  if (!self)
    co_return;
  // The tab may have changed meanwhile: the one current now is tested.
  const std::optional<bool> succeeded = TabScreens::lastLoadSucceeded(tabNotifier().value()).value();
  if (succeeded == false)
    flash();
}

void DesktopResetButton::flash() {
  flashing_ = true;
  flashTimer_->start(kFlashMs + kFlashHoldMs);
  rebuild();
}

void DesktopResetButton::rebuild() {
  const TabType tab = tabNotifier().value();
  const QColor normal = ThemeContext::isDarkMode() ? ThemeContext::outlineVariant() : ThemeContext::shadow();
  Face face = Face::idle;
  if (TabScreens::loading(tab).value())
    face = Face::spinner;
  else if (!shellConnectedNotifier().value())
    face = Face::offline;
  else if (flashing_)
    face = Face::flashing;
  face_ = face;
  switch (face) {
  case Face::spinner:
    button_->setChild(new CustomCircularLoadingIndicator(18, normal));
    break;
  case Face::offline:
    button_->setChild(new IconView(offlineIcon(), 18, &ThemeContext::error));
    break;
  case Face::flashing:
    button_->setChild(new IconView(ShellIcons::refresh(), 18, &ThemeContext::error));
    break;
  case Face::idle:
    button_->setChild(new IconView(ShellIcons::refresh(), 18, normal));
    break;
  }
}

} // namespace zarizo

#include "moc_desktop_reset_button.cpp"
