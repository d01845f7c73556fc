#include "shell/main_screen/shell_popups.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/control_icon/icon_font.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/utils/popup_dialog.h"
#include "shell/main_screen/desktop_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {
ZarizoButton *primaryButton(const QString &text, std::optional<double> width, double radius,
                            QWidget *parent) {
  ZarizoButtonStyle style;
  style.backgroundColor = ThemeContext::primary();
  style.borderRadius = CornerRadii::circular(radius);
  style.height = 36;
  style.width = width;
  style.padding = EdgeInsets::symmetric(24, 0);
  style.cursor = Qt::PointingHandCursor;
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  auto *label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::onPrimary());
  label->setPalette(pal);
  button->setChild(label);
  return button;
}

QLabel *boldLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setFont(ThemeContext::titleMedium().textBold().toFont(parent->font()));
  return label;
}
} // namespace

bool shouldShowWelcome(bool signedIn, std::optional<bool> desktopAppOpened) {
  return signedIn && !desktopAppOpened.value_or(false);
}

AppFirstOpenPopup::AppFirstOpenPopup(std::function<void()> seen, QWidget *parent)
    : QWidget(parent), seen_(std::move(seen)) {
  setObjectName(QStringLiteral("appFirstOpenPopup"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(zoomedPx(16), zoomedPx(20), zoomedPx(16), zoomedPx(20));
  column->setSpacing(zoomedPx(12));
  column->addWidget(boldLabel(QStringLiteral("Welcome to Zarizo!"), this));
  const std::pair<char32_t, const char *> lines[] = {
      {59498, "Connect Mail, Calendar, and Slack."},
      {59590, "Keep everything organized and reclaim your time."}};
  for (const auto &[glyph, text] : lines) {
    auto *row = new QHBoxLayout();
    row->setSpacing(zoomedPx(8));
    // Without the icon font the line stands alone rather than beside an
    // empty box.
    if (iconFontFamily())
      row->addWidget(new IconView(ControlIcon::glyph(glyph), 16, &ThemeContext::onBackground, this));
    row->addWidget(new QLabel(QString::fromUtf8(text), this), 1);
    column->addLayout(row);
  }
  button_ = primaryButton(QStringLiteral("Get started"), std::nullopt, 6, this);
  button_->setOnTap([this] { OverlayRoute::maybePopOf(this); });
  column->addWidget(button_, 0, Qt::AlignHCenter);
}

AppFirstOpenPopup::~AppFirstOpenPopup() {
  if (seen_)
    QTimer::singleShot(0, QCoreApplication::instance(), seen_);
}

void showAppFirstOpenPopupIfDue() {
  ProviderContainer *container = currentContainer();
  std::shared_ptr<AuthController> auth =
      container ? container->readIfExists(authControllerProvider) : nullptr;
  if (!auth || !shouldShowWelcome(isSignedIn(), auth->state().desktopAppOpened))
    return;
  popToFirstRoute();
  PopupOptions options;
  options.size = QSizeF(440, 100);
  options.isFlexibleHeightPopup = true;
  options.forcePopup = true;
  Utils::showPopupDialog(
      [](PopupDialog *) {
        return new AppFirstOpenPopup([] {
          // Read again: the user may have signed out meanwhile.
          ProviderContainer *now = currentContainer();
          std::shared_ptr<AuthController> controller =
              now ? now->readIfExists(authControllerProvider) : nullptr;
          if (!controller || !isSignedIn())
            return;
          UserEntity user = controller->state();
          user.desktopAppOpened = true;
          controller->updateUser(std::move(user));
        });
      },
      options);
}

OAuthNeedReauthPopup::OAuthNeedReauthPopup(const QString &title, const QString &message,
                                           std::function<void()> reconnect, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("oauthNeedReauthPopup"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(zoomedPx(16), zoomedPx(20), zoomedPx(16), zoomedPx(20));
  column->setSpacing(0);
  auto *heading = boldLabel(title, this);
  heading->setAlignment(Qt::AlignCenter);
  heading->setWordWrap(true);
  column->addWidget(heading);
  column->addSpacing(zoomedPx(12));
  auto *text = new QLabel(message, this);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(zoomedPx(16));
  button_ = primaryButton(QStringLiteral("Reconnect"), 288, 8, this);
  ZarizoButtonOptions options;
  ZarizoButtonKeyboardShortcut enter;
  enter.title = QStringLiteral("Reconnect");
  enter.keys = {LogicalKeyboardKey::enter()};
  options.shortcuts.push_back(enter);
  options.bypassTextField = true;
  button_->setOptions(options);
  button_->setOnTap([this, reconnect = std::move(reconnect)] {
    OverlayRoute::maybePopOf(this);
    if (reconnect)
      reconnect();
  });
  column->addWidget(button_, 0, Qt::AlignHCenter);
}

} // namespace zarizo

namespace zarizo {

QString reauthTitle(const QString &provider) {
  return provider + QStringLiteral(" account disconnected");
}

QString reauthMessage(const QString &provider, const QString &email) {
  return QStringLiteral("Lost access to ") + provider + QStringLiteral(" account (") + email +
         QStringLiteral("). Reconnect to continue syncing.");
}

void showOAuthNeedReauthPopup(const QString &provider, const QString &email,
                              std::function<void()> reconnect) {
  PopupOptions options;
  options.size = QSizeF(320, 100);
  options.isFlexibleHeightPopup = true;
  options.forcePopup = true;
  Utils::showPopupDialog([title = reauthTitle(provider), message = reauthMessage(provider, email),
                          reconnect = std::move(reconnect)](
                             PopupDialog *) { return new OAuthNeedReauthPopup(title, message, reconnect); },
                         options);
}

QImage DownloadMobileAppPopup::picture() {
  // Read once: the menu asks on every rebuild.
  static const QImage image = [] {
    try {
      return QImage::fromData(AssetBundle::instance().loadBytes(QString::fromLatin1(kMobileDownloadPicture)));
    } catch (const std::exception &) {
      return QImage();
    }
  }();
  return image;
}

DownloadMobileAppPopup::DownloadMobileAppPopup(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("downloadMobileAppPopup"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QImage image = picture();
  if (!image.isNull()) {
    auto *pictureLabel = new QLabel(this);
    const int width = zoomedPx(440);
    pictureLabel->setPixmap(QPixmap::fromImage(image.scaledToWidth(width, Qt::SmoothTransformation)));
    column->addWidget(pictureLabel);
  }
  auto *body = new QVBoxLayout();
  body->setContentsMargins(zoomedPx(16), zoomedPx(20), zoomedPx(16), zoomedPx(20));
  body->setSpacing(0);
  body->addWidget(boldLabel(QStringLiteral("Get Zarizo on mobile"), this));
  body->addSpacing(zoomedPx(12));
  auto *text =
      new QLabel(QStringLiteral("Scan this QR code to download the app for iOS or Android. Zarizo on "
                                "mobile offers the same full functionality as desktop."),
                 this);
  text->setWordWrap(true);
  body->addWidget(text);
  body->addSpacing(zoomedPx(20));
  button_ = primaryButton(QStringLiteral("Close"), 80, 6, this);
  button_->setOnTap([this] { OverlayRoute::maybePopOf(this); });
  body->addWidget(button_, 0, Qt::AlignHCenter);
  column->addLayout(body);
}

void showDownloadMobileAppPopup() {
  if (DownloadMobileAppPopup::picture().isNull())
    return;
  popToFirstRoute();
  PopupOptions options;
  options.size = QSizeF(440, 394);
  Utils::showPopupDialog([](PopupDialog *) { return new DownloadMobileAppPopup(); }, options);
}

} // namespace zarizo

#include "moc_shell_popups.cpp"
