/*
 * Works out the user's Slack member ids from the loaded chat channels and, after an account
 * change, loads the channels again before passing those ids on for notification linking.
 */
#include "features/preference/presentation/settings/settings_feature_access.h"

#include "config/core/providers.h"
#include "features/message/application/message_channel_list_controller.h"

namespace zarizo::settings {

QMap<QString, QStringList> slackMeIdsByTeam() {
  QMap<QString, QStringList> out;
  ProviderContainer *c = currentContainer();
  auto channels = c ? c->readIfExists(messageChannelListControllerProvider) : nullptr;
  const MessageChannelMap *map = channels ? channels->state().valueOrNull() : nullptr;
  if (!map)
    return out;
  // A workspace without channels still gets an entry, with an empty list.
  for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
    QStringList ids;
    for (const MessageChannelEntity &channel : it.value())
      ids << channel.meId();
    out.insert(it.key(), ids);
  }
  return out;
}

QCoro::Task<void> refreshChatAfterAccountChange() {
  ProviderContainer *c = currentContainer();
  auto channels = c ? c->readIfExists(messageChannelListControllerProvider) : nullptr;
  if (!channels)
    co_return;
  // The ids come from the state that load fills, so they are read only after it reports success.
  if (co_await channels->load())
    co_await updateLinkedSlackTeam(slackMeIdsByTeam());
}

} // namespace zarizo::settings
