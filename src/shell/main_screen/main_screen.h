#pragma once

#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QNetworkAccessManager;
class QTimer;

namespace zarizo {

class DesktopScaffold;
class FixedOverlayHost;
class ForegroundWatcher;
class UpdateRequiredOverlay;

// The tabs of the shell: the stored desktop order, or home, task, mail,
// messages, calendar when none is stored (or no record has loaded).
QList<TabType> shellTabs();

struct QuickLinkStore;
// The signed-in user's quick links: the record's list, else the device's;
// every change is written to the record.
QuickLinkStore userQuickLinks();

// The main window's content, signed in or not: the desktop scaffold inside
// the overlay host "main", with the foreground reactions, the keyboard
// re-sync while in the foreground and the first-frame step. Everything it
// starts ends with it.
class MainScreen : public QWidget {
  Q_OBJECT
public:
  explicit MainScreen(QWidget *parent = nullptr);
  ~MainScreen() override;

  DesktopScaffold *scaffold() const { return scaffold_; }
  UpdateRequiredOverlay *updateLayer() const { return update_; }
  FixedOverlayHost *overlayHost() const { return host_; }
  QWidget *warmMailLayers() const { return warmMail_; }
  QWidget *draftRow() const { return draftRow_; }
  bool isInForeground() const { return inForeground_; }
  ForegroundWatcher *foregroundWatcher() const { return foreground_; }
  bool focusTimerActive() const;

  // What ForegroundWatcher reports.
  void onForegroundChanged(bool inForeground, bool isInitial);
  // Switches to the tab of a pending notification payload.
  void checkPayloadThenAction();

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildScaffold();
  // Where the shell goes: the whole screen but the drafts' row.
  QRect shellRect() const;
  void placeDraftRow();
  void onPreferencesChanged();
  void afterFirstFrame();
  void buildWarmMailLayers();
  void setFocus();
  void clearFocus();

  FixedOverlayHost *host_;
  QWidget *stack_;
  DesktopScaffold *scaffold_ = nullptr;
  UpdateRequiredOverlay *update_ = nullptr;
  QPointer<QWidget> warmMail_;
  QPointer<QWidget> draftRow_;
  ForegroundWatcher *foreground_ = nullptr;
  QTimer *focusTimer_ = nullptr;
  QList<TabType> tabs_;
  QNetworkAccessManager *network_ = nullptr;
  bool inForeground_ = true;
  Subscription tabSub_;
  Subscription prefsSub_;
  Subscription userSub_;
};

} // namespace zarizo
