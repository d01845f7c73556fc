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

} // namespace zarizo
