/*
 * Keeps the mail list shown for the selected label and account, as one page of mails per account,
 * and carries out the user's actions on it. A new selection runs build, which loads the list,
 * resumes the outbox and saves kept drafts; signed out it shows the sample mailbox. Pages and
 * local edits of a signed-in list meet in updateState, where rows edited since a request began win
 * over its answer. Thread actions change the list and cached lists first, then ask the account,
 * and are reverted if it refuses. Sends go through a persistent outbox with an undo delay.
 */
#include "features/mail/application/mail_list_controller.h"

#include "config/core/global_notifiers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/mail/application/mail_display_list.h"
#include "features/mail/application/mail_sample.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/mime/mime_message.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace zarizo {

namespace {

// Keeps the first mail of each key and the order of the rest. A mail without a key is never a
// duplicate: the keys a, b, a, none, none leave a, b, none, none.
QList<MailEntity> uniqueBy(const QList<MailEntity> &mails,
                           const std::function<std::optional<QString>(const MailEntity &)> &key) {
  QList<MailEntity> out;
  QSet<QString> seen;
  for (const MailEntity &mail : mails) {
    const std::optional<QString> k = key(mail);
    if (k) {
      if (seen.contains(*k))
        continue;
      seen.insert(*k);
    }
    out << mail;
  }
  return out;
}

std::optional<QString> messageKey(const MailEntity &mail) {
  return mail.id();
}
std::optional<QString> threadKey(const MailEntity &mail) {
  return mail.threadId();
}

// Everything but the messages comes from paging, the next page token included, so the choice of
// paging decides where the next load goes on.
MailFetchResultEntity withMessages(const MailFetchResultEntity &paging, QList<MailEntity> messages) {
  MailFetchResultEntity out = paging;
  out.messages = std::move(messages);
  return out;
}

// Newest first (a mail without a date counts as now), one entry per message.
QList<MailEntity> newestFirst(QList<MailEntity> mails, const QDateTime &now) {
  // One shift and one now serve the whole sort. Were they read anew for each comparison, the order
  // of two mails could change midway, and std::stable_sort needs a consistent one.
  const MailDateShift shift = MailDateShift::current();
  std::stable_sort(mails.begin(), mails.end(), [&now, &shift](const MailEntity &a, const MailEntity &b) {
    return a.date(shift).value_or(now) > b.date(shift).value_or(now);
  });
  // Done after sorting, so the newest copy of a message stays; with equal dates it is the copy
  // that stood first in the input.
  return uniqueBy(mails, messageKey);
}

// The answer as the next page of the lists shown.
MailPageMap mergedNextPage(const MailPageMap &shown, const MailPageMap &answer) {
  MailPageMap out;
  for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
    if (answer.contains(it.key())) {
      // The answer's paging replaces the shown one, so that the next call continues after this
      // page. The new messages go to the end, unsorted, as the account sent them.
      const MailFetchResultEntity &page = answer[it.key()];
      out.insert(it.key(), withMessages(page, QList<MailEntity>(it.value().messages) << page.messages));
    } else {
      // An account missing from the answer keeps its mails and its token, thinned to one row per
      // thread.
      out.insert(it.key(), withMessages(it.value(), uniqueBy(it.value().messages, threadKey)));
    }
  }
  return out;
}

// The answer merged into the lists shown, each list newest first; paging
// from the shown lists (keepPaging) or from the answer.
MailPageMap mergedSorted(const MailPageMap &shown, const MailPageMap &answer, bool keepPaging,
                         const QDateTime &now) {
  MailPageMap out = answer;
  // out begins as the answer, so accounts that were not shown yet come in too. For the others the
  // shown messages go first, which lets them win over an answer's copy with the same date.
  for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
    if (answer.contains(it.key())) {
      const MailFetchResultEntity &page = answer[it.key()];
      // loadRecent fetches the first page again. If two pages are shown and the token points to
      // the third, taking the answer's token would send loadMore back to the second; keepPaging
      // keeps the third.
      out.insert(it.key(), withMessages(keepPaging ? it.value() : page, QList<MailEntity>(it.value().messages)
                                                                            << page.messages));
    } else {
      out.insert(it.key(), it.value());
    }
  }
  for (auto it = out.begin(); it != out.end(); ++it)
    it.value().messages = newestFirst(it.value().messages, now);
  return out;
}

} // namespace

// Unset until the first load, then true while one runs. It is shared by load, loadRecent and
// search and belongs to the process, not to one controller.
ValueNotifier<std::optional<bool>> &mailListLoadingListener() {
  static ValueNotifier<std::optional<bool>> flag(std::nullopt);
  return flag;
}

// Unset while a request is under way, then its result. load also reads it, to tell whether the
// network has answered before the cached page arrives.
ValueNotifier<std::optional<bool>> &mailListSuccessListener() {
  static ValueNotifier<std::optional<bool>> flag(std::nullopt);
  return flag;
}

// Replaces just the members that are empty, so tests or the provider can pass their own. The
// constructor calls it again with a null container, which leaves what the provider filled in.
MailListEnv MailListEnv::withDefaults(MailListEnv env, ContainerRef container) {
  if (!env.preferences)
    env.preferences = [container]() -> std::optional<LocalPrefEntity> {
      auto prefs = container.readIfExists(localPrefControllerProvider);
      if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
        return *p;
      return std::nullopt;
    };
  if (!env.user)
    env.user = [container]() -> UserEntity {
      if (container)
        if (auto auth = container.read(authControllerProvider))
          return auth->state();
      return fakeUser();
    };
  if (!env.now)
    env.now = [] { return QDateTime::currentDateTime(); };
  if (!env.sleep)
    env.sleep = [](qint64 ms) -> QCoro::Task<void> {
      QTimer timer;
      timer.setSingleShot(true);
      // A due time already past gives a negative wait, which becomes 0. The upper end, 86,400,000
      // ms or one day, also keeps the value within an int.
      timer.start(int(std::clamp<qint64>(ms, 0, 24 * 3600 * 1000)));
      co_await timer;
    };
  if (!env.outbox)
    env.outbox = appMailOutbox();
  if (!env.keeper)
    env.keeper = appMailDraftKeeper();
  if (!env.sampleEdits)
    env.sampleEdits =
        container ? container.read(sampleMailEditsProvider) : std::make_shared<SampleMailEdits>();
  return env;
}

// Static, so it is the selection of the process and not of one controller. Coroutines copy it
// before waiting and compare afterwards, which tells them whether their answer is still wanted.
QString &MailListController::label() {
  static QString value = QStringLiteral("inbox");
  return value;
}

// Empty means all accounts.
std::optional<QString> &MailListController::email() {
  static std::optional<QString> value;
  return value;
}

MailListController::MailListController(std::shared_ptr<MailRepository> repository,
                                       std::shared_ptr<MailSelectedNotifier> selection, MailListEnv env)
    : Notifier<MailListState>(MailListState::data({})), repository_(std::move(repository)),
      selection_(std::move(selection)), env_(MailListEnv::withDefaults(std::move(env), nullptr)) {
  build();
  // Watching starts after the first build. watching_ holds what listen returned, for as long as
  // the controller lives.
  watching_ = selection_->listen([this](const MailSelectedMap &previous, const MailSelectedMap &next) {
    const auto keyOf = [](const MailSelectedMap &map) {
      const auto it = map.find(TabType::mail);
      return it == map.end() ? QString() : it->second.labelId + it->second.email.value_or(QString());
    };
    // Just the mail tab's label and account count; a change in another tab leaves the list alone.
    // The old rows are cleared before build, as otherwise they would stand under the new label
    // until its first page comes.
    if (keyOf(previous) != keyOf(next)) {
      setState(MailListState::data({}));
      build();
    }
  });
}

// Waiting coroutines hold the flag themselves and see false when they wake, so they stop before
// touching a member of the destroyed controller.
MailListController::~MailListController() {
  *alive_ = false;
}

// Takes label and account from the selection, "INBOX" of all accounts without one, and starts
// three independent tasks. It runs again on each change of selection, so the tasks have to bear
// being started twice: deliver refuses a mail already on its way, and saveKeptDrafts claims each
// draft.
void MailListController::build() {
  const MailSelectedMap &map = selection_->state();
  const auto it = map.find(TabType::mail);
  label() = it == map.end() ? QStringLiteral("INBOX") : it->second.labelId;
  email() = it == map.end() ? std::nullopt : it->second.email;
  signedIn_ = env_.user().isSignedIn();
  if (signedIn_) {
    // Label and account are passed as copies, since the static ones may change while the load
    // waits. As arguments they live in the coroutine's frame; captures would go with the temporary
    // lambda.
    [](MailListController *self, QString labelId, std::optional<QString> account) -> QCoro::Task<void> {
      auto loading = self->load(account, labelId, true);
      co_await std::move(loading);
    }(this, label(), email());
    [](MailListController *self) -> QCoro::Task<void> {
      auto sending = self->sendDue();
      co_await std::move(sending);
    }(this);
    [](MailListController *self) -> QCoro::Task<void> {
      auto saving = self->saveKeptDrafts();
      co_await std::move(saving);
    }(this);
  } else {
    // Nobody to ask: the bundled sample mailbox as this run left it, never cached.
    setState(MailListState::data(sampleMailPages(label(), env_.sampleEdits.get())));
  }
}

MailPageMap MailListController::lists() const {
  const MailPageMap *map = state().valueOrNull();
  return map ? *map : MailPageMap();
}

MailListQuery MailListController::queryFor(const std::optional<QString> &account, const QString &labelId,
                                           const LocalPrefEntity &pref) const {
  MailListQuery query;
  query.email = account;
  query.labelId = labelId;
  query.pref = pref;
  query.user = env_.user();
  return query;
}

// The way for pages and local edits into a signed-in list. start is when the request or edit
// began: rows changed locally after it replace the given ones. labelId and account name the cached
// list to write; doNotCache leaves that out, as for search results.
void MailListController::updateState(const MailPageMap &given, const QString &labelId,
                                     const std::optional<QString> &account, const QDateTime &start,
                                     bool doNotCache) {
  // Signed out, the sample list is set through setState directly, so local edits that end here
  // change nothing.
  if (!signedIn_)
    return;
  const MailPageMap old = lists();
  MailPageMap toCache = given;
  // One account that did not answer and has nothing shown stops the whole write, because its empty
  // page would otherwise replace the cached one.
  bool cacheable = true;
  MailPageMap next;
  const QString inbox = QStringLiteral("INBOX");
  const bool inboxOnly = label() == inbox;
  for (auto it = given.cbegin(); it != given.cend(); ++it) {
    MailFetchResultEntity entry = it.value();
    if (entry.isRateLimited.value_or(false)) {
      // The account did not answer: what it showed stays, in the state and
      // in the cache.
      if (old.contains(it.key())) {
        entry = old[it.key()];
        toCache.insert(it.key(), entry);
      } else {
        cacheable = false;
      }
      next.insert(it.key(), entry);
      continue;
    }
    // Mails edited here since the request started win over the answer.
    QHash<QString, MailEntity> editedSince;
    // The comparison is strict. A local edit stamps its rows with now and passes the same now as
    // start, so its own new rows are taken and not replaced by the older ones. An answer requested
    // at 10:00 loses to a row edited at 10:01.
    for (const MailEntity &local : old.value(it.key()).messages)
      if (local.localUpdatedAt() && *local.localUpdatedAt() > start)
        if (const std::optional<QString> id = local.id(); id && !editedSince.contains(*id))
          editedSince.insert(*id, local);
    // The given list stays shared until a mail of it is replaced or left
    // out: a local edit of one mail keeps every other.
    std::optional<QList<MailEntity>> messages;
    for (qsizetype i = 0; i < entry.messages.size(); ++i) {
      const MailEntity &mail = entry.messages.at(i);
      const MailEntity *kept = &mail;
      if (!editedSince.isEmpty())
        if (const std::optional<QString> id = mail.id())
          if (const auto found = editedSince.constFind(*id); found != editedSince.cend())
            kept = &*found;
      // Only while "INBOX" is shown does a mail without that label drop out. This is decided on
      // the kept copy, so a mail archived here during the request does not return with the answer.
      const bool leaves = inboxOnly && !kept->hasLabel(inbox);
      // The first difference starts the copy, with the mails before it taken over in one go. With
      // 50 mails and a change at index 10, mid(0, 10) brings the first ten and the loop appends
      // the rest; without a difference the given list is used as it is.
      if (!messages && (leaves || kept != &mail)) {
        messages.emplace();
        messages->reserve(entry.messages.size());
        messages->append(entry.messages.mid(0, i));
      }
      if (messages && !leaves)
        messages->append(*kept);
    }
    next.insert(it.key(), messages ? withMessages(entry, std::move(*messages)) : entry);
  }
  setState(MailListState::data(next));
  // Remembers the last inbox of all accounts, so that getThreadsFromTaskMailLocally can find a
  // thread while another label is shown.
  if (labelId == QLatin1String("INBOX") && !account)
    inboxSnapshot_ = next;
  if (!doNotCache && cacheable) {
    [](std::shared_ptr<MailRepository> repository, std::optional<QString> e, QString l,
       MailPageMap pages) -> QCoro::Task<void> {
      auto writing = repository->cacheMailsForLabel(std::move(e), std::move(l), std::move(pages));
      co_await std::move(writing);
    }(repository_, account, labelId, toCache);
  }
}

// With refreshing the first page is asked for and replaces the list; without it the shown
// accounts' tokens are sent and the answer goes behind the shown rows. A first page is looked up
// in the cache at the same time, so something shows before the network answers.
QCoro::Task<void> MailListController::load(std::optional<QString> account, QString labelId, bool refreshing) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!env_.user().isSignedIn() || !pref)
    co_return;
  const MailPageMap shown = lists();
  MailListQuery query = queryFor(account, labelId, *pref);
  if (!refreshing && !shown.isEmpty()) {
    MailPageTokens tokens;
    // Accounts without a further page are entered too, with an empty token.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
      tokens.insert(it.key(), it.value().nextPageToken);
    query.pageToken = tokens;
  }
  mailListSuccessListener().setValue(std::nullopt);
  mailListLoadingListener().setValue(true);
  std::shared_ptr<bool> alive = alive_;
  // Not waited for, so the cached page and the network race. With page tokens there is no cache
  // read, since the list is already on screen.
  if (!query.pageToken) {
    [](MailListController *self, std::shared_ptr<bool> alive, MailListQuery q, QString l,
       std::optional<QString> e) -> QCoro::Task<void> {
      auto reading = self->repository_->fetchMailsForLabel(q, true);
      Result<MailPageMap> cached = co_await std::move(reading);
      // Never over a page the network answered since; a network that failed
      // first (a connection cut at once) leaves the device's page to show.
      if (!*alive || !cached || mailListSuccessListener().value() == true || l != label() || e != email())
        co_return;
      self->updateState(cached.value(), l, e, self->env_.now());
    }(this, alive, query, labelId, account);
  }
  // Taken before the request leaves, so that an edit made while it runs is later than start and
  // survives the answer.
  const QDateTime start = env_.now();
  auto fetching = repository_->fetchMailsForLabel(query);
  Result<MailPageMap> answer = co_await std::move(fetching);
  if (!*alive)
    co_return;
  mailListLoadingListener().setValue(false);
  if (!answer) {
    mailListSuccessListener().setValue(false);
    co_return;
  }
  mailListSuccessListener().setValue(true);
  // The flags are set before this check, so the loading sign goes out even when the answer belongs
  // to a list no longer shown.
  if (labelId != label() || account != email())
    co_return;
  MailPageMap given = answer.value();
  if (refreshing) {
    // An account that did not answer keeps what it showed; one that showed
    // nothing yet (the network failed before the device's page was read)
    // shows the device's page, still marked unanswered so that it is not
    // written back.
    const MailPageMap shownNow = lists();
    // Accounts marked rate limited that have nothing on screen; those with shown rows are handled
    // in updateState.
    QStringList unanswered;
    for (auto it = given.cbegin(); it != given.cend(); ++it)
      if (it.value().isRateLimited.value_or(false) && !shownNow.contains(it.key()))
        unanswered << it.key();
    if (!unanswered.isEmpty()) {
      auto reading = repository_->fetchMailsForLabel(queryFor(account, labelId, *pref), true);
      Result<MailPageMap> cached = co_await std::move(reading);
      // There was another wait, so the controller and the selection are checked again.
      if (!*alive || labelId != label() || account != email())
        co_return;
      if (cached)
        for (const QString &key : std::as_const(unanswered))
          if (cached.value().contains(key)) {
            MailFetchResultEntity kept = cached.value().value(key);
            kept.isRateLimited = true;
            given.insert(key, kept);
          }
    }
  }
  // lists() is read anew and not taken from shown above: rows may have been edited or removed
  // while the request ran, and merging the old copy would bring them back.
  updateState(refreshing ? given : mergedNextPage(lists(), given), labelId, account, start);
}

QCoro::Task<void> MailListController::loadMore() {
  auto loading = load(email(), label(), false);
  co_await std::move(loading);
}

QCoro::Task<void> MailListController::refresh() {
  // A refresh would replace the search results with the label's list.
  if (isSearch())
    co_return;
  auto loading = load(email(), label(), true);
  co_await std::move(loading);
}

// Fetches the first page and merges it into the shown rows, where refresh replaces them. Pages
// loaded further down stay, and so does the token behind them.
QCoro::Task<void> MailListController::loadRecent() {
  if (isSearch())
    co_return;
  const QString labelId = label();
  const std::optional<QString> account = email();
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!env_.user().isSignedIn() || !pref)
    co_return;
  mailListSuccessListener().setValue(std::nullopt);
  mailListLoadingListener().setValue(true);
  const QDateTime start = env_.now();
  std::shared_ptr<bool> alive = alive_;
  auto fetching = repository_->fetchMailsForLabel(queryFor(std::nullopt, labelId, *pref));
  Result<MailPageMap> answer = co_await std::move(fetching);
  if (!*alive)
    co_return;
  mailListLoadingListener().setValue(false);
  // Set before the check for a changed selection, so the flag reports the request even if its
  // answer is then dropped.
  mailListSuccessListener().setValue(answer.isRight());
  if (!answer || labelId != label() || account != email())
    co_return;
  updateState(mergedSorted(lists(), answer.value(), true, env_.now()), labelId, account, start);
}

// Puts back the cached list of the shown label without asking the network, keeping only the mails
// that carry labelId. The paging of each account is taken over unchanged, so loading more still
// works from there.
QCoro::Task<void> MailListController::loadLocal(QString labelId) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return;
  if (!env_.user().isSignedIn()) {
    // Back from a search: the label's sample threads as the run left them.
    setState(MailListState::data(sampleMailPages(label(), env_.sampleEdits.get())));
    co_return;
  }
  const QString shownLabel = label();
  const std::optional<QString> account = email();
  std::shared_ptr<bool> alive = alive_;
  auto reading = repository_->fetchMailsForLabel(queryFor(account, shownLabel, *pref), true);
  Result<MailPageMap> cached = co_await std::move(reading);
  if (!*alive || !cached)
    co_return;
  MailPageMap kept;
  for (auto it = cached.value().cbegin(); it != cached.value().cend(); ++it) {
    QList<MailEntity> messages;
    for (const MailEntity &mail : it.value().messages)
      if (mail.labelIds().value_or(QStringList()).contains(labelId))
        messages << mail;
    kept.insert(it.key(), withMessages(it.value(), messages));
  }
  updateState(kept, shownLabel, account, env_.now());
}

void MailListController::setIsSearch(bool value) {
  // Closing a search makes the ticket of a running one outdated, so its late answer cannot replace
  // the list shown again.
  if (!value)
    ++searchTicket_;
  isSearch_.setValue(value);
}

// The results take the place of the list in the same state. The first page replaces it; a further
// page is merged in, sorted by date, with the answer's tokens.
QCoro::Task<void> MailListController::search(std::optional<QString> account, QString labelId, bool nextPage,
                                             QString query) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return;
  if (!signedIn_) {
    // No account to ask: the sample mailbox is searched here, all of it at
    // once (it has no further pages).
    ++searchTicket_;
    mailListLoadingListener().setValue(false);
    mailListSuccessListener().setValue(true);
    // A further page has nothing to add, as the first call already showed all matches.
    if (!nextPage)
      setState(MailListState::data(sampleMailSearch(labelId, query, env_.sampleEdits.get())));
    co_return;
  }
  mailListSuccessListener().setValue(std::nullopt);
  mailListLoadingListener().setValue(true);
  const MailPageMap shown = lists();
  MailListQuery q = queryFor(account, labelId, *pref);
  q.q = query;
  if (nextPage && !shown.isEmpty()) {
    MailPageTokens tokens;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
      tokens.insert(it.key(), it.value().nextPageToken);
    q.pageToken = tokens;
  }
  // Each search takes the next number. If search 4 is still running when 5 starts, the answer of 4
  // finds searchTicket_ at 5 and is dropped, whichever of the two comes first.
  const quint64 ticket = ++searchTicket_;
  const QDateTime start = env_.now();
  std::shared_ptr<bool> alive = alive_;
  auto fetching = repository_->fetchMailsForLabel(q);
  Result<MailPageMap> answer = co_await std::move(fetching);
  if (!*alive)
    co_return;
  // A newer search, a closed search or another list makes this answer stale.
  if (ticket != searchTicket_ || labelId != label() || account != email())
    co_return;
  mailListLoadingListener().setValue(false);
  mailListSuccessListener().setValue(answer.isRight());
  if (!answer)
    co_return;
  // The last argument keeps the matches out of the cache, where they would be stored as the
  // label's list. Unlike in loadRecent the answer's paging is used, since its tokens continue this
  // search.
  updateState(nextPage ? mergedSorted(lists(), answer.value(), false, env_.now()) : answer.value(), labelId,
              account, start, true);
}

bool MailListController::isAbleToLoadMore() const {
  const MailPageMap map = lists();
  // One account with a token is enough, so the list can go on growing for some accounts while
  // others have reached their end.
  return std::any_of(map.cbegin(), map.cend(),
                     [](const MailFetchResultEntity &p) { return p.nextPageToken.has_value(); });
}

QList<MailEntity> MailListController::getMails(const MailPageMap &lists) {
  // One shift for the whole list, so sample mails capped at now all compare
  // against the same instant.
  return MailDisplayList::compute(lists, label(), email(), MailDateShift::current());
}

// A signed-out search covers the whole sample mailbox, so "ALL" is reported as long as it is open,
// whatever label is selected.
QString MailListController::shownLabel() const {
  return !signedIn_ && isSearch() ? QStringLiteral("ALL") : label();
}

std::optional<QList<MailEntity>>
MailListController::getThreadsFromTaskMailLocally(const std::optional<LinkedMailEntity> &link) const {
  if (!link)
    return std::nullopt;
  // The first row of the thread decides: if it carries no messages, the search of this map ends
  // with nothing and the inbox snapshot is tried next.
  const auto findIn = [&](const MailPageMap &map) -> std::optional<QList<MailEntity>> {
    for (const MailFetchResultEntity &entry : map)
      for (const MailEntity &mail : entry.messages)
        if (mail.threadId() == link->threadId) {
          const std::optional<QList<MailEntity>> threads = mail.threads();
          return threads && !threads->isEmpty() ? threads : std::nullopt;
        }
    return std::nullopt;
  };
  if (auto found = findIn(lists()))
    return found;
  return findIn(inboxSnapshot_);
}

// Signed out, the bytes come from the sample mailbox. Missing preferences and a failed fetch both
// give an empty optional; no error reaches the caller.
QCoro::Task<std::optional<QMap<QString, std::optional<QByteArray>>>>
MailListController::fetchAttachments(QStringList attachmentIds, QString hostEmail, QString messageId,
                                     MailEntityType type) {
  using Map = QMap<QString, std::optional<QByteArray>>;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return std::nullopt;
  if (!signedIn_)
    co_return sampleAttachments(attachmentIds);
  auto fetching = repository_->fetchAttachments(attachmentIds, hostEmail, messageId, *pref, type);
  Result<Map> bytes = co_await std::move(fetching);
  co_return bytes ? std::optional<Map>(bytes.value()) : std::nullopt;
}

// Local edits

TempMailEntity tempMailOf(const MailEntity &mail) {
  // The id has to follow the same order as referenceId, message id before draft id, because
  // removeMailLocal compares the two. Without either it is an empty string, which matches no row
  // that has an id.
  return TempMailEntity{mail.id().value_or(mail.draftId().value_or(QString())), mail.hostEmail(),
                        mail.labelIds().value_or(QStringList())};
}

namespace {

bool isCommonLabelId(const QString &label) {
  for (CommonMailLabels common : allCommonMailLabels())
    if (commonMailLabelId(common) == label)
      return true;
  return false;
}

// The cached lists of a label for one account: its own, and the
// all-accounts list of a standard label. Keyed by list key, valued by label.
void addListKeys(QMap<QString, QString> &keys, const QString &email, const QString &label) {
  // "INBOX" for an account x gives the keys "INBOX_x" and "INBOX_null"; a label of the user's own
  // gives only the first. The map's value keeps the label, so it need not be cut out of the key
  // later.
  keys.insert(label + u'_' + email, label);
  if (isCommonLabelId(label))
    keys.insert(label + QStringLiteral("_null"), label);
}

QStringList unionOf(QStringList labels, const QStringList &more) {
  // The order of the present labels stays, and a label already there is not added twice.
  for (const QString &label : more)
    if (!labels.contains(label))
      labels << label;
  return labels;
}

QStringList without(QStringList labels, const QStringList &gone) {
  labels.removeIf([&](const QString &l) { return gone.contains(l); });
  return labels;
}

MailEntity relabelled(const MailEntity &mail, const QStringList &labels,
                      std::optional<QDateTime> at = std::nullopt) {
  MailEntityChanges changes;
  changes.labelIds = labels;
  // Rows in the state get a time here, which protects them in updateState; without one the field
  // of the changes stays empty.
  changes.localUpdatedAt = at;
  return mail.copyWith(changes);
}

std::optional<QString> referenceId(const MailEntity &mail) {
  return mail.id() ? mail.id() : mail.draftId();
}

// A row with the change on those of its messages that are among ids: its
// own and those of the thread it carries, which also tell whether the row
// reads as unread or pinned.
MailEntity relabelledWithin(const MailEntity &row, const QStringList &ids,
                            const std::function<QStringList(const QStringList &)> &labelsOf,
                            const std::optional<QDateTime> &at, const QStringList *threadIds = nullptr) {
  const bool own = row.id() && ids.contains(*row.id());
  // A row carries the messages of its own thread alone: one of a thread
  // the change does not touch is not looked through.
  const std::optional<QString> rowThread = row.threadId();
  // Given thread ids allow most rows to be skipped without looking at their messages. A row
  // without a thread id is skipped as well, unless it is itself among ids.
  if (!own && threadIds && !(rowThread && threadIds->contains(*rowThread)))
    return row;
  std::optional<QList<MailEntity>> thread = row.threads();
  const auto named = [&ids](const MailEntity &message) {
    return message.id() && ids.contains(*message.id());
  };
  // Looked through before it is written to: a thread the change does not
  // name stays shared with the row's, not copied for every row of a list.
  const bool inThread =
      thread && std::any_of(std::as_const(*thread).begin(), std::as_const(*thread).end(), named);
  if (!own && !inThread)
    return row;
  // thread is a copy of the row's list, so writing to it detaches it and leaves the shown row
  // untouched until copyWith makes the new one.
  if (inThread)
    for (MailEntity &message : *thread)
      if (named(message))
        message = relabelled(message, labelsOf(message.labelIds().value_or(QStringList())));
  MailEntityChanges changes;
  // A row that merely contains a changed message keeps its own labels; just the message inside its
  // thread changes.
  changes.labelIds = own ? labelsOf(row.labelIds().value_or(QStringList())) : row.labelIds();
  if (inThread)
    changes.threads = thread;
  // The row is stamped even if only a message of its thread changed, as updateState looks at rows,
  // not at the messages within.
  changes.localUpdatedAt = at;
  return row.copyWith(changes);
}

} // namespace

// Adds the mails to the accounts already listed; a mail of an account without an entry is not
// shown. A message that is listed keeps its place and its old copy, because uniqueBy takes the
// first, which is why addLabelLocalThenCacheAll relabels it afterwards.
void MailListController::addMailLocal(const QList<MailEntity> &mails,
                                      const std::optional<QStringList> &labelIds) {
  const QDateTime now = env_.now();
  MailPageMap next = lists();
  for (auto it = next.begin(); it != next.end(); ++it) {
    QList<MailEntity> own;
    for (const MailEntity &mail : mailsOfAccount(mails, it.key()))
      own << (labelIds ? relabelled(mail, unionOf(mail.labelIds().value_or(QStringList()), *labelIds))
                       : mail);
    if (own.isEmpty())
      continue;
    it.value().messages = uniqueBy(QList<MailEntity>(it.value().messages) << own, messageKey);
  }
  updateState(next, label(), email(), now);
}

// Matches by account and id together, since ids are only compared within the entry of the mail's
// own account. Drafts without a message id are found by their draft id.
void MailListController::removeMailLocal(const QList<TempMailEntity> &mails) {
  const QDateTime now = env_.now();
  MailPageMap next = lists();
  for (auto it = next.begin(); it != next.end(); ++it) {
    QStringList gone;
    for (const TempMailEntity &mail : mails)
      if (mail.hostEmail == it.key())
        gone << mail.messageId;
    if (gone.isEmpty())
      continue;
    it.value().messages.removeIf([&](const MailEntity &m) {
      const std::optional<QString> id = referenceId(m);
      return id && gone.contains(*id);
    });
  }
  updateState(next, label(), email(), now);
}

// Changes labels in place, without adding, removing or moving a row by itself; updateState may
// still drop one that lost "INBOX" while the inbox is shown. labelsOf gets the present labels and
// returns the new ones, for rows and for messages in their threads.
void MailListController::relabelLocal(const QList<MailEntity> &mails,
                                      const std::function<QStringList(const QStringList &)> &labelsOf) {
  const QDateTime now = env_.now();
  MailPageMap next = lists();
  for (auto it = next.begin(); it != next.end(); ++it) {
    QStringList ids, threadIds;
    // A changed mail that names no thread may lie in any row's thread.
    bool everyThread = false;
    for (const MailEntity &mail : mailsOfAccount(mails, it.key())) {
      if (mail.id())
        ids << *mail.id();
      if (mail.threadId())
        threadIds << *mail.threadId();
      else
        everyThread = true;
    }
    // Without a message id nothing can be matched, so the account's rows are not walked through.
    if (ids.isEmpty())
      continue;
    for (MailEntity &message : it.value().messages)
      message = relabelledWithin(message, ids, labelsOf, now, everyThread ? nullptr : &threadIds);
  }
  updateState(next, label(), email(), now);
}

void MailListController::addLabelsLocal(const QList<MailEntity> &mails, const QStringList &labelIds) {
  relabelLocal(mails, [&](const QStringList &current) { return unionOf(current, labelIds); });
}

void MailListController::removeLabelsLocal(const QList<MailEntity> &mails, const QStringList &labelIds) {
  relabelLocal(mails, [&](const QStringList &current) { return without(current, labelIds); });
}

void MailListController::writeCachedLists(const QMap<QString, MailPageMap> &changed) {
  // Signed out there is no cache to keep, and an empty map means there is nothing to write.
  if (!signedIn_ || changed.isEmpty())
    return;
  [](std::shared_ptr<MailRepository> repository, QMap<QString, MailPageMap> lists) -> QCoro::Task<void> {
    auto writing = repository->cacheMultipleMailListsLocally(std::move(lists));
    co_await std::move(writing);
  }(repository_, changed);
}

// Works in two stages. The shown list changes before the first wait, so the user sees it at once;
// then the cached lists of all labels involved are read, changed alike and written back, so that
// switching to another label shows the change too. type says whether the mails join, leave or stay
// in the shown list.
QCoro::Task<void> MailListController::addLabelLocalThenCacheAll(QStringList labels, LocalUpdateType type,
                                                                QList<MailEntity> mails) {
  if (!env_.preferences())
    co_return;
  if (type == LocalUpdateType::addMail) {
    addMailLocal(mails, labels);
    // A mail that was listed already keeps its place but shows the label.
    addLabelsLocal(mails, labels);
  } else if (type == LocalUpdateType::removeMail) {
    QList<TempMailEntity> refs;
    for (const MailEntity &mail : mails)
      refs << tempMailOf(mail);
    removeMailLocal(refs);
  } else
    addLabelsLocal(mails, labels);
  QList<MailEntity> changed;
  QMap<QString, QString> keys;
  for (const MailEntity &mail : mails) {
    // The cached copies are built from the mails as passed in, so these have to be the whole rows;
    // a bare message would lose its thread in the cache.
    const MailEntity now = relabelled(mail, unionOf(mail.labelIds().value_or(QStringList()), labels));
    changed << now;
    for (const QString &label : now.labelIds().value_or(QStringList()))
      addListKeys(keys, now.hostEmail(), label);
  }
  std::shared_ptr<bool> alive = alive_;
  auto reading = repository_->fetchMultipleMailListsLocally(keys.keys());
  Result<QMap<QString, MailPageMap>> cached = co_await std::move(reading);
  if (!*alive || !cached)
    co_return;
  QMap<QString, MailPageMap> out = cached.value();
  for (auto list = out.begin(); list != out.end(); ++list) {
    // True for the lists of the added labels, which the mails join. In the other lists they are
    // already present, and there the copy with the new labels is put in their place.
    const bool joins = labels.contains(keys.value(list.key()));
    for (auto entry = list.value().begin(); entry != list.value().end(); ++entry) {
      QList<MailEntity> messages = entry.value().messages;
      if (joins) {
        messages << mailsOfAccount(changed, entry.key());
      } else {
        for (MailEntity &message : messages)
          for (const MailEntity &mail : changed)
            if (mail.id() && message.id() == mail.id())
              message = mail;
      }
      entry.value().messages = uniqueBy(messages, messageKey);
    }
  }
  writeCachedLists(out);
}

// The counterpart of addLabelLocalThenCacheAll. For addMail the labels are taken off the mails
// before they are added, and then also off rows already listed, because adding does not replace
// those.
QCoro::Task<void> MailListController::removeLabelLocalThenCacheAll(QStringList labels, LocalUpdateType type,
                                                                   QList<MailEntity> mails) {
  if (type == LocalUpdateType::addMail) {
    QList<MailEntity> stripped;
    for (const MailEntity &mail : mails)
      stripped << relabelled(mail, without(mail.labelIds().value_or(QStringList()), labels));
    addMailLocal(stripped);
    removeLabelsLocal(mails, labels);
  } else if (type == LocalUpdateType::removeMail) {
    QList<TempMailEntity> refs;
    for (const MailEntity &mail : mails)
      refs << tempMailOf(mail);
    removeMailLocal(refs);
  } else {
    removeLabelsLocal(mails, labels);
  }
  QList<MailEntity> changed;
  QMap<QString, QString> keys;
  for (const MailEntity &mail : mails) {
    const MailEntity now = relabelled(mail, without(mail.labelIds().value_or(QStringList()), labels));
    changed << now;
    // The removed labels are added back for the lookup: the mails no longer carry them, yet the
    // lists of those labels are the very ones they must leave.
    for (const QString &label : now.labelIds().value_or(QStringList()) + labels)
      addListKeys(keys, now.hostEmail(), label);
  }
  std::shared_ptr<bool> alive = alive_;
  auto reading = repository_->fetchMultipleMailListsLocally(keys.keys());
  Result<QMap<QString, MailPageMap>> cached = co_await std::move(reading);
  if (!*alive || !cached)
    co_return;
  QMap<QString, MailPageMap> out = cached.value();
  QStringList threads, changedIds;
  for (const MailEntity &mail : changed) {
    if (mail.threadId())
      threads << *mail.threadId();
    if (mail.id())
      changedIds << *mail.id();
  }
  for (auto list = out.begin(); list != out.end(); ++list) {
    const bool leaves = labels.contains(keys.value(list.key()));
    for (auto entry = list.value().begin(); entry != list.value().end(); ++entry) {
      QList<MailEntity> messages = entry.value().messages;
      if (leaves) {
        // Lists of a removed label lose the whole thread, not just the messages named, as each row
        // stands for a thread.
        messages.removeIf(
            [&](const MailEntity &m) { return m.threadId() && threads.contains(*m.threadId()); });
      } else {
        for (MailEntity &message : messages)
          if (message.threadId() && threads.contains(*message.threadId()))
            message = relabelledWithin(
                relabelled(message, without(message.labelIds().value_or(QStringList()), labels)), changedIds,
                [&](const QStringList &current) { return without(current, labels); }, std::nullopt);
      }
      entry.value().messages = uniqueBy(messages, messageKey);
    }
  }
  writeCachedLists(out);
}

// Takes the mails out of the shown list at once and then out of the cached lists of each label
// they had. The label ids must therefore be those from before the removal; a label missing there
// leaves its cached list unchanged.
QCoro::Task<void> MailListController::removeMailLocalThenCacheAll(QList<TempMailEntity> mails) {
  if (!env_.preferences())
    co_return;
  removeMailLocal(mails);
  QMap<QString, QString> keys;
  QStringList gone;
  for (const TempMailEntity &mail : mails) {
    gone << mail.messageId;
    for (const QString &label : mail.labelIds)
      addListKeys(keys, mail.hostEmail, label);
  }
  std::shared_ptr<bool> alive = alive_;
  auto reading = repository_->fetchMultipleMailListsLocally(keys.keys());
  Result<QMap<QString, MailPageMap>> cached = co_await std::move(reading);
  if (!*alive || !cached)
    co_return;
  QMap<QString, MailPageMap> out = cached.value();
  for (auto list = out.begin(); list != out.end(); ++list)
    for (auto entry = list.value().begin(); entry != list.value().end(); ++entry)
      entry.value().messages.removeIf([&](const MailEntity &m) {
        const std::optional<QString> id = referenceId(m);
        return id && gone.contains(*id);
      });
  writeCachedLists(out);
}

// Puts mails back after a failed delete, in the shown list and in the cached lists of all their
// labels. The shown part happens before the first wait.
QCoro::Task<void> MailListController::addMailLocalThenCacheAll(QList<MailEntity> mails) {
  if (!env_.preferences())
    co_return;
  addMailLocal(mails);
  QMap<QString, QString> keys;
  for (const MailEntity &mail : mails)
    for (const QString &label : mail.labelIds().value_or(QStringList()))
      addListKeys(keys, mail.hostEmail(), label);
  std::shared_ptr<bool> alive = alive_;
  auto reading = repository_->fetchMultipleMailListsLocally(keys.keys());
  Result<QMap<QString, MailPageMap>> cached = co_await std::move(reading);
  if (!*alive || !cached)
    co_return;
  QMap<QString, MailPageMap> out = cached.value();
  for (auto list = out.begin(); list != out.end(); ++list)
    for (auto entry = list.value().begin(); entry != list.value().end(); ++entry)
      entry.value().messages = uniqueBy(entry.value().messages, messageKey)
                               << mailsOfAccount(mails, entry.key());
  writeCachedLists(out);
}

// Runs one half of a thread operation, the edit or its revert, on the shown and the cached lists.
// A step names exactly one label.
QCoro::Task<void> MailListController::applyStep(Step step, QList<MailEntity> mails) {
  if (step.add) {
    auto editing = addLabelLocalThenCacheAll({step.label}, step.type, std::move(mails));
    co_await std::move(editing);
  } else {
    auto editing = removeLabelLocalThenCacheAll({step.label}, step.type, std::move(mails));
    co_await std::move(editing);
  }
}

// The step's type is not used: the edit is recorded in sampleEdits, and the list is then computed
// anew for the label, so whether a row joins or leaves follows from its labels.
void MailListController::applySampleStep(const Step &step, const QList<MailEntity> &mails) {
  if (step.add)
    env_.sampleEdits->addLabels(mails, {step.label});
  else
    env_.sampleEdits->removeLabels(mails, {step.label});
  // Rows come back whole and in their place, with their threads.
  setState(MailListState::data(sampleMailPages(label(), env_.sampleEdits.get())));
}

namespace {
QString rowKey(const MailEntity &mail) {
  // The line break keeps account and id apart, so that two different pairs cannot run together
  // into one key.
  return mail.hostEmail() + u'\n' + referenceId(mail).value_or(QString());
}
} // namespace

// Replaces each mail by the row the list shows for it, which carries the thread. If the row has
// left the list, as after an archive that is now undone, the row remembered then is used; failing
// both, the mail as passed. The result has the same number and order of mails.
QList<MailEntity> MailListController::listedRowsOf(const QList<MailEntity> &mails) {
  // Bounded: a row is only wanted back for as long as its toast offers Undo.
  if (takenRows_.size() > 512)
    takenRows_.clear();
  const MailPageMap shown = lists();
  QList<MailEntity> out;
  for (const MailEntity &mail : mails) {
    const std::optional<QString> id = referenceId(mail);
    std::optional<MailEntity> row;
    if (id)
      for (const MailEntity &m : shown.value(mail.hostEmail()).messages)
        if (referenceId(m) == id) {
          row = m;
          break;
        }
    if (!row && id)
      if (auto kept = takenRows_.constFind(rowKey(mail)); kept != takenRows_.cend())
        row = kept.value();
    const MailEntity whole = row.value_or(mail);
    if (id)
      takenRows_.insert(rowKey(mail), whole);
    out << whole;
  }
  return out;
}

// Shows the edit first, then asks the account, and applies revert if it refuses. The two steps
// have to be exact opposites, or a refused change leaves the list different from before. True
// means the account accepted, or that the sample mailbox was changed.
QCoro::Task<bool> MailListController::threadOperation(QList<MailEntity> mails, Step edit, Step revert,
                                                      MailChange change) {
  if (!signedIn_) {
    // Nothing to ask and nothing cached, but what the user did must show,
    // and hold while the run lasts: an "archived" toast over a mail still
    // listed would report a change that never happened.
    if (!env_.preferences())
      co_return false;
    applySampleStep(edit, mails);
    co_return true;
  }
  // Must come before the edit, which may take the rows out of the list. The same whole rows then
  // serve the edit, the request and the revert.
  mails = listedRowsOf(mails);
  auto editing = applyStep(edit, mails);
  co_await std::move(editing);
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return false;
  std::shared_ptr<bool> alive = alive_;
  auto asking = repository_->change(change, mails, *pref);
  Result<Unit> done = co_await std::move(asking);
  // With the controller gone there is no list left to revert, but the caller still learns the
  // account's answer.
  if (!*alive)
    co_return done.isRight();
  if (done)
    co_return true;
  auto reverting = applyStep(revert, mails);
  co_await std::move(reverting);
  co_return false;
}

namespace {
using Type = LocalUpdateType;
} // namespace

QCoro::Task<bool> MailListController::systemLabelMove(QList<MailEntity> mails, const QString &systemLabel,
                                                      bool into, MailChange change) {
  // Tells whether the mails join the shown list. Spam from the inbox: false == true, so they
  // leave. Unspam within "SPAM": true == false, they leave too. Unspam from another list: false ==
  // false, they join, which is what an Undo there needs.
  const bool joins = (label() == systemLabel) == into;
  return threadOperation(mails, {into, systemLabel, joins ? Type::addMail : Type::removeMail},
                         {!into, systemLabel, joins ? Type::removeMail : Type::addMail}, change);
}

QCoro::Task<bool> MailListController::spamThreads(QList<MailEntity> mails) {
  return systemLabelMove(std::move(mails), QStringLiteral("SPAM"), true, MailChange::spam);
}

QCoro::Task<bool> MailListController::unspamThreads(QList<MailEntity> mails) {
  return systemLabelMove(std::move(mails), QStringLiteral("SPAM"), false, MailChange::unspam);
}

QCoro::Task<bool> MailListController::trashThreads(QList<MailEntity> mails) {
  return systemLabelMove(std::move(mails), QStringLiteral("TRASH"), true, MailChange::trash);
}

QCoro::Task<bool> MailListController::untrashThreads(QList<MailEntity> mails) {
  return systemLabelMove(std::move(mails), QStringLiteral("TRASH"), false, MailChange::untrash);
}

QCoro::Task<bool> MailListController::archiveThreads(QList<MailEntity> mails) {
  const QString i = QStringLiteral("INBOX");
  // Archiving takes "INBOX" off. In the inbox the mails leave the list; in "ALL" they stay, added
  // again if missing; in any other list just their labels change. back is the opposite type, so
  // that a refused archive restores the list.
  const Type edit = label() == i                      ? Type::removeMail
                    : label() == QLatin1String("ALL") ? Type::addMail
                                                      : Type::updateLabel;
  const Type back = edit == Type::removeMail ? Type::addMail
                    : edit == Type::addMail  ? Type::removeMail
                                             : Type::updateLabel;
  return threadOperation(mails, {false, i, edit}, {true, i, back}, MailChange::archive);
}

QCoro::Task<bool> MailListController::unarchiveThreads(QList<MailEntity> mails) {
  const QString i = QStringLiteral("INBOX");
  // The mirror of archiveThreads: the same label with add and remove exchanged, so undoing an
  // archive in the inbox brings the rows back there.
  const Type edit = label() == i                      ? Type::addMail
                    : label() == QLatin1String("ALL") ? Type::removeMail
                                                      : Type::updateLabel;
  const Type back = edit == Type::removeMail ? Type::addMail
                    : edit == Type::addMail  ? Type::removeMail
                                             : Type::updateLabel;
  return threadOperation(mails, {true, i, edit}, {false, i, back}, MailChange::unarchive);
}

QCoro::Task<bool> MailListController::pinThreads(QList<MailEntity> mails) {
  // With updateLabel the row stays in its place in whatever list is shown, and the revert only
  // takes the star off again. The read and unread operations below work in the same way with
  // "UNREAD".
  return threadOperation(mails, {true, QStringLiteral("STARRED"), Type::updateLabel},
                         {false, QStringLiteral("STARRED"), Type::updateLabel}, MailChange::star);
}

QCoro::Task<bool> MailListController::unpinThreads(QList<MailEntity> mails) {
  return threadOperation(mails, {false, QStringLiteral("STARRED"), Type::updateLabel},
                         {true, QStringLiteral("STARRED"), Type::updateLabel}, MailChange::unstar);
}

QCoro::Task<bool> MailListController::unreadThreads(QList<MailEntity> mails) {
  return threadOperation(mails, {true, QStringLiteral("UNREAD"), Type::updateLabel},
                         {false, QStringLiteral("UNREAD"), Type::updateLabel}, MailChange::unread);
}

QCoro::Task<bool> MailListController::readThreads(QList<MailEntity> mails) {
  return threadOperation(mails, {false, QStringLiteral("UNREAD"), Type::updateLabel},
                         {true, QStringLiteral("UNREAD"), Type::updateLabel}, MailChange::read);
}

// Does not go through threadOperation, because no label changes: the mails leave all lists they
// were in, and a refused delete adds them back from the mails passed in.
QCoro::Task<bool> MailListController::deleteThreads(QList<MailEntity> mails) {
  if (!signedIn_) {
    if (!env_.preferences())
      co_return false;
    env_.sampleEdits->removeThreads(mails);
    setState(MailListState::data(sampleMailPages(label(), env_.sampleEdits.get())));
    co_return true;
  }
  QList<TempMailEntity> refs;
  for (const MailEntity &mail : mails)
    refs << tempMailOf(mail);
  auto removing = removeMailLocalThenCacheAll(refs);
  co_await std::move(removing);
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return false;
  std::shared_ptr<bool> alive = alive_;
  auto asking = repository_->deleteMails(mails, *pref);
  Result<bool> done = co_await std::move(asking);
  // Covers two cases at once: a finished delete gives true, and a failed one whose controller is
  // gone gives false without restoring.
  if (!*alive || done)
    co_return done.isRight();
  auto restoring = addMailLocalThenCacheAll(mails);
  co_await std::move(restoring);
  co_return false;
}

// Gives back the draft as saved, or nothing if it could not be. The returned mail, not the one
// passed in, carries the id under which the draft was saved.
QCoro::Task<std::optional<MailEntity>> MailListController::draft(MailEntity mail) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return std::nullopt;
  // Shows the draft before the account has saved it. Signed out this has no effect, since
  // updateState returns at once, and the sample branch below sets the list itself.
  addMailLocal({mail}, QStringList{QStringLiteral("DRAFT")});
  if (!signedIn_) {
    // The sample accounts save nowhere: the draft is kept as it is, under an
    // id of its own, so the banner can hold it and open it again, and Drafts
    // lists it for the run, also when it was closed out of the banner.
    MailEntity kept = mail;
    // A draft that already has an id keeps it, so saving it again does not make up a second one.
    if (!mail.draftId()) {
      // Not a copy: that would drop what the window saved with it (the
      // recipients as typed, its title).
      MailEntityFields fields = mail.fields();
      fields.draftId = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
      kept = MailEntity(std::move(fields));
    }
    env_.sampleEdits->saveDraft(kept, env_.now());
    setState(MailListState::data(sampleMailPages(label(), env_.sampleEdits.get())));
    co_return kept;
  }
  std::shared_ptr<bool> alive = alive_;
  auto saving = repository_->draft(mail, *pref);
  Result<MailEntity> saved = co_await std::move(saving);
  if (!saved) {
    // Takes the row shown early out again; the mail itself remains with the caller.
    if (*alive)
      removeMailLocal({tempMailOf(mail)});
    co_return std::nullopt;
  }
  co_return saved.value();
}

QCoro::Task<bool> MailListController::undraft(MailEntity mail) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return false;
  // Removed from view before the account is asked; addMailLocal puts it back, at the end of its
  // account's list, if that fails.
  removeMailLocal({tempMailOf(mail)});
  if (!signedIn_) {
    env_.sampleEdits->discardDraft(mail);
    setState(MailListState::data(sampleMailPages(label(), env_.sampleEdits.get())));
    co_return true;
  }
  std::shared_ptr<bool> alive = alive_;
  auto discarding = repository_->undraft(mail, *pref);
  Result<bool> done = co_await std::move(discarding);
  if (!done) {
    if (*alive)
      addMailLocal({mail});
    co_return false;
  }
  // A request that went through may still answer false, which is passed on without putting the
  // draft back.
  co_return done.value();
}

// Empties the label on screen first and puts the old lists back if the account fails. kept holds
// the whole map from before, paging included, which makes that possible.
QCoro::Task<bool> MailListController::deleteAllMailsInLabel(QString labelId) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return false;
  const MailPageMap kept = lists();
  const std::optional<QString> account = email();
  if (!signedIn_) {
    QList<MailEntity> gone;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
      if (!account || *account == it.key())
        gone << it.value().messages;
    env_.sampleEdits->removeThreads(gone);
    setState(MailListState::data(sampleMailPages(label(), env_.sampleEdits.get())));
    co_return true;
  }
  // Only the account shown: the others are not on screen and keep theirs.
  MailPageMap emptied;
  // The entries stay, with no messages but with their paging, so the accounts remain in the map
  // and mails can still be added to them.
  for (auto it = kept.cbegin(); it != kept.cend(); ++it)
    emptied.insert(it.key(), withMessages(it.value(), {}));
  updateState(emptied, labelId, account, env_.now());
  std::shared_ptr<bool> alive = alive_;
  auto deleting = repository_->deleteAllMailsInLabel(labelId, *pref, account);
  Result<bool> done = co_await std::move(deleting);
  if (!*alive)
    co_return done.isRight();
  if (!done) {
    updateState(kept, labelId, account, env_.now());
    co_return false;
  }
  co_return true;
}

const Provider<MailListController> mailListControllerProvider(
    "mailListControllerProvider",
    [](Ref &ref) {
      return std::make_shared<MailListController>(ref.read(mailRepositoryProvider),
                                                  ref.read(mailSelectedProvider),
                                                  MailListEnv::withDefaults({}, &ref.container()));
    },
    true);

namespace {
// Process-wide, like the outbox: a rebuilt controller neither resends a mail
// still on its way nor forgets an Undo.
QSet<QString> &sendsInFlight() {
  // Ids of mails with a running deliver. An id goes in when the delivery starts and has to come
  // out at each of its ends, as a second delivery is refused for as long as it is in.
  static QSet<QString> ids;
  return ids;
}
QSet<QString> &cancelledSends() {
  // Ids the user took back. A delivery looks here after the undo window has passed; taking the
  // mail out of the outbox alone would not stop it, because it works on its own copy of the entry.
  static QSet<QString> ids;
  return ids;
}
} // namespace

// Finds the id under which the outbox keeps the mail and the account is later asked for it: the
// Graph message's own, else the MIME header's, else the message id or draft id. It may be empty,
// for which send makes one up.
QString MailListController::outboxIdOf(const MailEntity &mail, const QByteArray &mime) {
  if (mail.type() == MailEntityType::microsoft && mail.msMessage() && mail.msMessage()->internetMessageId &&
      !mail.msMessage()->internetMessageId->isEmpty())
    return *mail.msMessage()->internetMessageId;
  if (const std::optional<MimeMessage> parsed = MimeMessage::parse(mime))
    if (const std::optional<QString> id = parsed->header(QStringLiteral("Message-ID")); id && !id->isEmpty())
      return id->trimmed();
  return mail.id().value_or(mail.draftId().value_or(QString()));
}

// The account is asked for a half-sent mail by its Message-ID, so every
// outgoing message carries one: a Gmail message in its MIME text (the
// header goes first; the rest of the text is unchanged), a Graph message
// as its internetMessageId, which Graph takes from the client while the
// message is a draft.
static void stampMessageId(MailEntity &mail, QByteArray &mime) {
  const std::optional<MimeMessage> parsed = MimeMessage::parse(mime);
  const std::optional<QString> inMime = parsed ? parsed->header(QStringLiteral("Message-ID")) : std::nullopt;
  // The part after the @ of the sender's account; without one a fixed domain is used, so the id
  // keeps its usual form.
  const QString domain = mail.hostEmail().section(QLatin1Char('@'), 1);
  const auto newId = [&domain] {
    return "<" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
           (domain.isEmpty() ? QByteArray("zarizo.invalid") : domain.toUtf8()) + ">";
  };
  if (mail.type() == MailEntityType::microsoft) {
    if (!mail.msMessage() ||
        (mail.msMessage()->internetMessageId && !mail.msMessage()->internetMessageId->isEmpty()))
      return;
    // An id already in the MIME text is reused, so that both forms of the message name the same
    // one. Only without one is a new id made, and then it is also put into the text, if that can
    // be parsed.
    const QByteArray id = inMime && !inMime->trimmed().isEmpty() ? inMime->trimmed().toUtf8() : newId();
    if (parsed && !inMime)
      mime = "Message-ID: " + id + "\r\n" + mime;
    MailEntityFields fields = mail.fields();
    fields.msMessage->internetMessageId = QString::fromUtf8(id);
    mail = MailEntity(std::move(fields));
    return;
  }
  // A message that has an id keeps it, and text that does not parse is left as it is. outboxIdOf
  // then falls back on the mail's own ids.
  if (!parsed || inMime)
    return;
  if (mail.type() != MailEntityType::google || !mail.gmailMessage() || !mail.gmailMessage()->raw)
    return;
  const QByteArray id = newId();
  mime = "Message-ID: " + id + "\r\n" + mime;
  MailEntityFields fields = mail.fields();
  // The raw field is the MIME text in Base64, so it has to be encoded anew after the header was
  // added; otherwise the mail sent would lack the id the outbox looks for.
  fields.gmailMessage->raw = QString::fromLatin1(mime.toBase64());
  mail = MailEntity(std::move(fields));
}

// Puts the mail into the outbox and delivers it after sendDelayMs, during which cancelSend can
// stop it. kept is called with the id before that wait, so the caller can offer an Undo. The
// result is true for a mail sent or taken back and false if it is still unsent.
QCoro::Task<bool> MailListController::send(MailEntity mail, QByteArray mime,
                                           std::function<void(const QString &)> kept) {
  // The exchange empties the callback before calling it, so it can run at most once.
  const auto told = [&kept](const QString &id) {
    if (kept)
      std::exchange(kept, {})(id);
  };
  if (!env_.preferences()) {
    told(outboxIdOf(mail, mime));
    co_return false;
  }
  if (!signedIn_) {
    // The sample mailbox sends nothing, but what the user sent is filed
    // under Sent for the run, as an account would, once the undo window
    // has passed without an Undo; a draft that went is no longer one.
    const QString id = outboxIdOf(mail, mime);
    told(id);
    // Copied before the wait, as the controller may be gone afterwards. The edits are shared, so
    // the sent mail is recorded even then; only showing it needs the controller.
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<SampleMailEdits> edits = env_.sampleEdits;
    const MailListEnv env = env_;
    auto waiting = env_.sleep(sendDelayMs);
    co_await std::move(waiting);
    if (cancelledSends().contains(id))
      co_return true;
    if (mail.draftId() && !mail.draftId()->isEmpty())
      edits->discardDraft(mail);
    edits->recordSent(mail, env.now());
    if (*alive)
      setState(MailListState::data(sampleMailPages(label(), edits.get())));
    co_return true;
  }
  // Must happen before the entry is made: the id, the mail and the text stored in the outbox have
  // to agree, or a later look in the account would not find the mail.
  stampMessageId(mail, mime);
  OutboxEntry entry{outboxIdOf(mail, mime), mail, mime, env_.now().addMSecs(sendDelayMs), false};
  // Two new mails without ids must not share one outbox place.
  if (entry.messageId.isEmpty())
    entry.messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::shared_ptr<MailOutbox> outbox = env_.outbox;
  auto keeping = outbox->put(entry);
  // Waited for before the caller is told and before delivery starts. From then on a quit does not
  // lose the mail, since sendDue picks up the entry at the next start.
  co_await std::move(keeping);
  told(entry.messageId);
  auto delivering = deliver(std::move(entry));
  co_return co_await std::move(delivering);
}

QCoro::Task<void> MailListController::cancelSend(QString messageId) {
  // Noted before the outbox is touched: a delivery may wake while the removal is waited for, and
  // it must find the cancel by then.
  cancelledSends().insert(messageId);
  std::shared_ptr<MailOutbox> outbox = env_.outbox;
  auto removing = outbox->remove(messageId);
  co_await std::move(removing);
}

// Takes a mail that still waits in the outbox back for editing. False means it is no longer there
// or a delivery is running, and then it must not be opened again, as it might be sent as well.
QCoro::Task<bool> MailListController::takeBackFailedSend(QString messageId) {
  std::shared_ptr<MailOutbox> outbox = env_.outbox;
  auto reading = outbox->entries();
  const QList<OutboxEntry> entries = co_await std::move(reading);
  const bool waiting = std::any_of(entries.begin(), entries.end(),
                                   [&](const OutboxEntry &e) { return e.messageId == messageId; });
  // No wait between this look and the cancel: a delivery that starts later
  // finds the cancel, one already running is left to finish.
  if (!waiting || sendsInFlight().contains(messageId))
    co_return false;
  cancelledSends().insert(messageId);
  auto removing = outbox->remove(messageId);
  co_await std::move(removing);
  co_return true;
}

QCoro::Task<void> MailListController::sendDue() {
  std::shared_ptr<MailOutbox> outbox = env_.outbox;
  std::shared_ptr<bool> alive = alive_;
  auto reading = outbox->entries();
  const QList<OutboxEntry> entries = co_await std::move(reading);
  if (!*alive)
    co_return;
  // Each entry gets a coroutine of its own, so one with time left on its undo window does not hold
  // up the others. Entries already being delivered are refused in deliver.
  for (const OutboxEntry &entry : entries)
    [](MailListController *self, OutboxEntry e) -> QCoro::Task<void> {
      auto delivering = self->deliver(std::move(e));
      co_await std::move(delivering);
    }(this, entry);
}

// Saves the drafts the last run left behind, one after the other. The keeper is held by a shared
// pointer, so a save that ends after the controller is gone can still release or unclaim its mail.
QCoro::Task<void> MailListController::saveKeptDrafts() {
  std::shared_ptr<MailDraftKeeper> keeper = env_.keeper;
  std::shared_ptr<bool> alive = alive_;
  auto reading = keeper->kept();
  const QList<ComposedMail> kept = co_await std::move(reading);
  for (const ComposedMail &mail : kept) {
    if (!*alive)
      co_return;
    // Another run of this method may be saving the same mail. Reading the message id is fine here
    // because the keeper does not take mails without one.
    if (!keeper->claim(*mail.messageId))
      continue;
    auto saving = draft(MailEntity::fromComposed(mail));
    const std::optional<MailEntity> saved = co_await std::move(saving);
    // A refused one stays kept for the next start.
    if (saved)
      keeper->release(*mail.messageId);
    else
      keeper->unclaim(*mail.messageId);
  }
}

// Takes one entry from waiting to sent: wait until due, look for a cancel, check whether an
// earlier attempt got through, mark, send, remove. False leaves the entry in the outbox for a
// later start; true means it needs no further attempt.
QCoro::Task<bool> MailListController::deliver(OutboxEntry entry) {
  const QString id = entry.messageId;
  // Check and insert have no wait between them, so of two calls for the same mail just one goes
  // on.
  if (sendsInFlight().contains(id))
    co_return false;
  sendsInFlight().insert(id);
  // Only values from here on: the controller may go while this waits.
  std::shared_ptr<bool> alive = alive_;
  std::shared_ptr<MailOutbox> outbox = env_.outbox;
  std::shared_ptr<MailRepository> repository = repository_;
  const MailListEnv env = env_;
  // Each return below has to go through this. A return without it would leave the id in flight,
  // and the mail could not be sent again until the app restarts.
  const auto done = [id](bool answer) {
    sendsInFlight().remove(id);
    return answer;
  };
  // An entry from an earlier run is usually past its due time; the difference is then negative and
  // it goes on at once.
  const qint64 wait = env.now().msecsTo(entry.due);
  if (wait > 0) {
    auto waiting = env.sleep(wait);
    co_await std::move(waiting);
  }
  // A quit during the window: the entry stays for the next start.
  if (!*alive)
    co_return done(false);
  // Looked at after the wait, since the undo window is when cancels come. A cancelled mail counts
  // as settled, hence true.
  if (cancelledSends().contains(id)) {
    auto removing = outbox->remove(id);
    co_await std::move(removing);
    co_return done(true);
  }
  const std::optional<LocalPrefEntity> pref = env.preferences();
  if (!pref)
    co_return done(false);
  // Set when an earlier attempt was marked but its end was not recorded. The account is then asked
  // for the Message-ID before anything is sent, as sending blindly could deliver the mail twice.
  if (entry.sending) {
    // The request may have reached the account before the answer was lost.
    auto looking = repository->hasMessageWithId(entry.mail.type(), entry.mail.hostEmail(), id, *pref);
    const Result<bool> held = co_await std::move(looking);
    if (!held)
      co_return done(false); // asked again at the next start
    if (held.value()) {
      auto removing = outbox->remove(id);
      co_await std::move(removing);
      co_return done(true);
    }
  }
  // Marked and waited for before the request goes out. If the app stops between the two, the next
  // start merely asks the account once too often; the other order could send a second copy.
  auto marking = outbox->markSending(id);
  co_await std::move(marking);
  auto sending = repository->send(entry.mail, *pref);
  const Result<MailEntity> sent = co_await std::move(sending);
  if (!sent)
    co_return done(false); // kept, marked as sending
  // The account sent the draft and dropped it; the lists drop it too.
  if (*alive && entry.mail.draftId() && !entry.mail.draftId()->isEmpty()) {
    // The draft is matched by its draft id, and only in the sending account's list. updateState
    // then shows and caches the list without it.
    MailPageMap next = lists();
    for (auto it = next.begin(); it != next.end(); ++it)
      if (it.key() == entry.mail.hostEmail())
        it.value().messages.removeIf(
            [&](const MailEntity &m) { return m.draftId() == entry.mail.draftId(); });
    updateState(next, label(), email(), env.now());
  }
  // Removed last. If the app quits just before, the entry is still marked as sending, and the next
  // start finds the mail in the account and removes the entry without sending again.
  auto removing = outbox->remove(id);
  co_await std::move(removing);
  co_return done(true);
}

} // namespace zarizo
