#include "features/calendar/infrastructure/calendar_api_access.h"

#include "features/common/api/batch_failure.h"
#include "platform/json/json.h"

namespace zarizo::calendar_http {

QString query(const QList<QPair<QString, QString>> &items) {
  QString out;
  for (const auto &[key, value] : items) {
    if (!out.isEmpty())
      out += u'&';
    out += key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  return out;
}

bool isSuccess(const HttpAnswer &answer) {
  return answer.status >= 200 && answer.status < 300;
}

Failure statusFailure(const QString &what, const HttpAnswer &answer) {
  const Failure failure = batchPartFailure(answer.status, json::tryParse(answer.body).value_or(Json()));
  return failure.copyWith(what + QStringLiteral(" (HTTP %1): ").arg(answer.status) + failure.messageText());
}

} // namespace zarizo::calendar_http

namespace zarizo {

QCoro::Task<Result<QString>> missingAccessToken(OAuthEntity account) {
  co_return Result<QString>(
      Failure::unauthorized(StackTrace::current(), QStringLiteral("No token source for ") + account.email));
}

QCoro::Task<Result<std::optional<OAuthEntity>>> connectCalendarAccount(CalendarApiAccess access,
                                                                       OAuthType type, QStringList scopes) {
  if (!access.connect)
    co_return Result<std::optional<OAuthEntity>>(std::nullopt);
  auto flow = access.connect(type, std::move(scopes));
  Result<OAuthEntity> account = co_await std::move(flow);
  if (!account)
    co_return account.failure();
  co_return Result<std::optional<OAuthEntity>>(std::optional<OAuthEntity>(std::move(account).value()));
}

} // namespace zarizo
