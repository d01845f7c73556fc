#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

class ZarizoButton;

// Whether the welcome popup is due: a signed-in user whose record does not
// yet say the desktop application was opened.
bool shouldShowWelcome(bool signedIn, std::optional<bool> desktopAppOpened);

// Welcomes a user the first time the desktop application opens on the
// account. However it goes away, seen is told once, a frame later, so the
// record can say it was shown.
class AppFirstOpenPopup : public QWidget {
  Q_OBJECT
public:
  explicit AppFirstOpenPopup(std::function<void()> seen, QWidget *parent = nullptr);
  ~AppFirstOpenPopup() override;
  ZarizoButton *getStartedButton() const { return button_; }

private:
  std::function<void()> seen_;
  ZarizoButton *button_;
};

// Shows the welcome popup over the main window when it is due, and marks
// the signed-in user's record once it goes.
void showAppFirstOpenPopupIfDue();

// Tells the user that a connected account lost its grant; "Reconnect" (or
// Enter) closes the popup and runs reconnect.
class OAuthNeedReauthPopup : public QWidget {
  Q_OBJECT
public:
  OAuthNeedReauthPopup(const QString &title, const QString &message, std::function<void()> reconnect,
                       QWidget *parent = nullptr);
  ZarizoButton *reconnectButton() const { return button_; }

private:
  ZarizoButton *button_;
};

// Opens the re-authorization popup for one connected account: a forced
// popup 320 wide whose height follows its content. provider is the
// service's name ("Gmail", "Slack", ...).
void showOAuthNeedReauthPopup(const QString &provider, const QString &email, std::function<void()> reconnect);
QString reauthTitle(const QString &provider);
QString reauthMessage(const QString &provider, const QString &email);

// The asset with the code that leads to the mobile applications.
inline constexpr const char *kMobileDownloadPicture = "assets/images/mobile_download.png";

// A picture with the code to scan for the mobile applications, and Close.
class DownloadMobileAppPopup : public QWidget {
  Q_OBJECT
public:
  explicit DownloadMobileAppPopup(QWidget *parent = nullptr);
  ZarizoButton *closeButton() const { return button_; }

  // The code picture, or a null image when this build ships none: without
  // it the popup has nothing to offer and is never opened.
  static QImage picture();

private:
  ZarizoButton *button_;
};

// Closes the popups and opens the mobile download popup (440 x 394); does
// nothing without the code picture.
void showDownloadMobileAppPopup();

} // namespace zarizo
