#pragma once

#include "components/controls/side_pane/side_pane.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/mail/domain/mail_datasource.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class MailListScreen;
class SidePaneScaffold;
class IntegrationPlaceHolder;

// The mail tab's label list: the common labels, "More", and a group per
// account with its own labels and counts.
class MailSideBar : public SidePane {
  Q_OBJECT
public:
  MailSideBar(QString selectedRoute, double width, std::function<void(const SidePaneItem &)> onSelected,
              QWidget *parent = nullptr);
};

// The mail tab: the side bar beside the list of the current label, or the
// invitation to connect an account when none is.
class MailScreen : public QWidget {
  Q_OBJECT
public:
  explicit MailScreen(QWidget *parent = nullptr);
  ~MailScreen() override;

  // The label of an account (none: of all accounts) becomes the tab's.
  void selectLabel(const std::optional<QString> &email, const QString &labelId);
  void checkPayloadThenAction();
  void onGuideOnListener();
  void onLabelSelected(const SidePaneItem &item);

  double sidebarWidth() const { return sidebarWidth_; }
  MailSideBar *sideBar() const { return sideBar_; }
  MailListScreen *listScreen() const { return list_; }
  SidePaneScaffold *scaffold() const { return scaffold_; }
  IntegrationPlaceHolder *placeholder() const { return placeholder_; }
  // The width the side bar starts at for a saved width.
  static double sidebarWidthFor(std::optional<double> saved);

private:
  struct SideBarKept {
    QStringList openGroups;
    bool hadFocus = false;
  };
  SideBarKept keepSideBar() const;
  void restoreSideBar(const SideBarKept &kept);
  void rebuild();
  void refreshSideBar();
  void rebuildSideBar();
  void onSidebarResize(double width);
  MailLabelMap labels() const;
  QString currentLabel() const;
  std::optional<QString> currentEmail() const;
  bool hasAccounts() const;

  struct LabelChoice {
    std::optional<QString> email;
    QString labelId;
  };
  // What the mail tab showed before the tour's mail steps moved it.
  std::optional<LabelChoice> beforeTour_;

  double sidebarWidth_ = 180;
  std::optional<Clock::TimerId> resizeTimer_;
  QPointer<MailSideBar> sideBar_;
  QPointer<MailListScreen> list_;
  QPointer<SidePaneScaffold> scaffold_;
  QPointer<IntegrationPlaceHolder> placeholder_;
  QString shownKey_;
  bool shownAccounts_ = false;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
