#include "features/common/errors/secret_scrubber.h"

#include <QRegularExpression>

namespace zarizo {

namespace {
const QString kRedacted = QStringLiteral("[redacted]");
} // namespace

QString scrubSecrets(const QString &text, const QStringList &knownSecrets) {
  QString out = text;
  for (const QString &secret : knownSecrets)
    // Very short texts would blank out ordinary words.
    if (secret.size() >= 8)
      out.replace(secret, kRedacted);

  static const QRegularExpression bearer(QStringLiteral(R"((\b(?:bearer|basic)\s+)[A-Za-z0-9._~+/=-]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
  out.replace(bearer, QStringLiteral("\\1") + kRedacted);

  // Provider credentials by their shape, wherever they stand: Google access
  // ("ya29.") and refresh ("1//") tokens, Slack user, bot and client tokens
  // (xoxp-, xoxb-, xoxc-) and its "d" session cookie (xoxd-, often
  // percent-encoded), and "sk-" service keys.
  static const QRegularExpression google(
      QStringLiteral(R"(\bya29\.[A-Za-z0-9._~+/-]+|(?<![A-Za-z0-9/:])1//[A-Za-z0-9._~+/-]{16,})"));
  out.replace(google, kRedacted);
  static const QRegularExpression slack(QStringLiteral(R"(\bxox[pbcd]-[A-Za-z0-9%._~+/=-]+)"));
  out.replace(slack, kRedacted);
  static const QRegularExpression serviceKey(QStringLiteral(R"(\bsk-[A-Za-z0-9_-]{16,})"));
  out.replace(serviceKey, kRedacted);
  // An OAuth authorization code in an address ("?code=…&state=…").
  static const QRegularExpression code(QStringLiteral(R"(([?&#;]code=)[^&#\s"'<>]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
  out.replace(code, QStringLiteral("\\1") + kRedacted);

  // Three base64url segments whose header starts with '{"' encoded.
  static const QRegularExpression jwt(QStringLiteral(R"(eyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"));
  out.replace(jwt, kRedacted);

  // "access_token":"…", refresh_token=…, password: …, apikey …
  static const QRegularExpression field(
      QStringLiteral(R"(((?:access|refresh|provider|provider_refresh|id)?_?token|password|passwd|secret|)"
                     R"(api_?key|client_secret|code_verifier|authorization)(\\?"?\s*[:=]\s*\\?"?))"
                     R"([^"\\\s&,;}]+)"),
      QRegularExpression::CaseInsensitiveOption);
  out.replace(field, QStringLiteral("\\1\\2") + kRedacted);
  return out;
}

} // namespace zarizo
