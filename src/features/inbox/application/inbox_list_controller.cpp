/*
 * Builds and maintains the inbox of one day or one search. A load paints the cached day, fetches
 * mails and chat messages, joins them with their saved state and publishes them newest first.
 * Ordinary publications pass through updateState, which settles whose row state wins, attaches
 * suggestions and works out which rows can be presented. While a day has pages left, load
 * schedules itself again. Local edits and suggestions work on the same published list, and task
 * links are kept beside it. Coroutines hold a copy of alive_ and test it after a wait before they
 * touch members again.
 */
#include "features/inbox/application/inbox_list_controller.h"

#include "features/calendar/application/calendar_action.h"
#include "features/inbox/application/inbox_sample.h"
#include "features/mail/application/mail_action.h"
#include "features/message/application/message_sample_data.h"
#include "features/message/domain/entities/slack/slack_markup.h"
#include "features/task/application/task_action.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <set>

namespace zarizo {

namespace {

// Tells whether the incoming row's state may replace the published one. When either side lacks a
// config or an update time there is nothing to compare and the incoming row wins. With both
// present it must be strictly later, so an equal stamp keeps what is shown.
bool stateNewer(const InboxEntity &published, const InboxEntity &incoming) {
  if (!published.config || !incoming.config || !published.config->updatedAt || !incoming.config->updatedAt)
    return true;
  return *incoming.config->updatedAt > *published.config->updatedAt;
}

// Mails are one row per message id; a Slack ts is unique only inside its
// channel, so chat rows are one per workspace, channel and ts. Each kind has
// a set of its own, so that a mail's key is its message id as it is.
struct RowKeys {
  QSet<QString> mails;
  QSet<QString> chats;
  QSet<QString> others;

  explicit RowKeys(qsizetype size) { mails.reserve(size); }
  // False when a row of that key was seen before.
  bool insert(const InboxEntity &row) {
    // A linked mail decides before a linked message, and a row with neither is known by its own
    // id.
    QSet<QString> &set = row.linkedMail ? mails : row.linkedMessage ? chats : others;
    const QString key = row.linkedMail ? row.linkedMail->messageId
                        : row.linkedMessage
                            ? row.linkedMessage->teamId + QLatin1Char('/') + row.linkedMessage->channelId +
                                  QLatin1Char('/') + row.linkedMessage->messageId
                            : row.id;
    // The set grows for a new key and keeps its size for a repeated one, so comparing sizes
    // answers the question with a single lookup.
    const qsizetype before = set.size();
    set.insert(key);
    return set.size() != before;
  }
};

// Keeps the first row of each key, in the order given, so the caller puts the rows it prefers in
// front.
std::vector<InboxEntity> uniqueRows(std::vector<InboxEntity> rows) {
  RowKeys seen(qsizetype(rows.size()));
  std::vector<InboxEntity> out;
  out.reserve(rows.size());
  for (InboxEntity &row : rows)
    if (seen.insert(row))
      out.push_back(std::move(row));
  return out;
}

// A row's time, as an instant (an invalid time before every valid one),
// beside its place in the list it came from.
struct TimedRow {
  bool valid;
  qint64 at;
  std::size_t index;
};

// A strict order, as the sorts below need. Validity is compared before the number: a valid time
// before 1970 is negative and would otherwise fall behind an invalid one, which timesOf stores as
// 0. Two invalid times tie for the same reason.
bool newerFirst(const TimedRow &a, const TimedRow &b) {
  return a.valid != b.valid ? a.valid : a.at > b.at;
}

// Newest first, equal times in the order they came. A row is big and a day
// list is mostly in order already (a change puts a row at its end): each
// time is read once, only the times and places are sorted, and the part out
// of order is sorted on its own and merged into the ordered part before it.
void sortNewestFirst(std::vector<TimedRow> &order) {
  // For times 9, 7, 8 the ordered part is 9, 7 and the rest is 8. The rest is sorted alone and
  // merged in, giving 9, 8, 7. Both sorting steps are stable, so equal times keep their places.
  const auto unordered = std::is_sorted_until(order.begin(), order.end(), newerFirst);
  if (unordered == order.end())
    return;
  std::stable_sort(unordered, order.end(), newerFirst);
  std::inplace_merge(order.begin(), unordered, order.end(), newerFirst);
}

std::vector<TimedRow> timesOf(const std::vector<InboxEntity> &rows) {
  std::vector<TimedRow> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const QDateTime at = rows[i].inboxDatetime();
    const bool valid = at.isValid();
    order.push_back({valid, valid ? at.toMSecsSinceEpoch() : 0, i});
  }
  return order;
}

// Sorts times and places first and then moves each row once into a new vector. If every place is
// still its own index the rows are left as they are.
void sortNewestFirst(std::vector<InboxEntity> &rows) {
  std::vector<TimedRow> order = timesOf(rows);
  sortNewestFirst(order);
  bool moved = false;
  for (std::size_t i = 0; i < order.size() && !moved; ++i)
    moved = order[i].index != i;
  if (!moved)
    return;
  std::vector<InboxEntity> sorted;
  sorted.reserve(rows.size());
  for (const TimedRow &at : order)
    sorted.push_back(std::move(rows[at.index]));
  rows = std::move(sorted);
}

std::optional<QString> pageTokenOf(const InboxEntity &row) {
  if (row.linkedMail)
    return row.linkedMail->pageToken;
  if (row.linkedMessage)
    return row.linkedMessage->pageToken;
  return std::nullopt;
}

// The paging source of a row: the account e-mail; for chat "dm"/"cm" and
// the workspace (day) or the workspace alone (search).
struct Source {
  enum Kind { none, mail, dm, cm, team } kind = none;
  QString name;
  bool operator==(const Source &o) const { return kind == o.kind && name == o.name; }
};

// A day pages the direct messages and the channels of a workspace separately, while a search has
// one source for the workspace. A message whose isDm is absent counts as cm. Rows without a link
// share the source none, which has no page tokens and so does not hold paging open.
Source sourceOf(const InboxEntity &row, bool searchRule) {
  if (row.linkedMail)
    return {Source::mail, row.linkedMail->hostMail};
  if (row.linkedMessage) {
    if (searchRule)
      return {Source::team, row.linkedMessage->teamId};
    return {row.linkedMessage->isDm.value_or(false) ? Source::dm : Source::cm, row.linkedMessage->teamId};
  }
  return {};
}

// The source's name as the chat page tokens are keyed.
QString sourceName(const Source &s) {
  switch (s.kind) {
  case Source::mail:
    return QStringLiteral("mail:") + s.name;
  case Source::dm:
    // Workspace T1 gives dmT1 for its direct messages and cmT1 for the rest.
    return QStringLiteral("dm") + s.name;
  case Source::cm:
    return QStringLiteral("cm") + s.name;
  case Source::team:
    return s.name;
  case Source::none:
    break;
  }
  return QString();
}

// What the rows of one source say about its paging. oldestHasToken belongs to the row that gave
// oldest. allHaveTokens starts true and can only fall. any is false until the first row was read,
// when oldest holds no time yet.
struct SourceState {
  QDateTime oldest;
  bool oldestHasToken = false;
  bool allHaveTokens = true;
  bool any = false;
};

// By source; a day has a handful, so a list looked through beats a map of
// built names.
std::vector<std::pair<Source, SourceState>> sourceStates(const std::vector<InboxEntity> &rows,
                                                         bool searchRule) {
  std::vector<std::pair<Source, SourceState>> out;
  for (const InboxEntity &row : rows) {
    Source source = sourceOf(row, searchRule);
    auto it = std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == source; });
    if (it == out.end()) {
      out.emplace_back(std::move(source), SourceState{});
      // Adding an entry may move the vector's storage, so the iterator is taken again from the
      // end.
      it = out.end() - 1;
    }
    SourceState &s = it->second;
    const QDateTime at = row.inboxDatetime();
    const bool token = pageTokenOf(row).has_value();
    // Only a strictly older row takes over, so among equal times the first in the list decides
    // oldestHasToken.
    if (!s.any || at < s.oldest) {
      s.oldest = at;
      s.oldestHasToken = token;
    }
    s.allHaveTokens = s.allHaveTokens && token;
    s.any = true;
  }
  return out;
}

// In a day one row without a token finishes its source; in a search the oldest row alone decides.
// Take three rows of one source, two with a token and the newest without: the day rule calls the
// source finished, the search rule expects more pages.
bool stillPages(const SourceState &s, bool searchRule) {
  return searchRule ? s.oldestHasToken : s.allHaveTokens;
}

// Chat page numbers compare as numbers ("10" comes after "9").
bool tokenBefore(const QString &a, const QString &b) {
  // Both texts must parse for the numeric comparison; otherwise plain text order decides.
  bool okA = false, okB = false;
  const qlonglong na = a.toLongLong(&okA), nb = b.toLongLong(&okB);
  if (okA && okB)
    return na < nb;
  return a < b;
}

QDateTime startOfDay(const QDateTime &at) {
  return at.date().startOfDay();
}

// The end of a day window: the next local midnight, so that a day of 23 or
// 25 hours is covered exactly.
QDateTime endOfDay(const QDateTime &dayStart) {
  return dayStart.date().addDays(1).startOfDay();
}

// Everything of the shown row but its links, over the incoming row (whose
// links stay).
void keepShownState(InboxEntity &row, const InboxEntity &shown) {
  row.id = shown.id;
  row.title = shown.title;
  row.description = shown.description;
  row.config = shown.config;
  row.suggestion = shown.suggestion;
  row.isPinned = shown.isPinned;
  row.isSuggestion = shown.isSuggestion;
}

} // namespace

// The shown day starts as today and stays until a load or setCurrent moves it. alive_ is a shared
// flag, so a coroutine can still read its own copy after the controller is gone.
InboxListController::InboxListController(Services services)
    : services_(std::move(services)), currentDate_(Clock::instance().now()),
      timerContext_(std::make_unique<QObject>()), alive_(std::make_shared<bool>(true)) {}

// Coroutines that wait on a service still hold the flag. They find it false when they resume and
// stop before using members that no longer exist.
InboxListController::~InboxListController() {
  *alive_ = false;
}

// Sets the day and query that updateState compares publications with; nothing is loaded or
// published here. The arguments differ in one point: an absent date leaves the day alone, an
// absent query clears the query.
void InboxListController::setCurrent(std::optional<QDate> date, std::optional<QString> query) {
  if (date)
    currentDate_ = date->startOfDay();
  currentQuery_ = std::move(query);
}

std::optional<QDate> InboxListController::currentDay() const {
  return currentDate_.date();
}

// A row with newer state is taken whole. Otherwise the published row stays and receives just the
// two links, so fresh mail or message data appears without undoing a later change of the row's
// state.
InboxEntity InboxListController::mergeRow(const InboxEntity &published, const InboxEntity &incoming) {
  if (stateNewer(published, incoming))
    return incoming;
  InboxEntity kept = published;
  kept.linkedMail = incoming.linkedMail;
  kept.linkedMessage = incoming.linkedMessage;
  return kept;
}

// Withholds rows older than the point down to which the list is complete. Say mail has pages left
// and reaches back to 10:00, and chat has pages left and reaches back to 13:00. Chat from before
// 13:00 may still arrive, so rows older than 13:00 stay back until it does. The latest of these
// oldest times is therefore the cut. A finished source sets no limit, and with all of them
// finished the whole list is returned.
std::vector<InboxEntity> InboxListController::availableRows(const std::vector<InboxEntity> &rows,
                                                            bool searchRule) {
  std::optional<QDateTime> cutOff;
  for (const auto &[source, s] : sourceStates(rows, searchRule))
    if (stillPages(s, searchRule) && (!cutOff || s.oldest > *cutOff))
      cutOff = s.oldest;
  std::vector<TimedRow> order = timesOf(rows);
  if (cutOff) {
    const bool validCut = cutOff->isValid();
    // The cut takes the form of a row, so that newerFirst judges it by the same order as the sort.
    // A row at exactly the cut time ties with it and stays.
    const TimedRow cut{validCut, validCut ? cutOff->toMSecsSinceEpoch() : 0, 0};
    order.erase(
        std::remove_if(order.begin(), order.end(), [&](const TimedRow &at) { return newerFirst(cut, at); }),
        order.end());
  }
  sortNewestFirst(order);
  std::vector<InboxEntity> out;
  out.reserve(order.size());
  for (const TimedRow &at : order)
    out.push_back(rows[at.index]);
  return out;
}

bool InboxListController::ableToLoadMore(const std::vector<InboxEntity> &rows, bool searchMode) {
  for (const auto &[source, s] : sourceStates(rows, searchMode))
    if (stillPages(s, searchMode))
      return true;
  return false;
}

bool InboxListController::isAbleToLoadMore() const {
  return ableToLoadMore(rows(), isSearch_.value());
}

// Replaces the rows and keeps the separators without passing through updateState. No row state is
// merged, no suggestion is attached, and availableInboxes_ stays as it was.
void InboxListController::publishRows(std::vector<InboxEntity> rows) {
  InboxFetchListEntity next;
  next.inboxes = std::move(rows);
  next.separator = state_.value().separator;
  state_.setState(std::move(next));
}

// Publishes for the current day and query, so the scope check in updateState passes. Row state is
// still merged there: a changed row whose config is not later than the shown one keeps the shown
// state. Edits that must win over it use the forced form instead.
void InboxListController::publishOrdinary(std::vector<InboxEntity> rows) {
  InboxFetchListEntity next{std::move(rows), state_.value().separator};
  updateState(std::move(next), currentQuery_, currentDay());
}

// Publishes a list together with what is derived from it. Unless forced, a list for another day or
// query than the current one is dropped, so a slow answer can't overwrite what was opened since.
// An absent date skips the day check. Forcing also skips the merge with the shown state, and the
// given rows count as they are. Without an entity an empty list without separators is published.
void InboxListController::updateState(std::optional<InboxFetchListEntity> entity,
                                      std::optional<QString> query, std::optional<QDate> date,
                                      bool doNotCache, bool forceUpdate) {
  if (!forceUpdate && ((date && *date != currentDate_.date()) || query != currentQuery_))
    return;
  // The rows are taken, not copied: a change elsewhere publishes the whole
  // day again, and every copy of it is one of each of its rows.
  std::vector<InboxEntity> rows = entity ? std::move(entity->inboxes) : std::vector<InboxEntity>{};
  if (!forceUpdate) {
    // Points into the published rows and is used only before setState replaces them. If two shown
    // rows share an id, the first one counts.
    QHash<QString, const InboxEntity *> shown;
    shown.reserve(qsizetype(state_.value().inboxes.size()));
    for (const InboxEntity &row : state_.value().inboxes)
      if (!shown.contains(row.id))
        shown.insert(row.id, &row);
    for (InboxEntity &row : rows) {
      const auto it = shown.constFind(row.id);
      // A row that is not shown yet, or whose state is newer than the shown one, stays as it came.
      if (it == shown.cend() || stateNewer(**it, row))
        continue;
      // What mergeRow makes, in place: the shown row with the new links.
      keepShownState(row, **it);
    }
  }
  // Suggestions are kept in suggestions_ and attached at each publication. Whatever suggestion a
  // row brought along is replaced, with null when none is known for its id.
  for (InboxEntity &row : rows) {
    const auto s = suggestions_.find(row.id);
    row.suggestion = s == suggestions_.end() ? nullptr : s->second;
  }
  // A query with text selects the search rule for paging; an absent or empty one counts as a day.
  availableInboxes_ = availableRows(rows, query && !query->isEmpty());
  hasDeletedInboxes_ =
      std::any_of(availableInboxes_.begin(), availableInboxes_.end(),
                  [](const InboxEntity &r) { return r.config && r.config->isDeleted.value_or(false); });
  InboxFetchListEntity next;
  next.inboxes = std::move(rows);
  if (entity)
    next.separator = entity->separator;
  // Only a day's list of a signed-in user is stored. A search, a cleared list, or a list the
  // caller marks with doNotCache, such as one just read from the store, is not.
  const bool cache =
      (!query || query->isEmpty()) && date && entity && !doNotCache && signedIn() && services_.repository;
  // Without a cache write nothing else needs the list, so it can be moved into the state.
  if (!cache) {
    state_.setState(std::move(next));
    return;
  }
  // The state gets a copy because the list itself goes on to the cache write. That coroutine takes
  // its arguments by value and captures nothing, since the lambda object is gone when the
  // statement ends while the write may still run.
  state_.setState(next);
  // Fire and forget: a failed cache write costs only the next cold paint.
  [](std::shared_ptr<InboxRepository> repo, InboxFetchListEntity list, QDate day) -> QCoro::Task<void> {
    try {
      co_await repo->cacheInboxLists(std::move(list), day);
    } catch (...) {
    }
  }(services_.repository, std::move(next), *date);
}

// --- rows ------------------------------------------------------------------

InboxEntity InboxListController::mailRow(const MailEntity &mail,
                                         const std::vector<InboxConfigEntity> &configs,
                                         const std::optional<InboxConfigEntity> &existing) const {
  // Joins a mail with its saved state, chosen in this order: the config handed in, the one among
  // configs with this mail's config id, or a new one dated like the mail. A mail without a date is
  // placed at the present moment.
  const QString userId = userIdNow();
  const QString messageId = mail.id().value_or(QString());
  const QDateTime date = mail.date().value_or(Clock::instance().now());
  const QString subject = mail.subject().value_or(QString());
  InboxEntity row;
  row.id = inbox_ids::mailRowId(mail.type(), mail.hostEmail(), messageId);
  row.title = subject.isEmpty() ? QStringLiteral("(No Subject)") : subject;
  row.description = mail.snippet().value_or(QString());
  row.isPinned = mail.isPinned();
  const QString configId = inbox_ids::mailConfigId(userId, mail.type(), messageId);
  if (existing) {
    row.config = existing;
  } else {
    for (const InboxConfigEntity &c : configs)
      if (c.id == configId) {
        row.config = c;
        break;
      }
  }
  // A row thus leaves with a config even when nothing was saved for it, and can be found by its
  // config id from the start.
  if (!row.config)
    row.config = InboxConfigEntity{configId, userId, date};
  LinkedMailEntity linked;
  linked.title = subject;
  linked.hostMail = mail.hostEmail();
  const auto from = mail.from();
  // An absent or empty name gives way to the address.
  linked.fromName = from ? (from->name && !from->name->isEmpty() ? *from->name : from->address) : QString();
  linked.messageId = messageId;
  linked.threadId = mail.threadId().value_or(QString());
  linked.type = mail.type();
  // Instants in UTC: the list compares thousands of them.
  linked.date = date.toUTC();
  linked.link = mail.link();
  linked.pageToken = mail.pageToken();
  linked.labelIds = mail.labelIds().value_or(QStringList());
  linked.encrypted = true;
  linked.timezone = mail.timezone();
  row.linkedMail = std::move(linked);
  return row;
}

std::optional<InboxEntity>
InboxListController::messageRow(const MessageEntity &message, const std::vector<InboxConfigEntity> &configs,
                                const std::optional<InboxConfigEntity> &existing) const {
  // Gives no row unless the channel is in channels_ and the sender is among the workspace members.
  // Both lists must therefore be filled first: refresh and search reload the channels, and load
  // fetches the members before it builds rows.
  const SlackMessageEntity &p = message.payload();
  const QString channelId = p.channel.value_or(QString());
  const QString teamId = p.team.value_or(QString());
  const QString ts = p.ts.value_or(QString());
  const QString senderId = p.user.value_or(QString());
  // Points into channels_, which stays unchanged while the row is built. A message without a team
  // matches on the channel id alone and takes the team of the channel found.
  const MessageChannelEntity *channel = nullptr;
  for (const MessageChannelEntity &c : channels_)
    if (c.id() == channelId && (teamId.isEmpty() || c.teamId() == teamId)) {
      channel = &c;
      break;
    }
  // Without its conversation or its sender the row could name neither.
  if (!channel)
    return std::nullopt;
  const auto sender = getMemberFromUserId(workspace_.members, senderId);
  if (!sender)
    return std::nullopt;
  const QString userId = userIdNow();
  std::optional<QDateTime> created;
  // createdAt may throw. The message then keeps its row and is dated now.
  try {
    created = message.createdAt();
  } catch (...) {
  }
  const QDateTime date = created.value_or(Clock::instance().now());
  const QString team = teamId.isEmpty() ? channel->teamId() : teamId;
  SlackMarkupContext context;
  context.channels = channels_;
  context.groups = workspace_.groups;
  context.members = workspace_.members;
  context.emojis = workspace_.emojis;
  InboxEntity row;
  row.id = inbox_ids::messageRowId(team, channelId, ts);
  row.title = message.toSnippet(*channel, context);
  row.isPinned = p.isStarred.value_or(false);
  const QString configId = inbox_ids::messageConfigId(userId, team, channelId, ts);
  if (existing) {
    row.config = existing;
  } else {
    for (const InboxConfigEntity &c : configs)
      if (c.id == configId) {
        row.config = c;
        break;
      }
  }
  if (!row.config)
    row.config = InboxConfigEntity{configId, userId, date};
  const auto &slack = channel->slackChannel();
  LinkedMessageEntity linked;
  linked.teamId = team;
  linked.channelId = channelId;
  linked.userId = senderId;
  linked.messageId = ts;
  linked.threadId = p.threadTs.value_or(QString());
  linked.userName = sender->displayName().value_or(QString());
  linked.channelName = channel->customName().value_or(QString());
  linked.type = MessageEntityType::slack;
  linked.date = date.toUTC();
  linked.link = p.link;
  linked.pageToken = message.pageToken();
  // Both flags stay false for a channel that has no Slack record.
  linked.isDm = slack ? slack->isIm.value_or(false) : false;
  linked.isGroupDm = slack ? slack->isMpim.value_or(false) : false;
  linked.isChannel = channel->isChannel();
  linked.isUserTagged = message.isUserTagged(workspace_.groups, workspace_.members, channel->meId());
  linked.isMe = channel->meId() == senderId;
  row.linkedMessage = std::move(linked);
  return row;
}

// --- loading ---------------------------------------------------------------

QCoro::Task<void> InboxListController::reloadChannels() {
  // The answer is collected in a local list and put in place after the wait, provided the
  // controller is still there. Signed in but without a channel source, the list becomes empty.
  auto alive = alive_;
  QList<MessageChannelEntity> next;
  if (signedIn()) {
    if (services_.sources.fetchChannels)
      next = co_await services_.sources.fetchChannels();
  } else {
    for (const auto &list : inbox_sample::channels())
      next.append(list);
  }
  if (*alive)
    channels_ = std::move(next);
}

// Starts the current day over, or moves to the given one; during a search it does nothing. The
// channels are renewed first because messageRow leaves out a message whose channel it doesn't
// know.
QCoro::Task<void> InboxListController::refresh(std::optional<QDateTime> date, bool onlyLocal) {
  if (isSearch_.value() || !hasPreferences())
    co_return;
  auto alive = alive_;
  co_await reloadChannels();
  if (!*alive)
    co_return;
  if (date)
    currentDate_ = *date;
  co_await load(currentDate_, std::nullopt, true, onlyLocal);
}

QCoro::Task<void> InboxListController::search(QString query) {
  if (!hasPreferences())
    co_return;
  auto alive = alive_;
  co_await reloadChannels();
  if (!*alive)
    co_return;
  // Without a date load takes the search path: it stores the query as the current one and leaves
  // the current day alone.
  co_await load(std::nullopt, query, true);
}

// Leaves out the refresh flag, so load keeps the rows already shown and reads from them where each
// source continues.
QCoro::Task<void> InboxListController::loadMore() {
  if (currentQuery_ && !currentQuery_->isEmpty())
    co_await load(std::nullopt, currentQuery_);
  else
    co_await load(currentDate_);
}

QCoro::Task<void> InboxListController::loadCachedInbox() {
  // Signed out nothing caches the day; it is rebuilt from the sample data,
  // which is local anyway.
  co_await load(currentDate_, std::nullopt, true, signedIn());
}

// The stored query and the one passed on are the same, so the check in updateState lets the empty
// list through. Without a date it is not written to the cache.
void InboxListController::clear() {
  currentQuery_ = QString();
  updateState(std::nullopt, QString());
}

// Loads one page from each source and answers whether it got to the end. A date makes it a day
// load and drops the query; without one it is a search. refresh starts from the first page and
// replaces what is shown, otherwise the new page joins the present rows. The day or query can
// change during a wait, so the fetched result is compared with the current ones before it is used.
QCoro::Task<bool> InboxListController::load(std::optional<QDateTime> date, std::optional<QString> query,
                                            bool refresh, bool onlyLocal) {
  if (!hasPreferences())
    co_return false;
  auto alive = alive_;
  auto &loading = inboxListLoadingListener();
  auto &success = inboxListSuccessListener();
  currentQuery_ = date ? std::nullopt : query;
  success.setValue(std::nullopt);
  loading.setValue(true);
  // Separators and task links belong to the pages loaded so far, so starting over drops both.
  if (refresh) {
    separatorDates_.clear();
    setLinkedTasks({});
  }
  std::optional<QDateTime> start;
  if (date)
    start = startOfDay(*date);
  if (start && services_.repository) {
    Result<InboxFetchListEntity> cached = co_await services_.repository->fetchCachedInboxes(start->date());
    if (!*alive)
      co_return false;
    // The cached day is painted only while loading is still open. If another load finished during
    // the read it has set success or lowered loading, and its fresher rows must stay. The last
    // argument prevents writing the list straight back to the store it came from.
    if (cached && !success.value() && loading.value() == std::optional<bool>(true))
      updateState(cached.value(), currentQuery_, start->date(), true);
  } else if (!start && refresh) {
    // A new search has no cached list to show, so the old rows are cleared at once.
    updateState(std::nullopt, query, std::nullopt, true);
  }
  // What the store had is shown: the first frame need not wait for the
  // services.
  firstFrameHold_.reset();
  // Reading the cache counts as success here even if the store held nothing for the day.
  if (onlyLocal) {
    success.setValue(true);
    loading.setValue(false);
    co_return true;
  }

  // Read after the cache step, so a continuation builds on what is shown by then. A refresh merges
  // with nothing.
  const std::vector<InboxEntity> before = refresh ? std::vector<InboxEntity>{} : rows();
  // Where each source continues: a mail account from the token of its
  // oldest row (none when that row came from its last page); a chat source
  // from its deepest page, or not at all once its last page is in.
  std::optional<MailPageTokens> mailTokens;
  std::optional<QMap<QString, QString>> chatTokens;
  if (!refresh) {
    MailPageTokens mt;
    std::map<QString, QDateTime> oldestMail;
    std::map<QString, std::optional<QString>> chatDeepest;
    std::set<QString> chatDone;
    for (const InboxEntity &row : before) {
      if (row.linkedMail) {
        const QString &account = row.linkedMail->hostMail;
        const QDateTime at = row.inboxDatetime();
        // Rows at 15:00 with token a and at 12:00 with token b leave the account at b, whichever
        // comes first in the list.
        auto it = oldestMail.find(account);
        if (it == oldestMail.end() || at < it->second) {
          oldestMail[account] = at;
          mt[account] = row.linkedMail->pageToken;
        }
      } else if (row.linkedMessage) {
        // The tokens are keyed by dm or cm plus workspace in a search as well, so sourceOf is
        // asked for the day form.
        const QString source = sourceName(sourceOf(row, false));
        const auto &token = row.linkedMessage->pageToken;
        // One row without a token ends its source, whatever the others carry. Tokens 1 and 2 send
        // 2 as the place to continue; tokens 1, 2 and none send nothing for that source.
        if (!token) {
          chatDone.insert(source);
          continue;
        }
        auto &deepest = chatDeepest[source];
        if (!deepest || tokenBefore(*deepest, *token))
          deepest = token;
      }
    }
    if (!mt.isEmpty())
      mailTokens = mt;
    QMap<QString, QString> ct;
    for (const auto &[source, token] : chatDeepest)
      if (!chatDone.count(source) && token)
        ct.insert(source, *token);
    // Sent even when empty: without it every chat search would start over
    // from its first page on each continuation.
    if (!before.empty())
      chatTokens = ct;
  }

  const std::optional<QDateTime> end = start ? std::optional<QDateTime>(endOfDay(*start)) : std::nullopt;
  const QString q = query.value_or(QString());
  Result<MailPageMap> mails = MailPageMap{};
  Result<MessageFetchResultEntity> chats = MessageFetchResultEntity{};
  if (signedIn()) {
    InboxMailFetch mf{start, end, mailTokens, q};
    InboxChatFetch cf{channels_, start, end, chatTokens, q};
    // Both tasks start when called and are awaited further down, so the mail and chat fetches
    // overlap. Each coroutine gets its own copy of the sources and the request, because the
    // controller may be gone while it waits. A missing source answers with an empty result.
    auto mailTask = [](InboxSources sources, InboxMailFetch f) -> QCoro::Task<Result<MailPageMap>> {
      if (!sources.fetchMails)
        co_return MailPageMap{};
      co_return co_await sources.fetchMails(std::move(f));
    }(services_.sources, std::move(mf));
    auto chatTask = [](InboxSources sources,
                       InboxChatFetch f) -> QCoro::Task<Result<MessageFetchResultEntity>> {
      if (!sources.fetchChats)
        co_return MessageFetchResultEntity{};
      co_return co_await sources.fetchChats(std::move(f));
    }(services_.sources, std::move(cf));
    mails = co_await std::move(mailTask);
    chats = co_await std::move(chatTask);
  } else {
    auto mailTask = inbox_sample::mails(start ? std::optional<QDate>(start->date()) : std::nullopt, query);
    auto chatTask = inbox_sample::chats(start ? std::optional<QDate>(start->date()) : std::nullopt, query);
    mails = co_await std::move(mailTask);
    chats = co_await std::move(chatTask);
    if (*alive) {
      // The sample channels replace the list, while sample members are added only if missing, so
      // repeated loads do not pile them up.
      channels_.clear();
      for (const auto &list : inbox_sample::channels())
        channels_.append(list);
      for (const MessageMemberEntity &m : inbox_sample::members())
        if (!getMemberFromUserId(workspace_.members, m.id()))
          workspace_.members.append(m);
      // A conversation opened from here names its people before the chat
      // tab was ever shown.
      message_sample::shareSampleMembers();
    }
  }
  if (!*alive)
    co_return false;

  const QString userId = userIdNow();
  Result<std::vector<InboxConfigEntity>> configs = std::vector<InboxConfigEntity>{};
  if (!signedIn()) {
    // Signed out, the saved state is what updateInboxConfig kept in memory during this run.
    std::vector<InboxConfigEntity> kept;
    for (const auto &entry : sampleConfigs_)
      kept.push_back(entry.second);
    configs = std::move(kept);
  } else if (services_.repository) {
    // Search results can come from many days, so their state is asked for by the config ids of
    // what was found. A day load asks for the day's state as a whole.
    if (!start) {
      QStringList ids;
      if (mails)
        for (const MailFetchResultEntity &page : mails.value())
          for (const MailEntity &m : page.messages)
            ids << inbox_ids::mailConfigId(userId, m.type(), m.id().value_or(QString()));
      if (chats)
        for (const MessageEntity &m : chats.value().messages)
          ids << inbox_ids::messageConfigId(userId, m.payload().team.value_or(QString()),
                                            m.payload().channel.value_or(QString()),
                                            m.payload().ts.value_or(QString()));
      configs = co_await services_.repository->fetchInboxConfig(userId, ids);
    } else {
      configs = co_await services_.repository->fetchInboxConfig(userId, std::nullopt, start->date());
    }
    if (!*alive)
      co_return false;
  }

  // The query changed while this load waited. Its result is dropped, and the loading flags are
  // left to whatever came after it.
  if (query && query != currentQuery_)
    co_return false;
  // The same holds for a day that is no longer the current one.
  if (start && start->date() != currentDate_.date())
    co_return false;
  // One failed part fails the load as a whole. Nothing is published, so the shown rows stay
  // instead of giving way to a list that lacks its mails or its messages.
  if (!configs || !mails || !chats) {
    success.setValue(false);
    loading.setValue(false);
    co_return false;
  }

  // Must be done before the rows are built, because messageRow leaves out a message whose sender
  // is not among the members yet.
  co_await loadMembersAndGroupsAndEmojis(channels_, chats.value().messages);
  if (!*alive)
    co_return false;

  std::vector<InboxEntity> fetched;
  for (const MailFetchResultEntity &page : mails.value())
    for (const MailEntity &m : page.messages)
      fetched.push_back(mailRow(m, configs.value()));
  for (const MessageEntity &m : chats.value().messages)
    if (auto row = messageRow(m, configs.value()))
      fetched.push_back(std::move(*row));
  std::vector<InboxEntity> merged = std::move(fetched);
  // Fetched rows go in front so that uniqueRows keeps them over the earlier copy of the same mail
  // or message.
  merged.insert(merged.end(), before.begin(), before.end());
  merged = uniqueRows(std::move(merged));
  sortNewestFirst(merged);

  const bool searchRule = !q.isEmpty();
  const std::vector<InboxEntity> shownRows = availableRows(merged, searchRule);
  // A page contributes the time of its oldest presentable row. If the page moved that point
  // nowhere the time is already listed and isn't added again.
  if (!shownRows.empty()) {
    const QDateTime oldest = shownRows.back().inboxDatetime();
    if (std::find(separatorDates_.begin(), separatorDates_.end(), oldest) == separatorDates_.end())
      separatorDates_.push_back(oldest);
  }
  if (!query) {
    const bool moreBefore = isAbleToLoadMore();
    // Started and not awaited, so the rows need not wait for triage. Suggestions reach them
    // through suggestions_: if they are ready first, the publication below attaches them,
    // otherwise setInboxSuggestions publishes once more.
    setInboxSuggestions(merged, start ? std::optional<QDate>(start->date()) : std::nullopt, std::nullopt,
                        refresh, !moreBefore);
  }
  // The refresh flag doubles as forceUpdate. A first page replaces the shown state outright, while
  // a later page is merged with it and is dropped if the day or query changed.
  updateState(InboxFetchListEntity{merged, separatorDates_}, query,
              start ? std::optional<QDate>(start->date()) : std::nullopt, false, refresh);

  // A day with pages left fetches the next ones by itself after a second, and the loading flag
  // stays up until the last round. A search stops here and waits for loadMore. The timer holds
  // only a weak reference to the flag and does nothing once the controller is gone.
  if (isAbleToLoadMore() && !query && start) {
    const QDateTime day = *start;
    std::weak_ptr<bool> weak = alive;
    Clock::instance().startTimer(1000, timerContext_.get(), [this, weak, day] {
      const auto a = weak.lock();
      if (a && *a)
        load(day);
    });
  } else {
    success.setValue(true);
    loading.setValue(false);
    // Task links are looked up when no follow-up load is planned, for the merged rows together and
    // not page by page.
    loadLinkedTasksForInboxes(merged);
  }
  co_return true;
}

// --- suggestions -------------------------------------------------------------

QCoro::Task<void> InboxListController::setInboxSuggestions(std::vector<InboxEntity> rows,
                                                           std::optional<QDate> date,
                                                           std::optional<QString> query,
                                                           bool showSuggestionLoader,
                                                           bool hideSuggestionLoader) {
  if (date != currentDay() && query != currentQuery_)
    co_return;
  if (rows.empty())
    co_return;
  auto alive = alive_;
  if (!signedIn()) {
    std::vector<InboxSuggestionEntity> sample = co_await inbox_sample::suggestions();
    if (!*alive)
      co_return;
    // Cleared first, because mergeSuggestions keeps an entry it already has and would hold on to
    // the earlier sample.
    suggestions_.clear();
    mergeSuggestions(sample);
    updateState(state_.value(), query, date);
    co_return;
  }
  if (!services_.repository)
    co_return;
  auto repo = services_.repository;
  // Reads the stored suggestions first, so that only rows without one, in the store or in memory,
  // go to triage. Of five rows with three stored and a fourth already in suggestions_, one is
  // sent.
  Result<InboxSuggestionFetch> stored = co_await repo->fetchInboxSuggestions(rows, true);
  if (!*alive || !stored)
    co_return;
  std::set<QString> have;
  for (const auto &s : stored.value().suggestions)
    have.insert(s.id);
  std::vector<InboxEntity> toTriage;
  for (const InboxEntity &row : rows)
    if (!have.count(row.id) && !suggestions_.count(row.id))
      toTriage.push_back(row);
  InboxSuggestionFetch fresh;
  if (!toTriage.empty()) {
    if (showSuggestionLoader)
      isSuggestionLoading_.setValue(true);
    Result<InboxSuggestionFetch> remote = co_await repo->fetchInboxSuggestions(std::move(toTriage));
    if (!*alive)
      co_return;
    if (hideSuggestionLoader)
      isSuggestionLoading_.setValue(false);
    if (!remote) {
      if (services_.showError)
        services_.showError(QStringLiteral("Could not triage new inbox items"));
      co_return;
    }
    fresh = std::move(remote).value();
    // A partial failure is announced, but the suggestions that did arrive are still used.
    if (fresh.partialFailure && services_.showError)
      services_.showError(QStringLiteral("Some inbox items could not be triaged"));
    // Written back in the background, so that a later run finds these suggestions in the store.
    // The list is passed as a copy because it is merged below.
    if (!fresh.suggestions.empty()) {
      [](std::shared_ptr<InboxRepository> r, std::vector<InboxSuggestionEntity> s) -> QCoro::Task<void> {
        co_await r->cacheInboxSuggestions(std::move(s));
      }(repo, fresh.suggestions);
    }
  } else if (hideSuggestionLoader) {
    isSuggestionLoading_.setValue(false);
  }
  // Stored entries go in before the fresh ones, and an id that has an entry keeps it.
  mergeSuggestions(stored.value().suggestions);
  mergeSuggestions(fresh.suggestions);
  // Publishes the rows as they are now, not the ones this call was given, since the list may have
  // changed during the waits. If the day or query moved on, updateState drops the publication and
  // the suggestions simply stay in memory.
  updateState(state_.value(), query, date);
}

// The first suggestion for an id is kept. It is stored as a shared constant object, so rows point
// to it and copying a row does not copy the suggestion.
void InboxListController::mergeSuggestions(const std::vector<InboxSuggestionEntity> &suggestions) {
  for (const InboxSuggestionEntity &s : suggestions)
    if (!suggestions_.count(s.id))
      suggestions_.emplace(s.id, std::make_shared<const InboxSuggestionEntity>(s));
}

// --- linked tasks --------------------------------------------------------------

QString InboxListController::linkedTaskKey(const TaskEntity &task) {
  // Gives the id of the row a task was made from, in the form mailRow and messageRow use, so that
  // it can index linkedTasks_. The first linked mail decides before the first linked message. A
  // task with neither gives a null key, and the callers then leave the map alone.
  if (task.linkedMails && !task.linkedMails->empty()) {
    const LinkedMailEntity &m = task.linkedMails->front();
    return inbox_ids::mailRowId(m.type, m.hostMail, m.messageId);
  }
  if (task.linkedMessages && !task.linkedMessages->empty()) {
    const LinkedMessageEntity &m = task.linkedMessages->front();
    return inbox_ids::messageRowId(m.teamId, m.channelId, m.messageId);
  }
  return QString();
}

// Finds the tasks made from the given rows and replaces the link map in a single step. Signed in,
// tasks are fetched by mail and message keys, then their events calendar by calendar, and the two
// are joined before anything is set. An exception on the way leaves the earlier links standing.
QCoro::Task<void> InboxListController::loadLinkedTasksForInboxes(std::vector<InboxEntity> rows) {
  if (!signedIn() && !rows.empty() && services_.sources.signedOutTasks) {
    setLinkedTasks(signedOutLinkedTasks(rows, services_.sources.signedOutTasks()));
    co_return;
  }
  if (!signedIn() || rows.empty() || !services_.sources.fetchLinkedTasks)
    co_return;
  QStringList mailKeys, messageKeys;
  for (const InboxEntity &row : rows) {
    if (row.linkedMail) {
      const QString key = row.linkedMail->hostMail + QLatin1Char(':') + row.linkedMail->messageId;
      if (!mailKeys.contains(key))
        mailKeys << key;
    } else if (row.linkedMessage) {
      // Workspace T1, channel C1 and message 17.5 become T1:C1:17.5. A key that is listed already
      // is not sent twice.
      const QString key = row.linkedMessage->teamId + QLatin1Char(':') + row.linkedMessage->channelId +
                          QLatin1Char(':') + row.linkedMessage->messageId;
      if (!messageKeys.contains(key))
        messageKeys << key;
    }
  }
  if (mailKeys.isEmpty() && messageKeys.isEmpty())
    co_return;
  auto alive = alive_;
  try {
    auto answer = co_await services_.sources.fetchLinkedTasks(mailKeys, messageKeys);
    if (!*alive)
      co_return;
    const LinkedTasks tasks = answer ? answer.value() : LinkedTasks{};
    // Events by calendar (its id and e-mail), one calendar after another.
    struct Calendar {
      std::shared_ptr<const TaskLinkedEvent> sample;
      QStringList ids;
    };
    std::map<QString, Calendar> calendars;
    const auto calendarKey = [](const TaskLinkedEvent &e) {
      return e.calendarId() + e.calendarMail().value_or(QString());
    };
    for (const auto &[id, list] : tasks)
      for (const TaskEntity &t : list)
        if (t.linkedEvent) {
          // Grouping lets each calendar be asked once for all its event ids. The event seen last
          // stands for the calendar in that request.
          Calendar &c = calendars[calendarKey(*t.linkedEvent)];
          c.sample = t.linkedEvent;
          c.ids << t.linkedEvent->providerEventId();
        }
    std::map<QString, std::map<QString, std::shared_ptr<const TaskLinkedEvent>>> fetched;
    if (hasPreferences() && services_.sources.fetchLinkedEvents) {
      for (const auto &[key, c] : calendars) {
        auto events = co_await services_.sources.fetchLinkedEvents(c.sample, c.ids);
        if (!*alive)
          co_return;
        // A calendar that can't be read does not stop the others; its tasks drop out in the join
        // below.
        if (!events)
          continue;
        for (const auto &e : events.value())
          if (e)
            fetched[key][e->providerEventId()] = e;
      }
    }
    LinkedTasks next;
    for (const auto &[id, list] : tasks) {
      std::vector<TaskEntity> &out = next[id];
      // A task without an event passes through unchanged. One with an event is kept only with the
      // event as just fetched, and is left out when the answer holds neither its calendar nor that
      // event.
      for (const TaskEntity &t : list) {
        if (!t.linkedEvent) {
          out.push_back(t);
          continue;
        }
        const auto cal = fetched.find(calendarKey(*t.linkedEvent));
        if (cal == fetched.end())
          continue;
        const auto ev = cal->second.find(t.linkedEvent->providerEventId());
        if (ev == cal->second.end())
          continue;
        TaskEntity kept = t;
        kept.linkedEvent = ev->second;
        out.push_back(std::move(kept));
      }
    }
    setLinkedTasks(std::move(next));
  } catch (...) {
    // Any failure leaves the map as it was.
  }
}

// Signed out the run's own tasks say which rows they were made from. A task
// with a linked event is left out, as signed in without the event's
// calendar to read it from.
InboxListController::LinkedTasks
InboxListController::signedOutLinkedTasks(const std::vector<InboxEntity> &rows,
                                          const std::vector<TaskEntity> &tasks) {
  QSet<QString> shown;
  for (const InboxEntity &row : rows)
    shown.insert(row.id);
  LinkedTasks out;
  for (const TaskEntity &t : tasks) {
    const QString key = linkedTaskKey(t);
    // A cancelled task gets no link, nor does one whose row is not among those given.
    if (!t.linkedEvent && !key.isEmpty() && shown.contains(key) && t.status != TaskStatus::cancelled)
      out[key].push_back(t);
  }
  return out;
}

// Replaces the task with the same id under its row's key, or appends it. An event passed in takes
// the place of the task's own. The work is done on a copy of the map, which is then set as a
// whole.
void InboxListController::upsertLinkedTaskForInbox(const TaskEntity &task,
                                                   std::shared_ptr<const TaskLinkedEvent> event) {
  const QString key = linkedTaskKey(task);
  if (key.isEmpty())
    return;
  LinkedTasks next = linkedTasks_.value();
  std::vector<TaskEntity> list = next[key];
  TaskEntity stored = task;
  if (event)
    stored.linkedEvent = std::move(event);
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const TaskEntity &t) { return t.id == task.id; });
  if (it != list.end())
    *it = std::move(stored);
  else
    list.push_back(std::move(stored));
  next[key] = std::move(list);
  setLinkedTasks(std::move(next));
}

// Takes the task out by its id. When it was the last one, its key stays in the map with an empty
// list.
void InboxListController::deleteLinkedTaskForInbox(const TaskEntity &task) {
  const QString key = linkedTaskKey(task);
  if (key.isEmpty())
    return;
  LinkedTasks next = linkedTasks_.value();
  std::vector<TaskEntity> list = next[key];
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const TaskEntity &t) { return t.id == task.id; });
  if (it != list.end())
    list.erase(it);
  next[key] = std::move(list);
  setLinkedTasks(std::move(next));
}

namespace {
bool linkedTo(const TaskEntity &task, const QString &eventId) {
  return task.linkedEvent && task.linkedEvent->providerEventId() == eventId;
}
} // namespace

// Only the tasks linked to this very event follow it; the other tasks of
// the same row keep theirs.
void InboxListController::upsertLinkedEventForInbox(const std::shared_ptr<const TaskLinkedEvent> &event) {
  if (!event)
    return;
  const QString eventId = event->providerEventId();
  // Matches are copied out before the first write, because each upsert replaces linkedTasks_ and
  // the loop would otherwise run over a map that is gone.
  std::vector<TaskEntity> matching;
  for (const auto &[key, list] : linkedTasks_.value())
    for (const TaskEntity &t : list)
      if (linkedTo(t, eventId))
        matching.push_back(t);
  for (const TaskEntity &t : matching)
    upsertLinkedTaskForInbox(t, event);
}

void InboxListController::deleteLinkedEventForInbox(const std::shared_ptr<const TaskLinkedEvent> &event) {
  if (!event)
    return;
  const QString eventId = event->providerEventId();
  // Collected first here too, as each delete sets a new map.
  std::vector<TaskEntity> matching;
  for (const auto &[key, list] : linkedTasks_.value())
    for (const TaskEntity &t : list)
      if (linkedTo(t, eventId))
        matching.push_back(t);
  for (const TaskEntity &t : matching)
    deleteLinkedTaskForInbox(t);
}

// --- workspace data ------------------------------------------------------------

namespace {

// Completes list with the wanted entries it lacks, from the local store first and from the remote
// service if one is still missing; the third argument of fetch chooses between them. list points
// into the controller's workspace_, so alive is tested after each wait before the list is touched.
template <class Entity, class Known, class Fetch, class Cache, class Keep>
QCoro::Task<void> loadKnown(std::shared_ptr<bool> alive, QList<Entity> *list, QString teamId, QStringList ids,
                            Known known, Fetch fetch, Cache cache, Keep keepLocal, bool signedIn) {
  QStringList wanted;
  // Empty, repeated and already known ids are dropped, so a page that mentions nobody new makes no
  // call at all.
  for (const QString &id : ids)
    if (!id.isEmpty() && !wanted.contains(id) && !known(*list, id))
      wanted << id;
  if (wanted.isEmpty() || !fetch)
    co_return;
  auto local = co_await fetch(teamId, wanted, true);
  if (!*alive)
    co_return;
  if (local) {
    // keepLocal turns away incomplete stored entries, such as a member without a display name.
    // Such an id still counts as missing and leads to the remote fetch.
    for (const Entity &e : local.value())
      if (keepLocal(e))
        list->append(e);
    if (std::all_of(wanted.begin(), wanted.end(), [&](const QString &id) { return known(*list, id); }))
      co_return;
  }
  auto remote = co_await fetch(teamId, wanted, false);
  if (!*alive || !remote)
    co_return;
  list->append(remote.value());
  if (!remote.value().isEmpty() && signedIn && cache)
    cache(remote.value(), teamId);
}

} // namespace

// Completes the workspace's members, groups and emojis with those the messages refer to. Ids are
// gathered by channel, since the channel tells which workspace to ask. Signed out it does nothing,
// as load adds the sample members itself.
QCoro::Task<void> InboxListController::loadMembersAndGroupsAndEmojis(QList<MessageChannelEntity> channels,
                                                                     QList<MessageEntity> messages) {
  if (!signedIn() || !hasPreferences())
    co_return;
  auto alive = alive_;
  std::map<QString, QMap<QString, QStringList>> byChannel;
  for (const MessageEntity &m : messages) {
    QMap<QString, QStringList> &acc = byChannel[m.payload().channel.value_or(QString())];
    const auto ids = m.getUserGroupEmojiIds();
    for (auto it = ids.begin(); it != ids.end(); ++it)
      acc[it.key()] << it.value();
  }
  const auto memberKnown = [](const QList<MessageMemberEntity> &l, const QString &id) {
    return std::any_of(l.begin(), l.end(),
                       [&](const MessageMemberEntity &e) { return e.payload().id == id; });
  };
  const auto groupKnown = [](const QList<MessageGroupEntity> &l, const QString &id) {
    return std::any_of(l.begin(), l.end(), [&](const MessageGroupEntity &e) { return e.payload().id == id; });
  };
  const auto emojiKnown = [](const QList<MessageEmojiEntity> &l, const QString &name) {
    return std::any_of(l.begin(), l.end(),
                       [&](const MessageEmojiEntity &e) { return e.payload().name == name; });
  };
  std::vector<QCoro::Task<void>> loads;
  // Read once, so the loads started here agree on whether their answers may be cached.
  const bool in = signedIn();
  for (const auto &[channelId, ids] : byChannel) {
    const auto channel = std::find_if(channels.begin(), channels.end(),
                                      [&](const MessageChannelEntity &c) { return c.id() == channelId; });
    // The loads need the workspace; a message of an unknown channel gets no row.
    if (channel == channels.end())
      continue;
    const QString team = channel->teamId();
    loads.push_back(loadKnown(
        alive, &workspace_.members, team, ids.value(QStringLiteral("userIds")), memberKnown,
        services_.sources.fetchMembers, services_.sources.cacheMembers,
        [](const MessageMemberEntity &e) { return e.displayName().has_value(); }, in));
    loads.push_back(loadKnown(
        alive, &workspace_.groups, team, ids.value(QStringLiteral("groupIds")), groupKnown,
        services_.sources.fetchGroups, services_.sources.cacheGroups,
        [](const MessageGroupEntity &e) { return e.payload().name.has_value(); }, in));
    loads.push_back(loadKnown(
        alive, &workspace_.emojis, team, ids.value(QStringLiteral("emojiIds")), emojiKnown,
        services_.sources.fetchEmojis, services_.sources.cacheEmojis,
        [](const MessageEmojiEntity &) { return true; }, in));
  }
  for (auto &t : loads) {
    // The loads are already running side by side; this waits for them one after another. When the
    // controller is gone the rest need not be waited for.
    co_await std::move(t);
    if (!*alive)
      co_return;
  }
}

// --- local updates ---------------------------------------------------------------

void InboxListController::editMailRows(const QStringList &threadIds,
                                       const std::function<bool(InboxEntity &)> &edit) {
  // Applies edit to a copy of each row whose mail is in one of the threads and leaves the row out
  // when edit answers false. Other rows pass through unchanged.
  std::vector<InboxEntity> rows;
  rows.reserve(state_.value().inboxes.size());
  for (InboxEntity row : state_.value().inboxes) {
    if (row.linkedMail && threadIds.contains(row.linkedMail->threadId) && !edit(row))
      continue;
    rows.push_back(std::move(row));
  }
  InboxFetchListEntity next{std::move(rows), state_.value().separator};
  // Published by force. These edits leave the config's update time alone, so the ordinary merge
  // could take the shown row for the later one and bring its old isPinned back.
  updateState(std::move(next), currentQuery_, currentDay(), false, true);
}

namespace {
// The label is removed before it is added, so it ends up in the list once at most. A mail without
// a label list stays without one.
void withLabel(InboxEntity &row, const QString &label, bool present) {
  if (!row.linkedMail->labelIds)
    return;
  QStringList labels = *row.linkedMail->labelIds;
  labels.removeAll(label);
  if (present)
    labels << label;
  row.linkedMail->labelIds = labels;
}
} // namespace

void InboxListController::removeMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &) { return false; });
}

// The label and the row's own flag change together, so that the two agree.
void InboxListController::pinMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("STARRED"), true);
    row.isPinned = true;
    return true;
  });
}

void InboxListController::unpinMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("STARRED"), false);
    row.isPinned = false;
    return true;
  });
}

void InboxListController::readMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("UNREAD"), false);
    return true;
  });
}

void InboxListController::unreadMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("UNREAD"), true);
    return true;
  });
}

void InboxListController::removeMailInboxLocally(const QString &messageId) {
  const std::vector<InboxEntity> &shown = state_.value().inboxes;
  // A mail or message the day does not hold changes nothing to publish.
  if (std::none_of(shown.begin(), shown.end(),
                   [&](const InboxEntity &row) { return row.messageId() == messageId; }))
    return;
  std::vector<InboxEntity> rows;
  rows.reserve(shown.size());
  for (const InboxEntity &row : shown)
    if (row.messageId() != messageId)
      rows.push_back(row);
  publishOrdinary(std::move(rows));
}

// Takes new or changed mails into the shown day without a load. The mails are treated as one unit:
// the first account that hosts one of them supplies the filter, and a mail that fails it turns the
// whole call away. An account without a filter entry lets them through.
void InboxListController::upsertMailInboxLocally(const QList<MailEntity> &mails) {
  if (mails.isEmpty())
    return;
  const UserEntity user = services_.user ? services_.user() : UserEntity{};
  const QList<OAuthEntity> accounts =
      services_.mailAccounts ? services_.mailAccounts() : QList<OAuthEntity>{};
  const OAuthEntity *account = nullptr;
  for (const OAuthEntity &a : accounts) {
    if (std::any_of(mails.begin(), mails.end(),
                    [&](const MailEntity &m) { return m.hostEmail() == a.email; })) {
      account = &a;
      break;
    }
  }
  if (!account)
    return;
  const auto filters = user.userMailInboxFilterTypes();
  const QStringList labels =
      user.mailInboxFilterLabelIds.value_or(QMap<QString, QStringList>{}).value(account->email);
  const auto labelsOf = [](const MailEntity &m) { return m.labelIds().value_or(QStringList()); };
  if (filters.contains(account->email)) {
    switch (filters.value(account->email)) {
    case MailInboxFilterType::none:
      return;
    case MailInboxFilterType::withSpecificLables:
      for (const MailEntity &m : mails) {
        const QStringList l = labelsOf(m);
        if (std::none_of(labels.begin(), labels.end(), [&](const QString &x) { return l.contains(x); }))
          return;
      }
      break;
    case MailInboxFilterType::all:
      for (const MailEntity &m : mails)
        if (!labelsOf(m).contains(QStringLiteral("INBOX")))
          return;
      break;
    }
  }
  // The shown row of one of these mails, if any: its state carries over.
  QStringList ids;
  for (const MailEntity &m : mails)
    ids << inbox_ids::mailRowId(m.type(), m.hostEmail(), m.id().value_or(QString()));
  std::optional<InboxConfigEntity> existingConfig;
  QString existingId;
  for (const InboxEntity &row : rows()) {
    if (ids.contains(row.id)) {
      existingId = row.id;
      existingConfig = row.config;
      break;
    }
  }
  std::vector<InboxEntity> built;
  for (const MailEntity &m : mails) {
    const auto date = m.date();
    // Only a mail labelled INBOX and dated on the shown day gets a new row. The shown row found
    // above is left out below in either case, so a mail that comes this far without qualifying
    // disappears from the list.
    if (!labelsOf(m).contains(QStringLiteral("INBOX")) || !date || date->date() != currentDate_.date())
      continue;
    InboxEntity row = mailRow(m, {}, existingConfig);
    row.linkedMail->timezone = std::nullopt;
    built.push_back(std::move(row));
  }
  // The coroutine receives its own copy of the rows, since built is moved into the list further
  // down.
  setInboxSuggestions(built, currentDay(), currentQuery_);
  std::vector<InboxEntity> next;
  next.reserve(rows().size() + built.size());
  for (const InboxEntity &row : rows())
    if (existingId.isNull() || row.id != existingId)
      next.push_back(row);
  next.insert(next.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
  publishOrdinary(uniqueRows(std::move(next)));
}

// Shows a new or changed message in the current day if the filter of its workspace's account
// admits it. Without a stored choice a channel message must mention the user, while messages of
// other conversations pass. A message whose sender is not among the known members gets no row.
void InboxListController::upsertMessageInboxLocally(const MessageEntity &message,
                                                    const MessageChannelEntity &channel) {
  const UserEntity user = services_.user ? services_.user() : UserEntity{};
  const QList<OAuthEntity> accounts =
      services_.chatAccounts ? services_.chatAccounts() : QList<OAuthEntity>{};
  const OAuthEntity *account = nullptr;
  for (const OAuthEntity &a : accounts)
    if (a.teamId() && *a.teamId() == channel.teamId()) {
      account = &a;
      break;
    }
  if (!account)
    return;
  const QString filterKey = channel.teamId() + account->email;
  MessageInboxFilterType filter;
  if (channel.isChannel())
    filter = user.messageChannelInboxFilterTypes.value_or(QMap<QString, MessageInboxFilterType>{})
                 .value(filterKey, MessageInboxFilterType::mentions);
  else
    filter = user.messageDmInboxFilterTypes.value_or(QMap<QString, MessageInboxFilterType>{})
                 .value(filterKey, MessageInboxFilterType::all);
  if (filter == MessageInboxFilterType::none)
    return;
  if (filter == MessageInboxFilterType::mentions &&
      !message.isUserTagged(workspace_.groups, workspace_.members, channel.meId()))
    return;
  // The row needs its conversation among the known ones.
  if (std::none_of(channels_.begin(), channels_.end(), [&](const MessageChannelEntity &c) {
        return c.id() == channel.id() && c.teamId() == channel.teamId();
      }))
    channels_.append(channel);
  const SlackMessageEntity &p = message.payload();
  // The channel's own ids stand in for those the message leaves out, so that a row already shown
  // is found by its id.
  const QString rowId = inbox_ids::messageRowId(p.team.value_or(channel.teamId()),
                                                p.channel.value_or(channel.id()), p.ts.value_or(QString()));
  std::optional<InboxEntity> existing;
  for (const InboxEntity &row : rows())
    if (row.id == rowId) {
      existing = row;
      break;
    }
  if (!getMemberFromUserId(workspace_.members, p.user.value_or(QString())))
    return;
  std::vector<InboxEntity> built;
  std::optional<QDateTime> created;
  try {
    created = message.createdAt();
  } catch (...) {
  }
  // The shown row's config is handed on, so a changed message keeps the state its row had. A
  // message of another day, or one whose time can't be read, builds no row, and its shown row is
  // still taken out below.
  if (created && created->date() == currentDate_.date())
    if (auto row = messageRow(message, {}, existing ? existing->config : std::nullopt))
      built.push_back(std::move(*row));
  setInboxSuggestions(built, currentDay(), currentQuery_);
  std::vector<InboxEntity> next;
  for (const InboxEntity &row : rows())
    if (!existing || row.id != existing->id)
      next.push_back(row);
  next.insert(next.end(), built.begin(), built.end());
  publishOrdinary(uniqueRows(std::move(next)));
}

// Finds the row a config belongs to by the given row id, by the config the row holds, or by the
// config id the row would have. The last covers a row without a config. The first row that meets
// one of the three is the answer.
std::optional<size_t> InboxListController::indexOfConfig(const QString &configId,
                                                         const std::optional<QString> &rowId) const {
  const auto &rows = state_.value().inboxes;
  const QString userId = userIdNow();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rowId && rows[i].id == *rowId)
      return i;
    if ((rows[i].config && rows[i].config->id == configId) ||
        inbox_ids::configIdOf(rows[i], userId) == configId)
      return i;
  }
  return std::nullopt;
}

// Shows the change at once, saves it, and puts the earlier state back if the save fails. A config
// whose row is not in the list is still saved. Signed out, keeping it in memory counts as success.
QCoro::Task<bool> InboxListController::updateInboxConfig(std::vector<InboxConfigEntity> configs) {
  const QDateTime now = Clock::instance().now();
  // The batch shares one fresh stamp, by which stateNewer later prefers this state to older copies
  // from a fetch.
  for (InboxConfigEntity &c : configs)
    c.updatedAt = now;
  std::vector<InboxEntity> rows = state_.value().inboxes;
  // What each touched row held before, and what we put there.
  std::vector<std::pair<QString, std::optional<InboxConfigEntity>>> before;
  std::map<QString, InboxConfigEntity> written;
  for (const InboxConfigEntity &c : configs) {
    const auto i = indexOfConfig(c.id, c.inboxUniqueId);
    if (!i)
      continue;
    before.emplace_back(rows[*i].id, rows[*i].config);
    rows[*i].config = c;
    written[rows[*i].id] = c;
  }
  // The user's own change shows whatever stamp the shown state carries (two
  // changes within one millisecond must not drop the second).
  updateState(InboxFetchListEntity{std::move(rows), state_.value().separator}, currentQuery_, currentDay(),
              false, true);
  if (!signedIn()) {
    // Nothing to save to: the change stays in memory, and is not undone.
    for (const InboxConfigEntity &c : configs)
      sampleConfigs_[c.id] = c;
    co_return true;
  }
  if (!services_.repository)
    co_return false;
  auto alive = alive_;
  Result<std::vector<InboxConfigEntity>> saved = co_await services_.repository->saveInboxConfig(configs);
  if (!*alive)
    co_return false;
  if (saved)
    co_return true;
  // The undo starts from the rows as they are now, so those that arrived during the save are kept.
  std::vector<InboxEntity> current = state_.value().inboxes;
  bool changed = false;
  // If a batch wrote a row twice, the first entry brings back the state from before both writes.
  // The second entry then no longer finds the written config and leaves the row alone.
  for (const auto &[rowId, old] : before) {
    for (InboxEntity &row : current) {
      // A row changed again since (another save, a realtime row) keeps that.
      if (row.id != rowId || row.config != std::optional<InboxConfigEntity>(written[rowId]))
        continue;
      row.config = old;
      changed = true;
    }
  }
  if (changed)
    updateState(InboxFetchListEntity{std::move(current), state_.value().separator}, currentQuery_,
                currentDay(), false, true);
  if (services_.showError)
    services_.showError(QStringLiteral("Could not save the change to the inbox"));
  co_return false;
}

// Takes in a row state that was changed elsewhere. It goes through the ordinary merge, so a config
// with an older stamp than the shown one does not win. A config that no shown row carries
// publishes nothing.
void InboxListController::updateInboxConfigLocally(const InboxConfigEntity &config) {
  const auto matches = [&](const InboxEntity &row) { return row.config && row.config->id == config.id; };
  const std::vector<InboxEntity> &shown = state_.value().inboxes;
  if (std::none_of(shown.begin(), shown.end(), matches))
    return;
  std::vector<InboxEntity> rows = shown;
  for (InboxEntity &row : rows)
    if (matches(row))
      row.config = config;
  publishOrdinary(std::move(rows));
}

// --- hooks -----------------------------------------------------------------------

void installInboxMailHooks(std::function<InboxListController *()> controller) {
  // Lets the mail actions change the shown inbox. The hooks ask for the controller at each call
  // instead of keeping a pointer, so they do nothing while there is none and reach the new one
  // after a change.
  MailInboxRows &hooks = mailActionServices().inbox;
  // Wraps a member function that takes thread ids, so the five operations of that form share one
  // lookup.
  const auto bind = [controller](void (InboxListController::*op)(const QStringList &)) {
    return [controller, op](const QStringList &threadIds) {
      if (InboxListController *c = controller ? controller() : nullptr)
        (c->*op)(threadIds);
    };
  };
  hooks.removeMailLocally = bind(&InboxListController::removeMailLocally);
  hooks.pinMailLocally = bind(&InboxListController::pinMailLocally);
  hooks.unpinMailLocally = bind(&InboxListController::unpinMailLocally);
  hooks.readMailLocally = bind(&InboxListController::readMailLocally);
  hooks.unreadMailLocally = bind(&InboxListController::unreadMailLocally);
  hooks.upsertMailInboxLocally = [controller](const QList<MailEntity> &mails) {
    if (InboxListController *c = controller ? controller() : nullptr)
      c->upsertMailInboxLocally(mails);
  };
}

void installInboxLinkedTaskHooks(std::function<InboxListController *()> controller) {
  // Connects task and calendar actions to the link map in the same way, with the controller looked
  // up at the time of the call.
  TaskActionServices &tasks = taskActionServices();
  tasks.upsertLinkedTaskForInbox = [controller](const TaskEntity &task) {
    if (InboxListController *c = controller ? controller() : nullptr)
      c->upsertLinkedTaskForInbox(task);
  };
  tasks.deleteLinkedTaskForInbox = [controller](const TaskEntity &task) {
    if (InboxListController *c = controller ? controller() : nullptr)
      c->deleteLinkedTaskForInbox(task);
  };
  CalendarActionServices &calendar = calendarActionServices();
  // The event is turned into the linked-event form that tasks hold by way of its JSON. If that
  // gives null, the controller's method returns without a change.
  calendar.upsertLinkedEventForInbox = [controller](const EventEntity &event) {
    if (InboxListController *c = controller ? controller() : nullptr)
      c->upsertLinkedEventForInbox(readTaskLinkedEvent(event.toJson()));
  };
  calendar.deleteLinkedEventForInbox = [controller](const EventEntity &event) {
    if (InboxListController *c = controller ? controller() : nullptr)
      c->deleteLinkedEventForInbox(readTaskLinkedEvent(event.toJson()));
  };
}

} // namespace zarizo
