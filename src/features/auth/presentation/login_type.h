#pragma once

#include "platform/backend/backend_error.h"

#include <QString>

#include <array>

namespace zarizo {

// The ways to sign in, in the order the options view lists them.
enum class LoginType { google, apple, email };

namespace LoginTypeX {
inline constexpr std::array<LoginType, 3> all{LoginType::google, LoginType::apple, LoginType::email};
QString getTitle(LoginType type);
// The icon asset; light mode takes the "_dark" variant, drawn for a light
// background.
QString getLogoPath(LoginType type, bool darkMode);
// The backend's OAuth provider name ("google", "apple"); empty for e-mail.
QString providerName(LoginType type);
} // namespace LoginTypeX

// Why a sign-up was refused, in the order the backend's codes are matched.
enum class EmailAuthExceptionType {
  emailAddressInvalid,
  emailExists,
  emailNotConfirmed,
  overEmailSendRateLimit,
  unknown
};

namespace EmailAuthExceptionTypeX {
QString code(EmailAuthExceptionType type);
// The first kind whose code equals code, else unknown.
EmailAuthExceptionType fromCode(const QString &code);
QString getMessage(EmailAuthExceptionType type);
} // namespace EmailAuthExceptionTypeX

// The line a failed e-mail step shows under the main button: the service's
// own reason where it gave one, a plain network line where nothing answered.
namespace EmailAuthFailureX {
QString signInLine(const BackendError &error);
QString signUpLine(const BackendError &error);
// A refused reset keeps its one neutral line, so the answer never tells
// whether an address has an account; an unreachable or unwell service is
// still named.
QString resetLine(const BackendError &error);
} // namespace EmailAuthFailureX

// The address the backend sends sign-in and confirmation answers back to.
inline constexpr const char *authRedirectUrl = "com.zazevavi.kestrin://login-callback/";

} // namespace zarizo
