#include "features/calendar/application/calendar_push_handler.h"

#include "config/core/environment.h"
#include "config/core/providers.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/infrastructure/google_watch_channel_registrar.h"
#include "features/calendar/infrastructure/graph_subscription_registrar.h"
#include "features/calendar/repository/calendar_repository.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/backend/realtime_channel.h"
#include "platform/keyring/keyring.h"

#include <QLoggingCategory>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcCalendarPush, "zarizo.calendar.push")

void logCalendarPush(const QString &text) {
  qCInfo(lcCalendarPush).noquote() << text;
}

std::optional<QString> payloadText(const Json &payload, const char *key) {
  return calendar_json::textAt(payload, key);
}

// The broadcast's payload: the message itself carries it under "payload".
const Json &payloadOf(const Json &message) {
  static const Json none = Json::object();
  auto found = message.find("payload");
  return found != message.end() && found->is_object() ? *found : none;
}

// An address from the configuration, read when a registration runs; empty
// when the configuration can't be read.
QString configuredAddress(const std::function<QString(const Environment &)> &pick) {
  try {
    return pick(Environment::load());
  } catch (const std::exception &) {
    return QString();
  }
}

} // namespace

void installCalendarPushChannels() {
  setCalendarPushStore([] {
    const QString key = QStringLiteral("calendar_push_channels");
    CalendarPushRegistry::Store store;
    store.read = [key]() { return appKeyring()->read(key); };
    store.write = [key](QByteArray kept) {
      return appKeyring()->write(key, std::move(kept),
                                 QStringLiteral("Zarizo calendar and mail push channels"));
    };
    return store;
  });
  setCalendarChangeListenerFactory(
      DatasourceType::google, [](Ref &ref) -> std::shared_ptr<CalendarChangeListener> {
        return std::make_shared<GoogleWatchChannelRegistrar>(
            *ref.read(calendarApiAccessProvider), ref.read(calendarPushRegistryProvider), [] {
              return configuredAddress([](const Environment &e) { return e.googleCalendarWebhookUrl; });
            });
      });
  setCalendarChangeListenerFactory(
      DatasourceType::microsoft, [](Ref &ref) -> std::shared_ptr<CalendarChangeListener> {
        return std::make_shared<GraphSubscriptionRegistrar>(
            *ref.read(calendarApiAccessProvider), ref.read(calendarPushRegistryProvider), [] {
              return configuredAddress(
                  [](const Environment &e) { return e.graphCalendarNotificationUrl.value_or(QString()); });
            });
      });
}

CalendarPushHandler::CalendarPushHandler(std::shared_ptr<CalendarPushRegistry> registry, Reload reload)
    : registry_(std::move(registry)), reload_(std::move(reload)) {
  if (!registry_)
    registry_ = std::make_shared<CalendarPushRegistry>();
}

std::shared_ptr<CalendarPushHandler> CalendarPushHandler::forContainer(ProviderContainer &container) {
  ProviderContainer *c = &container;
  return std::make_shared<CalendarPushHandler>(
      container.read(calendarPushRegistryProvider), [c](const CalendarEntity &calendar) {
        if (c->isDisposed())
          return;
        auto prefs = c->readIfExists(localPrefControllerProvider);
        const LocalPrefEntity *pref = prefs ? prefs->current() : nullptr;
        if (!pref)
          return;
        // The repository is made for the reload: nothing listens to it, so
        // it is seldom still there after the lists that read it were made.
        auto repository = c->read(calendarRepositoryProvider);
        for (TabType tab : {TabType::home, TabType::calendar})
          if (auto controller = c->readIfExists(calendarEventListControllerProvider(tab)))
            refreshCalendarEvents(controller, repository, calendar, *pref);
      });
}

bool CalendarPushHandler::onGcalChanged(const Json &payload) {
  const std::optional<QString> token = payloadText(payload, "token");
  const std::optional<CalendarPushChannel> channel =
      token ? registry_->verify(CalendarPushProvider::google, *token, payloadText(payload, "channelId"))
            : std::nullopt;
  const std::optional<QString> calendarId = payloadText(payload, "calendarId");
  if (!channel || (calendarId && *calendarId != channel->calendar.id)) {
    logCalendarPush(QStringLiteral("a gcal_changed notice without a valid channel token was dropped"));
    return false;
  }
  if (reload_)
    reload_(channel->calendar);
  return true;
}

bool CalendarPushHandler::onOutlookCalChanged(const Json &payload) {
  const std::optional<QString> state = payloadText(payload, "clientState");
  const std::optional<CalendarPushChannel> subscription =
      state
          ? registry_->verify(CalendarPushProvider::microsoft, *state, payloadText(payload, "subscriptionId"))
          : std::nullopt;
  if (!subscription) {
    logCalendarPush(QStringLiteral("an outlook_cal_changed notice without a valid client state was dropped"));
    return false;
  }
  if (reload_)
    reload_(subscription->calendar);
  return true;
}

void CalendarPushHandler::listenOn(RealtimeChannel &channel) {
  // The handler may go before the channel: it is copied into the callbacks.
  auto self = std::make_shared<CalendarPushHandler>(*this);
  // A notice that comes before the channels kept by the last run are read
  // waits for them: it may well be for one of those.
  channel.onBroadcast(QStringLiteral("gcal_changed"), [self](const BackendJson &message) {
    self->registry_->whenLoaded([self, payload = Json(payloadOf(message))] { self->onGcalChanged(payload); });
  });
  channel.onBroadcast(QStringLiteral("outlook_cal_changed"), [self](const BackendJson &message) {
    self->registry_->whenLoaded(
        [self, payload = Json(payloadOf(message))] { self->onOutlookCalChanged(payload); });
  });
}

QCoro::Task<void> refreshCalendarEvents(std::shared_ptr<CalendarEventListController> controller,
                                        std::shared_ptr<CalendarRepository> repository,
                                        CalendarEntity calendar, LocalPrefEntity pref) {
  std::vector<QDate> months;
  for (const auto &entry : controller->loadedMonths())
    if (entry.second)
      months.push_back(entry.first);
  if (months.empty())
    co_return;
  const std::pair<QDateTime, QDateTime> window = event_merge::loadWindow(months.front(), months.back());
  const QDateTime changedAt = controller->lastLocalChangeAt();
  auto fetching = repository->fetchEventLists({calendar}, window.first, window.second, std::move(pref));
  Result<CalendarEventResultEntity> answer = co_await std::move(fetching);
  if (!answer) {
    logCalendarPush(
        QStringLiteral("reloading %1 failed: %2").arg(calendar.id, answer.failure().messageText()));
    co_return;
  }
  // A change made meanwhile is newer than this answer; the next notice or
  // refresh brings the calendar in line.
  if (controller->lastLocalChangeAt() != changedAt)
    co_return;
  const QString key = CalendarEntityX::uniqueId(calendar);
  EventList list;
  for (const EventRef &e : controller->fetchedEvents())
    if (e && e->calendarUniqueId() != key)
      list.push_back(e);
  for (const QList<EventEntity> &events : answer.value().eventLists)
    for (const EventEntity &e : events)
      if (e.calendarUniqueId() == key)
        list.push_back(makeEventRef(e));
  event_merge::keepFirstByUniqueId(list);
  controller->updateState(false, std::move(list), controller->lastLocalChangeAt());
}

} // namespace zarizo
