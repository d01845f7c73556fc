// Changes made elsewhere, their provider answers already at hand, applied to
// the lists a signed-in window holds: 2,000 mails of two Gmail accounts with
// their label counts, a 2,000-message conversation open in the chat tab,
// and an inbox day of mails and chat messages. 1,000 changes of every kind
// (new, relabelled and removed mails, new and edited chat messages,
// reactions, another device's inbox marks) go through the same entry points
// the user channel's handlers use; each is timed to the end of the event
// loop turn that follows it.
#include "app/mail_change_handlers.h"
#include "config/core/global_notifiers.h"
#include "features/inbox/application/inbox_list_controller.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/message/application/message_realtime_intake.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace zarizo;

namespace {

// World wires the real list controllers to in-memory sources and fills them with mails and
// messages whose ids derive from plain numbers. prepare builds a round of changes from the same
// numbers, so a change can name a held item without looking it up. The benchmark then passes the
// changes one by one through applyOne, which runs the event loop after each, and sorts the times
// by kind. World lives through all rounds of a run, so later rounds meet the lists as earlier ones
// left them.
constexpr int kMails = 2000;
constexpr int kMessages = 2000;
constexpr int kChanges = 1000;
const QString kAnn = QStringLiteral("ann@gmail.com");
const QString kBob = QStringLiteral("bob@gmail.com");
// Read once at startup, so mails, timestamps and the inbox day agree even if the run passes
// midnight.
const QDate kDay = QDate::currentDate();

// The id is the account's first letter and the number: "a5" in thread "ta5" for the first account,
// "b5" for the second, so the accounts never share an id. Calling it again with the same account
// and number gives the same mail with other labels, which is how prepare describes a change to a
// held mail.
MailEntity mailOf(const QString &account, int i, const QStringList &labels) {
  const QString id = account.left(1) + QString::number(i);
  Json headers = Json::array();
  headers.push_back({{"name", "From"}, {"value", "Sender <sender@example.org>"}});
  headers.push_back({{"name", "Subject"}, {"value", "Report " + std::to_string(i)}});
  // Mails lie 20 seconds apart from local midnight: number 999 falls at 05:33:00 and number 2000
  // at 11:06:40. A higher number therefore means a later mail.
  headers.push_back(
      {{"name", "Date"},
       {"value",
        QDateTime(kDay, QTime(0, 0)).addSecs(i * 20).toUTC().toString(Qt::RFC2822Date).toStdString()}});
  Json labelList = Json::array();
  for (const QString &l : labels)
    labelList.push_back(l.toStdString());
  const Json message = {{"id", id.toStdString()},
                        {"threadId", ("t" + id).toStdString()},
                        {"labelIds", labelList},
                        {"snippet", "The quarterly numbers are in."},
                        {"payload", {{"mimeType", "text/html"}, {"headers", headers}}}};
  MailEntityFields fields;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(message));
  // The thread consists of this one message.
  fields.gmailThreads = QList<GmailMessage>{*fields.gmailMessage};
  fields.hostEmail = account;
  return MailEntity(std::move(fields));
}

OAuthEntity gmailAccount(const QString &email) {
  OAuthEntity a;
  a.email = email;
  a.type = OAuthType::google;
  return a;
}

OAuthEntity slackAccount() {
  OAuthEntity a;
  a.email = QStringLiteral("ann@example.com");
  a.type = OAuthType::slack;
  a.accessToken = Json{{"access_token", "xoxp-bench"}};
  MessageTeamEntity team;
  team.slackTeam = Json{{"id", "T1"}, {"name", "Team"}};
  a.team = team;
  return a;
}

// Channel C1 in team T1, the same ids chatMessage and hint write. They must stay equal for an
// event to concern the open conversation.
MessageChannelEntity conversation() {
  SlackMessageChannelEntity c;
  c.id = QStringLiteral("C1");
  c.name = QStringLiteral("general");
  c.isChannel = true;
  return MessageChannelEntity(c, QStringLiteral("T1"), QStringLiteral("U0ME"), c.name);
}

// Slack's timestamp also identifies a message within its channel, so the number n both orders a
// message and names it. The fixed fraction keeps equal numbers equal.
QString tsOf(int n) {
  return QStringLiteral("%1.000100").arg(QDateTime(kDay, QTime(0, 0)).toSecsSinceEpoch() + n);
}

// Senders rotate through U1 to U40: n = 0 and n = 40 are both from U1.
MessageEntity chatMessage(int n, const QString &text) {
  SlackMessageEntity m;
  m.type = QStringLiteral("message");
  m.ts = tsOf(n);
  m.user = QStringLiteral("U%1").arg(n % 40 + 1);
  m.text = text;
  m.channel = QStringLiteral("C1");
  m.team = QStringLiteral("T1");
  return MessageEntity(m);
}

// Every source answers at once from memory: the cost measured is the lists'.
class MemoryMail : public MailDatasource {
public:
  QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity) override {
    MailLabelMap map;
    for (const QString &account : {kAnn, kBob})
      map.insert(account, MailLabelListController::commonLabels(OAuthType::google));
    co_return map;
  }
  // Mail pages come back empty; the held mails are put into the controller directly by World.
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery) override { co_return MailPageMap(); }
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList) override {
    co_return QMap<QString, MailPageMap>();
  }
  QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap>) override {
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString>, QString, MailPageMap) override {
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> cacheLabels(MailLabelMap) override { co_return Unit{}; }
};

// Plays both Slack and the local store. The hash answers lookups of single messages, while stored
// holds the page cached last and is what fetchMessages returns.
class MemoryChat : public MessageDatasource {
public:
  QHash<QString, MessageEntity> slack; // ts -> Slack's copy now
  MessageFetchResultEntity stored;
  QCoro::Task<std::optional<MessageEntity>> fetchMessageAt(MessageChannelEntity, QString ts,
                                                           std::optional<QString>, LocalPrefEntity) override {
    const auto it = slack.constFind(ts);
    // A timestamp the hash does not know answers nullopt, so a message must be inserted before a
    // change refers to it.
    co_return it == slack.cend() ? std::nullopt : std::optional<MessageEntity>(*it);
  }
  QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity, std::optional<QString>,
                                                      LocalPrefEntity, std::optional<QString>) override {
    co_return stored;
  }
  // The senders are known: nothing more to look up or store.
  QCoro::Task<QList<MessageMemberEntity>> fetchMembers(LocalPrefEntity, QString, QStringList) override {
    co_return QList<MessageMemberEntity>();
  }
  QCoro::Task<void> cacheChannels(ByTeam<MessageChannelEntity>, std::optional<ByTeam<MessageEmojiEntity>>,
                                  std::optional<ByTeam<MessageGroupEntity>>,
                                  std::optional<ByTeam<MessageMemberEntity>>,
                                  QMap<QString, MessageTeamEntity>) override {
    co_return;
  }
  QCoro::Task<void> cacheMessages(MessageChannelEntity, MessageFetchResultEntity page) override {
    stored = std::move(page);
    co_return;
  }
};

// Adds the team and channel to an event and wraps it in the envelope that intake->apply receives.
// The event is taken by value, so the caller's copy stays as it was.
Json hint(Json event) {
  event["team"] = "T1";
  event["channel"] = "C1";
  return Json{{"messageEventType", "slack"}, {"_messageEvent", std::move(event)}};
}

// Many of the callbacks set up here capture this, so a World must stay at one address while its
// controllers live. intake and targets are declared after the controllers they reach, and so are
// destroyed before them.
struct World {
  LocalPrefEntity pref;
  UserEntity user;
  std::shared_ptr<MemoryMail> mailSource = std::make_shared<MemoryMail>();
  std::shared_ptr<MemoryChat> chatSource = std::make_shared<MemoryChat>();
  std::shared_ptr<MailSelectedNotifier> selection = std::make_shared<MailSelectedNotifier>(MailSelectedMap{});
  std::shared_ptr<MailLabelListController> labels;
  std::shared_ptr<MailListController> mails;
  std::shared_ptr<InboxListController> inbox;
  std::shared_ptr<MessageChannelListController> channels;
  std::shared_ptr<MessageListController> chat;
  std::unique_ptr<MessageRealtimeIntake> intake;
  MailChangeTargets targets;
  QList<MailEntity> held;

  World() {
    // Signed-in state is global and is set before any controller is built.
    authStateListenable().setValue(true);
    user.id = QStringLiteral("user-1");
    pref.mailOAuths = QList<OAuthEntity>{gmailAccount(kAnn), gmailAccount(kBob)};
    pref.messengerOAuths = QList<OAuthEntity>{slackAccount()};
    // Reads pref anew on each call instead of keeping a copy from the time of wiring.
    const auto prefs = [this] { return std::optional<LocalPrefEntity>(pref); };
    const auto userNow = [this] { return user; };

    // One object serves as both Google and the local store, so neither path leaves memory.
    auto mailRepository = std::make_shared<MailRepository>(MailRepository::Sources{
        {DatasourceType::google, mailSource}, {DatasourceType::localStore, mailSource}});
    MailLabelListEnv labelEnv;
    labelEnv.preferences = prefs;
    labelEnv.signedIn = [] { return true; };
    labels = std::make_shared<MailLabelListController>(mailRepository, labelEnv);
    MailListEnv listEnv;
    listEnv.preferences = prefs;
    listEnv.user = userNow;
    // An outbox that loads nothing and drops what it is asked to save.
    listEnv.outbox = std::make_shared<MailOutbox>(
        OutboxStore{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                    [](QString) -> QCoro::Task<void> { co_return; }});
    mails = std::make_shared<MailListController>(mailRepository, selection, listEnv);
    MailPageMap pages;
    for (const QString &account : {kAnn, kBob}) {
      MailFetchResultEntity page;
      for (int i = 0; i < kMails / 2; ++i)
        page.messages << mailOf(account, i, {"INBOX", "UNREAD"});
      // The list stands as partly loaded, with a further page to fetch.
      page.hasMore = true;
      page.nextPageToken = QStringLiteral("next");
      pages.insert(account, page);
      // Accounts are appended in turn: positions 0 to 999 are the first account's mails, 1000 to
      // 1999 the second's.
      held += page.messages;
    }
    mails->updateState(pages, QStringLiteral("INBOX"), std::nullopt, QDateTime::currentDateTime(), true);

    InboxListController::Services inboxServices{
        nullptr, [] { return true; }, [] { return QStringLiteral("user-1"); }, {}};
    inboxServices.hasPreferences = [] { return true; };
    inboxServices.user = userNow;
    inboxServices.mailAccounts = [this] { return *pref.mailOAuths; };
    inboxServices.chatAccounts = [this] { return *pref.messengerOAuths; };
    inbox = std::make_shared<InboxListController>(inboxServices);
    inbox->setCurrent(kDay, std::nullopt);
    // The first 600 held mails, all from the first account.
    inbox->upsertMailInboxLocally(held.mid(0, 600));

    MessageRepository::Sources chatSources;
    chatSources[DatasourceType::slack] = chatSource;
    chatSources[DatasourceType::localStore] = chatSource;
    auto chatRepository = std::make_shared<MessageRepository>(std::move(chatSources));
    MessageChannelListEnv channelEnv;
    channelEnv.user = userNow;
    channelEnv.preferences = prefs;
    channels = std::make_shared<MessageChannelListController>(chatRepository, channelEnv);
    MessageTeamEntity team;
    team.slackTeam = Json{{"id", "T1"}, {"name", "Team"}};
    // The team and its one conversation are put in the channel list before the chat list shows
    // that conversation.
    channels->updateState({{"T1", {conversation()}}}, {}, {{"T1", team}});
    MessageListEnv chatEnv;
    chatEnv.user = userNow;
    chatEnv.preferences = prefs;
    chat = std::make_shared<MessageListController>(TabType::messages, chatRepository, chatEnv);
    // Chooses the conversation first; the page of messages is given to the list afterwards.
    chat->show(conversation());
    MessageFetchResultEntity page;
    for (int n = 0; n < kMessages; ++n) {
      page.messages.append(chatMessage(n, QStringLiteral("message %1").arg(n)));
      // Slack's side starts with the same copies the list shows, so a lookup of any of these
      // messages finds one.
      chatSource->slack.insert(tsOf(n), page.messages.last());
    }
    page.hasMore = true;
    chat->updateState(page);

    MessageRealtimeIntake::Services chatServices;
    chatServices.repository = chatRepository;
    chatServices.preferences = prefs;
    chatServices.channelList = [this] { return channels; };
    // Only the messages tab has an open list; other tabs answer null, and no tab has a reply list.
    chatServices.lists = [this](TabType tab) { return tab == TabType::messages ? chat : nullptr; };
    chatServices.replies = [](TabType) { return nullptr; };
    chatServices.upsertInbox = [this](const MessageEntity &m, const MessageChannelEntity &c) {
      inbox->upsertMessageInboxLocally(m, c);
    };
    chatServices.removeFromInbox = [this](const QString &ts) { inbox->removeMailInboxLocally(ts); };
    intake = std::make_unique<MessageRealtimeIntake>(std::move(chatServices));

    MailChangeTargets::Lists lists;
    lists.labels = [this] { return labels; };
    lists.mails = [this] { return mails; };
    // No mail thread is open, so changes reach the labels, the mail list and the inbox.
    lists.thread = [](TabType) { return std::shared_ptr<MailThreadListController>(); };
    lists.inbox = [this] { return inbox; };
    targets = MailChangeTargets::over(std::move(lists));
    // Runs the work queued while wiring, which would otherwise be counted in the first change.
    QCoreApplication::processEvents();
  }
};

// One prepared change: what the handler does once the provider answered.
using Change = std::function<void(World &)>;

// Builds one change per i, with the last digit of i choosing the kind, so a round has 100 of each
// digit. Mails and events are made here in advance and captured by value, which leaves little more
// than the handler's own work to the timed call.
std::vector<Change> prepare(int round) {
  std::vector<Change> changes;
  for (int i = 0; i < kChanges; ++i) {
    // 37 shares no factor with 2000, so the 1000 steps of a round land on different mails. The
    // round shifts the start. For i = 5 in round 0, at is 185: odd, so the second account, and n =
    // 92 names mail "b92".
    const int at = (i * 37 + round * 11) % kMails;
    const QString account = at % 2 ? kBob : kAnn;
    const int n = at / 2;
    switch (i % 10) {
    case 0:
    case 1: {
      // Numbers start at 2000, above the 0 to 999 held per account, and move up by 1000 per round,
      // so a new mail never repeats an id.
      const MailEntity fresh = mailOf(account, kMails + round * kChanges + i, {"INBOX", "UNREAD"});
      changes.push_back([fresh](World &w) { w.targets.addMail(fresh); });
      break;
    }
    case 2:
    case 3: {
      // The mail already carries the labels it has after the change, while the call names just the
      // label that was added.
      const MailEntity m = mailOf(account, n, {"INBOX", "UNREAD", "STARRED"});
      changes.push_back([m](World &w) {
        // The task is not awaited; work it leaves to the event loop gets its turn in the
        // processEvents call of applyOne.
        auto t = w.targets.addLabels(m, {QStringLiteral("STARRED")}, LocalUpdateType::updateLabel);
        (void)t;
      });
      break;
    }
    case 4: {
      const MailEntity m = mailOf(account, n, {"INBOX"});
      changes.push_back([m](World &w) {
        auto t = w.targets.removeLabels(m, {QStringLiteral("UNREAD")}, LocalUpdateType::updateLabel);
        (void)t;
      });
      break;
    }
    case 5: {
      // The mail is built only for its id. The removal itself works from the id, the account and
      // the labels the mail had.
      const TempMailEntity gone{mailOf(account, n, {}).id().value_or(QString()), account, {"INBOX"}};
      changes.push_back([gone](World &w) { w.targets.removeMail(gone); });
      break;
    }
    case 6:
    case 7: {
      // A new message from someone else, or an edit of one shown.
      const bool edit = i % 10 == 7;
      // An edit picks a shown message: i = 7 gives 91. A new one is numbered past the shown 0 to
      // 1999: i = 6 gives 2006 in round 0 and 3006 in round 1.
      const int number = edit ? (i * 13) % kMessages : kMessages + round * kChanges + i;
      const MessageEntity now =
          chatMessage(number, QStringLiteral("%1 %2").arg(edit ? "edited" : "new").arg(i));
      // The event carries no text, just the kind, timestamp and user. The text exists only in the
      // message built above.
      Json event{{"type", "message"}, {"ts", tsOf(number).toStdString()}, {"user", "U7"}};
      if (edit) {
        // Slack reports an edit as a message event with this subtype and puts the edited message,
        // with its own timestamp, inside.
        event["subtype"] = "message_changed";
        event["message"] = {{"ts", tsOf(number).toStdString()}, {"user", "U7"}};
      }
      const Json h = hint(event);
      changes.push_back([now, h](World &w) {
        // Slack's copy has to be in place before the hint is applied, or a lookup would find the
        // old text or nothing.
        w.chatSource->slack.insert(*now.payload().ts, now);
        auto t = w.intake->apply(h);
        (void)t;
      });
      break;
    }
    case 8: {
      // The item names the message reacted to, one of the shown ones: i = 8 points at message 56.
      // The event's own timestamp lies after all of the initial messages.
      const Json h = hint(Json{
          {"type", "reaction_added"},
          {"user", QStringLiteral("U%1").arg(i % 30 + 1).toStdString()},
          {"reaction", "tada"},
          {"item", {{"type", "message"}, {"channel", "C1"}, {"ts", tsOf((i * 7) % kMessages).toStdString()}}},
          {"event_ts", tsOf(kMessages + i).toStdString()}});
      changes.push_back([h](World &w) {
        auto t = w.intake->apply(h);
        (void)t;
      });
      break;
    }
    default: {
      // Another device read an inbox row.
      const MailEntity m = mailOf(account, n % 300, {});
      InboxConfigEntity config;
      // The id is made from the user, the kind of mail and the mail's id, so the user id here must
      // be the one World signs in with.
      config.id = inbox_ids::mailConfigId(QStringLiteral("user-1"), MailEntityType::google, *m.id());
      config.userId = QStringLiteral("user-1");
      config.isRead = true;
      config.updatedAt = QDateTime::currentDateTime();
      changes.push_back([config](World &w) { w.inbox->updateInboxConfigLocally(config); });
      break;
    }
    }
  }
  return changes;
}

// One change and the event-loop turn after it: the work timed (and the one
// function an instruction count needs to name).
[[gnu::noinline]] void applyOne(World &world, const Change &change) {
  change(world);
  QCoreApplication::processEvents();
}

void BM_ApplyRemoteChanges(benchmark::State &state) {
  // Built before the loop, so filling the lists is not timed.
  World world;
  std::vector<double> perChange;
  std::vector<double> totals;
  std::vector<std::vector<double>> byKind(10);
  int round = 0;
  for (auto _ : state) {
    // Preparing a round is kept out of the iteration time.
    state.PauseTiming();
    const std::vector<Change> changes = prepare(round++);
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < changes.size(); ++i) {
      // The library times whole iterations only, so each change gets a clock reading of its own.
      const auto start = std::chrono::steady_clock::now();
      applyOne(world, changes[i]);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      perChange.push_back(ms);
      // Relies on prepare adding exactly one change for every i, in order, so that the position
      // tells the kind.
      byKind[i % 10].push_back(ms);
    }
    totals.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(perChange.begin(), perChange.end());
  std::sort(totals.begin(), totals.end());
  // Three rounds give 3000 sorted times: the median is at index 1500 and the 95th percentile at
  // 2850.
  state.counters["median_ms"] = perChange[perChange.size() / 2];
  state.counters["p95_ms"] = perChange[perChange.size() * 95 / 100];
  state.counters["max_ms"] = perChange.back();
  // The middle of the round totals, not their sum.
  state.counters["all_1000_ms"] = totals[totals.size() / 2];
  // By kind: new mail, label added, label removed, mail removed, new chat
  // message, chat edit, reaction, inbox mark.
  const char *kinds[] = {"mail_new",    "mail_new", "label_add", "label_add", "label_remove",
                         "mail_remove", "chat_new", "chat_edit", "reaction",  "inbox_mark"};
  for (std::size_t k = 0; k < byKind.size(); ++k) {
    // Slots 1 and 3 hold the second half of new mails and added labels and are merged into the
    // slot before them.
    if (k == 1 || k == 3)
      continue;
    std::vector<double> &v = byKind[k];
    if (k == 0 || k == 2)
      v.insert(v.end(), byKind[k + 1].begin(), byKind[k + 1].end());
    std::sort(v.begin(), v.end());
    // A merged kind has 600 times after three rounds and the others 300, so their medians are at
    // index 300 and 150.
    state.counters[kinds[k]] = v[v.size() / 2];
    // The slow frames of a kind are its tail, not its median.
    state.counters[std::string(kinds[k]) + "_p95"] = v[v.size() * 95 / 100];
    state.counters[std::string(kinds[k]) + "_max"] = v.back();
  }
}

} // namespace

// Each repetition calls the benchmark anew, with a fresh World and rounds 0 to 2. The fixed
// iteration count keeps the lists from growing by a varying number of rounds.
BENCHMARK(BM_ApplyRemoteChanges)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char **argv) {
  // With TZ unset, glibc may check /etc/localtime again on each local time conversion; naming the
  // file avoids that. A TZ already set is kept.
  if (qEnvironmentVariableIsEmpty("TZ"))
    qputenv("TZ", ":/etc/localtime");
  // Must exist before the benchmarks run, since World and applyOne process its events.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
