#pragma once

#include "platform/json/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace zarizo {

// The home-screen widget notice ("sendtaskoreventchangenotificationforwidgets")
// that tasks and events send after a change: {"userId", "data", "type",
// "action"}.
Json widgetChangeNoticeBody(const std::optional<QString> &userId, const QString &action, const char *type,
                            Json data);

// Posts it through the backend client (so it carries the session token like
// every other backend call) with the signed-in user's id. Never waited for;
// a failure, also one of `data`, is only logged.
void sendWidgetChangeNotice(const QString &action, const char *type, const std::function<Json()> &data);

} // namespace zarizo
