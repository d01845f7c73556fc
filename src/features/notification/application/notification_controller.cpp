#include "features/notification/application/notification_controller.h"

#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/repository/auth_repository.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"

#include <algorithm>

namespace zarizo {

namespace {

Json textJson(const QString &text) {
  return Json(text.toStdString());
}

Json labelsJson(const QStringList &labels) {
  Json out = Json::array();
  for (const QString &l : labels)
    out.push_back(l.toStdString());
  return out;
}

QString filterName(MessagNotificationFilterType type) {
  switch (type) {
  case MessagNotificationFilterType::none:
    return QStringLiteral("none");
  case MessagNotificationFilterType::mentions:
    return QStringLiteral("mentions");
  case MessagNotificationFilterType::all:
    return QStringLiteral("all");
  }
  return QStringLiteral("all");
}

QList<OAuthEntity> accountsOf(const std::optional<QList<OAuthEntity>> &list, OAuthType type) {
  QList<OAuthEntity> out;
  for (const OAuthEntity &a : list.value_or(QList<OAuthEntity>()))
    if (a.type == type)
      out << a;
  return out;
}

} // namespace

NotificationController::MailFields NotificationController::mailFields(const LocalPrefEntity &p,
                                                                      OAuthType type) {
  MailFields f;
  const QList<OAuthEntity> accounts = accountsOf(p.mailOAuths, type);
  for (const OAuthEntity &a : accounts) {
    f.linked << a.email;
    if (a.serverCode)
      f.serverCode.insert(a.email, textJson(*a.serverCode));
    if (a.notificationUrl)
      f.image.insert(a.email, textJson(*a.notificationUrl));
  }
  f.linked.sort();
  const auto types = p.prefMailNotificationFilterTypes();
  const auto labels = p.prefMailNotificationFilterLabelIds();
  for (const QString &address : f.linked) {
    switch (types.value(address, MailNotificationFilterType::all)) {
    case MailNotificationFilterType::all:
      f.show.insert(address, labelsJson({QStringLiteral("INBOX")}));
      break;
    case MailNotificationFilterType::withSpecificLables:
      f.show.insert(address, labels.contains(address) ? labelsJson(labels.value(address)) : Json());
      break;
    case MailNotificationFilterType::none:
      f.show.insert(address, Json::array());
      break;
    }
  }
  return f;
}

NotificationController::CalendarFields
NotificationController::calendarFields(const LocalPrefEntity &p, const NotificationCalendarLists &lists) {
  CalendarFields f;
  const QList<OAuthEntity> accounts = p.calendarOAuths.value_or(QList<OAuthEntity>());
  const QStringList excluded = p.prefExcludedCalendarIds();
  const QMap<QString, bool> switches = p.prefShowCalendarNotifications();
  for (auto entry = lists.cbegin(); entry != lists.cend(); ++entry) {
    for (const NotificationCalendar &calendar : entry.value()) {
      f.show.insert(calendar.id, switches.value(entry.key(), true));
      auto account = std::find_if(accounts.begin(), accounts.end(),
                                  [&](const OAuthEntity &a) { return a.email == calendar.email; });
      if (account == accounts.end() || excluded.contains(calendar.uniqueId))
        continue;
      if (!f.linked.contains(calendar.id))
        f.linked << calendar.id;
      if (account->serverCode)
        f.serverCode.insert(calendar.id, textJson(*account->serverCode));
      if (account->notificationUrl)
        f.image.insert(calendar.id, textJson(*account->notificationUrl));
    }
  }
  f.linked.sort();
  return f;
}

NotificationController::ChatFields NotificationController::chatFields(const LocalPrefEntity &p) {
  ChatFields f;
  for (const OAuthEntity &a : accountsOf(p.messengerOAuths, OAuthType::slack)) {
    const std::optional<QString> team = a.teamId();
    if (team) {
      f.linked << *team;
      if (!a.isAppAuth())
        f.token << *team;
    }
    if (a.notificationUrl)
      f.image.insert(team.value_or(QString()), textJson(*a.notificationUrl));
  }
  f.linked.sort();
  f.token.sort();
  return f;
}

NotificationMap NotificationController::slackShow(const LocalPrefEntity &p,
                                                  const QMap<QString, QStringList> &meIdsByTeam) {
  NotificationMap show;
  const auto channelFilters = p.prefMessageChannelNotificationFilterTypes();
  const auto dmFilters = p.prefMessageDmNotificationFilterTypes();
  for (const OAuthEntity &a : accountsOf(p.messengerOAuths, OAuthType::slack)) {
    const std::optional<QString> team = a.teamId();
    if (!team)
      continue;
    const QStringList meIds = meIdsByTeam.value(*team);
    if (meIds.isEmpty())
      continue;
    const QString filterKey = *team + a.email;
    const QString suffix = *team + QLatin1Char('-') + meIds.front();
    show.insert(
        QStringLiteral("channel-") + suffix,
        textJson(filterName(channelFilters.value(filterKey, MessagNotificationFilterType::mentions))));
    show.insert(QStringLiteral("dm-") + suffix,
                textJson(filterName(dmFilters.value(filterKey, MessagNotificationFilterType::all))));
  }
  return show;
}

NotificationEntity NotificationController::buildRow(const QString &userId, const QString &deviceId,
                                                    const QString &fcmToken, const LocalPrefEntity &p,
                                                    const NotificationCalendarLists &calendars) {
  const MailFields gmail = mailFields(p, OAuthType::google);
  const MailFields outlook = mailFields(p, OAuthType::microsoft);
  const CalendarFields calendar = calendarFields(p, calendars);
  const ChatFields chat = chatFields(p);
  NotificationEntity row;
  row.id = userId + QLatin1Char('-') + deviceId;
  row.deviceId = deviceId;
  row.userId = userId;
  row.platform = QStringLiteral("macos");
  row.fcmToken = fcmToken;
  row.showTaskNotification = p.showTaskNotification.value_or(true);
  row.showCalendarNotification = calendar.show;
  row.showGmailNotification = gmail.show;
  row.showOutlookMailNotification = outlook.show;
  row.linkedGmails = gmail.linked;
  row.linkedGoogleCalendars = calendar.linked;
  row.linkedSlackTeams = chat.linked;
  row.tokenSlackTeams = chat.token;
  row.linkedOutlookMails = outlook.linked;
  row.gmailServerCode = gmail.serverCode;
  row.gcalServerCode = calendar.serverCode;
  row.gmailNotificationImage = gmail.image;
  row.gcalNotificationImage = calendar.image;
  row.slackNotificationImage = chat.image;
  row.outlookMailServerCode = outlook.serverCode;
  row.outlookMailNotificationImage = outlook.image;
  return row;
}

NotificationController::NotificationController(std::shared_ptr<AuthRepository> repository, bool signedIn,
                                               QString userId, QString deviceId, NotificationSources sources)
    : repository_(std::move(repository)), deviceId_(std::move(deviceId)), sources_(std::move(sources)) {
  rebuild(signedIn, std::move(userId));
}

NotificationController::~NotificationController() {
  *alive_ = false;
}

void NotificationController::rebuild(bool signedIn, QString userId) {
  signedIn_ = signedIn;
  userId_ = std::move(userId);
  if (!ready()) {
    setState(std::nullopt);
    return;
  }
  NotificationEntity bare;
  bare.id = userId_ + QLatin1Char('-') + deviceId_;
  bare.deviceId = deviceId_;
  bare.userId = userId_;
  setState(bare);
}

std::optional<LocalPrefEntity> NotificationController::preferences() const {
  return sources_.preferences ? sources_.preferences() : std::nullopt;
}

QCoro::Task<void> NotificationController::initialize() {
  auto alive = alive_;
  auto read = getNotification();
  const std::optional<NotificationEntity> stored = co_await read;
  Q_UNUSED(stored);
  if (!*alive)
    co_return;
  if (!deviceId_.isEmpty())
    updateNotification(deviceId_); // not waited for
  initializeLocalNotifications(currentContainer());
}

QCoro::Task<std::optional<NotificationEntity>> NotificationController::getNotification() {
  if (!ready())
    co_return std::nullopt;
  auto alive = alive_;
  std::shared_ptr<AuthRepository> repository = repository_;
  auto read = repository->getNotification(deviceId_, userId_);
  const Result<NotificationEntity> row = co_await read;
  if (!*alive || row.isLeft())
    co_return std::nullopt;
  setState(row.value());
  co_return std::optional<NotificationEntity>(row.value());
}

QCoro::Task<std::optional<NotificationEntity>>
NotificationController::updateNotification(std::optional<QString> fcmToken) {
  const std::optional<LocalPrefEntity> p = preferences();
  if (!fcmToken || !ready() || !p)
    co_return std::nullopt;
  auto alive = alive_;
  NotificationCalendarLists calendars;
  if (sources_.cachedCalendarLists) {
    auto fetch = sources_.cachedCalendarLists(*p);
    const std::optional<NotificationCalendarLists> cached = co_await fetch;
    if (!*alive)
      co_return std::nullopt;
    calendars = cached.value_or(NotificationCalendarLists());
  }
  NotificationEntity row = buildRow(userId_, deviceId_, *fcmToken, *p, calendars);
  if (state() && *state() == row)
    co_return std::optional<NotificationEntity>(row);
  const Result<NotificationEntity> saved = repository_->saveNotification(row);
  if (saved.isLeft())
    co_return std::nullopt;
  setState(saved.value());
  co_return std::optional<NotificationEntity>(saved.value());
}

QCoro::Task<void> NotificationController::updateLinkedGmail() {
  const std::optional<LocalPrefEntity> p = preferences();
  if (!ready() || !state() || !p)
    co_return;
  const MailFields f = mailFields(*p, OAuthType::google);
  std::shared_ptr<AuthRepository> repository = repository_;
  auto update = repository->updateLinkedGmail(state()->id, f.linked, f.serverCode, f.image, f.show);
  const Result<bool> done = co_await update;
  Q_UNUSED(done);
}

QCoro::Task<void> NotificationController::updateLinkedMsMail() {
  const std::optional<LocalPrefEntity> p = preferences();
  if (!ready() || !state() || !p)
    co_return;
  const MailFields f = mailFields(*p, OAuthType::microsoft);
  std::shared_ptr<AuthRepository> repository = repository_;
  auto update = repository->updateLinkedMsMail(state()->id, f.linked, f.serverCode, f.image, f.show);
  const Result<bool> done = co_await update;
  Q_UNUSED(done);
}

QCoro::Task<void> NotificationController::updateLinkedCalendar(NotificationCalendarLists calendars) {
  const std::optional<LocalPrefEntity> p = preferences();
  if (!ready() || !state() || !p)
    co_return;
  const CalendarFields f = calendarFields(*p, calendars);
  std::shared_ptr<AuthRepository> repository = repository_;
  auto update = repository->updateLinkedCalendar(state()->id, f.linked, f.serverCode, f.image, f.show);
  const Result<bool> done = co_await update;
  Q_UNUSED(done);
}

QCoro::Task<void> NotificationController::updateLinkedSlackTeam(QMap<QString, QStringList> meIdsByTeam) {
  const std::optional<LocalPrefEntity> p = preferences();
  if (!ready() || !state() || !p)
    co_return;
  const ChatFields f = chatFields(*p);
  const NotificationMap show = slackShow(*p, meIdsByTeam);
  std::shared_ptr<AuthRepository> repository = repository_;
  auto update = repository->updateLinkedSlackTeam(state()->id, f.linked, show, f.image);
  const Result<bool> done = co_await update;
  Q_UNUSED(done);
}

QCoro::Task<void> NotificationController::updateShowTaskNotification(bool show) {
  if (deviceId_.isEmpty() || !state() || state()->showTaskNotification == std::optional<bool>(show))
    co_return;
  auto alive = alive_;
  const QString id = state()->id;
  std::shared_ptr<AuthRepository> repository = repository_;
  auto update = repository->updateShowTaskNotification(id, show);
  const Result<bool> done = co_await update;
  if (!*alive || done.isLeft() || !state() || state()->id != id)
    co_return;
  NotificationEntity row = *state();
  row.showTaskNotification = show;
  setState(row);
}

NotificationControllerServices &NotificationControllerServices::current() {
  static NotificationControllerServices services;
  return services;
}

const Provider<NotificationController> notificationControllerProvider(
    "notificationControllerProvider",
    [](Ref &ref) {
      auto auth = ref.read(authControllerProvider);
      auto prefs = ref.read(localPrefControllerProvider);
      std::weak_ptr<LocalPrefController> weakPrefs = prefs;
      NotificationSources sources;
      sources.preferences = [weakPrefs]() -> std::optional<LocalPrefEntity> {
        auto p = weakPrefs.lock();
        const LocalPrefEntity *current = p ? p->current() : nullptr;
        return current ? std::optional<LocalPrefEntity>(*current) : std::nullopt;
      };
      sources.cachedCalendarLists = NotificationControllerServices::current().cachedCalendarLists;
      const UserEntity user = auth->state();
      auto controller = std::make_shared<NotificationController>(
          ref.read(authRepositoryProvider), user.isSignedIn(), user.id, *ref.read(deviceIdProvider), sources);
      std::weak_ptr<NotificationController> weak = controller;
      auto start = [weak] {
        if (auto alive = weak.lock())
          alive->initialize();
      };
      ref.listen(authControllerProvider, [weak, start](const UserEntity &previous, const UserEntity &next) {
        if (previous.isSignedIn() == next.isSignedIn() && previous.id == next.id)
          return;
        if (auto alive = weak.lock()) {
          alive->rebuild(next.isSignedIn(), next.id);
          Clock::instance().startTimer(0, nullptr, start);
        }
      });
      // After the frame that created it.
      Clock::instance().startTimer(0, nullptr, start);
      return controller;
    },
    true);

} // namespace zarizo

namespace zarizo {
namespace {
// Broadcasts are checked against the accounts connected on this device, as
// the current container's preferences hold them.
const bool g_connectedAccountsWired = [] {
  authRepositoryServices().connectedAccounts = []() -> std::optional<ConnectedAccounts> {
    ProviderContainer *container = currentContainer();
    std::shared_ptr<LocalPrefController> prefs =
        container ? container->readIfExists(localPrefControllerProvider) : nullptr;
    const LocalPrefEntity *current = prefs ? prefs->current() : nullptr;
    if (!current)
      return std::nullopt;
    return ConnectedAccounts::fromPreferences(*current);
  };
  return true;
}();
} // namespace
} // namespace zarizo
