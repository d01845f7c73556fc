/*
 * Loads, edits and caches the message page of one tab's conversation or thread, and carries edits
 * over to the other tabs. A change of the tab's selection reaches show() or showThread(), which
 * outdates earlier loads through loadTag_ and starts a new one. Loads and edits publish through
 * updateState(), which also schedules the cache write. Edits are painted first, sent next and
 * taken back on a refusal. A coroutine that returns to the list after a wait tests alive first,
 * then that the list still shows what it started with. Load flags and look-ups are shared by all
 * controllers.
 */
#include "features/message/application/message_list_controller.h"

#include "features/common/utils/picked_file.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/application/message_sample_data.h"

#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/utils/toast_service.h"
#include "features/message/domain/entities/slack_time.h"
#include "features/preference/application/local_pref_controller.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends.
namespace {

// A message without a ts counts as time 0, so sorting puts it last in a conversation and first in
// a thread.
qint64 tsMicros(const MessageEntity &m) {
  return m.payload().ts ? slackTsToMicros(*m.payload().ts) : 0;
}

// The arguments are taken by value because updateState drops the task it gets: the coroutine then
// runs on with its own copies after the caller has returned.
QCoro::Task<void> cachePage(std::shared_ptr<MessageRepository> repository, MessageChannelEntity channel,
                            MessageFetchResultEntity page, std::optional<QString> threadTs) {
  if (threadTs) {
    auto writing = repository->cacheReplies(std::move(channel), std::move(page), *threadTs);
    co_await std::move(writing);
  } else {
    auto writing = repository->cacheMessages(std::move(channel), std::move(page));
    co_await std::move(writing);
  }
}

// Pages are scanned by ts on every reaction event: an inlined comparison.
bool sameTs(const std::optional<QString> &a, const QString &b) {
  // An absent ts matches nothing. The length test comes first, so memcmp reads only as much as
  // both hold: a ts of 17 characters compares 34 bytes.
  return a && a->size() == b.size() &&
         std::memcmp(a->constData(), b.constData(), sizeof(QChar) * b.size()) == 0;
}

// The count is taken from the user list, so the two cannot disagree.
MessageReactionEntity reactionOf(const QString &name, const QStringList &users) {
  return MessageReactionEntity(users.size(), name, users);
}

// An edit changes what the message says, not what happened to it: its
// reactions, files, thread and marks stay as they were, as the service keeps
// them on an update.
MessageEntity editedCopy(const MessageEntity &held, const MessageEntity &outgoing) {
  // Starting from the held payload keeps its ts and every field not set here; only text and blocks
  // come from the outgoing message.
  SlackMessageEntity p = held.payload();
  p.text = outgoing.payload().text;
  p.blocks = outgoing.payload().blocks;
  // An empty list of reply ids is passed on as absent.
  return MessageEntity(std::move(p), held.pageToken(), held.replyReadAt(),
                       held.replyIds().isEmpty() ? std::nullopt
                                                 : std::optional<QStringList>(held.replyIds()));
}

} // namespace

// ---- selection -----------------------------------------------------------------

void MessageSelectedNotifier::select(TabType tab, std::optional<MessageSelectedEntity> entry) {
  // Works on a copy, so the listeners get the old and the new selection to compare. The old entry
  // is erased first because emplace leaves an existing key as it is; without a new entry the tab
  // simply has no selection.
  MessageSelection next = state();
  next.erase(tab);
  if (entry)
    next.emplace(tab, *entry);
  setState(std::move(next));
}

std::optional<MessageSelectedEntity> MessageSelectedNotifier::of(TabType tab) const {
  const auto it = state().find(tab);
  if (it == state().end())
    return std::nullopt;
  return it->second;
}

const Provider<MessageSelectedNotifier> messageSelectedProvider("messageSelectedProvider", [](Ref &) {
  return std::make_shared<MessageSelectedNotifier>();
});

// ---- controller ----------------------------------------------------------------

MessageListEnv MessageListEnv::withDefaults(MessageListEnv env, ContainerRef container) {
  // Only functions left empty are filled in, so a caller can replace some of them and keep the
  // defaults for the rest.
  if (!env.user)
    env.user = [container]() -> UserEntity {
      if (container)
        if (auto auth = container.read(authControllerProvider))
          return auth->state();
      return fakeUser();
    };
  if (!env.preferences)
    env.preferences = [container]() -> std::optional<LocalPrefEntity> {
      // Without a preferences controller, or while it holds nothing, the answer is empty. Loads
      // then answer unauthorized, and posts, deletions and reactions answer false.
      auto prefs = container.readIfExists(localPrefControllerProvider);
      if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
        return *p;
      return std::nullopt;
    };
  // Lists built from one container share its sample pages, so what was done in one tab is found in
  // another. Without a container each list gets a store of its own.
  if (!env.samplePages)
    env.samplePages =
        container ? container.read(signedOutChatPagesProvider) : std::make_shared<SignedOutChatPages>();
  if (!env.showError)
    env.showError = [](const QString &text) { Utils::showToast(ToastModel::text(text)); };
  if (!env.storeFrequentEmojis)
    env.storeFrequentEmojis = [container](QStringList names) -> QCoro::Task<void> {
      auto prefs = container.readIfExists(localPrefControllerProvider);
      const LocalPrefEntity *current = prefs ? prefs->current() : nullptr;
      if (!current)
        co_return;
      // The preferences are read when the store runs, and only the emoji field is changed, so
      // other settings saved in the meantime are kept.
      LocalPrefEntity next = *current;
      next.frequentlyUsedEmojiIds = names;
      auto storing = prefs->set(next);
      co_await std::move(storing);
    };
  return env;
}

// Puts the emoji in front; removeDuplicates keeps the first of equal names, so an older mention
// goes. "tada" with ["heart", "tada"] gives ["tada", "heart"], and the result is cut to
// frequentEmojis names.
QStringList MessageListController::frequentlyUsed(const QString &emoji, const QStringList &earlier) {
  QStringList out{emoji};
  out += earlier;
  out.removeDuplicates();
  return out.mid(0, frequentEmojis);
}

MessageListController::MessageListController(TabType tab, std::shared_ptr<MessageRepository> repository,
                                             MessageListEnv env, bool forThread)
    : Notifier<MessageListState>(MessageListState::data(std::nullopt)), tab_(tab),
      repository_(std::move(repository)), env_(MessageListEnv::withDefaults(std::move(env))),
      forThread_(forThread) {
  // Read once: the methods below go by this copy and do not ask env_.user again.
  signedIn_ = env_.user().isSignedIn();
}

// The cache timer and resumed coroutines hold a copy of this flag and test it before they go back
// to a member.
MessageListController::~MessageListController() {
  *alive_ = false;
}

// A channel without a Slack record has no id, and the methods that load, post, delete or react
// then do nothing.
std::optional<QString> MessageListController::channelId() const {
  if (!channel_ || !channel_->slackChannel())
    return std::nullopt;
  return channel_->slackChannel()->id;
}

// Points into the published state and is outdated by the next setState. Code that waits has to
// call it again afterwards.
const MessageFetchResultEntity *MessageListController::page() const {
  const std::optional<MessageFetchResultEntity> *held = state().valueOrNull();
  return held && *held ? &**held : nullptr;
}

void MessageListController::showThread(std::optional<MessageChannelEntity> channel,
                                       std::optional<QString> threadTs) {
  // Set before show(), which tests threadTs_ to decide whether to load and whose load reads it.
  threadTs_ = std::move(threadTs);
  show(std::move(channel));
}

void MessageListController::show(std::optional<MessageChannelEntity> channel,
                                 std::optional<QString> targetMessageId) {
  channel_ = std::move(channel);
  // A page still waiting to be cached belongs to the old conversation, while the timer writes
  // under the channel_ it finds when it runs. Left in place, the old page would be stored for the
  // new conversation.
  pendingCache_.reset();
  ++loadTag_; // whatever is still on its way belongs to the previous conversation
  publishEmpty();
  // A thread list without a thread ts stops at the empty page, which is how a closed thread clears
  // it.
  if (channel_ && signedIn_ && (!forThread_ || threadTs_)) {
    // The task starts at the call and runs on after its handle is dropped. Its results reach the
    // screen through the state and the load flags.
    auto loading = load(targetMessageId);
    Q_UNUSED(loading);
  } else if (channel_ && !signedIn_ && (!forThread_ || threadTs_)) {
    auto reading = loadSample();
    Q_UNUSED(reading);
  }
}

// Empties the list, paints the cached page if there is one, then replaces it with the repository's
// full answer. A load that fails or is overtaken answers nothing, and only missing preferences
// give a failure.
QCoro::Task<Result<std::optional<MessageFetchResultEntity>>>
MessageListController::load(std::optional<QString> targetId) {
  using Answer = Result<std::optional<MessageFetchResultEntity>>;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return Answer(Failure::unauthorized(StackTrace::current()));
  if (!channel_ || !channelId() || (forThread_ && !threadTs_))
    co_return Answer(std::optional<MessageFetchResultEntity>());
  // Each load outdates the ones before it. With two loads under way, the first finds tag 1 against
  // loadTag_ 2 when it resumes and publishes nothing.
  const quint64 tag = ++loadTag_;
  // Channel, id and thread are copied, since the members may name another conversation after a
  // wait. The answer is compared with these copies.
  const MessageChannelEntity channel = *channel_;
  const QString startId = *channelId();
  const std::optional<QString> thread = forThread_ ? threadTs_ : std::nullopt;
  publishEmpty();
  auto &success = forThread_ ? messageThreadSuccessListener() : messageListSuccessListener();
  auto &loading = forThread_ ? messageThreadLoadingListener() : messageListLoadingListener();
  // Unset success with loading true means under way, which is the state the cached page tests for
  // below.
  success.setValue(std::nullopt);
  loading.setValue(true);
  auto alive = alive_;
  auto repository = repository_;

  // With a target message in a conversation the cached page is not read, and the list stays empty
  // until the repository answers.
  std::optional<QCoro::Task<Result<MessageFetchResultEntity>>> cached;
  if (thread)
    cached.emplace(repository->fetchReplies(channel, *thread, *pref, true));
  else if (!targetId)
    cached.emplace(repository->fetchMessages(channel, *pref, true));
  Utils::reportAutoFeedback(QStringLiteral("loadMessage check : ") + startId);
  // Started before the cached read is awaited, so both run side by side and a slow cache does not
  // delay the request.
  auto reading = thread ? repository->fetchReplies(channel, *thread, *pref)
                        : repository->fetchMessages(channel, *pref, false, std::nullopt, targetId);
  if (cached) {
    // The cached page paints only while Slack has not answered this load.
    const Result<MessageFetchResultEntity> local = co_await std::move(*cached);
    if (!*alive)
      co_return Answer(std::optional<MessageFetchResultEntity>());
    // success holds an optional, so !success.value() means unset; a recorded false would not pass.
    if (tag == loadTag_ && !success.value() && loading.value() == true) {
      if (local && !local.value().messages.isEmpty()) {
        // The first flag marks the page as local, so it is not written back to the cache it came
        // from. The second keeps the order it was stored in.
        updateState(local.value(), true, true);
        // A message whose author is not known has no row: the authors kept
        // beside the cached page are looked up now, not when Slack answers.
        resolveReferences(local.value());
      } else
        publishEmpty();
    }
  }
  const Result<MessageFetchResultEntity> remote = co_await std::move(reading);
  if (!*alive)
    co_return Answer(std::optional<MessageFetchResultEntity>());
  if (tag != loadTag_ || channelId() != startId || (forThread_ && threadTs_ != thread)) {
    Utils::reportAutoFeedback(QStringLiteral("loadMessage channelId mismatch : ") +
                              channelId().value_or(QString()) + QLatin1Char(' ') + startId);
    co_return Answer(std::optional<MessageFetchResultEntity>());
  }
  // Only the flags change on a failure: a cached page that was painted stays on screen.
  if (!remote) {
    Utils::reportAutoFeedback(QStringLiteral("loadMessage failed : ") + startId);
    success.setValue(false);
    loading.setValue(false);
    co_return Answer(std::optional<MessageFetchResultEntity>());
  }
  Utils::reportAutoFeedback(QStringLiteral("loadMessage success : ") + startId);
  updateState(remote.value());
  resolveReferences(remote.value());
  success.setValue(true);
  loading.setValue(false);
  // Answers the page as published, in list order, not the raw answer. updateState has just set it,
  // so page() is not null here.
  co_return Answer(std::optional<MessageFetchResultEntity>(*page()));
}

namespace {
// Keeps the first message of each ts and every message without one. [a, b] followed by [b, c]
// gives [a, b, c] with b taken from the first list, so the caller decides which copy wins by the
// order it joins them.
QList<MessageEntity> firstOfEachTs(const QList<MessageEntity> &messages) {
  QList<MessageEntity> out;
  QSet<QString> seen;
  for (const MessageEntity &m : messages) {
    const QString ts = m.payload().ts.value_or(QString());
    if (m.payload().ts && seen.contains(ts))
      continue;
    seen.insert(ts);
    out.append(m);
  }
  return out;
}
} // namespace

// Adds the next older page to the conversation shown. Threads, the signed-out sample and a page
// without a cursor have nothing more to ask for.
QCoro::Task<Result<std::optional<MessageFetchResultEntity>>> MessageListController::getMoreMessages() {
  using Answer = Result<std::optional<MessageFetchResultEntity>>;
  const MessageFetchResultEntity *held = page();
  // Signed out the sample page is all there is: Slack is never asked.
  if (!signedIn_ || !held || !held->hasMore || !held->nextCursor || !channel_ || !channelId() || forThread_)
    co_return Answer(std::optional<MessageFetchResultEntity>());
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return Answer(Failure::unauthorized(StackTrace::current()));
  const QString startId = *channelId();
  // The tag is read but not raised: fetching older messages does not outdate a load, while a
  // show() or load() begun during the wait outdates this answer.
  const quint64 tag = loadTag_;
  auto &success = messageListSuccessListener();
  auto &loading = messageListLoadingListener();
  success.setValue(std::nullopt);
  loading.setValue(true);
  auto alive = alive_;
  auto reading = repository_->fetchMessages(*channel_, *pref, false, held->nextCursor);
  const Result<MessageFetchResultEntity> older = co_await std::move(reading);
  if (!*alive || tag != loadTag_ || channelId() != startId)
    co_return Answer(std::optional<MessageFetchResultEntity>());
  if (!older) {
    success.setValue(false);
    loading.setValue(false);
    co_return Answer(std::optional<MessageFetchResultEntity>());
  }
  // Read after the wait, so messages that arrived or were deleted meanwhile are taken into
  // account.
  const QList<MessageEntity> current = page() ? page()->messages.toList() : QList<MessageEntity>();
  // Held messages come first, so they win over the fetched copy of the same ts: [5, 4] with older
  // [4, 3] gives [5, 4, 3]. The page is built on the older answer, whose cursor serves the next
  // call.
  updateState(older.value().copyWith(firstOfEachTs(current + older.value().messages)));
  resolveReferences(older.value());
  success.setValue(true);
  loading.setValue(false);
  co_return Answer(std::optional<MessageFetchResultEntity>(older.value()));
}

// Fetches the newest page again and merges it into the held one without emptying the list first.
// Like getMoreMessages() it leaves loadTag_ as it is, so a show() or load() begun meanwhile drops
// its answer.
QCoro::Task<Result<std::optional<MessageFetchResultEntity>>> MessageListController::loadRecent() {
  using Answer = Result<std::optional<MessageFetchResultEntity>>;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return Answer(Failure::unauthorized(StackTrace::current()));
  if (!signedIn_ || !channel_ || !channelId() || forThread_)
    co_return Answer(std::optional<MessageFetchResultEntity>());
  const QString startId = *channelId();
  const quint64 tag = loadTag_;
  auto &success = messageListSuccessListener();
  auto &loading = messageListLoadingListener();
  success.setValue(std::nullopt);
  loading.setValue(true);
  auto alive = alive_;
  auto reading = repository_->fetchMessages(*channel_, *pref);
  const Result<MessageFetchResultEntity> recent = co_await std::move(reading);
  if (!*alive || tag != loadTag_ || channelId() != startId)
    co_return Answer(std::optional<MessageFetchResultEntity>());
  if (!recent) {
    success.setValue(false);
    loading.setValue(false);
    co_return Answer(std::optional<MessageFetchResultEntity>());
  }
  MessageFetchResultEntity next = recent.value();
  if (const MessageFetchResultEntity *held = page()) {
    // Here the fetched copy wins, the reverse of getMoreMessages. Held messages that the answer
    // also has are left out, and so are local temporary ones: held [5 temporary, 4, 3] with recent
    // [6, 5, 4] keeps only 3.
    QSet<QString> fetched;
    for (const MessageEntity &m : recent.value().messages)
      fetched.insert(m.payload().ts.value_or(QString()));
    QList<MessageEntity> kept;
    for (const MessageEntity &m : held->messages)
      if (!fetched.contains(m.payload().ts.value_or(QString())) &&
          !m.payload().isLocalTempMessage.value_or(false))
        kept.append(m);
    // The order of joining does not matter, as updateState sorts the result. The cursor is the
    // recent answer's, so paging on may meet messages already held, which firstOfEachTs removes.
    next = recent.value().copyWith(firstOfEachTs(kept + recent.value().messages));
  }
  updateState(next);
  resolveReferences(recent.value());
  success.setValue(true);
  loading.setValue(false);
  co_return Answer(std::optional<MessageFetchResultEntity>(recent.value()));
}

// Team T1 and conversation C1 give "T1/C1", and thread 5.1 in it gives "T1/C1/5.1", so a thread's
// page never takes the place of its conversation's.
std::optional<QString> MessageListController::samplePageKey() const {
  if (!channel_ || !channelId() || (forThread_ && !threadTs_))
    return std::nullopt;
  QString key = channel_->teamId() + QLatin1Char('/') + *channelId();
  if (forThread_)
    key += QLatin1Char('/') + *threadTs_;
  return key;
}

// Signed out, shows the page kept from earlier in the session, else the sample file. show() has
// already raised loadTag_ and emptied the list, so this only reads the tag.
QCoro::Task<void> MessageListController::loadSample() {
  if (!channel_ || !channelId())
    co_return;
  // What the user did here earlier this session, as it stood.
  if (const auto key = samplePageKey()) {
    const auto &kept = env_.samplePages->pages;
    if (const auto it = kept.find(*key); it != kept.end()) {
      MessageFetchResultEntity page = it->second;
      // The kept page may carry an older copy of the channel, so the one now selected replaces it.
      page.channel = channel_;
      setState(MessageListState::data(page));
      co_return;
    }
  }
  const quint64 tag = loadTag_;
  const QString path = forThread_ ? message_sample::threadPath(channel_->teamId(), *channelId(), *threadTs_)
                                  : message_sample::pagePath(channel_->teamId(), *channelId());
  auto alive = alive_;
  std::optional<Json> file;
  try {
    auto reading = Utils::assetImageToFilePath(path);
    const QByteArray bytes = co_await std::move(reading);
    file = json::parse(bytes);
  } catch (const std::exception &) {
    // A sample conversation without a file shows as empty.
  }
  if (!*alive || tag != loadTag_)
    co_return;
  QList<MessageEntity> messages;
  if (file && file->contains("messages") && (*file)["messages"].is_array())
    for (const Json &m : (*file)["messages"]) {
      // Caught for each message, so one that cannot be parsed is skipped and the others still
      // show.
      try {
        MessageEntity message(SlackMessageEntity::fromJson(m));
        // The conversation shows thread parents, not their replies.
        if (forThread_ || !message.payload().threadTs)
          messages.append(message);
      } catch (const std::exception &) {
      }
    }
  // A conversation is listed newest first and a thread oldest first, so only a conversation turns
  // the file's order round.
  if (!forThread_)
    std::reverse(messages.begin(), messages.end());
  MessageFetchResultEntity page;
  page.messages = messages;
  // Stops getMoreMessages() from paging beyond the sample.
  page.hasMore = false;
  page.channel = channel_;
  // Published with setState rather than updateState, so an untouched sample is not stored; a page
  // enters samplePages once something in it has changed.
  setState(MessageListState::data(page));
}

// Publishes a page and keeps its copies in step: signed out the session's sample page, signed in
// the cached page. isLocal leaves the cache alone. doNotSort is for callers whose page is in order
// already, such as an edit in place.
void MessageListController::updateState(MessageFetchResultEntity next, bool isLocal, bool doNotSort) {
  if (!doNotSort) {
    // Each ts is read once, and a page in order already (a new message on
    // top of it) keeps its chunks.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(std::size_t(next.messages.size()));
    for (qsizetype i = 0; i < next.messages.size(); ++i)
      order.emplace_back(tsMicros(next.messages[i]), i);
    // Each pair is a time and a position. In a conversation, times [2, 3, 1] give pairs (2,0),
    // (3,1), (1,2), which sort to positions 1, 0, 2. A thread sorts the other way, oldest first.
    const auto before = [this](const std::pair<qint64, qsizetype> &a, const std::pair<qint64, qsizetype> &b) {
      return forThread_ ? a.first < b.first : a.first > b.first;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) {
      // Stable, so messages with equal times keep the order they came in.
      std::stable_sort(order.begin(), order.end(), before);
      MessageList sorted;
      for (const auto &at : order)
        sorted.append(next.messages[at.second]);
      next.messages = std::move(sorted);
    }
  }
  setState(MessageListState::data(next));
  if (!signedIn_)
    if (const auto key = samplePageKey())
      env_.samplePages->pages[*key] = next;
  if (signedIn_ && !isLocal && channel_) {
    // A burst of changes (reactions arriving one after another) writes the
    // cache once, with the last page, when the event loop next turns.
    // Kept whole (a shared copy) and cut to the cached length once, when written.
    pendingCache_ = next;
    // The timer already set will write the page just put in pendingCache_, so a second one is not
    // needed.
    if (cacheScheduled_)
      return;
    cacheScheduled_ = true;
    std::shared_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
      if (!*alive)
        return;
      cacheScheduled_ = false;
      // channel_ still belongs to the pending page, because show() clears pendingCache_ whenever
      // it changes the channel.
      if (pendingCache_ && channel_) {
        MessageFetchResultEntity written = *std::move(pendingCache_);
        // A conversation keeps its first cachedMessages entries, the newest ones given its order.
        // A thread is stored whole.
        if (!forThread_)
          written = written.copyWith(written.messages.mid(0, cachedMessages));
        cachePage(repository_, *channel_, std::move(written), forThread_ ? threadTs_ : std::nullopt);
      }
      pendingCache_.reset();
    });
  }
}

// Applies edit to the reactions of the message with this ts and reports them before and after.
// When the message is not on the page, fallback stands in for its reactions: edit still decides
// whether anything changes, but nothing is published. An empty after means no change.
MessageListController::ReactionEdit MessageListController::editReactions(
    const QString &ts, const QList<MessageReactionEntity> &fallback,
    const std::function<std::optional<QList<MessageReactionEntity>>(const QList<MessageReactionEntity> &)>
        &edit) {
  ReactionEdit out{fallback, std::nullopt};
  const MessageFetchResultEntity *held = page();
  // The copy is made only for a change.
  std::vector<qsizetype> at;
  if (held) {
    // The index maps a ts to its positions and holds only while the page shares its data with
    // indexedMessages_. Any other publication breaks that sharing, and the index is built again
    // here.
    if (!indexedMessages_.isSharedWith(held->messages)) {
      tsIndex_.clear();
      for (qsizetype i = 0; i < held->messages.size(); ++i)
        if (const std::optional<QString> &messageTs = held->messages[i].payload().ts)
          tsIndex_[*messageTs].push_back(i);
      indexedMessages_ = held->messages;
    }
    const auto found = tsIndex_.constFind(ts);
    if (found != tsIndex_.cend())
      at = *found;
  }
  // If several messages carry the ts, the first one's reactions count as the state before, and the
  // result is written to all of them.
  if (!at.empty())
    out.before = held->messages[at.front()].reactions();
  out.after = edit(out.before);
  if (!out.after || at.empty())
    return out;
  // Only the chunks holding the message are copied; the rest stay shared
  // with the page shown now.
  MessageList messages = held->messages;
  MessageEntity::Changes changes;
  changes.reactions = *out.after;
  for (qsizetype i : at)
    messages.replace(i, messages[i].copyWith(changes));
  const MessageList edited = messages;
  updateState(held->copyWith(std::move(messages)), false, true);
  // Replacing in place moves no message, so the positions stay right and the next reaction skips
  // the rebuild. The sharing test covers a listener that published another page during
  // updateState.
  if (const MessageFetchResultEntity *now = page(); now && now->messages.isSharedWith(edited))
    indexedMessages_ = now->messages;
  return out;
}

// Collects the users, groups and emojis the messages mention and looks up those nobody has asked
// for yet. Callers pass only what has newly come in, not the whole list.
void MessageListController::resolveReferences(const MessageFetchResultEntity &next) {
  if (!signedIn_ || !channel_)
    return;
  QStringList users, groups, emojis;
  for (const MessageEntity &m : next.messages) {
    const QString ts = m.payload().ts.value_or(QString());
    const QString text = m.payload().text.value_or(QString());
    // A message is read for names once per text, not at every publication.
    if (const auto it = scanned_.constFind(ts); it != scanned_.constEnd() && *it == text)
      continue;
    scanned_.insert(ts, text);
    const QMap<QString, QStringList> ids = m.getUserGroupEmojiIds();
    users += ids.value(QStringLiteral("userIds"));
    groups += ids.value(QStringLiteral("groupIds"));
    emojis += ids.value(QStringLiteral("emojiIds"));
  }
  MessageLookups &known = messageLookups();
  // Filters out ids already asked for and marks the rest at once, before any answer, so another
  // tab showing the same author does not ask again. The prefix keeps the kinds apart in the one
  // set: user U1 is stored as "u:U1".
  auto unknown = [&known](QStringList ids, const char *kind) {
    ids.removeDuplicates();
    ids.removeIf([&](const QString &id) { return known.asked.contains(QLatin1String(kind) + id); });
    for (const QString &id : ids)
      known.asked.insert(QLatin1String(kind) + id);
    return ids;
  };
  users = unknown(users, "u:");
  groups = unknown(groups, "g:");
  emojis = unknown(emojis, "e:");
  if (users.isEmpty() && groups.isEmpty() && emojis.isEmpty())
    return;
  auto looking = lookUp(channel_->teamId(), users, groups, emojis);
  Q_UNUSED(looking);
}

// Asks the stored copy for members first and Slack for those still missing, then fetches groups
// and emojis. Listeners are told at most twice: 2 stored members raise the counter once, then 1
// fetched member and 3 emojis raise it once more with added at 4.
QCoro::Task<void> MessageListController::lookUp(QString teamId, QStringList users, QStringList groups,
                                                QStringList emojis) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return;
  auto alive = alive_;
  // After the waits only this copy and the shared look-ups are used, so a look-up may outlive its
  // controller and still serve the other tabs.
  auto repository = repository_;
  int added = 0;
  if (!users.isEmpty()) {
    auto local = repository->fetchMembers(*pref, teamId, users, true);
    const Result<QList<MessageMemberEntity>> stored = co_await std::move(local);
    // Starts with every user and loses those stored with a display name. A stored member without
    // one stays missing and is fetched again.
    QStringList missing = users;
    if (stored)
      for (const MessageMemberEntity &m : stored.value())
        if (m.displayName()) {
          messageLookups().members.append(m);
          missing.removeAll(m.payload().id.value_or(QString()));
          ++added;
        }
    // The authors found here get their rows now, before Slack has answered
    // the rest.
    if (std::exchange(added, 0) > 0)
      messageLookupsChanged().setValue(messageLookupsChanged().value() + 1);
    if (!missing.isEmpty()) {
      auto remote = repository->fetchMembers(*pref, teamId, users);
      const Result<QList<MessageMemberEntity>> fetched = co_await std::move(remote);
      if (fetched && !fetched.value().isEmpty()) {
        messageLookups().members += fetched.value();
        added += int(fetched.value().size());
        // Not awaited: the names are in the look-ups already, and storing them need not hold up
        // the rest.
        auto caching = repository->cacheMembers(fetched.value(), teamId);
        Q_UNUSED(caching);
      }
    }
  }
  if (!groups.isEmpty()) {
    auto remote = repository->fetchGroups(groups, *pref, teamId);
    const Result<QList<MessageGroupEntity>> fetched = co_await std::move(remote);
    if (fetched && !fetched.value().isEmpty()) {
      messageLookups().groups += fetched.value();
      added += int(fetched.value().size());
      auto caching = repository->cacheGroups(fetched.value(), teamId);
      Q_UNUSED(caching);
    }
  }
  if (!emojis.isEmpty()) {
    auto remote = repository->fetchEmojis(emojis, *pref, teamId);
    const Result<QList<MessageEmojiEntity>> fetched = co_await std::move(remote);
    if (fetched && !fetched.value().isEmpty()) {
      messageLookups().emojis += fetched.value();
      added += int(fetched.value().size());
      auto caching = repository->cacheEmojis(fetched.value(), teamId);
      Q_UNUSED(caching);
    }
  }
  if (added > 0)
    messageLookupsChanged().setValue(messageLookupsChanged().value() + 1);
}

// Created at the first call and shared by every list, so a name found for one tab serves all of
// them.
MessageLookups &messageLookups() {
  static MessageLookups lookups;
  return lookups;
}

// The number itself means nothing. It is raised after names were added, and the change is what
// tells listeners to read the look-ups again.
ValueNotifier<int> &messageLookupsChanged() {
  static ValueNotifier<int> notifier(0);
  return notifier;
}

const Provider<SignedOutChatPages> signedOutChatPagesProvider("signedOutChatPagesProvider", [](Ref &) {
  return std::make_shared<SignedOutChatPages>();
});

// Clears the names found together with the record of ids asked for, so the next session asks anew.
// The flags go back to unset, which is neither true nor false. Each controller's own scanned_ is
// not touched.
void resetChatSession() {
  messageLookups() = MessageLookups();
  for (ValueNotifier<std::optional<bool>> *flag :
       {&messageChannelLoadingListener(), &messageChannelSuccessListener(), &messageListLoadingListener(),
        &messageListSuccessListener(), &messageThreadLoadingListener(), &messageThreadSuccessListener()})
    flag->setValue(std::nullopt);
}

// Sets the reactions whatever the message has now; addReaction and removeReaction use it to take
// back a refused change.
void MessageListController::replaceReactions(const QString &ts,
                                             const QList<MessageReactionEntity> &reactions) {
  editReactions(ts, reactions,
                [&reactions](const QList<MessageReactionEntity> &) { return std::optional(reactions); });
}

// Returns the reactions with the user added, or nothing if the user already reacted with that
// name, which tells callers not to send. With "tada" by [U1], adding U2 gives users [U1, U2] and
// count 2, while adding U1 gives nothing. A new name goes to the end with count 1.
std::optional<QList<MessageReactionEntity>>
MessageListController::withReaction(const QList<MessageReactionEntity> &reactions, const QString &name,
                                    const QString &userId) {
  QList<MessageReactionEntity> out = reactions;
  for (MessageReactionEntity &r : out) {
    if (r.payload().name != name)
      continue;
    QStringList users = r.users();
    if (users.contains(userId))
      return std::nullopt;
    users.append(userId);
    users.removeDuplicates();
    r = reactionOf(name, users);
    return out;
  }
  out.append(reactionOf(name, {userId}));
  return out;
}

// The counterpart of withReaction: nothing is returned when the name is absent or the user is not
// among its users. A reaction losing its last user is removed whole: "tada" by [U1] without U1
// leaves no "tada", not one with count 0.
std::optional<QList<MessageReactionEntity>>
MessageListController::withoutReaction(const QList<MessageReactionEntity> &reactions, const QString &name,
                                       const QString &userId) {
  for (qsizetype i = 0; i < reactions.size(); ++i) {
    if (reactions[i].payload().name != name)
      continue;
    QStringList users = reactions[i].users();
    if (!users.contains(userId))
      return std::nullopt;
    users.removeAll(userId);
    users.removeDuplicates();
    QList<MessageReactionEntity> out = reactions;
    if (users.isEmpty())
      out.removeIf([&name](const MessageReactionEntity &r) { return r.payload().name == name; });
    else
      out[i] = reactionOf(name, users);
    return out;
  }
  return std::nullopt;
}

// Paints the new or edited message at once, then sends it if this is the tab it was written in. In
// another tab the same call only paints and finishes without waiting. An answer of false means the
// message was refused before painting or by the service.
QCoro::Task<bool> MessageListController::postMessage(SlackMessageFromHtmlArgs args, TabType origin) {
  // The message must be meant for the conversation shown here. MessageAction::postMessage relies
  // on this when it calls tabs without comparing their conversations.
  if (args.html.isEmpty() || !channel_ || !channelId() || !args.channel.slackChannel() ||
      args.channel.slackChannel()->id != channelId())
    co_return false;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return false;
  if (forThread_ && !threadTs_)
    co_return false;
  args.userId = args.channel.meId();
  SlackMessageEntity built = MessageEntity::fromHtml(args).payload();
  if (forThread_)
    built.threadTs = threadTs_;
  const MessageEntity outgoing(built);
  const QString outgoingTs = outgoing.payload().ts.value_or(QString());
  const bool isEdit = args.id.has_value();
  // With no page yet, the message starts an empty one.
  const MessageFetchResultEntity base = page() ? *page() : MessageFetchResultEntity();
  std::optional<MessageEntity> previous;
  QList<MessageEntity> messages;
  if (isEdit) {
    messages = base.messages;
    for (MessageEntity &m : messages)
      if (sameTs(m.payload().ts, *args.id)) {
        // The message as it stood before the edit, kept for a refusal. Only the first match is
        // kept.
        if (!previous)
          previous = m;
        m = editedCopy(m, outgoing);
      }
  } else if (forThread_) {
    // A reply goes to the end and a conversation message to the front, where the newest belongs in
    // each, so updateState need not sort.
    messages = base.messages + QList<MessageEntity>{outgoing};
  } else {
    messages = QList<MessageEntity>{outgoing} + base.messages;
  }
  updateState(base.copyWith(messages), false, true);
  if (origin != tab_ || !signedIn_)
    co_return true;

  const QString startId = *channelId();
  auto alive = alive_;
  auto posting =
      repository_->postMessage(args.channel, isEdit, outgoing, *pref, forThread_ ? threadTs_ : std::nullopt);
  const Result<MessageEntity> posted = co_await std::move(posting);
  // The list may be gone, but whether the message was sent is still worth reporting.
  if (!*alive)
    co_return posted.isRight();
  // Sent is sent: the screen must not give the text back for a second send.
  if (channelId() != startId || (forThread_ && threadTs_ != built.threadTs))
    co_return posted.isRight();
  const MessageFetchResultEntity *now = page();
  if (!now)
    co_return posted.isRight();
  // Taken from the page as it is now, so messages and reactions that came during the wait survive.
  QList<MessageEntity> settled = now->messages;
  // An edit gets its earlier text back and a new message is taken out; then the user is told.
  if (!posted) {
    if (isEdit && previous) {
      for (MessageEntity &m : settled)
        if (sameTs(m.payload().ts, outgoingTs))
          m = *previous;
    } else {
      settled.removeIf([&](const MessageEntity &m) { return sameTs(m.payload().ts, outgoingTs); });
    }
    updateState(now->copyWith(settled), false, true);
    env_.showError(QString::fromLatin1(isEdit ? editRefusedToast : postRefusedToast));
    co_return false;
  }
  // A new message is replaced by the service's copy. An edit is built from the held message
  // instead, so its reactions, files and thread stay.
  const MessageEntity answer =
      isEdit ? (previous ? editedCopy(*previous, outgoing) : outgoing) : posted.value();
  // Only the first message with the outgoing ts is replaced, so the answer is not put in twice.
  bool placed = false;
  for (MessageEntity &m : settled)
    if (sameTs(m.payload().ts, outgoingTs) && !placed) {
      m = answer;
      placed = true;
    }
  updateState(now->copyWith(settled), false, true);
  co_return true;
}

// Replaces the held message of this ts or adds a new one, and answers whether it was held. A
// message without a ts is refused, as nothing could find it again.
bool MessageListController::upsertMessageLocally(const MessageEntity &message) {
  if (!channel_ || !message.payload().ts)
    return false;
  const QString ts = *message.payload().ts;
  const MessageFetchResultEntity base = page() ? *page() : MessageFetchResultEntity();
  // Edited in place: only the chunks of the message are copied.
  MessageList messages = base.messages;
  bool held = false;
  for (qsizetype i = 0; i < messages.size(); ++i)
    if (sameTs(messages[i].payload().ts, ts)) {
      messages.replace(i, message);
      held = true;
    }
  if (!held)
    messages.prepend(message);
  // A replaced message keeps its place, so sorting is skipped. A new one was put in front and is
  // sorted to where its ts belongs, which in a thread is usually the end.
  updateState(base.copyWith(std::move(messages)), false, held);
  // A page of just this message, so only its own mentions are looked up.
  MessageFetchResultEntity arrived;
  arrived.messages = {message};
  resolveReferences(arrived);
  return held;
}

// Publishes only if something was removed, so an unknown ts causes no redraw and no cache write.
void MessageListController::deleteMessageLocally(const QString &ts) {
  const MessageFetchResultEntity *held = page();
  if (!channel_ || !held)
    return;
  QList<MessageEntity> messages = held->messages;
  if (messages.removeIf([&](const MessageEntity &m) { return sameTs(m.payload().ts, ts); }) > 0)
    updateState(held->copyWith(messages), false, true);
}

// Updates the thread summary on the parent message in a conversation list. A thread list has no
// such parent to update and is left alone, and an unknown parent publishes nothing.
void MessageListController::addReplyLocally(const QString &parentTs, const MessageEntity &reply,
                                            bool ownReply, bool threadOpen) {
  const MessageFetchResultEntity *held = page();
  if (!held || forThread_)
    return;
  const std::optional<QString> &replyTs = reply.payload().ts;
  std::optional<QDateTime> createdAt;
  try {
    createdAt = reply.createdAtMiliseconds();
  } catch (const std::exception &) {
    // A local ts that is no time: the read mark stays.
  }
  QList<MessageEntity> messages = held->messages;
  bool found = false;
  for (MessageEntity &m : messages) {
    if (!sameTs(m.payload().ts, parentTs))
      continue;
    // The same reply reported twice (the post's answer and its realtime
    // copy, or a hint that comes again) counts once.
    const QStringList ids = m.replyIds();
    if (replyTs && (m.payload().latestReply == replyTs || ids.contains(*replyTs)))
      continue;
    QStringList users = m.replyUsers();
    // Each author is listed once. A parent with 2 replies by [U1] that gets one from U2 ends with
    // replyCount 3, users [U1, U2] and replyUsersCount 2; a further reply from U1 raises only
    // replyCount.
    if (reply.payload().user && !users.contains(*reply.payload().user))
      users.append(*reply.payload().user);
    MessageEntity::Changes changes;
    changes.replyCount = m.payload().replyCount.value_or(0) + 1;
    changes.latestReply = replyTs;
    changes.replyUsers = users;
    changes.replyUsersCount = qint64(users.size());
    if (replyTs)
      changes.replyIds = ids + QStringList{*replyTs};
    // The read mark moves only for the user's own reply or while the thread is open, so replies
    // arriving elsewhere stay unread.
    if (createdAt && (ownReply || threadOpen))
      changes.replyReadAt = createdAt;
    m = m.copyWith(changes);
    found = true;
  }
  if (found)
    updateState(held->copyWith(messages), false, true);
}

// Paints a message without sending it. MessageAction uses it for messages with files, which the
// file queue has already shared by then.
bool MessageListController::postMessageLocally(const SlackMessageFromHtmlArgs &given) {
  if (!channel_ || !channelId() || !given.channel.slackChannel() ||
      given.channel.slackChannel()->id != channelId() || !env_.preferences())
    return false;
  SlackMessageFromHtmlArgs args = given;
  // This list's own channel replaces the caller's, so the author is the own member id held here.
  args.channel = *channel_;
  args.userId = channel_->meId();
  const MessageEntity outgoing = MessageEntity::fromHtml(args);
  const MessageFetchResultEntity base = page() ? *page() : MessageFetchResultEntity();
  QList<MessageEntity> messages = base.messages;
  if (args.id) {
    for (MessageEntity &m : messages)
      if (sameTs(m.payload().ts, *args.id))
        m = outgoing;
  } else {
    messages.prepend(outgoing);
  }
  // Sorted here, because a message put in front of a thread belongs further down.
  updateState(base.copyWith(messages));
  return true;
}

// Takes the message off the page at once and puts it back if Slack refuses. Called with another
// tab's origin, it only removes the local copy and answers true.
QCoro::Task<bool> MessageListController::deleteMessage(MessageEntity message, TabType origin) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!message.payload().ts || !channel_ || !channelId() || !pref || !page())
    co_return false;
  const QString ts = *message.payload().ts;
  const QString startId = *channelId();
  const std::optional<QString> startThread = threadTs_;
  const QString teamId = channel_->teamId();
  QList<MessageEntity> removed;
  QList<MessageEntity> kept;
  // Splits the page by ts in one pass. kept stays in order, so it is published unsorted, and
  // removed is held for a refusal.
  for (const MessageEntity &m : page()->messages)
    (m.payload().ts == ts ? removed : kept).append(m);
  updateState(page()->copyWith(kept), false, true);
  // Signed out the sample conversation loses the message; no service hears of it.
  if (origin != tab_ || !signedIn_)
    co_return true;
  auto alive = alive_;
  auto deleting = repository_->deleteMessage(startId, ts, *pref, teamId);
  const Result<bool> deleted = co_await std::move(deleting);
  // Slack's answer decides, whatever the tab shows by now.
  const bool accepted = deleted && deleted.value();
  // When the controller is gone the answer is returned without touching the page.
  if (!*alive || accepted)
    co_return accepted;
  // A refusal puts the message back only where it was taken from: not into
  // another conversation or another thread the tab moved to.
  if (channelId() != startId || (forThread_ && threadTs_ != startThread))
    co_return false;
  // Only the removed message comes back: what arrived meanwhile stays.
  if (const MessageFetchResultEntity *now = page()) {
    QList<MessageEntity> messages = now->messages;
    // The message may have come back by another way during the wait; adding it again would show it
    // twice.
    const bool back = std::any_of(messages.begin(), messages.end(),
                                  [&ts](const MessageEntity &m) { return m.payload().ts == ts; });
    if (!back)
      messages += removed;
    // The restored message was appended at the end, so the page is sorted to return it to its
    // place.
    updateState(now->copyWith(messages));
  }
  co_return false;
}

// Shows the reaction at once, then sends it from the origin tab. The other tabs get the same call
// with the same origin and stop after painting.
QCoro::Task<bool> MessageListController::addReaction(QString name, MessageEntity message, TabType origin,
                                                     QString userId) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!message.payload().ts || !channel_ || !channelId() || !pref)
    co_return false;
  const QString ts = *message.payload().ts;
  // The message may no longer be on the page; the reactions it was passed with then decide whether
  // the user has already reacted.
  const ReactionEdit edited =
      editReactions(ts, message.reactions(),
                    [&](const QList<MessageReactionEntity> &r) { return withReaction(r, name, userId); });
  const QList<MessageReactionEntity> before = edited.before;
  if (!edited.after)
    co_return true; // the user is among its users already
  if (origin != tab_)
    co_return true;
  // Signed out the sample conversation keeps the reaction and no service
  // hears of it; the picker still offers it first next time.
  if (!signedIn_) {
    if (env_.storeFrequentEmojis) {
      auto storing = env_.storeFrequentEmojis(frequentlyUsed(name, pref->prefFrequentlyUsedEmojiIds()));
      co_await std::move(storing);
    }
    co_return true;
  }
  const QString startId = *channelId();
  auto alive = alive_;
  auto adding = repository_->addReaction(startId, name, ts, *pref, channel_->teamId());
  const Result<bool> added = co_await std::move(adding);
  // Accepted means the call succeeded and its value is true; a successful call that answers false
  // counts as a refusal.
  const bool accepted = added && added.value();
  if (!*alive)
    co_return accepted;
  if (accepted) {
    if (env_.storeFrequentEmojis) {
      // Only an accepted reaction counts as used, so a refused emoji does not move to the front.
      auto storing = env_.storeFrequentEmojis(frequentlyUsed(name, pref->prefFrequentlyUsedEmojiIds()));
      co_await std::move(storing);
    }
    co_return true;
  }
  // Another conversation is shown by now, so there is nothing here to take back.
  if (channelId() != startId)
    co_return false;
  replaceReactions(ts, before);
  co_return false;
}

// Runs like addReaction with withoutReaction as the edit, but leaves the frequently used emojis
// alone. Removing a reaction the user does not have answers true and sends nothing.
QCoro::Task<bool> MessageListController::removeReaction(QString name, MessageEntity message, TabType origin,
                                                        QString userId) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!message.payload().ts || !channel_ || !channelId() || !pref)
    co_return false;
  const QString ts = *message.payload().ts;
  const ReactionEdit edited =
      editReactions(ts, message.reactions(),
                    [&](const QList<MessageReactionEntity> &r) { return withoutReaction(r, name, userId); });
  const QList<MessageReactionEntity> before = edited.before;
  if (!edited.after)
    co_return true;
  if (origin != tab_ || !signedIn_)
    co_return true;
  const QString startId = *channelId();
  auto alive = alive_;
  auto removing = repository_->removeReaction(startId, name, ts, *pref, channel_->teamId());
  const Result<bool> removed = co_await std::move(removing);
  const bool accepted = removed && removed.value();
  if (!*alive || accepted)
    co_return accepted;
  if (channelId() != startId)
    co_return false;
  replaceReactions(ts, before);
  co_return false;
}

namespace {

// Makes a tab's list follow that tab's selection: a change of the selection's
// key shows the new one (or nothing), and a selection made before the list
// existed is shown once the event loop runs. That deferred step reads the
// selection again when it runs: one made meanwhile has already been shown by
// the listener.
void followSelection(Ref &ref, const std::shared_ptr<MessageListController> &controller, TabType tabType,
                     std::function<std::optional<QString>(const MessageSelectedEntity &)> keyOf,
                     std::function<void(MessageListController &, const MessageSelectedEntity *)> show) {
  // Weak, so neither the listener nor the deferred step keeps the list alive.
  std::weak_ptr<MessageListController> weak = controller;
  // A tab without a selection and a selection without a key both give nothing, so moving between
  // those two does not call show.
  auto keyIn = [tabType, keyOf](const MessageSelection &s) -> std::optional<QString> {
    const auto it = s.find(tabType);
    return it == s.end() ? std::nullopt : keyOf(it->second);
  };
  ref.listen(messageSelectedProvider,
             [weak, keyIn, show, tabType](const MessageSelection &previous, const MessageSelection &next) {
               auto c = weak.lock();
               if (!c || keyIn(previous) == keyIn(next))
                 return;
               const auto it = next.find(tabType);
               show(*c, it == next.end() ? nullptr : &it->second);
             });
  std::weak_ptr<MessageSelectedNotifier> selection = ref.read(messageSelectedProvider);
  if (selection.lock()->of(tabType))
    QTimer::singleShot(0, [weak, selection, tabType, show] {
      auto c = weak.lock();
      auto s = selection.lock();
      if (!c || !s)
        return;
      // A list that already has a channel was shown by the listener in the meantime; showing it
      // again would load twice.
      if (const std::optional<MessageSelectedEntity> selected = s->of(tabType); selected && !c->channel())
        show(*c, &*selected);
    });
}

} // namespace

const Provider<MessageListController> &messageListControllerProvider(TabType tab) {
  static const Family<MessageListController, TabType> family(
      "messageListControllerProvider",
      [](Ref &ref, const TabType &tabType) {
        auto controller = std::make_shared<MessageListController>(
            tabType, ref.read(messageRepositoryProvider), MessageListEnv::withDefaults({}, &ref.container()));
        // Only a change of this tab's conversation reloads it.
        followSelection(
            ref, controller, tabType,
            [](const MessageSelectedEntity &e) -> std::optional<QString> {
              if (!e.channel.slackChannel())
                return std::nullopt;
              // The key is the conversation alone. Opening a thread in C1 leaves it at "C1", so
              // the conversation's list is not loaded again; a new messageId does not change it
              // either.
              return e.channel.slackChannel()->id;
            },
            [](MessageListController &c, const MessageSelectedEntity *e) {
              if (e)
                c.show(e->channel, e->messageId);
              else
                c.show(std::nullopt);
            });
        return controller;
      },
      true);
  return family(tab);
}

const Provider<MessageListController> &messageReplyListControllerProvider(TabType tab) {
  static const Family<MessageListController, TabType> family(
      "messageReplyListControllerProvider",
      [](Ref &ref, const TabType &tabType) {
        auto controller =
            std::make_shared<MessageListController>(tabType, ref.read(messageRepositoryProvider),
                                                    MessageListEnv::withDefaults({}, &ref.container()), true);
        followSelection(
            ref, controller, tabType,
            [](const MessageSelectedEntity &e) -> std::optional<QString> {
              // Closing thread 5.1 of C1 turns the key from "C1/5.1" into nothing. That calls
              // showThread with a channel but no thread, and the list empties.
              if (!e.channel.slackChannel() || !e.threadId)
                return std::nullopt;
              return e.channel.slackChannel()->id.value_or(QString()) + QLatin1Char('/') + *e.threadId;
            },
            [](MessageListController &c, const MessageSelectedEntity *e) {
              if (e)
                c.showThread(e->channel, e->threadId);
              else
                c.showThread(std::nullopt, std::nullopt);
            });
        return controller;
      },
      true);
  return family(tab);
}

// One flag for the thread lists of all tabs, unset until a load sets it. Thread and conversation
// loads have separate flags, so opening a thread does not show the conversation as loading.
ValueNotifier<std::optional<bool>> &messageThreadLoadingListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}
ValueNotifier<std::optional<bool>> &messageThreadSuccessListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}

ValueNotifier<std::optional<bool>> &messageListLoadingListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}
ValueNotifier<std::optional<bool>> &messageListSuccessListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}

// ---- across tabs ---------------------------------------------------------------

namespace MessageAction {

namespace {
// The lists of the other tabs that exist and show the same conversation. A tab whose list was
// never created is passed over, as there is nothing in it to update.
std::vector<std::shared_ptr<MessageListController>> othersShowing(ExistingLists existing, TabType origin,
                                                                  const std::optional<QString> &channelId) {
  std::vector<std::shared_ptr<MessageListController>> out;
  for (TabType tab : allTabTypes) {
    if (tab == origin)
      continue;
    if (auto c = existing(tab); c && c->channelId() == channelId)
      out.push_back(std::move(c));
  }
  return out;
}
} // namespace

ExistingLists existingIn(ProviderContainer &container) {
  // The container is held by reference, so it must outlive the returned function and any coroutine
  // that was given it.
  return [&container](TabType tab) { return container.readIfExists(messageListControllerProvider(tab)); };
}

// The origin's list asks Slack first, and the other tabs lose the message only once that was
// accepted. So a refusal has to be undone in one tab only.
QCoro::Task<bool> deleteMessage(ExistingLists existing, MessageEntity message, TabType origin) {
  auto controller = existing(origin);
  if (!controller)
    co_return false;
  auto deleting = controller->deleteMessage(message, origin);
  if (!co_await std::move(deleting))
    co_return false;
  for (const auto &other : othersShowing(existing, origin, controller->channelId())) {
    // The origin is passed on unchanged: it differs from the other list's own tab, which makes
    // this call local. Its result is not needed.
    auto mirroring = other->deleteMessage(message, origin);
    co_await std::move(mirroring);
  }
  co_return true;
}

// Same order as deleteMessage: send from the origin, then repeat in the tabs showing the
// conversation. Each of those applies the change to its own copy, so one that already has the
// reaction stays as it is.
QCoro::Task<bool> addReaction(ExistingLists existing, QString name, MessageEntity message, TabType origin,
                              QString userId) {
  auto controller = existing(origin);
  if (!controller)
    co_return false;
  auto adding = controller->addReaction(name, message, origin, userId);
  if (!co_await std::move(adding))
    co_return false;
  for (const auto &other : othersShowing(existing, origin, controller->channelId())) {
    auto mirroring = other->addReaction(name, message, origin, userId);
    co_await std::move(mirroring);
  }
  co_return true;
}

// Repeated in the other tabs only after the origin's list answered true, which it also does when
// there was nothing to remove.
QCoro::Task<bool> removeReaction(ExistingLists existing, QString name, MessageEntity message, TabType origin,
                                 QString userId) {
  auto controller = existing(origin);
  if (!controller)
    co_return false;
  auto removing = controller->removeReaction(name, message, origin, userId);
  if (!co_await std::move(removing))
    co_return false;
  for (const auto &other : othersShowing(existing, origin, controller->channelId())) {
    auto mirroring = other->removeReaction(name, message, origin, userId);
    co_await std::move(mirroring);
  }
  co_return true;
}

// A new message first offers its text to the origin's file queue. If files went out, the text went
// with them and the message is only painted; otherwise it is posted as plain text. An edit skips
// the queue.
QCoro::Task<bool> postMessage(ExistingLists existing, ExistingQueue existingQueue,
                              SlackMessageFromHtmlArgs args, TabType origin) {
  static const std::array<TabType, 4> mirrored{TabType::messages, TabType::home, TabType::inbox,
                                               TabType::global};
  if (!args.id) {
    auto queue = existingQueue ? existingQueue(origin) : nullptr;
    if (!queue)
      co_return false;
    SlackMessageFromHtmlArgs text = args;
    text.userId = args.channel.meId();
    auto sharing = queue->postFilesToChannel(MessageEntity::fromHtml(text));
    const Result<std::optional<QList<MessageFileEntity>>> shared = co_await std::move(sharing);
    // Sharing failed or could not start, so the text is not posted without its files.
    if (!shared || !shared.value())
      co_return false;
    if (!shared.value()->isEmpty()) {
      SlackMessageFromHtmlArgs withFiles = args;
      for (const MessageFileEntity &f : *shared.value())
        withFiles.files.append(f.payload());
      // Posting here as well would send the text a second time. Tabs showing another conversation
      // refuse the local copy themselves.
      for (TabType tab : mirrored)
        if (tab != origin)
          if (auto c = existing(tab))
            c->postMessageLocally(withFiles);
      if (auto c = existing(origin))
        c->postMessageLocally(withFiles);
      co_return true;
    }
  }
  auto controller = existing(origin);
  if (!controller)
    co_return false;
  auto posting = controller->postMessage(args, origin);
  if (!co_await std::move(posting))
    co_return false;
  for (TabType tab : mirrored)
    if (tab != origin)
      if (auto c = existing(tab)) {
        // Finishes before this call returns: postMessage stops ahead of its first wait when the
        // origin is another tab.
        auto mirroring = c->postMessage(args, origin);
        Q_UNUSED(mirroring); // local only, it does not wait
      }
  co_return true;
}

// Posts a reply from the origin's open thread, with files handled as in postMessage. After a new
// plain reply it moves the read cursor and updates the parent message in the lists showing the
// conversation.
QCoro::Task<bool> postReply(ExistingLists replies, ExistingLists lists, SlackMessageFromHtmlArgs args,
                            TabType origin, ExistingQueue replyQueues,
                            std::shared_ptr<MessageChannelListController> channels) {
  static const std::array<TabType, 4> threadTabs{TabType::messages, TabType::home, TabType::inbox,
                                                 TabType::global};
  auto thread = replies ? replies(origin) : nullptr;
  if (!thread || !thread->threadTs())
    co_return false;
  // Copied before the waits, since the tab may open another thread before the answer comes and the
  // reply still belongs to this parent.
  const QString parentTs = *thread->threadTs();
  const bool isEdit = args.id.has_value();
  if (!isEdit) {
    auto queue = replyQueues ? replyQueues(origin) : nullptr;
    if (!queue)
      co_return false;
    SlackMessageFromHtmlArgs text = args;
    text.userId = args.channel.meId();
    auto sharing = queue->postFilesToChannel(MessageEntity::fromHtml(text));
    const Result<std::optional<QList<MessageFileEntity>>> shared = co_await std::move(sharing);
    if (!shared || !shared.value())
      co_return false;
    if (!shared.value()->isEmpty()) {
      SlackMessageFromHtmlArgs withFiles = args;
      for (const MessageFileEntity &f : *shared.value())
        withFiles.files.append(f.payload());
      // The origin is not left out, as its own thread matches too and has not been painted yet.
      // The thread ts is compared as well, because another tab may have a different thread of the
      // conversation open.
      for (TabType tab : threadTabs)
        if (auto shown = replies(tab);
            shown && shown->channelId() == thread->channelId() && shown->threadTs() == thread->threadTs())
          shown->postMessageLocally(withFiles);
      co_return true;
    }
  }
  auto posting = thread->postMessage(args, origin);
  if (!co_await std::move(posting))
    co_return false;
  if (isEdit)
    co_return true; // an edited reply is no new reply on its parent
  // postMessage answers only true or false, so the reply is read back from the end of the page,
  // where a thread has its newest message.
  const MessageFetchResultEntity *page = thread->page();
  std::optional<MessageEntity> reply;
  if (page && !page->messages.isEmpty())
    reply = page->messages.back();
  if (!reply)
    co_return true;
  // Writing a reply reads the conversation up to it.
  if (channels && thread->channelId()) {
    // Stays empty if the reply's ts is no time, and the read cursor is then left where it is.
    std::optional<QDateTime> at;
    try {
      at = reply->createdAtMiliseconds();
    } catch (const std::exception &) {
    }
    if (at)
      channels->setReadCursor(*thread->channelId(), *at, reply->payload().ts);
  }
  // All tabs, the origin included, because its conversation list shows the parent too. Both flags
  // are true, since the reply is the user's own and was written in the open thread, so the
  // parent's read mark moves to it.
  for (TabType tab : allTabTypes)
    if (auto list = lists ? lists(tab) : nullptr; list && list->channelId() == thread->channelId())
      list->addReplyLocally(parentTs, *reply, true, true);
  co_return true;
}

} // namespace MessageAction

} // namespace zarizo
