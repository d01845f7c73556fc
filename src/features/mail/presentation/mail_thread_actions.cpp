/*
 * Works out what can be done with a mail thread and which buttons stand for it, without building
 * widgets. MailThreadShown::of turns a list of mails into a state without drafts. The toggle
 * functions read that state and return a command, an operation with the mails it applies to, and
 * run hands the command to MailAction. mailThreadBar and mailLinkedBar describe button bars from
 * the state or the linked mail, and MailCreateTaskSeed::of prepares a task from the first mail.
 * Commands and bars are computed from one state, so they have to be computed again when it
 * changes.
 */
#include "features/mail/presentation/mail_thread_actions.h"

#include "features/mail/application/mail_action.h"

namespace zarizo {

namespace {

using Key = LogicalKeyboardKey;

template <typename Pred> QList<MailEntity> where(const QList<MailEntity> &mails, Pred pred) {
  QList<MailEntity> out;
  for (const MailEntity &mail : mails)
    if (pred(mail))
      out << mail;
  return out;
}

// No list gives false, but an empty list gives true, since no mail fails the test. The archive,
// trash and spam states of MailThreadShown inherit both results.
template <typename Pred> bool every(const std::optional<QList<MailEntity>> &threads, Pred pred) {
  if (!threads)
    return false;
  for (const MailEntity &mail : *threads)
    if (!pred(mail))
      return false;
  return true;
}

// The last mail the account received; the opened mail when it sent them all.
std::optional<MailEntity> lastReceived(const MailThreadShown &state) {
  const QList<MailEntity> mails = state.shown();
  for (auto it = mails.crbegin(); it != mails.crend(); ++it) {
    const std::optional<MailUserEntity> from = it->from();
    // A mail without a sender counts as received. The addresses are compared without regard to
    // case, so the account's own address is recognised in either spelling.
    if (!from || from->address.compare(it->hostEmail(), Qt::CaseInsensitive) != 0)
      return *it;
  }
  // This can be empty too, and then toggleRead and togglePin return no command.
  return state.anchorMail;
}

ZarizoButtonKeyboardShortcut shortcut(const MailThreadBarContext &context, const QString &title,
                                      LogicalKeyList keys, QList<LogicalKeyList> subkeys = {}) {
  ZarizoButtonKeyboardShortcut s;
  s.title = title;
  s.keys = std::move(keys);
  s.subkeys = std::move(subkeys);
  s.prevOnKeyDown = context.onKeyDown;
  s.prevOnKeyRepeat = context.onKeyRepeat;
  return s;
}

QString flag(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// A missing list stays missing rather than becoming empty: isArchive, isTrash and isSpam are false
// for the first and true for the second.
MailThreadShown MailThreadShown::of(std::optional<QList<MailEntity>> mails, const QString &anchorMailId) {
  MailThreadShown state;
  if (!mails)
    return state;
  state.threads = where(*mails, [](const MailEntity &m) { return !m.isDraft(); });
  for (const MailEntity &mail : *state.threads)
    if (mail.id() == anchorMailId) {
      // The anchor mail is a copy that carries the filtered thread. Drafts were removed above, so
      // the id of a draft finds no match and anchorMail stays empty.
      MailEntityChanges changes;
      changes.threads = state.threads;
      state.anchorMail = mail.copyWith(changes);
      break;
    }
  return state;
}

// One mail outside the archive is enough to make this false. isTrash and isSpam follow the same
// rule.
bool MailThreadShown::isArchive() const {
  return every(threads, [](const MailEntity &m) { return m.isArchive(); });
}
bool MailThreadShown::isTrash() const {
  return every(threads, [](const MailEntity &m) { return m.isTrash(); });
}
bool MailThreadShown::isSpam() const {
  return every(threads, [](const MailEntity &m) { return m.isSpam(); });
}

namespace MailThreadCommands {

using Op = MailThreadCommand::Op;

// Marking read takes every unread mail, while marking unread takes just one. If two of five mails
// in an unread thread are unread, the command reads those two; in a read thread it marks the last
// received mail.
std::optional<MailThreadCommand> toggleRead(const MailThreadShown &state) {
  if (state.isUnread())
    return MailThreadCommand{Op::read,
                             where(state.shown(), [](const MailEntity &m) { return m.isUnread(); })};
  if (const std::optional<MailEntity> target = lastReceived(state))
    return MailThreadCommand{Op::unread, {*target}};
  return std::nullopt;
}

// Same shape as toggleRead: unpinning takes all pinned mails, pinning takes only the last received
// one or the anchor mail.
std::optional<MailThreadCommand> togglePin(const MailThreadShown &state) {
  if (state.isPinned())
    return MailThreadCommand{Op::unpin,
                             where(state.shown(), [](const MailEntity &m) { return m.isPinned(); })};
  if (const std::optional<MailEntity> target = lastReceived(state))
    return MailThreadCommand{Op::pin, {*target}};
  return std::nullopt;
}

// The whole thread decides the direction, and only mails that the operation would change are
// included. With three mails of which one is archived, isArchive is false, so the command archives
// the other two. toggleTrash and toggleSpam work the same way.
MailThreadCommand toggleArchive(const MailThreadShown &state) {
  const bool on = state.isArchive();
  return {on ? Op::unarchive : Op::archive,
          where(state.shown(), [on](const MailEntity &m) { return m.isArchive() == on; })};
}

MailThreadCommand toggleTrash(const MailThreadShown &state) {
  const bool on = state.isTrash();
  return {on ? Op::untrash : Op::trash,
          where(state.shown(), [on](const MailEntity &m) { return m.isTrash() == on; })};
}

MailThreadCommand toggleSpam(const MailThreadShown &state) {
  const bool on = state.isSpam();
  return {on ? Op::unspam : Op::spam,
          where(state.shown(), [on](const MailEntity &m) { return m.isSpam() == on; })};
}

// Mails outside trash and spam are left out, so a thread that is only partly there keeps the rest.
MailThreadCommand deleteForever(const MailThreadShown &state) {
  return {Op::deleteForever,
          where(state.shown(), [](const MailEntity &m) { return m.isTrash() || m.isSpam(); })};
}

// The command is taken by value because a coroutine can outlive its caller's arguments; the mails
// stay in the coroutine's own frame across each await.
QCoro::Task<void> run(MailThreadCommand command) {
  QList<MailEntity> mails = std::move(command.mails);
  switch (command.op) {
  case Op::read:
    co_await MailAction::read(mails);
    break;
  case Op::unread:
    co_await MailAction::unread(mails);
    break;
  case Op::pin:
    co_await MailAction::pin(mails);
    break;
  case Op::unpin:
    co_await MailAction::unpin(mails);
    break;
  case Op::archive:
    co_await MailAction::archive(mails);
    break;
  case Op::unarchive:
    co_await MailAction::unarchive(mails);
    break;
  case Op::trash:
    co_await MailAction::trash(mails);
    break;
  case Op::untrash:
    co_await MailAction::untrash(mails);
    break;
  case Op::spam:
    co_await MailAction::spam(mails);
    break;
  case Op::unspam:
    co_await MailAction::unspam(mails);
    break;
  case Op::deleteForever:
    // The permanent delete is not called for an empty list; the other operations pass their list
    // on as it is.
    if (!mails.isEmpty())
      co_await MailAction::deleteMails(mails);
    break;
  }
}

} // namespace MailThreadCommands

QString mailSendPopupTitle(MailSendPopupType type) {
  switch (type) {
  case MailSendPopupType::reply:
    return QStringLiteral("Reply");
  case MailSendPopupType::replyAll:
    return QStringLiteral("Reply All");
  case MailSendPopupType::forward:
    return QStringLiteral("Forward");
  }
  return {};
}

// A type other than microsoft is named Gmail. Type microsoft with the suffix _reply gives
// inbox_Outlook_reply.
QString linkedMailEventName(MailEntityType type, const QString &suffix) {
  return QStringLiteral("inbox_") +
         (type == MailEntityType::microsoft ? QStringLiteral("Outlook") : QStringLiteral("Gmail")) + suffix;
}

// The linked type picks the prefix: reply all gives mail_reply_all without one and
// inbox_Outlook_reply_all for a linked microsoft mail.
QString mailSendEventName(MailSendPopupType type, std::optional<MailEntityType> linkedType) {
  const QString what = type == MailSendPopupType::reply      ? QStringLiteral("reply")
                       : type == MailSendPopupType::replyAll ? QStringLiteral("reply_all")
                                                             : QStringLiteral("forward");
  return linkedType ? linkedMailEventName(*linkedType, u'_' + what) : QStringLiteral("mail_") + what;
}

// Read and pin can come back empty when there is no mail to act on. The other three give a command
// in any case, possibly with an empty mail list.
std::optional<MailThreadCommand> mailActionPopupCommand(MailActionPopupType type,
                                                        const MailThreadShown &state) {
  switch (type) {
  case MailActionPopupType::read:
    return MailThreadCommands::toggleRead(state);
  case MailActionPopupType::pin:
    return MailThreadCommands::togglePin(state);
  case MailActionPopupType::archive:
    return MailThreadCommands::toggleArchive(state);
  case MailActionPopupType::trash:
    return MailThreadCommands::toggleTrash(state);
  case MailActionPopupType::spam:
    return MailThreadCommands::toggleSpam(state);
  }
  return std::nullopt;
}

QString mailActionPopupTitle(MailActionPopupType type, const std::optional<MailEntity> &anchorMail) {
  const bool has = anchorMail.has_value();
  switch (type) {
  case MailActionPopupType::read:
    return has && anchorMail->isUnread() ? QStringLiteral("Mark as read") : QStringLiteral("Mark as unread");
  case MailActionPopupType::pin:
    return has && anchorMail->isPinned() ? QStringLiteral("Unpin") : QStringLiteral("Pin");
  case MailActionPopupType::archive:
    return QStringLiteral("Archive");
  case MailActionPopupType::trash:
    return has && anchorMail->isTrash() ? QStringLiteral("Move back to inbox") : QStringLiteral("Delete");
  case MailActionPopupType::spam:
    return has && anchorMail->isSpam() ? QStringLiteral("Remove from spam") : QStringLiteral("Report spam");
  }
  return {};
}

// The order of the pushes is the order of the bar. A trashed thread that is neither spam nor sent,
// opened in a tab, gives close, divider, delete forever, report spam and move to inbox; read, pin,
// create task and archive are left out.
std::vector<MailThreadBarEntry> mailThreadBar(const MailThreadShown &state,
                                              const MailThreadBarContext &context) {
  using Action = MailThreadBarEntry::Action;
  std::vector<MailThreadBarEntry> bar;
  const bool trash = state.isTrash();
  const bool spam = state.isSpam();
  const bool fromCommandBar = context.tabType == TabType::global;
  auto divider = [&] {
    MailThreadBarEntry e;
    e.divider = true;
    bar.push_back(e);
  };

  if (!fromCommandBar) {
    MailThreadBarEntry close;
    close.action = Action::close;
    // The state is written into the key, so a button whose state changes gets a different key.
    close.key = QStringLiteral("mail_detail_screen_close_") + flag(context.wideLayout);
    close.icon = context.wideLayout ? 59423 : 59580;
    ZarizoButtonKeyboardShortcut esc = shortcut(
        context, context.wideLayout ? QStringLiteral("Close") : QStringLiteral("Go back"), {Key::escape()});
    // The callbacks are copied into the lambda, so it does not depend on the context after this
    // function returns. While a compose is open it returns false and does not close; otherwise it
    // returns true, even without an onClose.
    esc.onTrigger = [composeOpen = context.composeOpen, onClose = context.onClose] {
      if (composeOpen && composeOpen())
        return false;
      if (onClose)
        onClose();
      return true;
    };
    close.shortcuts.push_back(std::move(esc));
    bar.push_back(std::move(close));
    divider();
  }

  if (!spam && !trash) {
    MailThreadBarEntry read;
    read.action = Action::read;
    const bool unread = state.isUnread();
    // Three endings are possible: without an anchor mail the key ends in null, and the shortcut
    // below is left out as well.
    read.key = QStringLiteral("mail_detail_screen_read_") +
               (state.anchorMail ? flag(unread) : QStringLiteral("null"));
    read.icon = unread ? 59565 : 59462;
    read.tooltip = unread ? QStringLiteral("Mark as read") : QStringLiteral("Mark as unread");
    if (state.anchorMail)
      read.shortcuts.push_back(
          shortcut(context, read.tooltip, {Key::shift(), Key::character(unread ? QChar('I') : QChar('U'))}));
    bar.push_back(std::move(read));

    MailThreadBarEntry pin;
    pin.action = Action::pin;
    const bool pinned = state.isPinned();
    pin.key = QStringLiteral("mail_detail_screen_pin_") + flag(pinned);
    pin.icon = 59537;
    pin.primaryColour = pinned;
    pin.tooltip = pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    pin.shortcuts.push_back(
        shortcut(context, pin.tooltip, {Key::meta(), Key::character('P')}, {{Key::character('S')}}));
    bar.push_back(std::move(pin));

    // MailCreateTaskSeed::of gives nothing for an empty thread, so the button needs at least one
    // mail. The divider belongs to the button and goes with it.
    if (!state.shown().isEmpty()) {
      MailThreadBarEntry task;
      task.action = Action::createTask;
      task.key = QStringLiteral("mail_detail_screen_task");
      task.icon = 59413;
      task.tooltip = QStringLiteral("Create task");
      task.shortcuts.push_back(shortcut(context, task.tooltip, {Key::meta(), Key::character('T')}));
      bar.push_back(std::move(task));
      divider();
    }
  }

  if (!trash) {
    MailThreadBarEntry archive;
    archive.action = Action::archive;
    const bool archived = state.isArchive();
    archive.key = QStringLiteral("mail_detail_screen_archive_") + flag(archived);
    archive.icon = 59500;
    archive.primaryColour = archived;
    archive.tooltip = archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive");
    if (!archived)
      archive.shortcuts.push_back(shortcut(context, archive.tooltip, {Key::character('E')}));
    bar.push_back(std::move(archive));
  }

  MailThreadBarEntry remove;
  // In spam or trash the same place in the bar holds the permanent delete, which is given no
  // shortcut and so has to be pressed as a button.
  const bool gone = spam || trash;
  remove.action = gone ? Action::deleteForever : Action::trash;
  remove.key = QStringLiteral("mail_detail_screen_trash_spam_") + flag(gone);
  remove.icon = 59594;
  remove.tooltip = gone ? QStringLiteral("Delete forever") : QStringLiteral("Delete");
  // With Shift held the window system reports the shifted character ("#"
  // for Shift+3, "!" for Shift+1 on most layouts), so both forms count.
  if (!gone)
    remove.shortcuts.push_back(shortcut(context, remove.tooltip, {Key::shift(), Key::character('3')},
                                        {{Key::shift(), Key::character('#')},
                                         {Key::meta(), Key::deleteKey()},
                                         {Key::meta(), Key::backspace()}}));
  bar.push_back(std::move(remove));

  if (!state.isSent()) {
    MailThreadBarEntry report;
    report.action = Action::spam;
    report.key = QStringLiteral("mail_detail_screen_spam_") + flag(spam);
    report.icon = 59552;
    report.primaryColour = spam;
    report.tooltip = spam ? QStringLiteral("Not spam") : QStringLiteral("Report spam");
    // Only reporting has a shortcut; taking a thread out of spam does not. The last form accepts
    // the shifted character without Shift.
    if (!spam)
      report.shortcuts.push_back(shortcut(context, report.tooltip, {Key::shift(), Key::character('1')},
                                          {{Key::shift(), Key::character('!')}, {Key::character('!')}}));
    bar.push_back(std::move(report));
  }

  if (trash) {
    MailThreadBarEntry back;
    back.action = Action::moveToInbox;
    back.key = QStringLiteral("mail_detail_screen_trash_") + flag(trash);
    back.text = QStringLiteral("Move to Inbox");
    bar.push_back(std::move(back));
  }
  return bar;
}

// Returns nothing for an empty thread. Otherwise the first shown mail, not the anchor, supplies
// the description and the linked mail's data, while the title comes from the caller.
std::optional<MailCreateTaskSeed> MailCreateTaskSeed::of(const MailThreadShown &state, const QString &title,
                                                         const QDateTime &now,
                                                         std::optional<int> defaultDurationInMinutes) {
  const QList<MailEntity> mails = state.shown();
  if (mails.isEmpty())
    return std::nullopt;
  const MailEntity &first = mails.first();
  MailCreateTaskSeed seed;
  const QTime time = now.time();
  // The minutes are rounded down to a quarter and 15 minutes are added: 10:37 becomes 10:30 and
  // then 10:45, and 10:45 becomes 11:00. Adding to the full date and time lets 23:50 move on to
  // 00:00 of the next day.
  seed.start =
      QDateTime(now.date(), QTime(time.hour(), time.minute() / 15 * 15), now.timeZone()).addSecs(15 * 60);
  // Without a default duration the task lasts 60 minutes, so a start of 10:45 ends at 11:45. The
  // widening to qint64 comes before the multiplication.
  seed.end = seed.start.addSecs(qint64(defaultDurationInMinutes.value_or(60)) * 60);
  seed.title = title;
  seed.description = first.snippet();
  LinkedMailEntity &linked = seed.linkedMail;
  linked.title = first.subject().value_or(QString());
  linked.hostMail = first.hostEmail();
  const std::optional<MailUserEntity> from = first.from();
  // The sender's name is used if it is not empty, then the address; without a sender the field is
  // empty.
  linked.fromName = from ? (from->name && !from->name->isEmpty() ? *from->name : from->address) : QString();
  linked.messageId = first.id().value_or(QString());
  linked.threadId = first.threadId().value_or(QString());
  linked.type = first.type();
  linked.date = first.date().value_or(now);
  linked.link = first.link();
  linked.pageToken = first.pageToken();
  linked.labelIds = first.labelIds().value_or(QStringList());
  linked.encrypted = true;
  linked.timezone = first.timezone();
  return seed;
}

QString mailProviderName(MailEntityType type) {
  return type == MailEntityType::microsoft ? QStringLiteral("Outlook") : QStringLiteral("Gmail");
}

// The type is the provider name in lower case, gmail or outlook, under the same key that
// MailScreen reads from a pending notification payload.
QMap<QString, QString> openInMailTabPayload(const LinkedMailEntity &linked) {
  return {{QStringLiteral("type"), mailProviderName(linked.type).toLower()},
          {QStringLiteral("mailId"), linked.messageId},
          {QStringLiteral("threadId"), linked.threadId}};
}

// The trailing side keeps a fixed order: the inbox button if canRemoveFromInbox is set, then the
// mail tab, then web mail.
MailLinkedBar mailLinkedBar(const LinkedMailEntity &linked, TabType tabType, bool canRemoveFromInbox,
                            bool removedFromInbox) {
  using Action = MailThreadBarEntry::Action;
  MailLinkedBar bar;
  if (tabType != TabType::global) {
    MailThreadBarEntry mark;
    mark.key = QStringLiteral("mail_detail_screen_linked_mail");
    mark.icon = 59481;
    // It marks what the item links to and does nothing when pressed; its
    // tooltip says so rather than offering an action.
    mark.tooltip = QStringLiteral("Linked mail");
    bar.leading.push_back(std::move(mark));
  }
  if (canRemoveFromInbox) {
    MailThreadBarEntry remove;
    remove.action = Action::removeFromInbox;
    remove.key = QStringLiteral("mail_detail_screen_remove_from_inbox_") + flag(removedFromInbox);
    remove.icon = removedFromInbox ? 59500 : 59594;
    // The glyph and the words tell the same thing: once removed, the tray
    // takes the item back.
    remove.tooltip =
        removedFromInbox ? QStringLiteral("Move back to inbox") : QStringLiteral("Remove from inbox");
    // The key presses the button: the focus is in the view, where the host
    // list's own keys do not reach.
    ZarizoButtonKeyboardShortcut s;
    // Filled in directly because there is no MailThreadBarContext here to take previous handlers
    // from.
    s.title = remove.tooltip;
    s.keys = {Key::meta(), Key::backspace()};
    s.subkeys = {{Key::meta(), Key::deleteKey()}};
    remove.shortcuts.push_back(std::move(s));
    bar.trailing.push_back(std::move(remove));
  }
  MailThreadBarEntry mailTab;
  mailTab.action = Action::openInMailTab;
  mailTab.key = QStringLiteral("mail_detail_screen_open_in_mail_tab");
  mailTab.icon = 59440;
  mailTab.tooltip = QStringLiteral("Open in mail tab");
  bar.trailing.push_back(std::move(mailTab));
  MailThreadBarEntry web;
  web.action = Action::openInWebMail;
  web.key = QStringLiteral("mail_detail_screen_open_in_web");
  // The provider's logo and the account the mail is in: a user with two
  // accounts of one provider sees which one, and an address that does not
  // look like the provider's still says whose mail it is.
  web.logo = linked.type == MailEntityType::microsoft ? QStringLiteral("assets/logos/logo_outlook.png")
                                                      : QStringLiteral("assets/logos/logo_gmail.png");
  // An empty account address falls back to the provider's name.
  web.text = linked.hostMail.isEmpty() ? mailProviderName(linked.type) : linked.hostMail;
  web.tooltip = QStringLiteral("Open in ") + mailProviderName(linked.type);
  bar.trailing.push_back(std::move(web));
  return bar;
}

} // namespace zarizo
