#include "features/message/application/message_sample_data.h"

#include "features/common/sample/sample_state.h"
#include "features/message/application/message_list_controller.h"
#include "features/preference/domain/fake_local_pref.h"

namespace zarizo::message_sample {

namespace {

struct SampleChannel {
  const char *id;
  const char *name;
  bool isIm;
  const char *partner; // the other person of a direct message
};

const char *meOf(const QString &teamId) {
  return teamId == QLatin1String(SampleWorkspace::firstId) ? "U0ZME" : "U0VME";
}

MessageChannelEntity channelOf(const QString &teamId, const SampleChannel &c) {
  SlackMessageChannelEntity p;
  p.id = QString::fromLatin1(c.id);
  p.isIm = c.isIm;
  p.isChannel = !c.isIm;
  p.isMember = true;
  if (c.isIm)
    p.user = QString::fromLatin1(c.partner);
  else
    p.name = QString::fromUtf8(c.name);
  p.unreadCount = 0;
  p.unreadCountDisplay = 0;
  return MessageChannelEntity(p, teamId, QString::fromLatin1(meOf(teamId)), QString::fromUtf8(c.name));
}

} // namespace

MessageChannelMap sampleChannels() {
  static const SampleChannel first[] = {{"C0ZGENERAL", "general", false, nullptr},
                                        {"C0ZDESIGN", "design", false, nullptr},
                                        // The conversation the guided tour opens.
                                        {"C1001", "product", false, nullptr},
                                        {"D0ZMIA", "Mia", true, "U0ZMIA"}};
  static const SampleChannel second[] = {{"C0VRANDOM", "random", false, nullptr},
                                         {"C0VLAUNCH", "launch", false, nullptr}};
  MessageChannelMap out;
  const QString a = QString::fromLatin1(SampleWorkspace::firstId);
  const QString b = QString::fromLatin1(SampleWorkspace::secondId);
  for (const SampleChannel &c : first)
    out[a].append(channelOf(a, c));
  for (const SampleChannel &c : second)
    out[b].append(channelOf(b, c));
  return out;
}

QMap<QString, MessageMemberEntity> sampleMe() {
  QMap<QString, MessageMemberEntity> out;
  for (const char *team : {SampleWorkspace::firstId, SampleWorkspace::secondId}) {
    SlackMessageMemberEntity me;
    me.id = QString::fromLatin1(meOf(QString::fromLatin1(team)));
    me.name = QStringLiteral("me");
    out.insert(QString::fromLatin1(team), MessageMemberEntity(me));
  }
  return out;
}

QMap<QString, MessageTeamEntity> sampleTeams() {
  QMap<QString, MessageTeamEntity> out;
  for (const OAuthEntity &account : fakeLocalPref().messengerOAuths.value_or(QList<OAuthEntity>()))
    if (account.team && account.teamId())
      out.insert(*account.teamId(), *account.team);
  return out;
}

QList<MessageMemberEntity> sampleMembers() {
  static const struct {
    const char *team, *id, *name;
  } people[] = {{SampleWorkspace::firstId, "U0ZME", "Me"},
                {SampleWorkspace::firstId, "U0ZMIA", "Mia Torres"},
                {SampleWorkspace::firstId, "U0ZLEO", "Leo Brandt"},
                {SampleWorkspace::secondId, "U0VME", "Me"},
                {SampleWorkspace::secondId, "U0VNOA", "Noa Levi"},
                {SampleWorkspace::secondId, "U0VKAI", "Kai Jensen"}};
  QList<MessageMemberEntity> out;
  for (const auto &p : people) {
    SlackMessageMemberEntity m;
    m.id = QString::fromLatin1(p.id);
    m.name = QString::fromUtf8(p.name).toLower().section(QLatin1Char(' '), 0, 0);
    SlackMessageMemberProfileEntity profile;
    profile.displayName = QString::fromUtf8(p.name);
    profile.realName = QString::fromUtf8(p.name);
    profile.team = QString::fromLatin1(p.team);
    m.profile = profile;
    out.append(MessageMemberEntity(m));
  }
  return out;
}

void shareSampleMembers() {
  MessageLookups &lookups = messageLookups();
  bool added = false;
  for (const MessageMemberEntity &m : sampleMembers())
    if (!getMemberFromUserId(lookups.members, m.id())) {
      lookups.members.append(m);
      added = true;
    }
  if (added)
    messageLookupsChanged().setValue(messageLookupsChanged().value() + 1);
}

QString pagePath(const QString &teamId, const QString &channelId) {
  return QStringLiteral("assets/mock/chat/") + teamId + QLatin1Char('/') + channelId +
         QStringLiteral(".json");
}

QString threadPath(const QString &teamId, const QString &channelId, const QString &threadTs) {
  return QStringLiteral("assets/mock/chat/") + teamId + QStringLiteral("/threads/") + channelId +
         QLatin1Char('/') + threadTs + QStringLiteral(".json");
}

} // namespace zarizo::message_sample
