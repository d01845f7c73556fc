/*
 * Turns a widget's tick address into a finished task, first in the stored widget data and then in
 * the task list. The address is parsed into a toggle; one that doesn't parse ends the work there.
 * The stored JSON is marked before the slower account work starts, so that step depends on neither
 * a container nor a sign-in. Storage and task list are reached through a struct of functions, and
 * an empty function skips its step. A tick that arrives before the switcher has a container waits
 * for its next change.
 */
#include "app/background_callback.h"

#include "app/container_switcher.h"

#include "features/auth/application/auth_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/task_list_controller.h"
#include "platform/host/preferences_store.h"
#include "platform/json/json.h"

#include <QPointer>
#include <QUrlQuery>

#include <list>

namespace zarizo {

namespace {
const QString kDataSetKey = QStringLiteral("dateGroupedAppointments");

// A missing or non-numeric value gives 0, so a bad time doesn't reject the tick.
qint64 millisOrZero(const QUrlQuery &query, const QString &key) {
  bool ok = false;
  const qint64 value = query.queryItemValue(key, QUrl::FullyDecoded).toLongLong(&ok);
  return ok ? value : 0;
}
} // namespace

std::optional<WidgetTaskToggle> widgetTaskToggleFromUrl(const std::optional<QUrl> &uri) {
  // QUrl lower-cases the host when it parses an address, so the comparison is with the lower-case
  // form.
  if (!uri || uri->host() != QLatin1String("toggletaskstatus"))
    return std::nullopt;
  const QUrlQuery query(*uri);
  if (!query.hasQueryItem(QStringLiteral("id")))
    return std::nullopt;
  WidgetTaskToggle toggle;
  toggle.id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
  toggle.recurringTaskId = query.queryItemValue(QStringLiteral("recurringTaskId"), QUrl::FullyDecoded);
  toggle.startAtMs = millisOrZero(query, QStringLiteral("startAtMs"));
  toggle.endAtMs = millisOrZero(query, QStringLiteral("endAtMs"));
  return toggle;
}

// Works on a parsed copy and returns new text, so a failure halfway leaves nothing half marked. An
// id that isn't found still gives the data set back, serialized again.
std::optional<QByteArray> markWidgetAppointmentDone(const QByteArray &dataSet, const QString &id) {
  std::optional<Json> parsed = json::tryParse(dataSet);
  if (!parsed || !parsed->is_object())
    return std::nullopt;
  const std::string wanted = id.toStdString();
  try {
    for (auto &[day, entry] : parsed->items()) {
      Json &appointments = entry.at("appointments");
      if (!appointments.is_array())
        return std::nullopt;
      for (Json &appointment : appointments) {
        if (appointment.at("id").get<std::string>() != wanted)
          continue;
        appointment["isDone"] = true;
        const qint64 count = entry.at("taskAlldayCount").get<qint64>();
        // The count stops at zero: 3 becomes 2, and 0 stays 0.
        entry["taskAlldayCount"] = std::max<qint64>(0, count - 1);
      }
    }
  } catch (const std::exception &) {
    // An entry of another shape: the data set stays as it was.
    return std::nullopt;
  }
  return json::dump(*parsed);
}

BackgroundCallbackServices
backgroundCallbackServices(std::function<std::shared_ptr<ProviderContainer>()> container) {
  BackgroundCallbackServices services;
  services.readDataSet = []() -> std::optional<QByteArray> {
    if (auto text = PreferencesStore::instance().getString(kDataSetKey))
      return text->toUtf8();
    return std::nullopt;
  };
  services.writeDataSet = [](const QByteArray &text) {
    PreferencesStore::instance().setString(kDataSetKey, QString::fromUtf8(text));
  };
  // The container is asked for when the toggle runs, and the local shared pointer keeps it alive
  // across the awaits.
  services.toggle = [container](WidgetTaskToggle toggle) -> QCoro::Task<void> {
    try {
      std::shared_ptr<ProviderContainer> current = container ? container() : nullptr;
      if (!current)
        co_return;
      auto preferences = current->read(localPrefControllerProvider);
      co_await preferences->get();
      if (!current->read(authControllerProvider)->state().isSignedIn())
        co_return;
      std::shared_ptr<TaskListController> tasks = current->read(taskListControllerProvider);
      // The toggle waits until the refresh has finished.
      co_await tasks->refresh();
      co_await tasks->toggleTaskStatusOnBackground(toggle.id, toggle.recurringTaskId, toggle.startAtMs,
                                                   toggle.endAtMs);
    } catch (const std::exception &) {
      // The widget's tick reports nothing.
    }
  };
  return services;
}

// Both parameters are taken by value: the coroutine can outlive the caller's temporaries, and the
// functions must last through the final await.
QCoro::Task<void> backgroundCallback(std::optional<QUrl> uri, BackgroundCallbackServices services) {
  const std::optional<WidgetTaskToggle> toggle = widgetTaskToggleFromUrl(uri);
  if (!toggle)
    co_return;
  if (services.readDataSet) {
    if (std::optional<QByteArray> dataSet = services.readDataSet())
      if (std::optional<QByteArray> marked = markWidgetAppointmentDone(*dataSet, toggle->id))
        if (services.writeDataSet)
          services.writeDataSet(*marked);
  }
  if (services.toggle)
    co_await services.toggle(*toggle);
}

namespace {
void startWidgetTick(const QUrl &url, ContainerSwitcher *switcher) {
  static std::list<QCoro::Task<void>> running;
  // Finished tasks are dropped when the next tick starts; unfinished ones stay held here.
  std::erase_if(running, [](const QCoro::Task<void> &task) { return task.isReady(); });
  // If the switcher is gone by the time the container is wanted, the guard is null and the toggle
  // ends quietly.
  QPointer<ContainerSwitcher> guard = switcher;
  running.push_back(backgroundCallback(url, backgroundCallbackServices([guard] {
                                         return guard ? guard->current()
                                                      : std::shared_ptr<ProviderContainer>();
                                       })));
}
} // namespace

void runWidgetTick(const QUrl &url, ContainerSwitcher *switcher) {
  if (!switcher)
    return;
  if (switcher->current()) {
    startWidgetTick(url, switcher);
    return;
  }
  // As a child of the switcher and the connection's context, this object ends the wait with either
  // one: a switcher destroyed first drops the tick.
  auto *once = new QObject(switcher);
  QObject::connect(switcher, &ContainerSwitcher::currentChanged, once, [once, url, switcher] {
    once->deleteLater();
    startWidgetTick(url, switcher);
  });
}

} // namespace zarizo
