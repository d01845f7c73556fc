#include "shell/settings/settings_feature_access.h"

#include "config/core/providers.h"
#include "features/message/application/message_channel_list_controller.h"

namespace zarizo::settings {

namespace {
QMap<QString, QStringList> meIdsOf(const MessageChannelMap &map) {
  QMap<QString, QStringList> out;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    QStringList ids;
    for (const MessageChannelEntity &channel : it.value())
      ids << channel.meId();
    out.insert(it.key(), ids);
  }
  return out;
}
} // namespace

QMap<QString, QStringList> slackMeIdsByTeam() {
  ProviderContainer *c = currentContainer();
  auto channels = c ? c->readIfExists(messageChannelListControllerProvider) : nullptr;
  const MessageChannelMap *map = channels ? channels->state().valueOrNull() : nullptr;
  return map ? meIdsOf(*map) : QMap<QString, QStringList>();
}

QCoro::Task<bool> refreshChatAfterConnect() {
  ProviderContainer *c = currentContainer();
  auto channels = c ? c->readIfExists(messageChannelListControllerProvider) : nullptr;
  if (!channels)
    co_return false;
  const std::optional<MessageChannelMap> lists = co_await channels->load();
  if (!lists)
    co_return false;
  co_await refreshInboxAndSlackLinking(meIdsOf(*lists));
  co_return true;
}

QCoro::Task<void> refreshChatAfterDisconnect(OAuthEntity account) {
  ProviderContainer *c = currentContainer();
  auto channels = c ? c->readIfExists(messageChannelListControllerProvider) : nullptr;
  if (!channels)
    co_return;
  if (const std::optional<MessageChannelMap> lists = channels->removeChannels(account))
    co_await refreshInboxAndSlackLinking(meIdsOf(*lists));
}

} // namespace zarizo::settings
