#include "features/mail/infrastructure/mail_api_access.h"

#include "features/common/api/grant_health.h"

namespace zarizo::mail_http {

Failure failure(const QString &message) {
  return Failure::badRequest(StackTrace::current(), message);
}

bool isSuccess(const HttpAnswer &answer) {
  return answer.status >= 200 && answer.status < 300;
}

Failure statusFailure(const QString &what, const HttpAnswer &answer) {
  QString message;
  if (const std::optional<Json> body = json::tryParse(answer.body); body && body->is_object()) {
    const Json error = body->value("error", Json());
    if (error.is_object() && error.contains("message") && error["message"].is_string())
      message = QString::fromStdString(error["message"].get<std::string>());
    else if (error.is_string())
      message = QString::fromStdString(error.get<std::string>());
  }
  const QString text = QStringLiteral("%1 failed (HTTP %2)%3")
                           .arg(what)
                           .arg(answer.status)
                           .arg(message.isEmpty() ? QString() : QStringLiteral(": ") + message);
  if (answer.status == 401)
    return Failure::unauthorized(StackTrace::current(), text);
  return failure(text);
}

Result<Json> objectOf(const HttpAnswer &answer, const QString &what) {
  std::optional<Json> body = json::tryParse(answer.body);
  if (!body || !body->is_object())
    return failure(what + QStringLiteral(" did not answer a JSON object"));
  return std::move(*body);
}

std::optional<QString> textAt(const Json &object, const char *key) {
  if (!object.is_object())
    return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

} // namespace zarizo::mail_http

namespace zarizo {

QCoro::Task<Result<MailPageMap>> fetchMailListsOfAccounts(MailListQuery query, OAuthType type,
                                                          MailFetchResultEntity skipped,
                                                          MailAccountPageRead read) {
  const QList<OAuthEntity> accounts = mailAccountsOf(query.pref, type);
  return readEachAccount<MailFetchResultEntity>(
      accounts, std::move(skipped),
      [query, read = std::move(read)](
          const OAuthEntity &account) -> std::optional<QCoro::Task<Result<MailFetchResultEntity>>> {
        const std::optional<QStringList> labelIds = mailListLabelIds(query, account.email);
        if (!labelIds)
          return std::nullopt;
        return read(*labelIds, account);
      });
}

} // namespace zarizo
