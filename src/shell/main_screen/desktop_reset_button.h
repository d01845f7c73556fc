#pragma once

#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <vector>

class QTimer;

namespace zarizo {

class ZarizoButton;

// Whether the computer is online, as the shell shows it. Fed from the
// system's network information by the main screen; tests set it.
ValueNotifier<bool> &shellConnectedNotifier();
// Starts feeding it from the system's network information (once); without
// a backend it stays online.
void watchSystemConnectivity();

// The title bar's refresh button of a signed-in user: Ctrl+R or a click
// reloads the current tab; a spinner while that tab loads, a red flash when
// its reload failed, the no-connection mark while offline.
class DesktopResetButton : public QWidget {
  Q_OBJECT
public:
  enum class Face { spinner, offline, flashing, idle };

  explicit DesktopResetButton(QWidget *parent = nullptr);
  ~DesktopResetButton() override;

  ZarizoButton *button() const { return button_; }
  Face face() const { return face_; }
  // Reloads the current tab, then flashes when the tab current at its end
  // failed.
  QCoro::Task<void> reload();

  // How long the failure colour stays, then how long the way back takes.
  static constexpr int kFlashMs = 1300;
  static constexpr int kFlashHoldMs = 700;

private:
  void rebuild();
  void flash();
  ZarizoButton *button_;
  Face face_ = Face::idle;
  bool flashing_ = false;
  QTimer *flashTimer_;
  std::vector<Subscription> subs_;
};

} // namespace zarizo
