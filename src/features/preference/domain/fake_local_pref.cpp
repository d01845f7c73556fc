/*
 * Builds the sample preference record on first request and keeps it for later callers. The record
 * lives in one mutex-guarded slot, which a registered sample reset empties so that the next
 * request builds it afresh. Its accounts come from the shared sample identities and workspaces,
 * and its workspace icons from the configured backend address.
 */
#include "features/preference/domain/fake_local_pref.h"

#include "config/core/environment.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/sample_state.h"
#include "platform/json/json.h"

#include <QDebug>

#include <mutex>
#include <optional>

namespace zarizo {

namespace {

struct FakeLocalPrefSlot {
  std::mutex mutex;
  std::optional<LocalPrefEntity> value;
};

FakeLocalPrefSlot &fakeLocalPrefSlot() {
  // Built on first use, so it is ready whenever a reader or the reset callback gets here first.
  static FakeLocalPrefSlot slot;
  return slot;
}

QString sampleIconBase() {
  try {
    QString base = Environment::load().supabaseUrl;
    // Strips every trailing slash, so a base ending in "//" still gives a single slash before
    // "storage".
    while (base.endsWith(QLatin1Char('/')))
      base.chop(1);
    return base + QStringLiteral("/storage/v1/object/public/logo/");
  } catch (const std::exception &e) {
    // Without the configuration the icons stay storage paths; every other
    // sample value is still usable.
    qWarning("sample workspaces: no backend address (%s)", e.what());
    return QStringLiteral("logo/");
  }
}

MessageTeamEntity sampleTeam(const char *id, const char *name, const char *domain, const char *site,
                             const QString &icon) {
  Json team = Json::object();
  team["id"] = id;
  team["name"] = name;
  team["domain"] = domain;
  team["email_domain"] = domain;
  team["avatar_base_url"] = site;
  team["is_verified"] = true;
  team["enterprise_id"] = id;
  team["enterprise_name"] = name;
  team["icon"] = Json{{"image_44", icon.toStdString()}, {"image_132", icon.toStdString()}};
  MessageTeamEntity entity;
  entity.slackTeam = std::move(team);
  return entity;
}

OAuthEntity sampleAccount(OAuthType type, const char *email) {
  OAuthEntity account;
  account.email = QString::fromLatin1(email);
  account.type = type;
  return account; // empty token map and refresh token
}

LocalPrefEntity makeFakeLocalPref() {
  const QString iconBase = sampleIconBase();
  LocalPrefEntity pref;
  pref.isMessageIntegrationTutorialCompleted = true;
  pref.createTaskFromMailTutorialDone = true;
  const QList<OAuthEntity> providerAccounts{
      sampleAccount(OAuthType::google, SampleIdentity::userEmail),
      sampleAccount(OAuthType::microsoft, SampleIdentity::microsoftEmail)};
  pref.calendarOAuths = providerAccounts;
  pref.mailOAuths = providerAccounts;

  // Both Slack accounts share one email address, so only their teams tell them apart.
  OAuthEntity first = sampleAccount(OAuthType::slack, SampleIdentity::userEmail);
  first.team = sampleTeam(SampleWorkspace::firstId, SampleWorkspace::firstName, SampleWorkspace::firstDomain,
                          SampleWorkspace::firstSite, iconBase + QStringLiteral("zarizo.png"));
  OAuthEntity second = sampleAccount(OAuthType::slack, SampleIdentity::userEmail);
  second.team =
      sampleTeam(SampleWorkspace::secondId, SampleWorkspace::secondName, SampleWorkspace::secondDomain,
                 SampleWorkspace::secondSite, iconBase + QStringLiteral("zazevavi.png"));
  pref.messengerOAuths = QList<OAuthEntity>{first, second};
  return pref;
}

// The constant exists for its initialiser, which registers the reset during static initialisation.
const bool resetWithSamples = [] {
  sample_testing::addSampleReset([] {
    auto &slot = fakeLocalPrefSlot();
    std::lock_guard lock(slot.mutex);
    slot.value.reset();
  });
  return true;
}();

} // namespace

// The lock covers building the record, not reading it: the reference is used unlocked and ends
// with the next sample reset. The mutex is not recursive, so makeFakeLocalPref must not call back
// into this function.
const LocalPrefEntity &fakeLocalPref() {
  auto &slot = fakeLocalPrefSlot();
  std::lock_guard lock(slot.mutex);
  if (!slot.value)
    slot.value = makeFakeLocalPref();
  return *slot.value;
}

} // namespace zarizo
