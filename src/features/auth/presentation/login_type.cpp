#include "features/auth/presentation/login_type.h"

#include "l10n/app_localizations.h"

namespace zarizo {

namespace LoginTypeX {

QString getTitle(LoginType type) {
  switch (type) {
  case LoginType::google:
    return zarizo::tr().login_continue_google();
  case LoginType::apple:
    return zarizo::tr().login_continue_apple();
  case LoginType::email:
    break;
  }
  return zarizo::tr().login_continue_email();
}

QString getLogoPath(LoginType type, bool darkMode) {
  const QString suffix = darkMode ? QString() : QStringLiteral("_dark");
  switch (type) {
  case LoginType::google:
    return QStringLiteral("assets/icons/icon_google.png");
  case LoginType::apple:
    return QStringLiteral("assets/icons/icon_apple") + suffix + QStringLiteral(".png");
  case LoginType::email:
    break;
  }
  return QStringLiteral("assets/icons/icon_email") + suffix + QStringLiteral(".png");
}

QString providerName(LoginType type) {
  switch (type) {
  case LoginType::google:
    return QStringLiteral("google");
  case LoginType::apple:
    return QStringLiteral("apple");
  case LoginType::email:
    break;
  }
  return {};
}

} // namespace LoginTypeX

namespace EmailAuthExceptionTypeX {

namespace {
constexpr std::array<EmailAuthExceptionType, 5> kAllKinds{
    EmailAuthExceptionType::emailAddressInvalid, EmailAuthExceptionType::emailExists,
    EmailAuthExceptionType::emailNotConfirmed, EmailAuthExceptionType::overEmailSendRateLimit,
    EmailAuthExceptionType::unknown};
}

QString code(EmailAuthExceptionType type) {
  switch (type) {
  case EmailAuthExceptionType::emailAddressInvalid:
    return QStringLiteral("email_address_invalid");
  case EmailAuthExceptionType::emailExists:
    return QStringLiteral("email_exists");
  case EmailAuthExceptionType::emailNotConfirmed:
    return QStringLiteral("email_not_confirmed");
  case EmailAuthExceptionType::overEmailSendRateLimit:
    return QStringLiteral("over_email_send_rate_limit");
  case EmailAuthExceptionType::unknown:
    break;
  }
  return QStringLiteral("unknown");
}

EmailAuthExceptionType fromCode(const QString &value) {
  for (EmailAuthExceptionType kind : kAllKinds)
    if (code(kind) == value)
      return kind;
  return EmailAuthExceptionType::unknown;
}

QString getMessage(EmailAuthExceptionType type) {
  const AppLocalizations &t = zarizo::tr();
  switch (type) {
  case EmailAuthExceptionType::emailAddressInvalid:
    return t.login_error_email();
  case EmailAuthExceptionType::emailExists:
    return t.login_error_email_exists();
  case EmailAuthExceptionType::emailNotConfirmed:
    return t.login_error_email_not_confirmed();
  case EmailAuthExceptionType::overEmailSendRateLimit:
    return t.login_error_rate_limit();
  case EmailAuthExceptionType::unknown:
    break;
  }
  return t.login_error_unknown();
}

} // namespace EmailAuthExceptionTypeX

namespace EmailAuthFailureX {

namespace {
// What every e-mail step shares: nothing answered, too many requests, a
// reason we word ourselves, else the service's own message.
QString serviceLine(const BackendError &error) {
  const AppLocalizations &t = zarizo::tr();
  if (error.status == 0)
    return error.isNetwork() ? t.login_error_network() : t.login_error_unknown();
  if (error.status == 429)
    return t.login_error_rate_limit();
  const EmailAuthExceptionType kind = EmailAuthExceptionTypeX::fromCode(error.code);
  if (kind != EmailAuthExceptionType::unknown)
    return EmailAuthExceptionTypeX::getMessage(kind);
  const QString message = error.message.trimmed();
  return message.isEmpty() ? t.login_error_unknown() : message;
}
} // namespace

QString signInLine(const BackendError &error) {
  if (error.code == QLatin1String("invalid_credentials") ||
      (error.status == 400 && error.code == QLatin1String("invalid_grant")))
    return zarizo::tr().login_invalid_credentials();
  return serviceLine(error);
}

QString signUpLine(const BackendError &error) {
  return serviceLine(error);
}

QString resetLine(const BackendError &error) {
  if (error.status == 0 || error.status == 429 || error.status >= 500)
    return serviceLine(error);
  return zarizo::tr().login_reset_failed();
}

} // namespace EmailAuthFailureX

} // namespace zarizo
