#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace zarizo {

// Raised when the configuration file cannot be read into an Environment. The
// text names the file and, where it applies, the key.
class EnvironmentError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The deployment's values, read from "assets/config/config.json". Never held
// globally: every user reads a fresh record.
struct Environment {
  QString supabaseUrl;
  QString supabaseAnonKey;
  QString googleClientIdDesktop;
  QString googleCliendSecretDesktop;
  QString googleClientCallbackUrlDesktop;
  QString googleClientIdWeb;
  QString googleCliendSecretWeb;
  QString googleClientIdIOS;
  QString googleClientIdAndroid;
  std::optional<QString> supabaseAuthCallbackUrlHostname;
  QString googleAPiWeb;
  QString googleCalendarWebhookUrl;
  QString slackClientId;
  QString encryptAESKey;
  QString fcmWebVapidKey;
  QString mixpanelToken;
  // Unread: the inbox triage goes through the backend's "inbox_suggestions"
  // function, which holds the key. Kept optional so older files still read.
  std::optional<QString> openAiApiKey;
  QString microsoftClientSecret;
  QString microsoftClientId;
  QString microsoftTenantId;
  // The release feed ("appcast.xml") the start-up version check reads; no check without it.
  std::optional<QString> releaseFeedUrl;
  // The server function that takes Graph's calendar change notices; no
  // Graph subscription is made without it.
  std::optional<QString> graphCalendarNotificationUrl;
  // The Cloud Pub/Sub topic Gmail's mailbox watch publishes to, and the
  // server function that takes Graph's mail change notices; no watch or
  // subscription is made without them.
  std::optional<QString> gmailWatchTopic;
  std::optional<QString> graphMailNotificationUrl;
  // The user community's chat invitation page; the "join the community"
  // entry opens nothing without it.
  std::optional<QString> slackCommunityUrl;
  // Where the event location search sends its place text searches
  // ("https://places.googleapis.com" when absent).
  std::optional<QString> placesApiUrl;
  // The product website, whose "/terms" and "/privacy" pages the settings
  // window links; the links are hidden without it.
  std::optional<QString> websiteUrl;

  static constexpr const char *assetPath = "assets/config/config.json";

  // Throws EnvironmentError naming the key that is missing or not a text.
  static Environment fromJson(const Json &object);
  Json toJson() const;

  // Reads the configuration asset through the asset bundle (cached text).
  static Environment load();

  bool operator==(const Environment &) const = default;
};

std::size_t qHash(const Environment &env, std::size_t seed = 0);

} // namespace zarizo
