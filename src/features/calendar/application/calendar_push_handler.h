#pragma once

#include "features/calendar/application/calendar_event_merge.h"
#include "features/calendar/infrastructure/calendar_push_registry.h"
#include "features/preference/domain/local_pref_entity.h"
#include "platform/json/json.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zarizo {

class CalendarEventListController;
class CalendarRepository;
class RealtimeChannel;

// The change notices the providers' server endpoints relay on the user's
// channel: "gcal_changed" {"calendarId", "token", "channelId"} with the
// Google channel's token, and "outlook_cal_changed" {"eventId",
// "clientState", "subscriptionId"} with the Graph subscription's client
// state. A notice is believed only when its secret is that of a live
// channel or subscription made here (and its ids, where given, agree); the
// calendar that channel watches is then reloaded, and no other.
class CalendarPushHandler {
public:
  using Reload = std::function<void(const CalendarEntity &calendar)>;

  CalendarPushHandler(std::shared_ptr<CalendarPushRegistry> registry, Reload reload);

  // The handler of one container (it must not outlive it): it reloads the
  // calendar on the home and calendar tabs' event lists that exist.
  static std::shared_ptr<CalendarPushHandler> forContainer(ProviderContainer &container);

  // True when the notice was accepted (its calendar is being reloaded).
  bool onGcalChanged(const Json &payload);
  bool onOutlookCalChanged(const Json &payload);
  // Takes both broadcasts of a channel; call before the channel subscribes.
  void listenOn(RealtimeChannel &channel);

private:
  std::shared_ptr<CalendarPushRegistry> registry_;
  Reload reload_;
};

// Reloads one calendar's events of the months a list has loaded and lays
// them in place of the calendar's events it shows; dropped when the list
// changed locally meanwhile or the read failed.
QCoro::Task<void> refreshCalendarEvents(std::shared_ptr<CalendarEventListController> controller,
                                        std::shared_ptr<CalendarRepository> repository,
                                        CalendarEntity calendar, LocalPrefEntity pref);

// Makes the Google and Graph calendar sources of every container register
// push channels and subscriptions. Both addresses come from the
// configuration ("googleCalendarWebhookUrl", "graphCalendarNotificationUrl");
// no channel or subscription is made while its address is missing.
void installCalendarPushChannels();

} // namespace zarizo
