/*
 * Lets the settings pages read mail labels and pass mail, calendar, chat and task choices on to
 * the notification controller. Controllers are looked up in the current container at each call and
 * used only if they exist, so a call made without them ends quietly or gives an empty result. The
 * refresh functions load the lists again; the calendar one then sends the fresh lists on for
 * linking.
 */
#include "features/preference/presentation/settings/settings_feature_access.h"

#include "config/core/providers.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/notification/application/notification_controller.h"

namespace zarizo::settings {

namespace {
std::shared_ptr<NotificationController> notificationController() {
  ProviderContainer *c = currentContainer();
  return c ? c->readIfExists(notificationControllerProvider) : nullptr;
}
} // namespace

QList<MailLabelEntity> mailLabelsOf(const QString &email) {
  ProviderContainer *c = currentContainer();
  auto labels = c ? c->readIfExists(mailLabelListControllerProvider) : nullptr;
  return labels ? labels->labels().value(email) : QList<MailLabelEntity>();
}

// The callback gets neither the old nor the new labels; a caller reads them again with
// mailLabelsOf. Without a container the subscription is empty and changed is not called.
Subscription listenMailLabels(std::function<void()> changed) {
  ProviderContainer *c = currentContainer();
  if (!c)
    return {};
  return c->listen(mailLabelListControllerProvider,
                   [changed](const MailLabelState &, const MailLabelState &) { changed(); });
}

QCoro::Task<void> updateShowTaskNotification(bool show) {
  if (auto n = notificationController())
    co_await n->updateShowTaskNotification(show);
}

QCoro::Task<void> updateLinkedCalendarsFromLists() {
  auto n = notificationController();
  if (!n)
    co_return;
  // Stays empty when no calendar list is loaded, and is sent even so. A calendar without an email
  // goes in with an empty string.
  NotificationCalendarLists out;
  ProviderContainer *c = currentContainer();
  if (auto lists = c ? c->readIfExists(calendarListControllerProvider) : nullptr)
    if (const CalendarListMap *map = lists->state().valueOrNull())
      for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
        QList<NotificationCalendar> cals;
        for (const CalendarEntity &cal : it.value())
          cals.append({cal.id, cal.email.value_or(QString()), CalendarEntityX::uniqueId(cal)});
        out.insert(it.key(), cals);
      }
  co_await n->updateLinkedCalendar(std::move(out));
}

QCoro::Task<void> updateLinkedMail(bool google) {
  auto n = notificationController();
  if (!n)
    co_return;
  if (google)
    co_await n->updateLinkedGmail();
  else
    co_await n->updateLinkedMsMail();
}

QCoro::Task<void> updateLinkedSlackTeam(QMap<QString, QStringList> meIdsByTeam) {
  if (auto n = notificationController())
    co_await n->updateLinkedSlackTeam(std::move(meIdsByTeam));
}

QCoro::Task<void> refreshCalendarsAfterAccountChange() {
  ProviderContainer *c = currentContainer();
  if (auto lists = c ? c->readIfExists(calendarListControllerProvider) : nullptr)
    co_await lists->load();
  // Runs after the load, since it reads the list controller's state.
  co_await updateLinkedCalendarsFromLists();
}

QCoro::Task<void> refreshMailAfterAccountChange() {
  ProviderContainer *c = currentContainer();
  if (auto list = c ? c->readIfExists(mailListControllerProvider) : nullptr)
    co_await list->refresh();
  // The labels load on their own while this task finishes. The controller is passed as a
  // parameter, which the coroutine frame keeps alive; a capture would go with the temporary
  // lambda.
  if (auto labels = c ? c->readIfExists(mailLabelListControllerProvider) : nullptr)
    [](std::shared_ptr<MailLabelListController> l) -> QCoro::Task<void> { co_await l->load(); }(labels);
}

} // namespace zarizo::settings
