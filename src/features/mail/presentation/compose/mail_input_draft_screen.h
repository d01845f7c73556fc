#pragma once

#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

namespace zarizo {

class MailEditScreen;
class MailDraftList;
class PanelShadow;

// The lower right corner of the main window: the one compose panel (at most
// 660 x 660, the window's width minus 264 and height minus 24) and, left of
// it, the banner of drafts put aside. It answers Utils::showMailEditScreen
// and closeMailEditScreen.
class MailInputDraftScreen : public QWidget {
  Q_OBJECT
public:
  // Installs the corner over `window` (once; later calls return it).
  static MailInputDraftScreen *install(QWidget *window);
  static MailInputDraftScreen *current();
  // Removes the corner and its compose host (tests).
  static void uninstall();
  ~MailInputDraftScreen() override;

  // The one compose window, made on first use.
  MailEditScreen *editScreen();
  // Makes the compose window ahead of time so that its editor page is
  // loaded before anyone asks for it.
  void prepare();
  MailDraftList *draftList() const { return drafts_; }
  // The banner as a row of the main screen, under its dialogs and toasts:
  // the banner, then the gap to the window's edge or to the open compose
  // panel. The row hides while no draft waits. Until a screen takes it,
  // the banner floats over the window's corner.
  QWidget *buildDraftRow(QWidget *parent);
  // The panel's place in the window now.
  QRect panelGeometry() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  explicit MailInputDraftScreen(QWidget *window);
  void place();

  QPointer<QWidget> window_;
  QWidget *frame_ = nullptr;
  PanelShadow *shadow_ = nullptr;
  MailEditScreen *screen_ = nullptr;
  MailDraftList *drafts_ = nullptr;
};

} // namespace zarizo
