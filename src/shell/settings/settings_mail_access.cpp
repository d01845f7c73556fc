#include "shell/settings/settings_feature_access.h"

#include "config/core/providers.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/inbox/application/inbox_list_controller.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/notification/application/notification_controller.h"
#include "features/preference/application/provider_accounts.h"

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

Subscription listenMailLabels(std::function<void()> changed) {
  ProviderContainer *c = currentContainer();
  if (!c)
    return {};
  return c->listen(mailLabelListControllerProvider,
                   [changed](const MailLabelState &, const MailLabelState &) { changed(); });
}

Subscription listenMailLabelsIfLoaded(std::function<void()> changed) {
  ProviderContainer *c = currentContainer();
  if (!c || !c->exists(mailLabelListControllerProvider))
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

void fetchContacts(OAuthType type) {
  ProviderContainer *c = currentContainer();
  if (!c || (type != OAuthType::google && type != OAuthType::microsoft))
    return;
  // Address completion only; nobody waits for it and a failure stays silent.
  [](std::shared_ptr<ContactsImport> import, bool google) -> QCoro::Task<void> {
    // One awaited task per branch: GCC destroys the temporaries of a
    // conditional expression under co_await twice.
    if (google)
      co_await import->importGoogle();
    else
      co_await import->importMicrosoft();
  }(c->read(contactsImportProvider), type == OAuthType::google);
}

QCoro::Task<void> refreshCalendarsAfterAccountChange() {
  ProviderContainer *c = currentContainer();
  auto lists = c ? c->readIfExists(calendarListControllerProvider) : nullptr;
  if (lists)
    co_await lists->load();
  co_await updateLinkedCalendarsFromLists();
  c = currentContainer();
  if (!c)
    co_return;
  QList<CalendarEntity> calendars;
  if (lists)
    if (const CalendarListMap *map = lists->state().valueOrNull())
      for (const QList<CalendarEntity> &ofAccount : *map)
        calendars += ofAccount;
  // Both calendar views show the new set of calendars, together.
  std::vector<std::shared_ptr<CalendarEventListController>> tabs;
  std::vector<QCoro::Task<void>> running;
  for (TabType tab : {TabType::calendar, TabType::home})
    if (auto events = c->readIfExists(calendarEventListControllerProvider(tab))) {
      tabs.push_back(events);
      running.push_back(events->refresh(calendars, true));
    }
  for (QCoro::Task<void> &task : running)
    co_await std::move(task);
}

QCoro::Task<void> refreshMailAfterAccountChange() {
  ProviderContainer *c = currentContainer();
  if (!c)
    co_return;
  auto list = c->readIfExists(mailListControllerProvider);
  auto inbox = c->readIfExists(inboxListControllerProvider);
  std::optional<QCoro::Task<void>> mails;
  std::optional<QCoro::Task<void>> items;
  if (list)
    mails.emplace(list->refresh());
  if (inbox)
    items.emplace(inbox->refresh());
  if (mails)
    co_await std::move(*mails);
  if (items)
    co_await std::move(*items);
  c = currentContainer();
  if (auto labels = c ? c->readIfExists(mailLabelListControllerProvider) : nullptr)
    [](std::shared_ptr<MailLabelListController> l) -> QCoro::Task<void> { co_await l->load(); }(labels);
}

QCoro::Task<void> refreshInboxAndSlackLinking(QMap<QString, QStringList> meIdsByTeam) {
  ProviderContainer *c = currentContainer();
  auto inbox = c ? c->readIfExists(inboxListControllerProvider) : nullptr;
  std::optional<QCoro::Task<void>> items;
  if (inbox)
    items.emplace(inbox->refresh());
  co_await updateLinkedSlackTeam(std::move(meIdsByTeam));
  if (items)
    co_await std::move(*items);
}

} // namespace zarizo::settings
