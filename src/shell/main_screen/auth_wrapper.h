#pragma once

#include <QWidget>

#include <functional>

namespace zarizo {

class PopupDialog;

// The page of the signed-out route: fresh process-wide state for the
// signed-out session, and the main screen in its signed-out form (keyed
// "no_auth").
class AuthWrapper : public QWidget {
  Q_OBJECT
public:
  using MainScreenBuilder = std::function<QWidget *(QWidget *parent)>;
  explicit AuthWrapper(MainScreenBuilder mainScreen, QWidget *parent = nullptr);
  ~AuthWrapper() override;

  QWidget *mainScreen() const { return main_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *main_;
};

// The sign-in entry of the signed-out shell: AuthScreen in a 480 x 600
// popup over the window ("onboarding_sign_in" is logged). Null when there is
// no window to show it over.
PopupDialog *showAuthScreenPopup();

} // namespace zarizo
