#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class ContainerSwitcher;

// A tick on the home-screen widget: the task shown there and, for an
// occurrence of a repeating task, its series and shown times.
struct WidgetTaskToggle {
  QString id;
  // Empty for a one-off task.
  QString recurringTaskId;
  // Milliseconds since the epoch; 0 when the address leaves them out.
  qint64 startAtMs = 0;
  qint64 endAtMs = 0;

  bool operator==(const WidgetTaskToggle &) const = default;
};

// The toggle an address asks for: host "toggletaskstatus" with an "id";
// nothing for any other address.
std::optional<WidgetTaskToggle> widgetTaskToggleFromUrl(const std::optional<QUrl> &uri);

// The widget's data set ("dateGroupedAppointments": days → {"appointments":
// [{"id", "isDone"}], "taskAlldayCount"}) with every appointment of that id
// marked done and its day's count lowered by one (never below 0). Nothing
// when the text is not such an object.
std::optional<QByteArray> markWidgetAppointmentDone(const QByteArray &dataSet, const QString &id);

struct BackgroundCallbackServices {
  // The widget's data set as the widget bridge keeps it (the platform
  // preferences by default).
  std::function<std::optional<QByteArray>()> readDataSet;
  std::function<void(const QByteArray &)> writeDataSet;
  // Marks the task done for the signed-in user: refreshes the task list's
  // first window, then ticks it there. Does nothing while nobody is signed
  // in. Failures end it silently.
  std::function<QCoro::Task<void>(WidgetTaskToggle)> toggle;
};

// The widget's tick address. It reaches the running application (the
// callback channel hands it over like a sign-in callback), so it works on
// the application's current container: a container of its own would replace
// the process's backend client under the open window.
BackgroundCallbackServices
backgroundCallbackServices(std::function<std::shared_ptr<ProviderContainer>()> container);

// Runs the tick of uri: updates the widget's data set, then marks the task
// done through services.toggle. Reports nothing; every failure is
// swallowed where it happens.
QCoro::Task<void> backgroundCallback(std::optional<QUrl> uri, BackgroundCallbackServices services);

// Runs the tick of url in the switcher's current container; an address
// that started the application waits for the first container. Each tick is
// kept until it has finished.
void runWidgetTick(const QUrl &url, ContainerSwitcher *switcher);

} // namespace zarizo
