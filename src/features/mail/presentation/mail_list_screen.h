#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/common/utils/mail_compose.h"
#include "features/mail/application/mail_display_list.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/presentation/mail_list_rules.h"
#include "features/mail/presentation/mail_thread_actions.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;

namespace zarizo {

class KeyboardShortcut;
class ListDetailLayout;
struct ListDetailEntry;
class MultiFingerGestureDetector;
class ZarizoButton;
class ZarizoSearchBar;
class LoadMoreController;
class VirtualListController;

// What a compose shortcut needs of a mail.
MailComposeSource mailComposeSourceOf(const MailEntity &mail);
// The connected account that holds the mail, as the composer's sender;
// none when the account is gone.
std::optional<MailComposeUser> mailMeOf(const MailEntity &mail, const LocalPrefEntity &pref);
// Opens the compose window answering or forwarding the mail from the account
// that holds it; nothing when that account is gone.
void composeFromMail(MailSendPopupType type, const MailEntity &mail);

// The mails of one label of all accounts or of one, beside the open thread,
// the bulk view of a selection or "No email selected.".
class MailListScreen : public QWidget {
  Q_OBJECT
public:
  MailListScreen(QString labelId, std::optional<QString> email, QWidget *parent = nullptr);
  ~MailListScreen() override;

  const QString &labelId() const { return labelId_; }
  const std::optional<QString> &email() const { return email_; }
  const QList<MailEntity> &rows() const { return rows_; }
  MailListSelection &selection() { return selection_; }
  ListDetailLayout *layout() const { return layout_; }
  MultiFingerGestureDetector *gestures() const { return gestures_; }
  ZarizoButton *mainButton() const { return mainButton_; }
  ZarizoButton *searchButton() const { return searchButton_; }
  ZarizoSearchBar *searchBar() const { return searchBar_; }
  double masterWidth() const { return masterWidth_; }
  std::optional<QString> selectedItemId() const;

  void rebuild();
  void openDetails(const QString &id);
  void closeDetails();
  void close();
  QCoro::Task<bool> loadMore();
  void search();
  void submitSearch(const QString &text);
  void unsearch();
  void compose();
  void reply(const MailEntity &mail);
  void replyAll(const MailEntity &mail);
  void forward(const MailEntity &mail);
  void emptyLabel();
  void checkPayloadThenAction();
  void onGuideOnListener();

  // The menu of a row (the selected rows when it is one of them).
  QList<MailEntity> menuTargets(const MailEntity &row) const;
  // The native menu of those targets; the caller shows it.
  QMenu *buildRightClickMenu(const QList<MailEntity> &targets, const QPoint &globalPosition);
  void runPlan(const MailActionPlan &plan, std::optional<QPoint> position = std::nullopt);
  // The task popup of a mail: beside the click of a menu, or as a form of
  // its own from a swipe (no position).
  void showCreateTaskPopup(const MailEntity &mail, std::optional<QPoint> globalPosition);
  // The swipe buttons of a row for one side's setting.
  std::vector<struct SlideAction> swipeActions(const MailEntity &mail, MailPrefSwipeActionType action);
  // The bulk view's buttons shown now.
  std::vector<MailBulkButton> bulkButtons() const;

  // What the thread view asks before it takes a key.
  bool wouldTakeKeyDown() const;
  bool wouldTakeKeyRepeat() const;

  // Runs in place of a mail action (tests).
  static void setPlanRunner(std::function<void(const MailActionPlan &)> runner);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *buildAppBar();
  void refreshAppBar();
  // Takes the display list again and gives the layout only the rows that
  // changed; true when every row was built again.
  bool syncRows();
  ListDetailEntry entryFor(const MailEntity &mail);
  QWidget *buildRow(const MailEntity &mail, bool selected);
  QWidget *buildBulkView(QWidget *parent);
  QWidget *buildDetails(const MailEntity &mail, QWidget *parent);
  void onSelected(const QString &id);
  void setViewportVisible(bool visible);
  std::shared_ptr<MailListController> controller() const;
  UserEntity user() const;
  std::optional<LocalPrefEntity> preferences() const;

  QString labelId_;
  std::optional<QString> email_;
  std::optional<QString> query_;
  QList<MailEntity> rows_;
  MailDisplayList displayList_;
  // The layout the entries were given to.
  const ListDetailLayout *entriesFor_ = nullptr;
  MailListSelection selection_;
  double masterWidth_ = 280;
  std::optional<Clock::TimerId> resizeTimer_;
  ListDetailLayout *layout_ = nullptr;
  MultiFingerGestureDetector *gestures_ = nullptr;
  VirtualListController *listController_ = nullptr;
  LoadMoreController *refresh_ = nullptr;
  QWidget *appBar_ = nullptr;
  QWidget *buttonsBar_ = nullptr;
  ZarizoButton *searchButton_ = nullptr;
  ZarizoButton *mainButton_ = nullptr;
  ZarizoSearchBar *searchBar_ = nullptr;
  QLabel *placeholder_ = nullptr;
  KeyboardShortcut *keys_ = nullptr;
  ValueNotifier<bool> loading_{false};
  // While the tour's step shows its sample thread: the thread the user had
  // open before it (none when none was), opened again when the step ends.
  std::optional<std::optional<QString>> beforeTourThread_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
