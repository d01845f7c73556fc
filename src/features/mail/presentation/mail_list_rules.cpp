/*
 * Decides what the mail list, side bar and menus show and which mail call a click, swipe or key
 * leads to. The free functions keep no state: from mails and a label id they derive texts, items,
 * options or a plan, which pairs a call with the messages it covers. A row can stand for a thread,
 * so plans often widen rows to their threads and then filter by message state. The selection class
 * holds an ordered list of ids with the latest addition in front, and reaches rows, neighbours and
 * the detail view through optional hooks. Its key handlers change that list or pass a plan to the
 * run hook.
 */
#include "features/mail/presentation/mail_list_rules.h"

#include "config/theme/value_extensions.h"

#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace {

using L = LogicalKeyboardKey;

// Holds the id by pointer, so building the table needs only the address of the id string and not
// its constructed value.
struct CommonLabel {
  const QString *id;
  const char *title;
};

// A label counts as common exactly when it is listed here, so adding a row also changes how routes
// are parsed and how account labels are titled.
const CommonLabel kCommon[] = {
    {&MailLabelIds::inbox, "Inbox"}, {&MailLabelIds::starred, "Pinned"},  {&MailLabelIds::unread, "Unread"},
    {&MailLabelIds::draft, "Draft"}, {&MailLabelIds::archive, "Archive"}, {&MailLabelIds::sent, "Sent"},
    {&MailLabelIds::spam, "Spam"},   {&MailLabelIds::trash, "Trash"},     {&MailLabelIds::all, "All Mail"},
};

// Icon font code points of the menu and bulk view.
namespace Glyph {
// These values lie in Unicode's private use area, so they have no meaning outside the icon font
// that defines them.
constexpr char32_t reply = 0xE8B5;
constexpr char32_t replyAll = 0xE8B6;
constexpr char32_t forward = 0xE8B4;
constexpr char32_t read = 0xE8AD;
constexpr char32_t unread = 0xE846;
constexpr char32_t pin = 0xE891;
constexpr char32_t unpin = 0xE892;
constexpr char32_t task = 0xE815;
constexpr char32_t archive = 0xE86C;
constexpr char32_t trash = 0xE8CA;
constexpr char32_t spam = 0xE8A0;
constexpr char32_t untrash = 0xE8CB;
} // namespace Glyph

// Chooses which counter of a label feeds a badge; none means no badge, which differs from a badge
// of zero.
enum class Count { none, total, unread };

// Adds up one label's counter over all accounts, or over one when an account is given. A label
// that no account has gives 0, while Count::none gives no value. Two accounts with 3 and 4 unread
// in the same label give 7.
std::optional<int> sumOf(const MailLabelMap &labels, const std::optional<QString> &account, const QString &id,
                         Count count) {
  if (count == Count::none)
    return std::nullopt;
  // Summed in 64 bits so that several large int counters cannot overflow before the clamp brings
  // the result back into int range; a negative sum becomes 0.
  qint64 sum = 0;
  for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
    if (account && it.key() != *account)
      continue;
    for (const MailLabelEntity &label : it.value())
      if (label.id() == id)
        sum += count == Count::total ? label.total() : label.unread();
  }
  return int(std::clamp<qint64>(sum, 0, std::numeric_limits<int>::max()));
}

// Builds an entry that spans all accounts, with the bare label id as its route. Unread takes its
// number from the inbox's unread counter, pinned and draft count every mail, and sent, spam and
// trash count unread ones. Inbox and All Mail get no badge here.
SidePaneItem commonItem(const QString &id, const MailLabelMap &labels) {
  SidePaneItem item;
  item.title = commonMailLabelTitle(id);
  item.route = id;
  if (id == MailLabelIds::unread)
    item.badgeCount = sumOf(labels, std::nullopt, MailLabelIds::inbox, Count::unread);
  else if (id == MailLabelIds::starred || id == MailLabelIds::draft)
    item.badgeCount = sumOf(labels, std::nullopt, id, Count::total);
  else if (id == MailLabelIds::sent || id == MailLabelIds::spam || id == MailLabelIds::trash)
    item.badgeCount = sumOf(labels, std::nullopt, id, Count::unread);
  return item;
}

// The rule for labels inside an account's group, which differs from the shared entries above: spam
// and trash count every mail here, and the inbox and custom labels show their unread number.
Count accountCount(const QString &id) {
  if (id == MailLabelIds::unread)
    return Count::none;
  if (id == MailLabelIds::starred || id == MailLabelIds::draft || id == MailLabelIds::spam ||
      id == MailLabelIds::trash)
    return Count::total;
  return Count::unread;
}

// An empty name is treated like a missing one, so a mail never shows a blank where an address is
// available.
QString nameOrAddress(const std::optional<QString> &name, const QString &address) {
  return name && !name->isEmpty() ? *name : address;
}

// Gives an empty string when there are no recipients, which the draft row relies on to choose its
// placeholder.
QString recipientsText(const MailEntity &mail) {
  QStringList names;
  for (const MailUserEntity &to : mail.to())
    names << nameOrAddress(to.name, to.address);
  return names.join(QStringLiteral(", "));
}

// Ignores case, so the right-click rules match a label id written as "DRAFT" or "draft".
bool labelIs(const QString &labelId, const QString &name) {
  return labelId.compare(name, Qt::CaseInsensitive) == 0;
}

bool isTrashOrSpamLabel(const QString &labelId) {
  return labelId == MailLabelIds::trash || labelId == MailLabelIds::spam;
}

// Keeps the input order, and gives an empty list when nothing passes.
QList<MailEntity> filtered(const QList<MailEntity> &mails,
                           const std::function<bool(const MailEntity &)> &test) {
  QList<MailEntity> out;
  for (const MailEntity &m : mails)
    if (test(m))
      out << m;
  return out;
}

// False for an empty list, so the two-way options below take their second form when there are no
// targets.
bool any(const QList<MailEntity> &mails, const std::function<bool(const MailEntity &)> &test) {
  return std::any_of(mails.cbegin(), mails.cend(), test);
}

bool inTrashOrSpam(const MailEntity &m) {
  return m.isTrash() || m.isSpam();
}

bool held(const LogicalKeyList &keys, const LogicalKeyboardKey &key) {
  return keys.contains(key);
}

// Counts held keys as if Escape were not there, so Escape plus Down still counts as one key and
// matches the single-key rules.
int countWithoutEscape(const LogicalKeyList &keys) {
  return int(std::count_if(keys.cbegin(), keys.cend(),
                           [](const LogicalKeyboardKey &k) { return k != L::escape(); }));
}

// Unlike the count above, this needs Escape to be the only key held, so Escape within a
// combination clears nothing.
bool escapeAlone(const LogicalKeyList &keys) {
  return keys.size() == 1 && keys.front() == L::escape();
}

} // namespace

// The comparison is exact, including case, and no value means the label is not one of the common
// ones.
std::optional<QString> commonMailLabelTitle(const QString &labelId) {
  for (const CommonLabel &c : kCommon)
    if (*c.id == labelId)
      return QString::fromLatin1(c.title);
  return std::nullopt;
}

bool isCommonMailLabel(const QString &labelId) {
  return commonMailLabelTitle(labelId).has_value();
}

// Lays out the side bar in three parts: the shared labels, a More entry holding the rarer ones,
// then a group per account in the map's key order. An account child's route is the address
// followed directly by the label id, which mailLabelOfRoute splits again.
std::vector<SidePaneItem> mailSideBarItems(const MailLabelMap &labels, const QMap<QString, QString> &colors,
                                           const std::function<QString()> &newRoute) {
  std::vector<SidePaneItem> items;
  for (const QString *id : {&MailLabelIds::inbox, &MailLabelIds::unread, &MailLabelIds::starred,
                            &MailLabelIds::draft, &MailLabelIds::sent})
    items.push_back(commonItem(*id, labels));
  SidePaneItem more;
  more.route = QStringLiteral("More");
  more.expandedTitle = QStringLiteral("Less");
  for (const QString *id : {&MailLabelIds::all, &MailLabelIds::spam, &MailLabelIds::trash})
    more.children.push_back(commonItem(*id, labels));
  items.push_back(std::move(more));

  for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
    const QString &email = it.key();
    SidePaneItem group;
    group.route = email;
    group.compact = true;
    group.groupTileHeight = 25;
    // Both an account without a colour and a colour text that does not parse end up transparent.
    group.color = colors.contains(email) ? ColorX::fromHex(colors.value(email)).value_or(Qt::transparent)
                                         : QColor(Qt::transparent);
    for (const MailLabelEntity &label : it.value()) {
      SidePaneItem child;
      const std::optional<QString> id = label.id();
      // A common label gets the app's own title whatever the account calls it, so the starred
      // label reads "Pinned"; other labels keep their own name.
      child.title = id && isCommonMailLabel(*id) ? commonMailLabelTitle(*id) : label.name();
      // A label without an id still needs a route of its own, so one is made from newRoute or a
      // fresh UUID. Such a route names no label, and the child gets no badge.
      child.route =
          email + (id ? *id : (newRoute ? newRoute() : QUuid::createUuid().toString(QUuid::WithoutBraces)));
      child.compact = true;
      if (id)
        child.badgeCount = sumOf(labels, email, *id, accountCount(*id));
      group.children.push_back(std::move(child));
    }
    // A group needs children to open; an account without labels still shows.
    items.push_back(std::move(group));
  }
  return items;
}

// Must join the parts the same way as mailSideBarItems, or the selected entry would not match any
// route in the side bar.
QString mailSelectedRoute(const std::optional<QString> &email, const QString &labelId) {
  return email ? *email + labelId : labelId;
}

// Reverses mailSelectedRoute. Common ids are tested first, since they stand alone with no account;
// a route that starts with no known account is returned whole as the label.
MailLabelChoice mailLabelOfRoute(const QString &route, const QStringList &accounts) {
  if (isCommonMailLabel(route))
    return {std::nullopt, route};
  // The longest matching account wins, because one account can be the beginning of another. With
  // accounts "ann" and "anna", the route "annaWork" gives "anna" and "Work", not "ann" and
  // "aWork".
  QString best;
  for (const QString &account : accounts)
    if (route.startsWith(account) && account.size() > best.size())
      best = account;
  if (best.isEmpty())
    return {std::nullopt, route};
  return {best, route.mid(best.size())};
}

// Labels inside an account's group have the address in their route, so they are not common and
// become "Etc"; neither the address nor a custom label's name gets into the result.
QString mailTabChangeName(const SidePaneItem &item) {
  return isCommonMailLabel(item.route) ? item.label() : QStringLiteral("Etc");
}

// The people shown depend on the list: drafts and sent mail show who they go to, other lists show
// who wrote in the thread. Without thread senders it falls back to the mail's own sender, then to
// an empty text.
QString mailSenderText(const MailEntity &mail, const QString &labelId) {
  if (labelId == MailLabelIds::draft) {
    const QString text = recipientsText(mail);
    return text.isEmpty() ? QStringLiteral("(No Recipients)") : text;
  }
  if (labelId == MailLabelIds::sent)
    return QStringLiteral("To: ") + recipientsText(mail);
  const QList<MailUserEntity> senders = mail.threadFrom();
  if (!senders.isEmpty()) {
    QStringList names;
    for (const MailUserEntity &s : senders) {
      // The account's own address shows as "me". Repeats are dropped by the shown name and not by
      // address, so senders Ann, me, Ann read "Ann, me", and two people with the same name appear
      // once.
      const QString name =
          s.address == mail.hostEmail() ? QStringLiteral("me") : nameOrAddress(s.name, s.address);
      if (!names.contains(name))
        names << name;
    }
    return names.join(QStringLiteral(", "));
  }
  if (const std::optional<MailUserEntity> from = mail.from())
    return nameOrAddress(from->name, from->address);
  return QString();
}

// A missing subject and an empty one are treated alike.
QString mailSubjectText(const MailEntity &mail) {
  const QString subject = mail.subject().value_or(QString());
  return subject.isEmpty() ? QStringLiteral("(No Subject)") : subject;
}

QString mailPreviewText(const MailEntity &mail) {
  // The text of the message whose time the row shows.
  const QString snippet = mail.latest().snippet().value_or(QString());
  return snippet.isEmpty() ? QStringLiteral("(No Content)") : snippet;
}

// Counts the messages in the provider's own thread list; a mail without that list gives 0, not 1.
int mailThreadCount(const MailEntity &mail) {
  if (mail.type() == MailEntityType::google)
    return mail.gmailThreads() ? int(mail.gmailThreads()->size()) : 0;
  return mail.msThreads() ? int(mail.msThreads()->size()) : 0;
}

// Rounds down to whole pixels: a master width of 300.5 gives 540.
int mailListBreakpoint(double masterWidth) {
  return int(std::floor(masterWidth + 240));
}

// A mail that carries no thread stands as a thread of one, so plans built from threads still
// include it.
QList<MailEntity> mailThreadOf(const MailEntity &mail) {
  std::optional<QList<MailEntity>> thread = mail.threads();
  return thread ? *thread : QList<MailEntity>{mail};
}

// Flattens the rows' threads into one list in row order; a message found in two threads is not
// merged.
QList<MailEntity> mailThreadsOf(const QList<MailEntity> &mails) {
  QList<MailEntity> out;
  for (const MailEntity &m : mails)
    out << mailThreadOf(m);
  return out;
}

// No value means the label has no empty action, so only trash, spam and drafts offer one.
std::optional<MailEmptyLabelText> mailEmptyLabelText(const QString &labelId) {
  // Gmail deletes the folder's mail for good; Outlook moves it to its
  // recoverable items, so the text says both and promises no undo.
  const QString folder = QStringLiteral(
      "Gmail deletes the messages in this folder permanently; Outlook moves them to its Recoverable Items, "
      "where they stay for a while. This cannot be undone.");
  if (labelId == MailLabelIds::trash)
    return MailEmptyLabelText{QStringLiteral("Empty Trash"), QStringLiteral("Empty Trash"), folder};
  if (labelId == MailLabelIds::spam)
    return MailEmptyLabelText{QStringLiteral("Empty Spam"), QStringLiteral("Empty Spam"), folder};
  if (labelId == MailLabelIds::draft)
    return MailEmptyLabelText{QStringLiteral("Discard Drafts"), QStringLiteral("Discard Drafts"),
                              QStringLiteral("This will discard all drafts and cannot be undone.")};
  return std::nullopt;
}

// ---- right-click ----

QList<MailRightClickOptionType> rightClickOptions(const QList<MailEntity> &targets, const QString &labelId) {
  using O = MailRightClickOptionType;
  // Starts from the full menu in display order and then takes options away, so the order here is
  // the order of the result. Drafts start with delete alone, and the removals below find nothing
  // else to drop.
  QList<O> options;
  if (labelIs(labelId, QStringLiteral("draft")))
    options = {O::delete_};
  else
    options = {O::reply,      O::replyAll, O::forward, O::read, O::pin,
               O::createTask, O::archive,  O::delete_, O::spam, O::untrash};
  const auto drop = [&options](std::initializer_list<O> gone) {
    for (O o : gone)
      options.removeAll(o);
  };
  // In Spam the spam option stays, since it turns into "Not spam" there. In Trash, Move to Inbox
  // stays and archive goes. Everywhere else nothing is in the trash to restore, so untrash goes,
  // and Sent also loses spam because that mail is the user's own.
  if (labelIs(labelId, QStringLiteral("spam")))
    drop({O::read, O::pin, O::createTask, O::untrash});
  else if (labelIs(labelId, QStringLiteral("trash")))
    drop({O::pin, O::createTask, O::read, O::archive});
  else {
    if (labelIs(labelId, QStringLiteral("sent")))
      drop({O::spam});
    drop({O::untrash});
  }
  // Reply All is only worth offering when To names someone besides the account itself; a mail sent
  // just to the user would give the same result as Reply.
  bool othersInTo = false;
  if (targets.size() == 1)
    for (const MailUserEntity &to : targets.front().to())
      if (to.address != targets.front().hostEmail())
        othersInTo = true;
  if ((targets.size() == 1 && !othersInTo) || targets.size() > 1)
    drop({O::replyAll});
  // These options act on exactly one mail, and rightClickPlan refuses them for any other number of
  // targets.
  if (targets.size() != 1)
    drop({O::forward, O::reply, O::createTask});
  // In Trash or Spam, delete means delete forever; a single Microsoft mail among the targets
  // removes it for the whole set.
  if (isTrashOrSpamLabel(labelId) &&
      any(targets, [](const MailEntity &m) { return m.type() == MailEntityType::microsoft; }))
    drop({O::delete_});
  return options;
}

namespace MailRightClickOptionTypeX {

// The two-way options name what the click will do. One target still lacking the state is enough
// for the first form: with one unread mail among three, the title is "Mark as read". These tests
// must agree with rightClickPlan, or the menu would promise the opposite of what runs.
QString getTitle(MailRightClickOptionType option, const QList<MailEntity> &targets, const QString &labelId) {
  using O = MailRightClickOptionType;
  switch (option) {
  case O::reply:
    return QStringLiteral("Reply");
  case O::replyAll:
    return QStringLiteral("Reply All");
  case O::forward:
    return QStringLiteral("Forward");
  case O::read:
    return any(targets, [](const MailEntity &m) { return m.isUnread(); }) ? QStringLiteral("Mark as read")
                                                                          : QStringLiteral("Mark as unread");
  case O::pin:
    return any(targets, [](const MailEntity &m) { return !m.isPinned(); }) ? QStringLiteral("Pin")
                                                                           : QStringLiteral("Unpin");
  case O::createTask:
    return QStringLiteral("Create task");
  case O::archive:
    return any(targets, [](const MailEntity &m) { return !m.isArchive(); }) ? QStringLiteral("Archive")
                                                                            : QStringLiteral("Unarchive");
  case O::delete_:
    return isTrashOrSpamLabel(labelId) ? QStringLiteral("Delete forever") : QStringLiteral("Delete");
  case O::spam:
    return any(targets, [](const MailEntity &m) { return !m.isSpam(); }) ? QStringLiteral("Report spam")
                                                                         : QStringLiteral("Not spam");
  case O::untrash:
    return QStringLiteral("Move to Inbox");
  }
  return QString();
}

// Uses the same tests as getTitle, so icon and title change together; archive and spam keep one
// icon for both directions.
char32_t getIcon(MailRightClickOptionType option, const QList<MailEntity> &targets) {
  using O = MailRightClickOptionType;
  switch (option) {
  case O::reply:
    return Glyph::reply;
  case O::replyAll:
    return Glyph::replyAll;
  case O::forward:
    return Glyph::forward;
  case O::read:
    return any(targets, [](const MailEntity &m) { return m.isUnread(); }) ? Glyph::read : Glyph::unread;
  case O::pin:
    return any(targets, [](const MailEntity &m) { return !m.isPinned(); }) ? Glyph::pin : Glyph::unpin;
  case O::createTask:
    return Glyph::task;
  case O::archive:
    return Glyph::archive;
  case O::delete_:
    return Glyph::trash;
  case O::spam:
    return Glyph::spam;
  case O::untrash:
    return Glyph::untrash;
  }
  return 0;
}

// Reporting spam counts, but its reverse, "Not spam", does not, so the answer depends on the
// targets as well as on the option.
bool isDistructive(MailRightClickOptionType option, const QList<MailEntity> &targets) {
  if (option == MailRightClickOptionType::delete_)
    return true;
  if (option == MailRightClickOptionType::spam)
    return any(targets, [](const MailEntity &m) { return !m.isSpam(); });
  return false;
}

} // namespace MailRightClickOptionTypeX

// Turns a menu choice into a call and its messages. The direction of a two-way option is decided
// from the clicked rows, and the messages are then taken from either the rows or their whole
// threads, filtered to those the call would change.
MailActionPlan rightClickPlan(const QList<MailEntity> &targets, MailRightClickOptionType option,
                              const QString &labelId, bool hasPosition) {
  using O = MailRightClickOptionType;
  const QList<MailEntity> thread = mailThreadsOf(targets);
  const auto plan = [](MailCall call, QList<MailEntity> mails, bool reset = false) {
    return MailActionPlan{call, std::move(mails), reset};
  };
  switch (option) {
  case O::reply:
  case O::replyAll:
  case O::forward:
    if (targets.size() != 1)
      return {};
    return plan(option == O::reply      ? MailCall::reply
                : option == O::replyAll ? MailCall::replyAll
                                        : MailCall::forward,
                targets);
  case O::read:
    // Marking read clears every unread message of the threads, while marking unread touches only
    // the clicked rows. For a thread of five with two unread, reading covers those two.
    if (any(targets, [](const MailEntity &m) { return m.isUnread(); }))
      return plan(MailCall::read, filtered(thread, [](const MailEntity &m) { return m.isUnread(); }));
    return plan(MailCall::unread, filtered(targets, [](const MailEntity &m) { return !m.isUnread(); }));
  case O::pin:
    // Pinning applies to the row's own message, but unpinning covers each pinned message of the
    // thread, wherever in it the pin sits.
    if (any(targets, [](const MailEntity &m) { return !m.isPinned(); }))
      return plan(MailCall::pin, filtered(targets, [](const MailEntity &m) { return !m.isPinned(); }));
    return plan(MailCall::unpin, filtered(thread, [](const MailEntity &m) { return m.isPinned(); }));
  case O::createTask:
    // The popup has to open somewhere, so without a position there is nothing to plan.
    if (targets.size() != 1 || !hasPosition)
      return {};
    return plan(MailCall::createTask, targets);
  case O::archive:
    // Archiving takes the thread's messages that are not archived yet; unarchiving takes only the
    // clicked rows.
    if (any(targets, [](const MailEntity &m) { return !m.isArchive(); }))
      return plan(MailCall::archive, filtered(thread, [](const MailEntity &m) { return !m.isArchive(); }));
    return plan(MailCall::unarchive, filtered(targets, [](const MailEntity &m) { return m.isArchive(); }));
  case O::delete_:
    // Only the clicked rows that are drafts are discarded, so the other messages of a thread
    // holding a draft are left alone.
    if (labelId == MailLabelIds::draft)
      return plan(MailCall::removeDraft, filtered(targets, [](const MailEntity &m) { return m.isDraft(); }),
                  true);
    if (isTrashOrSpamLabel(labelId))
      // Only what sits in Trash or Spam goes for good; the thread's other
      // messages (an answer in the inbox, say) stay.
      return plan(MailCall::deleteForever, filtered(thread, inTrashOrSpam), true);
    return plan(MailCall::trash, filtered(thread, [](const MailEntity &m) { return !m.isTrash(); }), true);
  case O::spam:
    // Both directions work on whole threads, so a conversation does not end up split between Spam
    // and its former place.
    if (any(targets, [](const MailEntity &m) { return !m.isSpam(); }))
      return plan(MailCall::spam, filtered(thread, [](const MailEntity &m) { return !m.isSpam(); }), true);
    return plan(MailCall::unspam, filtered(thread, [](const MailEntity &m) { return m.isSpam(); }), true);
  case O::untrash:
    return plan(MailCall::untrash, filtered(thread, [](const MailEntity &m) { return m.isTrash(); }), true);
  }
  return {};
}

// ---- swipe ----

bool swipeGivesButton(const MailEntity &mail, MailPrefSwipeActionType action) {
  using A = MailPrefSwipeActionType;
  if (action == A::none)
    return false;
  // The order of these tests matters when a mail has several states: a draft that is also in the
  // trash follows the draft rule and offers only delete.
  if (mail.isDraft())
    return action == A::delete_;
  if (mail.isSpam())
    return action == A::archive || action == A::delete_;
  if (mail.isTrash())
    return action == A::delete_ || action == A::reportSpam;
  if (mail.isSent())
    return action != A::reportSpam;
  return true;
}

// Plans a swipe on one row. Unlike the right-click menu, read and pin work on the whole thread in
// both directions, with the swiped mail's own state choosing the direction.
MailSwipePlan swipePlan(const MailEntity &mail, MailPrefSwipeActionType action, const QString &labelId) {
  using A = MailPrefSwipeActionType;
  MailSwipePlan out;
  // Says whether the row leaves the current list. Archive, delete and spam do that anywhere, while
  // toggling read or pin does so only in the list that is defined by that state: unpinning in the
  // pinned list removes the row, in the inbox it stays.
  out.removesRow = action == A::archive || action == A::delete_ || action == A::reportSpam ||
                   (action == A::readUnread && labelId == MailLabelIds::unread) ||
                   (action == A::pinUnpin && labelId == MailLabelIds::starred);
  const QList<MailEntity> thread = mailThreadOf(mail);
  const auto plan = [](MailCall call, QList<MailEntity> mails) {
    return MailActionPlan{call, std::move(mails)};
  };
  switch (action) {
  case A::none:
    break;
  case A::readUnread:
    out.plan =
        mail.isUnread()
            ? plan(MailCall::read, filtered(thread, [](const MailEntity &m) { return m.isUnread(); }))
            : plan(MailCall::unread, filtered(thread, [](const MailEntity &m) { return !m.isUnread(); }));
    break;
  case A::pinUnpin:
    out.plan = mail.isPinned()
                   ? plan(MailCall::unpin, filtered(thread, [](const MailEntity &m) { return m.isPinned(); }))
                   : plan(MailCall::pin, filtered(thread, [](const MailEntity &m) { return !m.isPinned(); }));
    break;
  case A::createTask:
    out.plan = plan(MailCall::createTask, {mail});
    break;
  case A::archive:
    out.plan = plan(MailCall::archive, filtered(thread, [](const MailEntity &m) { return !m.isArchive(); }));
    break;
  case A::delete_:
    // Draft is tested before trash and spam, as in swipeGivesButton, and discards just this mail
    // and not its thread.
    if (mail.isDraft())
      out.plan = plan(MailCall::removeDraft, {mail});
    else if (mail.isTrash() || mail.isSpam())
      out.plan = plan(MailCall::deleteForever, filtered(thread, inTrashOrSpam));
    else
      out.plan = plan(MailCall::trash, filtered(thread, [](const MailEntity &m) { return !m.isTrash(); }));
    break;
  case A::reportSpam:
    out.plan = plan(MailCall::spam, filtered(thread, [](const MailEntity &m) { return !m.isSpam(); }));
    break;
  }
  return out;
}

// Gives the next quarter strictly after now. Integer division drops to the current quarter and 15
// minutes are added: 10:07 gives 10:15, 10:15 gives 10:30, and 23:50 gives midnight of the next
// day.
QDateTime nextQuarterHour(const QDateTime &now) {
  const QTime t = now.time();
  const QDateTime floor(now.date(), QTime(t.hour(), t.minute() / 15 * 15), now.timeZone());
  return floor.addSecs(15 * 60);
}

// Builds the buttons for several chosen rows. A button appears when at least one row still lacks
// the state and the open label does not already stand for it, and its plan covers only those rows.
std::vector<MailBulkButton> mailBulkButtons(const QList<MailEntity> &rows, const QString &labelId) {
  std::vector<MailBulkButton> out;
  const auto add = [&out](const char *title, char32_t glyph, MailCall call, QList<MailEntity> mails,
                          bool reset) {
    out.push_back({QString::fromLatin1(title), glyph, MailActionPlan{call, std::move(mails), reset}});
  };
  // The test is made on rows and the result is then widened to full threads without filtering
  // again, so messages already read can be in the plan.
  const QList<MailEntity> unread = filtered(rows, [](const MailEntity &m) { return m.isUnread(); });
  if (labelId != MailLabelIds::sent && !unread.isEmpty())
    add("Mark as read", Glyph::read, MailCall::read, mailThreadsOf(unread), false);
  const QList<MailEntity> unpinned = filtered(rows, [](const MailEntity &m) { return !m.isPinned(); });
  // Pin keeps to the rows themselves, as in the right-click plan, where the other buttons take
  // whole threads.
  if (labelId != MailLabelIds::starred && !unpinned.isEmpty())
    add("Pin", Glyph::pin, MailCall::pin, unpinned, false);
  const QList<MailEntity> inPlace = filtered(rows, [](const MailEntity &m) { return !m.isArchive(); });
  if (labelId != MailLabelIds::archive && !inPlace.isEmpty())
    add("Archive", Glyph::archive, MailCall::archive, mailThreadsOf(inPlace), true);
  const QList<MailEntity> notTrash = filtered(rows, [](const MailEntity &m) { return !m.isTrash(); });
  if (labelId != MailLabelIds::trash && !notTrash.isEmpty())
    add("Delete", Glyph::trash, MailCall::trash, mailThreadsOf(notTrash), true);
  const QList<MailEntity> notSpam = filtered(rows, [](const MailEntity &m) { return !m.isSpam(); });
  if (labelId != MailLabelIds::spam && !notSpam.isEmpty())
    add("Report spam", Glyph::spam, MailCall::spam, mailThreadsOf(notSpam), true);
  return out;
}

// ---- selection ----

std::optional<QString> MailListSelection::anchor() const {
  // The front id is the one added last, so ranges and arrow keys continue from there. With nothing
  // selected, the row open in the detail view serves as the anchor.
  if (!selected_.isEmpty())
    return selected_.front();
  return hooks_.selectedItemId ? hooks_.selectedItemId() : std::nullopt;
}

// Follows the list's order and not the order of selection; selected ids that the list no longer
// has are left out.
QList<MailEntity> MailListSelection::selectedRows() const {
  QList<MailEntity> out;
  if (!hooks_.rows)
    return out;
  for (const MailEntity &row : hooks_.rows())
    if (const std::optional<QString> id = row.id(); id && selected_.contains(*id))
      out << row;
  return out;
}

// Toggles a group of ids. If any is missing from the selection all are added, otherwise all are
// taken out, unless that would leave nothing selected. The result then decides what the detail
// view shows.
void MailListSelection::addToSelectedItemIds(const QStringList &ids) {
  const bool allSelected =
      std::all_of(ids.cbegin(), ids.cend(), [this](const QString &id) { return selected_.contains(id); });
  if (allSelected) {
    const bool othersSelected = std::any_of(selected_.cbegin(), selected_.cend(),
                                            [&ids](const QString &id) { return !ids.contains(id); });
    if (othersSelected)
      for (const QString &id : ids)
        selected_.removeAll(id);
  } else {
    // New ids go in front so that the first of them becomes the anchor. The open row joins last:
    // with A open, a command tap on B gives B, A, so the user need not select A separately.
    QStringList next;
    const auto push = [&next](const QString &id) {
      if (!id.isEmpty() && !next.contains(id))
        next << id;
    };
    for (const QString &id : ids)
      push(id);
    for (const QString &id : selected_)
      push(id);
    if (hooks_.selectedItemId)
      if (const std::optional<QString> open = hooks_.selectedItemId())
        push(*open);
    selected_ = next;
  }
  // The open item can be the marker for a multiple selection, which was just pushed like a real
  // id; it must not count as a selected row.
  selected_.removeAll(kMultipleSelectId);
  if (hooks_.changed)
    hooks_.changed();
  // A selection of one is not kept: it is cleared and its row opens as a normal single view. With
  // A and B selected, toggling A leaves B, which opens, and the selection ends empty.
  if (selected_.size() < 2) {
    const QString only = selected_.isEmpty() ? QString() : selected_.front();
    // Cleared before the row opens, so that anchor() already falls back to the open row when
    // openDetails runs.
    selected_.clear();
    if (!only.isEmpty() && hooks_.openDetails)
      hooks_.openDetails(only);
    if (hooks_.changed)
      hooks_.changed();
  } else if (hooks_.openDetails) {
    hooks_.openDetails(kMultipleSelectId);
  }
}

// Does nothing if it would empty the selection. From A, B, C, removing A and B leaves C, while
// removing all three changes nothing. Unlike the toggle above, it leaves a single id selected and
// opens nothing.
void MailListSelection::removeFromSelectedItemIds(const QStringList &ids) {
  const bool othersSelected = std::any_of(selected_.cbegin(), selected_.cend(),
                                          [&ids](const QString &id) { return !ids.contains(id); });
  if (!othersSelected)
    return;
  for (const QString &id : ids)
    selected_.removeAll(id);
  if (hooks_.changed)
    hooks_.changed();
}

// Leaves the detail view alone, so callers that want a row shown open it afterwards. The changed
// hook runs even if nothing was selected.
void MailListSelection::resetSelectedItemIds() {
  selected_ = QStringList();
  if (hooks_.changed)
    hooks_.changed();
}

// A draft opens for editing whichever modifier is held, and a row without an id cannot be selected
// or opened. When both modifiers are down, command wins over shift.
void MailListSelection::tapRow(const MailEntity &row, bool command, bool shift) {
  if (row.isDraft()) {
    if (hooks_.openDraft)
      hooks_.openDraft(row);
    return;
  }
  const std::optional<QString> id = row.id();
  if (!id)
    return;
  if (command) {
    addToSelectedItemIds({*id});
    return;
  }
  if (shift) {
    const std::optional<QString> from = anchor();
    const QList<MailEntity> rows = hooks_.rows ? hooks_.rows() : QList<MailEntity>();
    int tapped = -1, anchored = -1;
    for (int i = 0; i < rows.size(); ++i) {
      const std::optional<QString> rid = rows[i].id();
      if (rid == id)
        tapped = i;
      if (from && rid == from)
        anchored = i;
    }
    // Either end may be absent from the current rows, for example when there is no anchor; without
    // both ends there is no range.
    if (tapped < 0 || anchored < 0)
      return;
    QStringList range;
    // Walks from the tapped row towards the anchor so the tapped id comes first and becomes the
    // new anchor. With the anchor at row 1 and a tap on row 3, the range is rows 3, 2, 1. Tapping
    // the anchor itself gives a range of one.
    const int step = anchored >= tapped ? 1 : -1;
    for (int i = tapped;; i += step) {
      if (const std::optional<QString> rid = rows[i].id())
        range << *rid;
      if (i == anchored)
        break;
    }
    addToSelectedItemIds(range);
    return;
  }
  resetSelectedItemIds();
  if (hooks_.openDetails)
    hooks_.openDetails(*id);
}

// With a selection, an arrow drops it and opens the anchor's neighbour. Without one, or when the
// anchor has no neighbour, moving is left to the selectPrev and selectNext hooks.
void MailListSelection::move(bool up) {
  const std::optional<QString> from = anchor();
  std::optional<QString> target;
  // Only a selection moves from its anchor; asking for the target of an
  // open row alone would scroll and page for nothing.
  if (from && !selected_.isEmpty())
    target = up ? (hooks_.prevItemId ? hooks_.prevItemId(*from) : std::nullopt)
                : (hooks_.nextItemId ? hooks_.nextItemId(*from) : std::nullopt);
  if (!selected_.isEmpty() && target) {
    resetSelectedItemIds();
    if (hooks_.openDetails)
      hooks_.openDetails(*target);
    return;
  }
  if (up ? bool(hooks_.selectPrev) : bool(hooks_.selectNext))
    up ? hooks_.selectPrev() : hooks_.selectNext();
}

// Grows or shrinks the selection by one row from the anchor; with nothing selected it starts from
// the open row.
void MailListSelection::extend(bool up) {
  const std::optional<QString> from = anchor();
  if (!from)
    return;
  const std::optional<QString> target = up ? (hooks_.prevItemId ? hooks_.prevItemId(*from) : std::nullopt)
                                           : (hooks_.nextItemId ? hooks_.nextItemId(*from) : std::nullopt);
  if (!target || *target == kMultipleSelectId)
    return;
  // If the neighbour is already selected, the user is going back, so the anchor is toggled out
  // instead. From B open, Down twice gives D, C, B; Up then finds C selected and removes D,
  // leaving C, B.
  addToSelectedItemIds({selected_.contains(*target) ? *from : *target});
}

// Looks inside the rows' threads but matches on each message's own id, so another message of a
// selected row's thread is taken only if its id is selected as well.
QList<MailEntity>
MailListSelection::takenMessages(const std::function<bool(const MailEntity &)> &test) const {
  QList<MailEntity> out;
  if (!hooks_.rows)
    return out;
  for (const MailEntity &m : mailThreadsOf(hooks_.rows()))
    if (const std::optional<QString> id = m.id(); id && selected_.contains(*id) && test(m))
      out << m;
  return out;
}

// Has three outcomes: no value when the keys are not a shortcut, a plan with MailCall::none when
// they are but nothing needs doing, and otherwise a plan to run. The middle case lets onKeyDown
// swallow the key without acting.
std::optional<MailActionPlan> MailListSelection::bulkShortcut(const LogicalKeyList &keys) const {
  const int n = countWithoutEscape(keys);
  const bool command = LogicalKeyboardKeyListX::isMetaPressed(keys);
  const bool shift = LogicalKeyboardKeyListX::isShiftPressed(keys);
  const QString label = hooks_.labelId ? hooks_.labelId() : QString();
  const auto key = [&keys](char c) { return held(keys, L::character(QLatin1Char(c))); };
  const auto plan = [&](MailCall call, const QString &skipIn,
                        const std::function<bool(const MailEntity &)> &test, bool reset) {
    MailActionPlan p{call, takenMessages(test), reset};
    // skipIn names the list where the call makes no sense because its mails already have that
    // state, such as trashing within Trash.
    if (p.mails.isEmpty() || label == skipIn)
      p.call = MailCall::none;
    return p;
  };
  const auto notPinned = [](const MailEntity &m) { return !m.isPinned(); };
  const auto notTrash = [](const MailEntity &m) { return !m.isTrash(); };
  const auto notSpam = [](const MailEntity &m) { return !m.isSpam(); };
  if (n == 2 && command && key('p')) {
    // Works as a toggle: it pins whatever is not pinned, and unpins only when there is nothing to
    // pin or the pinned list is open. One unpinned mail among three means that one gets pinned.
    MailActionPlan p = plan(MailCall::pin, MailLabelIds::starred, notPinned, false);
    if (p.call == MailCall::none)
      p = plan(
          MailCall::unpin, QString(), [](const MailEntity &m) { return m.isPinned(); }, false);
    return p;
  }
  if (n == 2 && command && (held(keys, L::deleteKey()) || held(keys, L::backspace())))
    return plan(MailCall::trash, MailLabelIds::trash, notTrash, true);
  if (n == 2 && shift && key('i'))
    return plan(
        MailCall::read, MailLabelIds::sent, [](const MailEntity &m) { return m.isUnread(); }, false);
  if (n == 2 && shift && key('u'))
    return plan(
        MailCall::unread, MailLabelIds::sent, [](const MailEntity &m) { return !m.isUnread(); }, false);
  // With Shift held the layout may report the shifted character instead.
  if (n == 2 && shift && (key('3') || key('#')))
    return plan(MailCall::trash, MailLabelIds::trash, notTrash, true);
  if (n == 2 && shift && (key('1') || key('!')))
    return plan(MailCall::spam, MailLabelIds::spam, notSpam, true);
  // Unlike command with P, the plain S key only pins and never turns into unpin.
  if (n == 1 && key('s'))
    return plan(MailCall::pin, MailLabelIds::starred, notPinned, false);
  if (n == 1 && key('e'))
    return plan(
        MailCall::archive, MailLabelIds::archive, [](const MailEntity &m) { return !m.isArchive(); }, true);
  // Covers a layout that reports the exclamation mark as a single key with no Shift in the list.
  if (n == 1 && key('!'))
    return plan(MailCall::spam, MailLabelIds::spam, notSpam, true);
  return std::nullopt;
}

// Returns whether the keys belong to the list. With justReturnResult the answer is the same but
// nothing changes, so a caller can ask first; each branch must keep its side effects behind that
// flag.
bool MailListSelection::onKeyDown(const LogicalKeyList &keys, bool justReturnResult) {
  const int n = countWithoutEscape(keys);
  const bool command = LogicalKeyboardKeyListX::isMetaPressed(keys);
  const bool shift = LogicalKeyboardKeyListX::isShiftPressed(keys);
  const bool up = held(keys, L::arrowUp());
  const bool down = held(keys, L::arrowDown());
  // Leaving the search comes before clearing the selection, so with both active the first Escape
  // ends the search and keeps the selected rows.
  if (escapeAlone(keys) && hooks_.isSearching && hooks_.isSearching()) {
    if (!justReturnResult && hooks_.unsearch)
      hooks_.unsearch();
    return true;
  }
  if (escapeAlone(keys) && !selected_.isEmpty()) {
    if (!justReturnResult)
      resetSelectedItemIds();
    return true;
  }
  if (n == 2 && (shift || command) && (up || down)) {
    if (!justReturnResult)
      extend(up);
    return true;
  }
  if (n == 1 && (up || down)) {
    if (!justReturnResult)
      move(up);
    return true;
  }
  // The shortcuts act on a multiple selection only; with fewer rows the key is reported as
  // unhandled.
  if (selected_.size() < 2)
    return false;
  const std::optional<MailActionPlan> plan = bulkShortcut(keys);
  if (!plan)
    return false;
  if (justReturnResult)
    return true;
  // A shortcut with nothing to do is still reported as handled, so it does not reach another
  // handler with a different meaning.
  if (plan->call != MailCall::none && hooks_.run)
    hooks_.run(*plan);
  return true;
}

// Only the arrow keys repeat while held. Shortcuts and Escape are left out, so holding a key
// cannot run a mail action again and again.
bool MailListSelection::onKeyRepeat(const LogicalKeyList &keys, bool justReturnResult) {
  const int n = countWithoutEscape(keys);
  const bool up = held(keys, L::arrowUp());
  const bool down = held(keys, L::arrowDown());
  if (n == 1 && (up || down)) {
    if (!justReturnResult)
      move(up);
    return true;
  }
  if (n == 2 &&
      (LogicalKeyboardKeyListX::isShiftPressed(keys) || LogicalKeyboardKeyListX::isMetaPressed(keys)) &&
      (up || down)) {
    if (!justReturnResult)
      extend(up);
    return true;
  }
  return false;
}

} // namespace zarizo
