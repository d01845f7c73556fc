/*
 * Turns the channels of each workspace into the sorted sections the chat tab shows, and finds the
 * conversation before or after a given one. One pass filters every channel and puts it under
 * channels or direct messages; each section is then sorted, and the unread list is gathered from
 * the sorted result. Neighbour lookup walks the same two sections joined end to end, so stepping
 * follows the displayed order. Nothing is kept between calls.
 */
#include "features/message/presentation/message_screen_lists.h"

#include <algorithm>

namespace zarizo {

namespace {

// A missing flag counts as false, so an entry without Slack data lands among the channels.
bool isDirect(const MessageChannelEntity &c) {
  const auto &p = c.slackChannel();
  return p && (p->isIm.value_or(false) || p->isMpim.value_or(false));
}

QString idOf(const MessageChannelEntity &c) {
  const auto &p = c.slackChannel();
  return p && p->id ? *p->id : QString();
}

bool byName(const MessageChannelEntity &a, const MessageChannelEntity &b) {
  // QString::compare without a locale is a code-unit comparison.
  return QString::compare(a.customName().value_or(QString()), b.customName().value_or(QString()),
                          Qt::CaseSensitive) < 0;
}

bool mostRecent(const MessageChannelEntity &a, const MessageChannelEntity &b) {
  const auto ta = a.slackChannel() ? a.slackChannel()->lastUpdated : std::nullopt;
  const auto tb = b.slackChannel() ? b.slackChannel()->lastUpdated : std::nullopt;
  // Newest first; an entry with a time precedes one without, and two without fall back to name
  // order.
  if (ta && tb)
    return *ta > *tb;
  if (ta || tb)
    return ta.has_value();
  return byName(a, b);
}

} // namespace

void sortChannelsByUserPreference(QList<MessageChannelEntity> &channels, SortChannelType sort) {
  if (sort == SortChannelType::alphabetically)
    std::stable_sort(channels.begin(), channels.end(), byName);
  else
    std::stable_sort(channels.begin(), channels.end(), mostRecent);
}

MessageScreenLists buildMessageScreenLists(const QMap<QString, QList<MessageChannelEntity>> &byTeam,
                                           const MessageScreenFilter &filter) {
  return buildMessageScreenLists(byTeam.values(), filter);
}

MessageScreenLists buildMessageScreenLists(const QList<QList<MessageChannelEntity>> &byTeam,
                                           const MessageScreenFilter &filter) {
  MessageScreenLists out;
  const QString search = filter.searchText.toLower();
  for (const QList<MessageChannelEntity> &team : byTeam) {
    for (const MessageChannelEntity &c : team) {
      const QString id = idOf(c);
      if (filter.excludedChannelIds.contains(id))
        continue;
      const QString name = c.customName().value_or(QString());
      // Unnamed entries are dropped even when no search is active.
      if (name.isEmpty() || !name.toLower().contains(search))
        continue;
      if (!filter.teamFilter.isEmpty() && c.teamId() != filter.teamFilter)
        continue;
      const bool direct = isDirect(c);
      // A search suspends the unread-only settings, so it also finds read conversations.
      const bool unreadOnly = search.isEmpty() && (direct ? filter.unreadDmsOnly : filter.unreadChannelsOnly);
      // The open conversation stays listed after it is read, so it does not vanish under the user.
      if (unreadOnly && !c.hasUnreadMessage() && filter.openChannelId != id)
        continue;
      (direct ? out.dms : out.channels).append(c);
    }
  }
  sortChannelsByUserPreference(out.channels, filter.sort);
  sortChannelsByUserPreference(out.dms, SortChannelType::mostRecent);
  // Must follow the sorting, because unread copies the order of both sections, channels first.
  for (const auto *list : {&out.channels, &out.dms})
    for (const MessageChannelEntity &c : *list)
      if (c.hasUnreadMessage())
        out.unread.append(c);
  return out;
}

std::optional<QString> neighbourChannelId(const MessageScreenLists &lists, const std::optional<QString> &id,
                                          bool next) {
  QStringList ring;
  for (const auto *list : {&lists.channels, &lists.dms})
    for (const MessageChannelEntity &c : *list)
      ring.append(idOf(c));
  if (ring.isEmpty())
    return std::nullopt;
  // With no id, or one not listed, next starts at the first entry and previous at the last.
  const qsizetype at = id ? ring.indexOf(*id) : -1;
  if (at < 0)
    return next ? ring.front() : ring.back();
  // Wrapping needs both sections: a lone list ends at its edges.
  const bool wraps = !lists.channels.isEmpty() && !lists.dms.isEmpty();
  const qsizetype to = next ? at + 1 : at - 1;
  if (to >= 0 && to < ring.size())
    return ring[to] == *id ? std::nullopt : std::optional<QString>(ring[to]);
  if (!wraps)
    return std::nullopt;
  // Adding the size keeps the remainder from going negative: with three entries, -1 becomes 2 and
  // 3 becomes 0.
  return ring[(to + ring.size()) % ring.size()];
}

} // namespace zarizo
