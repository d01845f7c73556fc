#include "features/message/presentation/message_list_rows.h"

#include <QSet>

#include <QLocale>

namespace zarizo {

namespace {

template <typename F> auto safely(F f) -> decltype(f()) {
  // A malformed ts reads as no time at all rather than failing the list.
  try {
    return f();
  } catch (...) {
    return std::nullopt;
  }
}

} // namespace

QList<MessageListRow> messageListRows(const MessageListRowsInput &input) {
  QList<MessageListRow> rows;
  if (!input.page) {
    rows.append({MessageListRowKind::emptyMessages, QStringLiteral("empty messages"), -1});
    return rows;
  }
  const MessageFetchResultEntity &page = *input.page;
  QList<MessageListRow> messages;
  QSet<QString> known;
  if (input.members)
    for (const MessageMemberEntity &m : *input.members)
      if (const auto &id = m.payload().id)
        known.insert(*id);
  for (qsizetype i = 0; i < page.messages.size(); ++i) {
    const auto &ts = page.messages[i].payload().ts;
    if (!ts || ts->isEmpty())
      continue;
    const auto &user = page.messages[i].payload().user;
    if (input.members && (!user || !known.contains(*user)))
      continue;
    messages.append({MessageListRowKind::message, *ts, i});
  }
  if (!input.inChatTab && !messages.isEmpty() && page.hasRecent.value_or(false))
    rows.append({MessageListRowKind::loadMore, QStringLiteral("load more"), -1});
  rows.append(messages);
  if (!page.hasMore && input.lastLoadSucceeded && !input.loading)
    rows.append({MessageListRowKind::veryFirst, QStringLiteral("very first"), -1});
  return rows;
}

bool showDateDivider(const MessageEntity &message, const MessageEntity *older) {
  if (!older)
    return true;
  const auto a = safely([&] { return message.createdAt(); });
  const auto b = safely([&] { return older->createdAt(); });
  if (!a || !b)
    return false;
  return a->toLocalTime().date() != b->toLocalTime().date();
}

QString dateDividerLabel(const QDateTime &at, const QDate &today) {
  const QDateTime local = at.toLocalTime();
  const QLocale c = QLocale::c();
  return local.date().year() == today.year() ? c.toString(local, QStringLiteral("ddd, MMM d"))
                                             : c.toString(local, QStringLiteral("MMM d, yyyy"));
}

bool showReadCursorLine(const MessageEntity &message, const MessageEntity *older,
                        const std::optional<QDateTime> &readCursor, bool hadUnreadAtOpen) {
  if (!hadUnreadAtOpen || !readCursor || !older)
    return false;
  const auto mine = safely([&] { return message.createdAtMiliseconds(); });
  const auto before = safely([&] { return older->createdAtMiliseconds(); });
  if (!mine || !before)
    return false;
  return readCursor->toMSecsSinceEpoch() == before->toMSecsSinceEpoch() && *readCursor < *mine;
}

QString readOnlyBannerText(const MessageChannelEntity &channel) {
  if (channel.isDmWithDeletedUser())
    return QStringLiteral("You are viewing the archives of a deactivated account");
  const auto &p = channel.slackChannel();
  if (p && p->isArchived.value_or(false))
    return QStringLiteral("You are viewing #") + channel.customName().value_or(QString()) +
           QStringLiteral(" , an archived channel");
  return {};
}

QString veryFirstText(const MessageChannelEntity &channel) {
  const auto &p = channel.slackChannel();
  const QString name = channel.customName().value_or(QString());
  const QString dm = QStringLiteral("This is the very beginning of your direct message history with ");
  if (p && p->isIm.value_or(false))
    return dm + name + QLatin1Char('.');
  if (p && p->isMpim.value_or(false))
    return dm + channel.membersNameString() + QLatin1Char('.');
  return QStringLiteral("This is the very beginning of the #") + name + QStringLiteral(" Channel.");
}

QString loadedUntilText(const std::optional<QDateTime> &newest) {
  return QStringLiteral("loaded until ") +
         (newest ? QLocale::c().toString(newest->toLocalTime(), QStringLiteral("h:mm AP")) : QString());
}

} // namespace zarizo
