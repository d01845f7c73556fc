#include "shell/main_screen/desktop_sidebar.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/network_image/proxy_network_image.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/environment.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/external_launch.h"
#include "shell/main_screen/auth_wrapper.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/quick_link_widgets.h"
#include "shell/main_screen/shell_icons.h"
#include "shell/main_screen/shell_popups.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace zarizo {

namespace {
// The small round mark over a button (unread, or an account to reconnect).
class Dot : public QWidget {
public:
  explicit Dot(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(zoomedPx(6), zoomedPx(6));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::error());
    p.drawEllipse(QRectF(rect()));
  }
};

std::optional<QString> guideStepOf(TabType tab) {
  switch (tab) {
  case TabType::calendar:
    return QStringLiteral("calendarTabGuideKey");
  case TabType::task:
    return QStringLiteral("taskTabGuideKey");
  case TabType::mail:
    return QStringLiteral("mailTabGuideKey");
  case TabType::messages:
    return QStringLiteral("chatTabGuideKey");
  default:
    return std::nullopt;
  }
}

// Icon over an optional title, with the item's gaps.
QWidget *tabContent(const ControlIcon &icon, const QString &title, bool collapsed, const QColor &color,
                    IconView **iconOut, QLabel **titleOut, QWidget *parent) {
  auto *content = new QWidget(parent);
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, zoomedPx(8), 0, zoomedPx(8));
  column->setSpacing(zoomedPx(6));
  auto *iconView = new IconView(icon, collapsed ? 20 : 24, color, content);
  column->addWidget(iconView, 0, Qt::AlignHCenter);
  auto *label = new QLabel(title, content);
  label->setFont(ThemeContext::labelMedium().appFont().toFont(content->font()));
  label->setAlignment(Qt::AlignHCenter);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  label->setVisible(!collapsed);
  column->addWidget(label, 0, Qt::AlignHCenter);
  if (iconOut)
    *iconOut = iconView;
  if (titleOut)
    *titleOut = label;
  return content;
}
} // namespace

bool sidebarCollapsed(int windowWidth, bool alwaysCollapsed) {
  return alwaysCollapsed || ThemeContext::isNarrowWidth(windowWidth);
}

DesktopTabItem::DesktopTabItem(TabType tab, QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), tab_(tab), tabs_(std::move(tabs)) {
  setObjectName(QStringLiteral("tab_") + TabTypeX::name(tab));
  button_ = new ZarizoButton({}, ZarizoButtonAnimationType::scaleAndOpacity);
  button_->setObjectName(QStringLiteral("tabButton"));
  // The tabs start the Tab order of every screen (a click leaves the focus
  // where it was).
  button_->setFocusPolicy(Qt::TabFocus);
  button_->setOnTap([this] {
    if (tabNotifier().value() != tab_)
      tabNotifier().setValue(tab_);
  });
  const int position = int(tabs_.indexOf(tab_));
  ZarizoButtonOptions options;
  options.tooltipLocation = ZarizoButtonTooltipLocation::right;
  options.bypassTextField = true;
  options.bypassMailEditScreen = true;
  // A tab with a shortcut names itself in the shortcut's line; the tooltip
  // would otherwise read "Task  Task  Ctrl 2".
  if (position < 0 || position >= 6)
    options.message = TabTypeX::getTitle(tab_);
  if (position >= 0 && position < 6) {
    ZarizoButtonKeyboardShortcut shortcut;
    shortcut.title = TabTypeX::getTitle(tab_);
    shortcut.keys = {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QChar(u'1' + position))};
    shortcut.onTrigger = [this] { return triggerShortcut(); };
    options.shortcuts.push_back(shortcut);
  }
  button_->setOptions(options);
  button_->setChild(tabContent(ShellIcons::tab(tab_), TabTypeX::getTitle(tab_), collapsed_,
                               ThemeContext::inverseSurface(), &icon_, &title_, button_));
  // The tour points at the tab buttons it walks through.
  auto *target = new GuideTarget(button_, guideStepOf(tab_), {}, this);
  target_ = target;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(target, 0, Qt::AlignHCenter);
  auto *dot = new Dot(this);
  dot->setObjectName(QStringLiteral("unreadDot"));
  dot->hide();
  tabSub_ = tabNotifier().listen([this](const TabType &, const TabType &) { rebuild(); });
  ThemeContext::onChanged(this, [this] { rebuild(); });
  rebuild();
}

DesktopTabItem::~DesktopTabItem() = default;

bool DesktopTabItem::isSelected() const {
  return tabNotifier().value() == tab_;
}

bool DesktopTabItem::triggerShortcut() {
  if (tabs_.isEmpty())
    return true;
  popToFirstRoute();
  if (tabNotifier().value() != tab_)
    tabNotifier().setValue(tab_);
  return true;
}

void DesktopTabItem::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_)
    return;
  collapsed_ = collapsed;
  rebuild();
}

void DesktopTabItem::refreshDot(bool hideUnreadIndicator) {
  const bool shown = !hideUnreadIndicator && TabScreens::unreadCount(tab_) > 0;
  if (shown == dotShown_)
    return;
  dotShown_ = shown;
  if (auto *dot = findChild<QWidget *>(QStringLiteral("unreadDot"), Qt::FindDirectChildrenOnly)) {
    dot->setVisible(shown);
    dot->raise();
  }
}

void DesktopTabItem::rebuild() {
  const bool selected = isSelected();
  ZarizoButtonStyle style;
  style.width = collapsed_ ? 36 : 56;
  style.borderRadius = CornerRadii::circular(8);
  style.selectedBorderRadius = CornerRadii::circular(8);
  style.cursor = Qt::PointingHandCursor;
  button_->setStyle(style);
  button_->setSelected(selected);
  const QColor color = selected ? ThemeContext::onBackground() : ThemeContext::inverseSurface();
  icon_->setColor(color);
  // The icon shrinks with the collapsed form.
  const int iconPx = zoomedPx(collapsed_ ? 20 : 24);
  icon_->setFixedSize(iconPx, iconPx);
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, color);
  title_->setPalette(pal);
  // Again on every theme change: the user's text size is one of them.
  title_->setFont(ThemeContext::labelMedium().appFont().toFont(title_->font()));
  title_->setVisible(!collapsed_);
  layout()->setContentsMargins(0, zoomedPx(collapsed_ ? 4 : 6), 0, zoomedPx(collapsed_ ? 4 : 6));
  update();
}

void DesktopTabItem::resizeEvent(QResizeEvent *) {
  if (auto *dot = findChild<QWidget *>(QStringLiteral("unreadDot"), Qt::FindDirectChildrenOnly)) {
    const int right = zoomedPx(collapsed_ ? 4 : 12);
    dot->move(width() - right - dot->width(), zoomedPx(4));
    dot->raise();
  }
}

void DesktopTabItem::paintEvent(QPaintEvent *) {}

ValueNotifier<bool> &accountReconnectNeeded() {
  static ValueNotifier<bool> needed(false);
  return needed;
}

QString avatarInitials(const QString &name) {
  QString initials;
  for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    initials += word.at(0).toUpper();
    if (initials.size() == 2)
      break;
  }
  return initials;
}

namespace {
// The user's initials on a round plate of the primary colour.
class InitialsPlate : public QWidget {
public:
  InitialsPlate(QString initials, int size, QWidget *parent)
      : QWidget(parent), initials_(std::move(initials)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::primary());
    p.drawRoundedRect(QRectF(rect()), zoomedPx(6), zoomedPx(6));
    QFont f = font();
    f.setPixelSize(std::max(1, height() * 2 / 5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(ThemeContext::onPrimary());
    if (initials_.isEmpty()) {
      // No name to take letters from: the person.
      const int inset = height() / 5;
      ShellIcons::signIn().draw(p, QRectF(rect().adjusted(inset, inset, -inset, -inset)),
                                ThemeContext::onPrimary());
      return;
    }
    p.drawText(rect(), Qt::AlignCenter, initials_);
  }

private:
  QString initials_;
};

UserEntity signedInUser() {
  ProviderContainer *container = currentContainer();
  std::shared_ptr<AuthController> auth =
      container ? container->readIfExists(authControllerProvider) : nullptr;
  return auth ? auth->state() : UserEntity{};
}

// The user's picture when the record has a web address for it, the
// initials plate while it loads or when it cannot be loaded.
QWidget *accountPicture(const UserEntity &user, int sizePx) {
  const QString initials = avatarInitials(user.name.value_or(QString()));
  const QString address = user.avatarUrl.value_or(QString());
  const QUrl url(address);
  if (address.isEmpty() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
    return new InitialsPlate(initials, sizePx, nullptr);
  const double logical = sizePx / appZoomFactor();
  auto *image = new ProxyNetworkImage(address, logical, logical);
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  image->setFixedSize(sizePx, sizePx);
  image->setFit(ImageFit::cover);
  image->setErrorBuilder([initials, sizePx](QWidget *at, const QString &, const QString &) -> QWidget * {
    return new InitialsPlate(initials, sizePx, at);
  });
  return image;
}

bool slackCommunityConfigured() {
  try {
    const std::optional<QString> url = Environment::load().slackCommunityUrl;
    return url && Utils::isExternallyOpenableUrl(*url);
  } catch (const std::exception &) {
    return false;
  }
}
} // namespace

QList<ScaffoldAvatar::MenuEntry> ScaffoldAvatar::menuEntries() {
  QList<MenuEntry> entries;
  // Ctrl+comma itself belongs to the window menu, so it fires once.
  if (MainScreenReactions::current().canOpenSettings())
    entries.append({QStringLiteral("Preference"), QStringLiteral("Ctrl+,"), [] {
                      popToFirstRoute();
                      MainScreenReactions::current().openSettings();
                    }});
  if (slackCommunityConfigured())
    entries.append(
        {QStringLiteral("Join Slack community"), QString(), [] { Utils::launchSlackCommunity(); }});
  if (!DownloadMobileAppPopup::picture().isNull())
    entries.append({QStringLiteral("Download for mobile"), QString(), [] { showDownloadMobileAppPopup(); }});
  return entries;
}

ScaffoldAvatar::ScaffoldAvatar(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scaffoldAvatar"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ThemeContext::onChanged(this, [this] { rebuild(); });
  reconnectSub_ = accountReconnectNeeded().listen([this](const bool &, const bool &) { placeDot(); });
  rebuild();
}

ScaffoldAvatar::~ScaffoldAvatar() {
  reconnectSub_.cancel();
}

void ScaffoldAvatar::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_)
    return;
  collapsed_ = collapsed;
  rebuild();
}

void ScaffoldAvatar::rebuild() {
  delete menu_;
  menu_ = nullptr;
  button_ = nullptr;
  ZarizoButtonStyle style;
  style.width = collapsed_ ? 36 : 56;
  style.borderRadius = CornerRadii::circular(8);
  style.cursor = Qt::PointingHandCursor;
  if (isSignedIn()) {
    QWidget *plate = accountPicture(signedInUser(), zoomedPx(collapsed_ ? 28 : 32));
    const QList<MenuEntry> entries = menuEntries();
    if (entries.isEmpty()) {
      // Nothing to offer: the plate alone, no menu that opens empty.
      button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
      button_->setChild(plate);
      menu_ = button_;
    } else {
      PopupMenuOptions options;
      options.width = 160;
      options.borderRadius = 6;
      options.popup = [entries] {
        std::vector<SelectionWidget::Item> rows;
        for (const MenuEntry &entry : entries) {
          SelectionWidget::Item row;
          row.title = entry.title;
          if (!entry.keys.isEmpty())
            row.description = entry.keys;
          row.onSelect = entry.action;
          rows.push_back(std::move(row));
        }
        return new SelectionWidget(std::move(rows));
      };
      auto *menu = new PopupMenu(plate, PopupMenuLocation::right, style, MenuOpenTrigger::tap, options, this);
      button_ = menu->button();
      menu_ = menu;
    }
    button_->setObjectName(QStringLiteral("accountButton"));
  } else {
    button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
    button_->setObjectName(QStringLiteral("signInEntry"));
    button_->setChild(tabContent(ShellIcons::signIn(), QStringLiteral("Sign In"), collapsed_,
                                 ThemeContext::onBackground(), nullptr, nullptr, button_));
    button_->setOnTap([] { showAuthScreenPopup(); });
    // Narrow, the entry is its icon alone: the words stay its name.
    button_->setAccessibleName(QStringLiteral("Sign In"));
    menu_ = button_;
  }
  button_->setFocusPolicy(Qt::TabFocus);
  static_cast<QVBoxLayout *>(layout())->addWidget(menu_, 0, Qt::AlignHCenter);
  placeDot();
}

void ScaffoldAvatar::placeDot() {
  if (!dot_) {
    dot_ = new QWidget(this);
    dot_->setObjectName(QStringLiteral("reconnectDot"));
    dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot_->setAttribute(Qt::WA_StyledBackground);
  }
  const int size = zoomedPx(8);
  dot_->setFixedSize(size, size);
  dot_->setStyleSheet(
      QStringLiteral("background: %1; border-radius: %2px;").arg(ThemeContext::error().name()).arg(size / 2));
  dot_->setVisible(isSignedIn() && accountReconnectNeeded().value());
  if (menu_) {
    const QRect at = menu_->geometry();
    dot_->move(at.right() - size / 2 - zoomedPx(4), at.top() + zoomedPx(2));
  }
  dot_->raise();
}

void ScaffoldAvatar::resizeEvent(QResizeEvent *) {
  placeDot();
}

DesktopSidebar::DesktopSidebar(QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), tabs_(std::move(tabs)) {
  setObjectName(QStringLiteral("desktopSidebar"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  column_ = new QVBoxLayout(this);
  column_->setSpacing(0);
  addItems();
  column_->addSpacing(zoomedPx(24));
  column_->addStretch(1);
  stretchIndex_ = column_->count() - 1;
  avatar_ = new ScaffoldAvatar(this);
  column_->addWidget(avatar_, 0, Qt::AlignHCenter);
  ThemeContext::onChanged(this, [this] { update(); });
  applyMetrics();
}

void DesktopSidebar::addItems() {
  for (TabType tab : tabs_) {
    auto *item = new DesktopTabItem(tab, tabs_, this);
    column_->insertWidget(int(items_.size()), item, 0, Qt::AlignHCenter);
    items_.append(item);
  }
}

void DesktopSidebar::setTabs(QList<TabType> tabs) {
  // Each button's shortcut digit follows its place, so all are made again.
  const int before = int(items_.size());
  qDeleteAll(std::exchange(items_, {}));
  tabs_ = std::move(tabs);
  addItems();
  stretchIndex_ += int(items_.size()) - before;
  for (auto *item : items_) {
    item->setCollapsed(collapsed_);
    item->show();
  }
}

DesktopTabItem *DesktopSidebar::item(TabType tab) const {
  for (auto *item : items_)
    if (item->tab() == tab)
      return item;
  return nullptr;
}

void DesktopSidebar::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_)
    return;
  collapsed_ = collapsed;
  applyMetrics();
}

void DesktopSidebar::applyMetrics() {
  setFixedWidth(zoomedPx(collapsed_ ? kCollapsedWidth : kWideWidth));
  const int inner = zoomedPx(collapsed_ ? 12 : 10);
  const int below = zoomedPx(collapsed_ ? 10 : 6);
  column_->setContentsMargins(0, inner, 0, inner + below);
  for (auto *item : items_)
    item->setCollapsed(collapsed_);
  avatar_->setCollapsed(collapsed_);
  if (quickLinks_)
    quickLinks_->setCollapsed(collapsed_);
}

void DesktopSidebar::setQuickLinks(QuickLinkList *links) {
  delete quickLinks_;
  quickLinks_ = links;
  if (links) {
    links->setParent(this);
    column_->insertWidget(column_->indexOf(avatar_), links, 1);
    // The list takes the free height from the spacer.
    column_->setStretch(stretchIndex_, 0);
    links->setCollapsed(collapsed_);
    links->show();
  }
}

void DesktopSidebar::refreshDots(bool hideUnreadIndicator) {
  for (auto *item : items_)
    item->refreshDot(hideUnreadIndicator);
}

void DesktopSidebar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), ThemeContext::outline());
}

} // namespace zarizo

#include "moc_desktop_sidebar.cpp"
