#include "features/common/api/widget_change_notice.h"

#include "platform/backend/backend_client.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcWidgetNotice, "zarizo.widget.notice")

void logNoticeFailure(const QString &text) {
  qCWarning(lcWidgetNotice).noquote() << "the widget notice failed:" << text;
}

QCoro::Task<void> postNotice(BackendClient *client, Json body) {
  auto pending =
      client->invokeFunction(QStringLiteral("sendtaskoreventchangenotificationforwidgets"), std::move(body));
  auto answer = co_await std::move(pending);
  if (!answer)
    logNoticeFailure(answer.error().toString());
}

} // namespace

Json widgetChangeNoticeBody(const std::optional<QString> &userId, const QString &action, const char *type,
                            Json data) {
  Json body = Json::object();
  body["userId"] = userId ? Json(userId->toStdString()) : Json(nullptr);
  body["data"] = std::move(data);
  body["type"] = type;
  body["action"] = action.toStdString();
  return body;
}

void sendWidgetChangeNotice(const QString &action, const char *type, const std::function<Json()> &data) {
  BackendClient *client = BackendClient::instance();
  if (!client)
    return;
  std::optional<QString> userId;
  if (const auto user = client->auth().currentUser())
    userId = user->id();
  Json body;
  try {
    body = widgetChangeNoticeBody(userId, action, type, data());
  } catch (const std::exception &e) {
    logNoticeFailure(QString::fromUtf8(e.what()));
    return;
  }
  postNotice(client, std::move(body));
}

} // namespace zarizo
