#pragma once

#include "features/common/api/api_provider.h"
#include "features/common/api/credential_hosts.h"
#include "features/common/api/provider_endpoints.h"

#include <QUrl>

namespace zarizo {

struct ServiceAddressKeys;

// Where this deployment's providers live: the real hosts, unless its
// configuration points a service at a stand-in on 127.0.0.1.
struct DeployedEndpoints {
  // googleApi is Calendar's root here; mail() gives Gmail's.
  ProviderEndpoints endpoints;
  QUrl gmailApi = ProviderEndpoints().googleApi;
  QUrl googlePeople{QStringLiteral("https://people.googleapis.com")};
  QUrl slackFiles{QStringLiteral("https://files.slack.com")};
  // Empty: no relay.
  QUrl slackRelay;

  ProviderEndpoints calendar() const { return endpoints; }
  ProviderEndpoints mail() const;

  // The origins a provider's credentials may go to: its real hosts and the
  // addresses configured for that provider alone.
  CredentialHosts hosts(ApiProvider provider) const;
  // Where Slack file bytes may be uploaded (never with credentials).
  CredentialHosts uploadHosts() const;

  static DeployedEndpoints fromKeys(const ServiceAddressKeys &env);
  // From the deployment's configuration; the real hosts when it cannot be read.
  static DeployedEndpoints load();
};

// DeployedEndpoints::load().hosts(provider), read once: for the places that
// fetch a provider's files without going through its data source.
CredentialHosts deployedCredentialHosts(ApiProvider provider);

} // namespace zarizo
