#include "features/common/sample/sample_state.h"

#include "features/common/sample/onboarding_task_content.h"

#include "config/core/environment.h"
#include "platform/async/clock.h"

#include <QDebug>
#include <QTimeZone>
#include <QWidget>

#include <mutex>

namespace zarizo {

namespace {

struct SampleSlots {
  std::mutex mutex;
  std::optional<LocalPrefEntity> localPref;
  std::optional<std::chrono::milliseconds> dateOffset;
  std::optional<std::chrono::milliseconds> mailDateOffset;
  std::optional<std::chrono::milliseconds> chatDateOffset;
};

SampleSlots &sampleSlots() {
  static SampleSlots slots;
  return slots;
}

QString sampleIconBase() {
  try {
    QString base = Environment::load().supabaseUrl;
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

qint64 localMs(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

std::chrono::milliseconds lazyOffset(std::optional<std::chrono::milliseconds> SampleSlots::*slot,
                                     qint64 (*compute)()) {
  auto &slots = sampleSlots();
  std::lock_guard lock(slots.mutex);
  auto &value = slots.*slot;
  if (!value)
    value = std::chrono::milliseconds(compute());
  return *value;
}

} // namespace

const LocalPrefEntity &fakeLocalPref() {
  auto &slots = sampleSlots();
  std::lock_guard lock(slots.mutex);
  if (!slots.localPref)
    slots.localPref = makeFakeLocalPref();
  return *slots.localPref;
}

std::chrono::milliseconds dateOffset() {
  return lazyOffset(&SampleSlots::dateOffset, [] {
    const QDate today = Clock::instance().now().date();
    return today.startOfDay().toMSecsSinceEpoch() - localMs(2025, 9, 13, 6, 0);
  });
}

std::chrono::milliseconds mailDateOffset() {
  return lazyOffset(&SampleSlots::mailDateOffset,
                    [] { return Clock::instance().nowMs() - localMs(2025, 9, 9, 13, 55); });
}

std::chrono::milliseconds chatDateOffset() {
  return lazyOffset(&SampleSlots::chatDateOffset,
                    [] { return Clock::instance().nowMs() - localMs(2025, 9, 11, 3, 0); });
}

std::chrono::milliseconds chatDateOffsetFor(qint64 storedMs) {
  const std::chrono::milliseconds offset = chatDateOffset();
  // The moment the shift was fixed: the sample anchor moved by the shift.
  const qint64 fixedAt = localMs(2025, 9, 11, 3, 0) + offset.count();
  return storedMs < fixedAt ? offset : std::chrono::milliseconds(0);
}

ValueNotifier<std::optional<QString>> &isGuideOn() {
  static ValueNotifier<std::optional<QString>> notifier;
  return notifier;
}

ValueNotifier<bool> &Constants::isBetaBuildNotifier() {
  static ValueNotifier<bool> notifier(false);
  return notifier;
}

void GlobalWidgetKey::bind(QWidget *widget) {
  widget_ = widget;
}

void GlobalWidgetKey::unbind(const QWidget *widget) {
  if (widget_ == widget)
    widget_ = nullptr;
}

QWidget *GlobalWidgetKey::currentWidget() const {
  return widget_.data();
}

GlobalWidgetKey &Constants::timeSavedButtonKey() {
  static GlobalWidgetKey key(QStringLiteral("timeSavedButtonKey"));
  return key;
}

const std::array<double, 15> &Constants::moneySavedMilestones() {
  static const std::array<double, 15> amounts{10,    50,    100,   500,   1000,  5000,  10000, 15000,
                                              20000, 25000, 30000, 35000, 40000, 45000, 50000};
  return amounts;
}

void sample_testing::resetSampleState() {
  {
    auto &slots = sampleSlots();
    std::lock_guard lock(slots.mutex);
    slots.localPref.reset();
    slots.dateOffset.reset();
    slots.mailDateOffset.reset();
    slots.chatDateOffset.reset();
  }
  resetFakeUser();
  resetOnboardingTasks();
}

} // namespace zarizo
