#pragma once

#include "platform/json/json.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace zarizo {

// The services' base addresses: optional keys of the deployment's
// configuration file beside the Environment's. An absent key keeps the
// service's real host (see serviceAddress()).
struct ServiceAddressKeys {
  std::optional<QString> googleAuthorizeUrl;   // https://accounts.google.com/o/oauth2/v2/auth
  std::optional<QString> googleTokenUrl;       // https://oauth2.googleapis.com/token
  std::optional<QString> gmailApiUrl;          // https://www.googleapis.com
  std::optional<QString> googleCalendarApiUrl; // https://www.googleapis.com
  std::optional<QString> googlePeopleApiUrl;   // https://people.googleapis.com
  std::optional<QString> microsoftLoginUrl;    // https://login.microsoftonline.com
  std::optional<QString> microsoftGraphUrl;    // https://graph.microsoft.com
  std::optional<QString> slackAuthorizeUrl;    // https://slack.com/oauth/v2/authorize
  std::optional<QString> slackApiUrl;          // https://slack.com/api
  std::optional<QString> slackFilesUrl;        // https://files.slack.com (uploads)
  // The chat realtime relay; none when absent.
  std::optional<QString> slackRelayUrl;
  // The backend's realtime socket; derived from supabaseUrl when absent.
  std::optional<QString> supabaseRealtimeUrl;

  // Throws EnvironmentError naming a key whose value is not a text.
  static ServiceAddressKeys fromJson(const Json &object);
  // From the configuration asset; no keys when it cannot be read (the
  // Environment's own reader reports that).
  static ServiceAddressKeys load();
};

// The base address the deployment's configuration names for a service
// (key): the real one when absent. Another address is only taken when it
// is the real origin itself (same scheme, host and port) or a plain address
// on 127.0.0.1 in one of the loopback schemes, so a configuration file can
// point the app at a stand-in on this machine and nowhere else. A refused
// value is logged with its key and the real address kept.
QUrl serviceAddress(const char *key, const std::optional<QString> &value, const QUrl &real,
                    const QStringList &loopbackSchemes = {QStringLiteral("http"), QStringLiteral("https")});

// Whether the address is on 127.0.0.1 in one of the schemes, with nothing
// but a path after the port (no user, query or fragment).
bool isLoopbackAddress(const QUrl &url, const QStringList &schemes);

} // namespace zarizo
