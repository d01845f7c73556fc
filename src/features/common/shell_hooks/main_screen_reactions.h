#pragma once

#include "config/core/tab_type.h"

#include <QString>

class QWidget;

namespace zarizo {

// Where the main screen hands its background work to the features that own
// it: remote-change handling, channel binding, account health, the
// time-saved button. Every call point is empty until such a feature
// installs its own reactions.
class MainScreenReactions {
public:
  virtual ~MainScreenReactions() = default;

  // The reactions in force (the empty ones when none is installed).
  static MainScreenReactions &current();
  // Not owned; null brings back the empty ones.
  static void install(MainScreenReactions *reactions);

  // After the first frame of a main screen.
  virtual void onFirstFrame() {}
  // (true, true) once when the shell is first shown, (true, false) on every
  // return to the foreground, (false, false) on every move to the
  // background.
  virtual void onForegroundChanged(bool inForeground, bool isInitial) {
    (void)inForeground;
    (void)isInitial;
  }
  // Every connectivity event, whatever it says.
  virtual void onConnectivityChanged() {}
  // The tour starts: the home tab's lists are refreshed for it.
  virtual void onTourStarted() {}
  // The main screen goes.
  virtual void onMainScreenDisposed() {}

  // The time-saved button of the title bar; null leaves its place empty.
  virtual QWidget *buildTimeSavedButton(QWidget *parent) {
    (void)parent;
    return nullptr;
  }
  // Opens the settings window; false when there is none to open, and the
  // entries that open it are hidden.
  virtual bool canOpenSettings() const { return false; }
  virtual void openSettings() {}
  // The settings window on its integrations page.
  virtual void openIntegrationSettings() {}
  // The time-saved popup under the title bar's time-saved button; nothing
  // when that button is not on screen.
  virtual void openTimeSavedPopup() {}

  // The hidden mail web views kept warm behind the shell (one per mail,
  // home and task tab, one for the composer), so opening a mail reuses
  // them; null leaves no layer. Placed as a 1 x 1 box at the top-left.
  virtual QWidget *buildWarmMailLayers(QWidget *parent) {
    (void)parent;
    return nullptr;
  }
  // The row of open mail drafts at the bottom-right corner, above the
  // shell and below dialogs and toasts; null leaves no row. It sizes
  // itself (its size hint) and hides when empty; the shell ends above it.
  virtual QWidget *buildDraftRow(QWidget *parent) {
    (void)parent;
    return nullptr;
  }
};

// Records the user's context switches (tab changes, task and calendar
// actions, opened mails and chats) for the time-saved figures. Empty until
// the time-saved feature installs its own.
class ContextSwitchRecorder {
public:
  virtual ~ContextSwitchRecorder() = default;

  static ContextSwitchRecorder &current();
  // Not owned; null brings back the empty one.
  static void install(ContextSwitchRecorder *recorder);

  virtual void onSwtichTab(TabType tab) { (void)tab; }
  virtual void onTaskAction() {}
  virtual void onCalendarAction() {}
  // A mail of the account with this address was opened.
  virtual void onOpenMail(const QString &hostEmail) { (void)hostEmail; }
  // A conversation of the chat tab was opened.
  virtual void onOpenMessageChannel() {}
  // A chat link of the workspace with this id was opened in the browser.
  virtual void onOpenExternalMessageLink(const QString &teamId) { (void)teamId; }
  // An inbox row's chat message of the workspace with this id was opened.
  virtual void onOpenInboxMessage(const QString &teamId) { (void)teamId; }
};

} // namespace zarizo
