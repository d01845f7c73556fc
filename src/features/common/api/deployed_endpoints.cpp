#include "features/common/api/deployed_endpoints.h"

#include "config/core/service_address.h"

namespace zarizo {

namespace {

QUrl originOf(const QUrl &url) {
  QUrl out;
  out.setScheme(url.scheme());
  out.setHost(url.host());
  out.setPort(url.port());
  return out;
}

CredentialHosts withOrigins(CredentialHosts base, std::initializer_list<QUrl> extra) {
  QList<QUrl> origins = base.origins();
  for (const QUrl &url : extra) {
    if (url.isEmpty() || base.allows(url))
      continue;
    const QUrl origin = originOf(url);
    if (!CredentialHosts(origins).allows(origin))
      origins << origin;
  }
  return CredentialHosts(std::move(origins));
}

} // namespace

ProviderEndpoints DeployedEndpoints::mail() const {
  ProviderEndpoints out = endpoints;
  out.googleApi = gmailApi;
  return out;
}

CredentialHosts DeployedEndpoints::hosts(ApiProvider provider) const {
  const CredentialHosts real = CredentialHosts::forProvider(provider);
  switch (provider) {
  case ApiProvider::google:
    return withOrigins(real, {endpoints.googleToken, endpoints.googleApi, gmailApi, googlePeople});
  case ApiProvider::microsoft:
    return withOrigins(real, {endpoints.microsoftLogin, endpoints.microsoftGraph});
  case ApiProvider::slack:
    // The files host serves private file bytes, which need the token as
    // files.slack.com does; uploads never carry it (see uploadHosts).
    return withOrigins(real, {endpoints.slackApi, slackFiles});
  }
  return real;
}

CredentialHosts DeployedEndpoints::uploadHosts() const {
  const QUrl real = DeployedEndpoints().slackFiles;
  return CredentialHosts(slackFiles == real ? QList<QUrl>{real} : QList<QUrl>{real, originOf(slackFiles)});
}

DeployedEndpoints DeployedEndpoints::fromKeys(const ServiceAddressKeys &env) {
  DeployedEndpoints out;
  ProviderEndpoints &e = out.endpoints;
  e.googleAuthorize = serviceAddress("googleAuthorizeUrl", env.googleAuthorizeUrl, e.googleAuthorize);
  e.googleToken = serviceAddress("googleTokenUrl", env.googleTokenUrl, e.googleToken);
  e.googleApi = serviceAddress("googleCalendarApiUrl", env.googleCalendarApiUrl, e.googleApi);
  e.microsoftLogin = serviceAddress("microsoftLoginUrl", env.microsoftLoginUrl, e.microsoftLogin);
  e.microsoftGraph = serviceAddress("microsoftGraphUrl", env.microsoftGraphUrl, e.microsoftGraph);
  e.slackAuthorize = serviceAddress("slackAuthorizeUrl", env.slackAuthorizeUrl, e.slackAuthorize);
  e.slackApi = serviceAddress("slackApiUrl", env.slackApiUrl, e.slackApi);
  out.gmailApi = serviceAddress("gmailApiUrl", env.gmailApiUrl, out.gmailApi);
  out.googlePeople = serviceAddress("googlePeopleApiUrl", env.googlePeopleApiUrl, out.googlePeople);
  out.slackFiles = serviceAddress("slackFilesUrl", env.slackFilesUrl, out.slackFiles);
  // The relay has no public default: only a stand-in on this machine.
  out.slackRelay = serviceAddress("slackRelayUrl", env.slackRelayUrl, QUrl());
  return out;
}

DeployedEndpoints DeployedEndpoints::load() {
  return fromKeys(ServiceAddressKeys::load());
}

CredentialHosts deployedCredentialHosts(ApiProvider provider) {
  // The configuration does not change while the application runs.
  static const DeployedEndpoints deployed = DeployedEndpoints::load();
  return deployed.hosts(provider);
}

} // namespace zarizo
