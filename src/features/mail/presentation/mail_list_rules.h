#pragma once

// What the mail tab decides without drawing anything: the side bar's items
// and counts, the rows' texts, which swipe buttons and menu entries a mail
// gets and which mail action each one runs, the list's selection and its
// keyboard table. The screens only draw these answers and run the plans.

#include "components/controls/keyboard/key_registry.h"
#include "components/controls/side_pane/side_pane.h"
#include "features/auth/domain/user_entity_types.h"
#include "features/mail/domain/mail_datasource.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

namespace MailLabelIds {
inline const QString inbox = QStringLiteral("INBOX");
inline const QString starred = QStringLiteral("STARRED");
inline const QString unread = QStringLiteral("UNREAD");
inline const QString draft = QStringLiteral("DRAFT");
inline const QString archive = QStringLiteral("ARCHIVE");
inline const QString sent = QStringLiteral("SENT");
inline const QString spam = QStringLiteral("SPAM");
inline const QString trash = QStringLiteral("TRASH");
inline const QString all = QStringLiteral("ALL");
} // namespace MailLabelIds

// The bulk entry of the list: a row without height whose details are the
// bulk view.
inline const QString kMultipleSelectId = QStringLiteral("multiple_select");

// ---- side bar ----

// "Inbox", "Pinned", ... for the nine common ids, none for other ids.
std::optional<QString> commonMailLabelTitle(const QString &labelId);
bool isCommonMailLabel(const QString &labelId);

// The side bar's entries: the common labels, "More", then one group per
// account (map order) with its labels. newRoute gives the route suffix of a
// label without an id (a fresh UUID in the app).
std::vector<SidePaneItem> mailSideBarItems(const MailLabelMap &labels, const QMap<QString, QString> &colors,
                                           const std::function<QString()> &newRoute = {});
// The route of a label of an account, or of all accounts.
QString mailSelectedRoute(const std::optional<QString> &email, const QString &labelId);
struct MailLabelChoice {
  std::optional<QString> email;
  QString labelId;
  bool operator==(const MailLabelChoice &) const = default;
};
// The label and account of a side bar route; accounts are the label map's keys.
MailLabelChoice mailLabelOfRoute(const QString &route, const QStringList &accounts);
// The "tab" property of the "mail_tab_change" event.
QString mailTabChangeName(const SidePaneItem &item);

// ---- list ----

// The sender column of a row in a label.
QString mailSenderText(const MailEntity &mail, const QString &labelId);
QString mailSubjectText(const MailEntity &mail);
QString mailPreviewText(const MailEntity &mail);
// The messages of the row's thread (0 when it has no thread list).
int mailThreadCount(const MailEntity &mail);
// Both panes side by side from this width on.
int mailListBreakpoint(double masterWidth);
// The thread's messages, or the mail alone.
QList<MailEntity> mailThreadOf(const MailEntity &mail);
QList<MailEntity> mailThreadsOf(const QList<MailEntity> &mails);

// The confirmation of emptying a label; none for labels without that button.
struct MailEmptyLabelText {
  QString button;
  QString title;
  QString message;
};
std::optional<MailEmptyLabelText> mailEmptyLabelText(const QString &labelId);

// ---- actions ----

// One mail action to run, with the mails it gets.
enum class MailCall {
  none,
  reply,
  replyAll,
  forward,
  read,
  unread,
  pin,
  unpin,
  createTask,
  archive,
  unarchive,
  removeDraft, // once per mail
  deleteForever,
  trash,
  spam,
  unspam,
  untrash,
};
struct MailActionPlan {
  MailCall call = MailCall::none;
  QList<MailEntity> mails;
  // Clear the selection and close the details afterwards.
  bool resetAndClose = false;
};

enum class MailRightClickOptionType {
  reply,
  replyAll,
  forward,
  read,
  pin,
  createTask,
  archive,
  delete_,
  spam,
  untrash
};

// The menu of these targets in a label, in order.
QList<MailRightClickOptionType> rightClickOptions(const QList<MailEntity> &targets, const QString &labelId);

namespace MailRightClickOptionTypeX {
// Title, icon and danger mark follow the action the entry runs: "Pin"
// while any target is unpinned, "Unpin" only when every target is pinned;
// the same for archive and spam.
QString getTitle(MailRightClickOptionType option, const QList<MailEntity> &targets, const QString &labelId);
char32_t getIcon(MailRightClickOptionType option, const QList<MailEntity> &targets);
bool isDistructive(MailRightClickOptionType option, const QList<MailEntity> &targets);
} // namespace MailRightClickOptionTypeX

MailActionPlan rightClickPlan(const QList<MailEntity> &targets, MailRightClickOptionType option,
                              const QString &labelId, bool hasPosition);

// Whether the mail gets a button for this side's setting.
bool swipeGivesButton(const MailEntity &mail, MailPrefSwipeActionType action);
struct MailSwipePlan {
  bool removesRow = false;
  MailActionPlan plan;
};
MailSwipePlan swipePlan(const MailEntity &mail, MailPrefSwipeActionType action, const QString &labelId);

// The create-task popup's times from the menu: the next quarter hour, and
// the user's task length after it.
QDateTime nextQuarterHour(const QDateTime &now);

// A button of the bulk view.
struct MailBulkButton {
  QString title;
  char32_t glyph = 0;
  MailActionPlan plan;
};
std::vector<MailBulkButton> mailBulkButtons(const QList<MailEntity> &selectedRows, const QString &labelId);

// ---- selection and keys ----

// What the selection needs of the list beside it.
struct MailListHooks {
  std::function<QList<MailEntity>()> rows;
  std::function<QString()> labelId;
  std::function<std::optional<QString>()> selectedItemId;
  std::function<void(const QString &)> openDetails;
  std::function<void()> closeDetails;
  std::function<void()> selectNext;
  std::function<void()> selectPrev;
  std::function<std::optional<QString>(const QString &)> nextItemId;
  std::function<std::optional<QString>(const QString &)> prevItemId;
  std::function<bool()> isSearching;
  std::function<void()> unsearch;
  std::function<void(const MailActionPlan &)> run;
  std::function<void(const MailEntity &)> openDraft;
  // The selection changed: rebuild.
  std::function<void()> changed;
};

// The list's multi-selection and its keyboard table. Ids are row ids in
// selection order; the first one is the anchor.
class MailListSelection {
public:
  explicit MailListSelection(MailListHooks hooks) : hooks_(std::move(hooks)) {}

  const QStringList &selectedItemIds() const { return selected_; }
  std::optional<QString> anchor() const;
  bool isRowSelected(const QString &id) const { return selected_.contains(id); }

  void addToSelectedItemIds(const QStringList &ids);
  void removeFromSelectedItemIds(const QStringList &ids);
  void resetSelectedItemIds();

  // A tap on a row with ⌘ (Ctrl here) or Shift held.
  void tapRow(const MailEntity &row, bool command, bool shift);
  void move(bool up);
  void extend(bool up);

  // The held keys are the registry's (Escape counted apart). With
  // justReturnResult nothing changes: the answer says whether the key
  // would be taken.
  bool onKeyDown(const LogicalKeyList &held, bool justReturnResult = false);
  bool onKeyRepeat(const LogicalKeyList &held, bool justReturnResult = false);

  // The rows whose ids are selected, in list order.
  QList<MailEntity> selectedRows() const;

private:
  std::optional<MailActionPlan> bulkShortcut(const LogicalKeyList &held) const;
  QList<MailEntity> takenMessages(const std::function<bool(const MailEntity &)> &test) const;

  MailListHooks hooks_;
  QStringList selected_;
};

} // namespace zarizo
