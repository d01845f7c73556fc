#pragma once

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

} // namespace zarizo
